// KESystemController: the controller of a system bundle's window. It loads the library patches the bundle
// offers (from its "patches" folder, through a patch loader of its own, into a patch library of its own)
// and hands them to the window's content view; and it installs the system: registered where it lies, or
// first moved into the user's patch folder and registered there. Registering adds the folder to the
// preference additionalPatchSources through the shared patch library, which drops its cached sources, so
// that editor windows opened afterwards load the system's patches.
//
// A system counts as installed when that preference holds the bundle's own path or the path of its place
// in the user's patch folder (exact strings); the state is never stored, only asked.
//
// Alerts go through replaceable functions, so that tests can answer them. Main thread only; the loader
// works on its own queues and answers on the main queue.

#pragma once

#include "SystemModels/KESystemModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Outcome/KEError.h"
#include "SharedViews/KEPopoverMenuController.h"

#include "Paneware/KEPopover.h"
#include "Quiltwork/responder.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KEPatchLibrary;
class KEPatchLoader;
class KESharedPatchLibrary;
class KESystemContentHostView;
class KESystemToolbarController;

class KESystemController final : public QObject,
                                 public kelvo::quiltwork::QWResponder,
                                 public KEPopoverMenuControllerDelegate,
                                 public KEPopoverDelegate {
  public:
    struct Alerts {
        // An error, as a sheet on `window` (which may be null).
        std::function<void(QWidget* window, const KEError& error)> showError;
        // A message with an informative text and one button.
        std::function<void(QWidget* window, const QString& message, const QString& informative)> showMessage;
    };
    using LoadCompletion =
        std::function<void(std::shared_ptr<KEPatchLibrary> library, std::vector<KEPatchAndValuesModelRef> patches)>;

    explicit KESystemController(KESharedPatchLibrary& sharedLibrary, QObject* parent = nullptr);
    ~KESystemController() override;

    // An empty function keeps the standard alert.
    void setAlerts(Alerts alerts);

    const KESystemModelRef& model() const { return model_; }
    // Stores the model and hands it to the content view; the same object again does nothing.
    void setModel(KESystemModelRef model);
    KESystemContentHostView* contentView() const;
    void setContentView(KESystemContentHostView* contentView);
    KESystemToolbarController* toolbarController() const;
    void setToolbarController(KESystemToolbarController* toolbarController);
    // Where the chain goes on from the controller: the widget around the content view.
    void setNextResponder(QWidget* next) { nextResponder_ = next; }
    kelvo::quiltwork::QWResponderRef nextResponder() const override;

    // Starts loading the system's patches; called once the window and its content view exist.
    void readyForInteraction();
    // Loads the patches of the system's "patches" folder into a new library, registering each with the
    // system's information; `completion` (required) gets the library and the patches, on the main queue.
    void loadPatchesFromSystem(const KESystemModelRef& system, LoadCompletion completion);

    std::vector<KEMenuItem> installLocationMenuItems();
    bool systemAlreadyInstalled() const;
    // The user's patch folder with the bundle folder's name appended.
    KEResult<std::filesystem::path> patchFolderURLForSystem(const KESystemModel& system) const;

    // The install button's action: the popover with the two install choices, below `sender`.
    void installClicked(QWidget* sender);
    // Installs the system, moving it into the user's patch folder first when `moveFirst`.
    void installSystemByMovingFirst(bool moveFirst);
    // Adds the folder to the patch sources unless it is listed already.
    void registerInstalledSystemAtURL(const std::filesystem::path& folder);

    void popoverMenuDidSelectItem(KEPopoverMenuController& controller, KEMenuItem item) override;
    void popoverDidClose(KEPopover& popover) override;
    KEPopover* installLocationPopover() const { return installLocationPopover_.data(); }

  private:
    QWidget* alertWindow() const;

    KESharedPatchLibrary& sharedLibrary_;
    Alerts alerts_;
    KESystemModelRef model_;
    QPointer<KESystemContentHostView> contentView_;
    QPointer<KESystemToolbarController> toolbarController_;
    std::shared_ptr<KEPatchLoader> loader_;
    QPointer<KEPopover> installLocationPopover_;
    QPointer<KEPopoverMenuController> installLocationMenu_;
    QPointer<QWidget> nextResponder_;
};

// Moves the folder `from` to `to` without ever replacing an item at `to`; across file systems it is
// copied (symbolic links as links) beside the destination first and the original removed after.
KEResult<void> KEMoveFolderWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
