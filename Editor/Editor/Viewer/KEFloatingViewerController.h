// KEFloatingViewerController: the editor surface through which a document's editor owns its live viewer
// when the viewer floats in a window of its own (KEViewerWindowController) docked to the editor window. The
// surface itself takes no room in the editor; it keeps the devices as the docked surface does, passes them
// and the hovered layer to the viewer, answers the viewer toolbar's actions, follows the editor window's
// divider, and attaches the viewer window when the editor window shows. Recording is left to a hook that
// the program installs.
//
// Main thread only.

#pragma once

#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEViewerWindowController.h"

#include "EditorSurface/KEUserInterfaceValidation.h"
#include "EditorSurface/KEEditorShortcutRouter.h"
#include "EditorSurface/KEViewerMenuActions.h"
#include "EditorSurface/KESplitViewController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KEFloatingViewerController final : public KEDockedViewerSurface,
                                         public KEViewerWindowControllerDelegate,
                                         public KESplitViewControllerDivideObserver,
                                         public KEEditorHotkeyHandler,
                                         public KEViewerMenuActions,
                                         public KEUserInterfaceValidations {
  public:
    using RecordHandler = std::function<void(KEFloatingViewerController&)>;

    explicit KEFloatingViewerController(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KEFloatingViewerController() override;

    KEViewerWindowController* windowController() const { return windowController_.get(); }

    // Process-wide: what the Record button does (nothing until installed).
    static void installRecordHandler(RecordHandler handler);
    // What the record handler keeps with this viewer (its recording session); it goes when the document
    // closes, before the viewer window does.
    QObject* recordingAttachment() const { return recordingAttachment_.get(); }
    void setRecordingAttachment(std::unique_ptr<QObject> attachment);

    void documentIsReadyForInteraction() override;
    void documentWillClose() override;

    // KEViewerWindowToolbarControllerResponder
    void viewerRestart() override;
    void viewerRecordScreen() override;
    void viewerToggleDeviceFrame() override;
    void viewerToggleDeviceHand() override;
    void viewerMinimizeViewer() override;
    void viewerFullscreenViewer() override;
    void viewerToggleOneToOneViewer() override;

    // KEViewerMenuActions: the editor window's viewer items. The touch hint's switches write no preference.
    void toggleExpandedViewer(QAction* sender) override;
    void toggleViewerAutoHideTouchHint(QAction* sender) override;
    void toggleViewerScaleTouchHintWithForce(QAction* sender) override;
    void chooseRendererType(QAction* sender) override;
    std::vector<std::string> viewerRendererTypes() const override;
    // KEUserInterfaceValidations: expanding and minimising only while docked and not in full screen (the
    // item's title says which it does); the switches and the renderer type show their state as a tick.
    bool validateUserInterfaceItem(KEUserInterfaceItem& item) override;

    // KEViewerWindowControllerDelegate
    QWidget* viewerWindowParentWindow() override;
    void viewerWindowDidResizeToSize(KEViewerWindowController& controller, KESize size) override;
    void viewerWindowFocusViewer() override;
    void viewerWindowFocusGraph() override;

    // KESplitViewControllerDivideObserver: the editor's divider between the graph and the layer panel.
    void splitViewDividerUpdated(KESplitViewController& controller, std::size_t divider, double position) override;

    // KEEditorHotkeyHandler: while the viewer has the editor's focus it takes every key, so that no editor
    // shortcut fires (Alt-D and Alt-H are the surface's own shortcuts, whatever the focus).
    bool handleSpecialHotkeyWithEvent(const QKeyEvent& event) override;
    bool handleHotkey(std::string_view characters, bool isARepeat) override;

  protected:
    void deviceWillChange(const KEDeviceDescriptionRef& device) override;
    void showEvent(QShowEvent* event) override;

  private:
    KESplitViewController* editorSplitView() const;
    double dividerInWindow(double position) const;

    std::unique_ptr<KEViewerWindowController> windowController_;
    std::unique_ptr<QObject> recordingAttachment_;
    QPointer<KESplitViewController> splitView_;
    KEEditorShortcutRouter* router_ = nullptr;
};
