// KESystemDocument: a system bundle opened read-only. Reading takes the bundle folder's information (none
// when its "info.json" is missing or unreadable; only a path that is no folder fails); the window is the
// system window (800 by 600 points, at most 1024 by 768) with the system's content view, its install
// toolbar and the system controller, which loads the patches once the window is there.
//
// The document is never changed or saved. It lives as long as its window: the window keeps it and deletes
// itself when it closes. Main thread only.

#pragma once

#include "SystemModels/KESystemModel.h"

#include "Outcome/KEError.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class KESharedPatchLibrary;
class KESystemContentHostView;
class KESystemController;
class KESystemToolbarController;
class KESystemWindow;
class KESystemWindowController;
class QWidget;

class KESystemDocument final : public QObject {
  public:
    explicit KESystemDocument(KESharedPatchLibrary& sharedLibrary);
    ~KESystemDocument() override;

    // Reads the bundle at `folder` and hands its model to the system controller.
    KEResult<void> readFromURL(const std::filesystem::path& folder);
    // Makes the window and its parts, in the order the controller needs them, and tells the controller it is
    // ready. Once only.
    void makeWindowControllers();

    // Reads the bundle, makes its window and shows it: the opener of ".lattix-system" folders. The window
    // owns the document.
    static KEResult<QWidget*> openInWindow(const std::filesystem::path& folder);
    static KEResult<QWidget*> openInWindow(const std::filesystem::path& folder, KESharedPatchLibrary& sharedLibrary);

    // The document whose window this is, or null.
    static KESystemDocument* documentOfWindow(const QWidget* window);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // The folder's name without its extension.
    std::string displayName() const;
    static std::string autosavingFileType();
    static std::vector<std::string> writableTypesForSaveOperation();

    KESystemController* systemController() const { return systemController_.get(); }
    KESystemWindowController* windowController() const { return windowController_.get(); }
    KESystemToolbarController* toolbarController() const { return toolbarController_.get(); }
    KESystemContentHostView* contentView() const;
    KESystemWindow* window() const;

  private:
    std::filesystem::path fileURL_;
    std::unique_ptr<KESystemController> systemController_;
    std::unique_ptr<KESystemWindowController> windowController_;
    std::unique_ptr<KESystemToolbarController> toolbarController_;
    QPointer<QWidget> contentView_;
};
