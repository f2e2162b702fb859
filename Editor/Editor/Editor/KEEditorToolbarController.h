// KEEditorToolbarController: the editor window's toolbar. From the left: the device picker, the export-to-
// device button, an adaptive spacer, "New Layer", a flexible space, share and help; a document of a system
// maker also gets "Open System Maker" before "New Layer". The adaptive spacer keeps the items after it
// aligned with the left edge of the layer panel: its width follows the split view's divider 0, less the
// width of the items before it; while the layer panel is collapsed a flexible space stands in for it.
//
// The toolbar asks the editor only through KEEditorControllerToolbarInterface. What the program adds (the
// help menu's actions, the layer picker, sharing and export) comes through KEEditorToolbarHooks, installed
// by the program; an empty hook does nothing.
//
// Main thread only.

#pragma once

#include "EditorSurface/KESplitViewController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class KEDevicePickerController;
class QAction;
class QToolBar;
class QToolButton;

// What the toolbar asks of the editor.
class KEEditorControllerToolbarInterface {
  public:
    virtual KESplitViewController* splitViewController() const = 0;
    virtual KEDevicePickerController* devicePickerController() = 0;
    virtual void editorToolbarExportToDeviceClicked(QWidget* sender) = 0;
    virtual void editorToolbarNativeShareClicked(QWidget* sender) = 0;
    virtual bool isPartOfSystemMaker() const = 0;
    virtual void editorToolbarOpenSystemMakerClicked(QWidget* sender) = 0;
    // The "New Layer" button: opens the layer picker at the sender.
    virtual void showLayerPicker(QWidget* sender) = 0;

  protected:
    ~KEEditorControllerToolbarInterface() = default;
};

class KEEditorViewController;

// The program's side of the toolbar, process-wide.
struct KEEditorToolbarHooks {
    // The buttons whose owners live outside this library: each gets the document's editor and the button.
    using ButtonHook = std::function<void(KEEditorViewController&, QWidget*)>;
    ButtonHook showLayerPicker;
    // The layer picker's other ends: its button, handed over once the window's toolbar has made it (the
    // picker enables it while the current patch takes layers), and the editor's menu command, which opens
    // the picker at that button.
    ButtonHook layerPickerButtonMade;
    std::function<void(KEEditorViewController&)> showLayerPickerFromMenu;
    ButtonHook exportToDevice;
    ButtonHook nativeShare;
    // The export item (a KEShareToolbarItem), handed over once the window's toolbar has made it: the
    // share controller shows its spinner there.
    ButtonHook exportItemMade;
    ButtonHook openSystemMaker;

    std::function<void()> showHelp;
    QUrl supportGroupURL;
    std::function<bool(const QUrl&)> hostIsWhitelisted;
    std::function<void(const QUrl&)> openURL;

    static void install(KEEditorToolbarHooks help);
    static const KEEditorToolbarHooks& installed();
};

// The adaptive spacer: max(0, divider position - x offset) wide.
class KESplitViewSpacerToolbarItem final : public QWidget {
  public:
    explicit KESplitViewSpacerToolbarItem(QWidget* parent = nullptr);

    double splitViewDividerPosition() const { return dividerPosition_; }
    double xOffset() const { return xOffset_; }
    // The same value again does nothing.
    void setSplitViewDividerPosition(double position);
    void setXOffset(double offset);
    double dividerWidth() const;

  private:
    void updateSize();

    double dividerPosition_ = 0.0;
    double xOffset_ = 0.0;
};

class KEEditorToolbarController final : public QObject, public KESplitViewControllerDivideObserver {
  public:
    static constexpr const char* kDevicePicker = "KEToolbarItemDevicePicker";
    static constexpr const char* kDeviceUSB = "KEToolbarItemDeviceUSB";
    static constexpr const char* kAdaptiveSpacer = "KEToolbarItemAdaptiveSpacer";
    static constexpr const char* kSystemMaker = "KEToolbarItemSystemMaker";
    static constexpr const char* kLayerPicker = "KEToolbarItemLayerPicker";
    static constexpr const char* kFlexibleSpace = "NSToolbarFlexibleSpaceItem";
    static constexpr const char* kShare = "KEToolbarItemShare";
    static constexpr const char* kHelp = "KEToolbarItemHelp";
    // The toolbar's own margin before its first item, and the space each item takes beyond its view.
    static constexpr double kLeadingInset = 75.0;
    static constexpr double kItemSpacing = 12.0;

    // Registers for divider 0 of the editor's split view, which reports its position at once.
    explicit KEEditorToolbarController(KEEditorControllerToolbarInterface& editor, QObject* parent = nullptr);
    ~KEEditorToolbarController() override;

    QToolBar* toolbar() const { return toolbar_; }
    std::vector<std::string> defaultItemIdentifiers() const;
    // The identifiers now in the toolbar, in order.
    std::vector<std::string> itemIdentifiers() const;
    QWidget* itemView(const std::string& identifier) const;
    KESplitViewSpacerToolbarItem* spacerItem() const { return spacer_; }

    void setDividerPosition(double position, bool collapsed);
    double widthOfItemsUpToAdaptiveSpacer() const;

    // KESplitViewControllerDivideObserver
    void splitViewDividerUpdated(KESplitViewController& controller, std::size_t divider, double position) override;

    // Opens a help link when its host is allowed; anything else is ignored.
    static void linkClicked(const QUrl& url);

  private:
    struct Item {
        std::string identifier;
        QAction* action = nullptr;
        QWidget* view = nullptr;
    };
    QWidget* makeItemView(const std::string& identifier);
    void insertItem(std::size_t index, const std::string& identifier);
    void removeItem(std::size_t index);
    void removeAdaptableSpacer();
    void insertAdaptableSpacer();

    KEEditorControllerToolbarInterface& editor_;
    QPointer<KESplitViewController> splitView_;
    QToolBar* toolbar_ = nullptr;
    KESplitViewSpacerToolbarItem* spacer_ = nullptr;
    QAction* spacerAction_ = nullptr; // kept while the spacer is out of the toolbar
    std::vector<Item> items_;
    bool splitViewCollapsed_ = false;
};
