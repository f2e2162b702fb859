#include "Systems/KESystemController.h"

#include "Systems/KESystemContentHostView.h"
#include "Systems/KESystemToolbarController.h"

#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KEPatchLibrarySource.h"
#include "PatchLibrary/KEPatchLoader.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Docstore/package_files.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cerrno>

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("KESystemWindow", text);
}

void showErrorSheet(QWidget* window, const KEError& error) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(error.message),
                                QMessageBox::Ok, window);
    if (!error.recoverySuggestion.empty()) {
        box->setInformativeText(QString::fromStdString(error.recoverySuggestion));
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

void showApplicationModalMessage(QWidget* window, const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Information, QString(), message, QMessageBox::Ok, window);
    box.setInformativeText(informative);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool listed(const std::vector<std::string>& sources, const fs::path& folder) {
    return std::find(sources.begin(), sources.end(), folder.string()) != sources.end();
}

} // namespace

// ======== Moving a folder

KEResult<void> KEMoveFolderWithoutReplacing(const fs::path& from, const fs::path& to) {
    KEResult<void> moved = kelvo::docstore::moveTemporaryToNew(from, to);
    if (moved || moved.error().domain != std::string(KEPosixErrorDomain) || moved.error().code != EXDEV) {
        return moved;
    }
    // Another file system: a full copy beside the destination takes its place in one step, then the
    // original goes.
    std::error_code error;
    if (fs::symlink_status(to, error).type() != fs::file_type::not_found) {
        return KEPosixError(EEXIST, "Could not move “" + from.filename().string() + "” to " +
                                        kelvo::docstore::quotedPath(to.parent_path()));
    }
    KEResult<fs::path> temporary = kelvo::docstore::makeTemporarySibling(to, true);
    if (!temporary) {
        return temporary.error();
    }
    fs::copy(from, temporary.value(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        kelvo::docstore::removeTree(temporary.value());
        return KEPosixError(error.value(), "Could not copy “" + from.filename().string() + "”");
    }
    if (KEResult<void> moved = kelvo::docstore::moveTemporaryToNew(temporary.value(), to); !moved) {
        kelvo::docstore::removeTree(temporary.value());
        return moved.error();
    }
    kelvo::docstore::removeTree(from);
    return {};
}

// ======== Controller

KESystemController::KESystemController(KESharedPatchLibrary& sharedLibrary, QObject* parent)
    : QObject(parent), sharedLibrary_(sharedLibrary) {
    setAlerts({});
}

KESystemController::~KESystemController() {
    if (installLocationPopover_) {
        installLocationPopover_->setDelegate(nullptr);
        installLocationPopover_->deleteLater();
    }
}

void KESystemController::setAlerts(Alerts alerts) {
    if (!alerts.showError) {
        alerts.showError = showErrorSheet;
    }
    if (!alerts.showMessage) {
        alerts.showMessage = showApplicationModalMessage;
    }
    alerts_ = std::move(alerts);
}

void KESystemController::setModel(KESystemModelRef model) {
    if (model == model_) {
        return;
    }
    model_ = model;
    if (contentView_) {
        contentView_->setModel(std::move(model));
    }
}

KESystemContentHostView* KESystemController::contentView() const {
    return contentView_.data();
}

KESystemToolbarController* KESystemController::toolbarController() const {
    return toolbarController_.data();
}

void KESystemController::setContentView(KESystemContentHostView* contentView) {
    contentView_ = contentView;
}

void KESystemController::setToolbarController(KESystemToolbarController* toolbarController) {
    toolbarController_ = toolbarController;
}

kelvo::quiltwork::QWResponderRef KESystemController::nextResponder() const {
    if (nextResponder_) {
        return kelvo::quiltwork::QWResponderRef(static_cast<QObject*>(nextResponder_.data()));
    }
    return QWResponder::nextResponder();
}

QWidget* KESystemController::alertWindow() const {
    return contentView_ ? contentView_->window() : nullptr;
}

// ======== Loading

void KESystemController::readyForInteraction() {
    if (!model_) {
        return;
    }
    QPointer<KESystemController> guard(this);
    loadPatchesFromSystem(model_, [guard](std::shared_ptr<KEPatchLibrary> library,
                                          std::vector<KEPatchAndValuesModelRef> patches) {
        if (!guard || !guard->contentView_) {
            return;
        }
        guard->contentView_->setPatchLibrary(std::move(library));
        guard->contentView_->setSystemPatches(
            std::make_shared<const std::vector<KEPatchAndValuesModelRef>>(std::move(patches)));
    });
}

void KESystemController::loadPatchesFromSystem(const KESystemModelRef& system, LoadCompletion completion) {
    if (!completion) {
        KELog("loadPatchesFromSystem needs a completion");
        return;
    }
    auto library = std::make_shared<KEPatchLibrary>();
    if (!system) {
        completion(library, {});
        return;
    }
    const KESystemInfoModelRef info = system->info();
    const fs::path patches = system->baseURL() / "patches";
    // The bundle is outside input: a "patches" entry that leads elsewhere is not followed.
    std::error_code error;
    if (fs::is_symlink(patches, error)) {
        KELog("Ignoring the patches of " + system->baseURL().string() + ": \"patches\" is a symbolic link");
        completion(library, {});
        return;
    }
    const KEPatchLibrarySourceRef source = KEPatchLibrarySource::sourceWithName(
        info ? info->name().value_or("") : "", patches, KEPatchLibrarySourceType::Local);
    loader_ = KEPatchLoader::loaderWithBuiltinSource(nullptr, {source}, false);
    auto loaded = std::make_shared<std::vector<KEPatchAndValuesModelRef>>();
    loader_->loadOtherSourcesWithCompletion(
        [library, info, loaded, source](KEPatchLoadBatch batch) {
            for (const auto& [batchSource, patches] : batch.patchesBySource) {
                for (const KEPatchAndValuesModelRef& patch : patches) {
                    library->registerLibraryPatch(patch, info, nullptr, batchSource);
                }
                if (batchSource == source) {
                    loaded->insert(loaded->end(), patches.begin(), patches.end());
                }
            }
        },
        [library, loaded, completion] { completion(library, *loaded); });
}

// ======== Installing

std::vector<KEMenuItem> KESystemController::installLocationMenuItems() {
    QPointer<KESystemController> guard(this);
    const auto install = [guard](bool moveFirst) {
        return [guard, moveFirst] {
            if (guard) {
                guard->installSystemByMovingFirst(moveFirst);
            }
        };
    };
    return {
        {translated("Move to User Patches Folder").toStdString(), true, install(true), KEMenuItemTypeItem},
        {translated("Install from Current Location").toStdString(), true, install(false), KEMenuItemTypeItem},
    };
}

KEResult<fs::path> KESystemController::patchFolderURLForSystem(const KESystemModel& system) const {
    KEResult<fs::path> folder = sharedLibrary_.findOrCreateUserPatchDirectory();
    if (!folder) {
        return folder.error();
    }
    const fs::path name = system.baseURL().filename();
    // Only a plain folder name can be a place inside the user's folder.
    if (name.empty() || name == "." || name == "..") {
        return KEError{KESharedPatchLibraryErrorDomain, KESharedPatchLibraryErrorNoFileName,
                       "The system folder has no usable name.", {}};
    }
    return folder.value() / name;
}

bool KESystemController::systemAlreadyInstalled() const {
    if (!model_) {
        return false;
    }
    const std::vector<std::string> sources = KEPreferences::additionalPatchSources();
    if (listed(sources, model_->baseURL())) {
        return true;
    }
    const KEResult<fs::path> place = patchFolderURLForSystem(*model_);
    return place && listed(sources, place.value());
}

void KESystemController::installClicked(QWidget* sender) {
    KELog("Installing " + (model_ && model_->info() ? model_->info()->name().value_or("") : std::string()));
    if (KEPopover* previous = installLocationPopover_) {
        installLocationPopover_ = nullptr;
        installLocationMenu_ = nullptr;
        previous->close();
        previous->deleteLater();
    }
    std::unique_ptr<KEPopoverMenuController> menu = KEPopoverMenuController::newWithItems(installLocationMenuItems());
    menu->setDelegate(this);
    QWidget* anchor = sender != nullptr ? sender : alertWindow();
    auto* popover = new KEPopover(anchor != nullptr ? anchor->window() : nullptr);
    popover->setDelegate(this);
    popover->setContentViewController(menu->view());
    menu->setParent(popover);
    installLocationMenu_ = menu.release();
    installLocationPopover_ = popover;
    if (anchor != nullptr) {
        popover->showRelativeToRect(sender != nullptr ? sender->rect() : QRect(), anchor, KERectEdge::maxY);
    }
}

void KESystemController::popoverMenuDidSelectItem(KEPopoverMenuController&, KEMenuItem item) {
    if (item.action) {
        item.action();
    }
    if (KEPopover* popover = installLocationPopover_) {
        installLocationPopover_ = nullptr;
        installLocationMenu_ = nullptr;
        popover->close();
        popover->deleteLater();
    }
}

void KESystemController::popoverDidClose(KEPopover& popover) {
    // A popover that closes by itself stays until the next click replaces it; a replaced or chosen one goes.
    if (&popover != installLocationPopover_.data()) {
        popover.deleteLater();
    }
}

void KESystemController::installSystemByMovingFirst(bool moveFirst) {
    if (!model_) {
        return;
    }
    fs::path folder = model_->baseURL();
    if (moveFirst) {
        KEResult<fs::path> destination = patchFolderURLForSystem(*model_);
        if (!destination) {
            alerts_.showError(alertWindow(), destination.error());
            return;
        }
        if (KEResult<void> moved = KEMoveFolderWithoutReplacing(folder, destination.value()); !moved) {
            alerts_.showError(alertWindow(), moved.error());
            return;
        }
        folder = destination.value();
    }
    registerInstalledSystemAtURL(folder);
}

void KESystemController::registerInstalledSystemAtURL(const fs::path& folder) {
    if (listed(KEPreferences::additionalPatchSources(), folder)) {
        return;
    }
    sharedLibrary_.addSourceWithBaseURL(folder);
    if (toolbarController_) {
        toolbarController_->reloadData();
    }
    alerts_.showMessage(alertWindow(), translated("System Installed!"),
                        translated("Added %1 as a new system. Open documents will need to be closed and re-opened "
                                   "before the system is available.")
                            .arg(QString::fromStdString(folder.stem().string())));
}
