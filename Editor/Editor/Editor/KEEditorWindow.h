// KEEditorWindow: the window of one composition document: the editor in its content, the document's menus,
// and the title with the unsaved-changes mark. Closing it goes through the document controller, which asks
// about unsaved changes and closes the document with it. It tells the editor when the document has finished
// loading (remembering the notice when it comes first). Main thread only.

#pragma once

#include "Editor/KEEditorToolbarController.h"
#include "Editor/KEEditorViewController.h"
#include "EditorSurface/KESplitViewController.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class KEDocument;
class KEDocumentController;
class KEEditorMenus;
class QLabel;
class QMenu;

// Commands of the File menu that live outside the editor; an unset one has no item.
struct KEEditorWindowFileHooks {
    // "New System Maker…": makes a new system maker, the window as the dialogs' parent.
    std::function<void(QWidget* window)> newSystemMaker;

    static void install(KEEditorWindowFileHooks hooks);
    static const KEEditorWindowFileHooks& installed();
};

class KEEditorWindow final : public QMainWindow,
                             public KESplitViewControllerDivideObserver,
                             public KEEditorControllerToolbarInterface {
  public:
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 480;

    KEEditorWindow(KEDocumentController& controller, std::shared_ptr<KEDocument> document);
    ~KEEditorWindow() override;

    // The size a new window takes on a screen whose free area is `available`: nine tenths of that area less
    // 50 points each way, in whole points, and no smaller than the minimum.
    static QSize initialSize(QSize available);
    // Where a new window of `size` goes when the window at `front` (its frame) is open already: a step down
    // and to the right of it, so that both titles show; back at the top left of `available` when the step
    // would take it past the bottom or the right edge.
    static QPoint cascadedPosition(QRect front, QSize size, QRect available);
    static constexpr int kCascadeStep = 28;

    const std::shared_ptr<KEDocument>& document() const { return document_; }
    KEEditorViewController* editor() const { return editor_; }
    // The editor's menus after File, validated through the responder chain.
    KEEditorMenus* menus() const { return menus_; }

    // The document's content is in its model controller: the editor becomes ready.
    void documentHasFinishedLoading();
    // The title and the unsaved-changes mark follow the document.
    void updateTitle();
    // The recent documents menu follows the preferences.
    void updateRecentMenu();
    // The line at the foot of the window that says the document's changes are not being kept (its autosave
    // failed); empty while it is not shown.
    QString autosaveNotice() const;

    // The window closes without asking (the controller has asked already); the editor is invalidated first.
    void closeWithoutAsking();

    KEEditorToolbarController* toolbarController() const { return toolbarController_; }
    KEEditorSurfaceViewController* viewerSurface() const { return viewer_; }

    // KEEditorControllerToolbarInterface: the editor's split view, the viewer's device picker, and the
    // program's hooks for the rest.
    KESplitViewController* splitViewController() const override { return editor_->splitViewController(); }
    KEDevicePickerController* devicePickerController() override;
    void editorToolbarExportToDeviceClicked(QWidget* sender) override;
    void editorToolbarNativeShareClicked(QWidget* sender) override;
    bool isPartOfSystemMaker() const override;
    void editorToolbarOpenSystemMakerClicked(QWidget* sender) override;
    void showLayerPicker(QWidget* sender) override;

    double lastDividerPosition() const { return lastDividerPosition_; }
    void splitViewDividerUpdated(KESplitViewController&, std::size_t, double position) override {
        lastDividerPosition_ = position;
    }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void updateAutosaveNotice();

    KEDocumentController& controller_;
    std::shared_ptr<KEDocument> document_;
    KEEditorViewController* editor_;
    KEEditorSurfaceViewController* viewer_ = nullptr;
    KEEditorToolbarController* toolbarController_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QLabel* autosaveNotice_ = nullptr; // made when an autosave first fails
    KEEditorMenus* menus_ = nullptr;
    double lastDividerPosition_ = 0.0;
    bool closing_ = false;
};
