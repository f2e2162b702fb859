// The editor's library commands (adding the selected group to the user's patch library or to a library
// file, opening the user's patch folder) and the upgrade of outdated library patches.

#include "Editor/KEEditorViewController.h"

#include "Editor/KEEditorLibraryCommands.h"
#include "Editor/KEEditorToolbarController.h"
#include "Editor/KEPatchInfoPopover.h"

#include "Document/KEDocument.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "PatchLibrary/KEPatchExporter.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/concurrent_queue.h"
#include "Docstore/KDocument.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>

namespace dispatch = kelvo::dispatch;
namespace fs = std::filesystem;

// ======== Validation

std::optional<bool> KEEditorViewController::validateLibraryItem(KEUserInterfaceItem& item) const {
    if (item.isAction<&KEEditorMenuActions::addToPatchLibrary>()) {
        const std::optional<fs::path> maker = document_ ? document_->systemMakerURL() : std::nullopt;
        item.setTitle(maker ? tr("Add to %1 System...").arg(QString::fromStdString(maker->stem().string()))
                            : tr("Add to User Patch Library..."));
        return canAddToPatchLibrary();
    }
    if (item.isAction<&KEEditorMenuActions::addToOtherLibrary>()) {
        return canAddToPatchLibrary();
    }
    if (item.isAction<&KEEditorMenuActions::showPatchLibraryFolder>()) {
        return true;
    }
    return std::nullopt;
}

bool KEEditorViewController::canAddToPatchLibrary() const {
    return KECanAddToPatchLibrary(focus_.get(), currentPatch_.get());
}

// ======== Commands

void KEEditorViewController::addToPatchLibrary(QAction*) {
    if (document_ && document_->isPartOfSystemMaker()) {
        addSelectedPatchToSystem();
    } else {
        addSelectedPatchToLibrary(false);
    }
}

void KEEditorViewController::addToOtherLibrary(QAction*) {
    addSelectedPatchToLibrary(true);
}

void KEEditorViewController::showPatchLibraryFolder(QAction*) {
    KEResult<fs::path> folder = KESharedPatchLibrary::sharedLibrary().findOrCreateUserPatchDirectory();
    if (!folder) {
        presentError(folder.error());
        return;
    }
    usageEvents_.track("patchLibraryFolderOpened");
    KEEditorLibraryHooks::installed().openFolder(folder.value());
}

void KEEditorViewController::addSelectedPatchToSystem() {
    if (!focus_ || focus_->selectedPatches().empty() || !document_) {
        return;
    }
    const KEPatchModelRef patch = findSubpatchOfCurrentPatch(focus_->selectedPatches().front());
    if (!patch) {
        return;
    }
    const KEPatchModelRef tagged = patch->modelByAddingPortTags();
    const QPointer<KEEditorViewController> guard(this);
    document_->systemMakerIdentifier([guard, tagged](std::optional<std::string> identifier) {
        if (!guard) {
            return;
        }
        if (!identifier || identifier->empty()) {
            KEEditorLibraryHooks::installed().showAlert(
                guard->window(), "No System Identifier",
                "There is currently no identifier set on the system. You need to set this identifier first "
                "before adding a component to the system.");
            if (guard) {
                guard->openSystemMaker();
            }
            return;
        }
        const KEInsertionModelRef insertion = guard->currentPatchInsertionModel();
        if (!insertion) {
            return;
        }
        guard->insertInsertionModel(insertion->insertionModelWithPatch(
            tagged->modelByChangingPrototype(KESystemComponentPrototype(*identifier, tagged->name()))));
    });
}

void KEEditorViewController::openSystemMaker() {
    if (const auto& open = KEEditorToolbarHooks::installed().openSystemMaker) {
        open(*this, nullptr);
    }
}

void KEEditorViewController::addSelectedPatchToLibrary(bool askForLocation) {
    if (!focus_ || focus_->selectedPatches().empty() || !currentPatch_ || !root_) {
        return;
    }
    const KEPatchModelRef patch = findSubpatchOfCurrentPatch(focus_->selectedPatches().front());
    if (!patch) {
        return;
    }
    // The exporter reads the document's engine and serializes in an engine of its own; the editor's model,
    // its engine and the undo history stay as they are.
    patchExporter_ = KEPatchExporter::create(engineBridge_.lock(), document_->cacheDirectory(), root_, currentPatch_);
    const QPointer<KEEditorViewController> guard(this);
    patchExporter_->exportPatches(
        {patch->identifier()},
        [guard, askForLocation](const KEPatchModelRef& source, std::shared_ptr<KDocument> document,
                                std::optional<KEError> error) {
            if (!guard) {
                return;
            }
            if (!document) {
                guard->presentError(error ? *error : KEError{KEPatchExporterErrorDomain, 0, "", {}});
                return;
            }
            guard->saveExportedPatch(source, std::move(document), askForLocation);
        });
}

void KEEditorViewController::saveExportedPatch(const KEPatchModelRef& source, std::shared_ptr<KDocument> document,
                                               bool askForLocation) {
    KESharedPatchLibrary& shared = KESharedPatchLibrary::sharedLibrary();
    const KEEditorLibraryHooks& hooks = KEEditorLibraryHooks::installed();
    const QPointer<KEEditorViewController> guard(this);
    // Saves finish on the shared library's queue; the editor takes the answer on the main queue.
    const auto saved = [guard, source, askForLocation](std::optional<KEError> error) {
        dispatch::mainQueue().async([guard, source, askForLocation, error] {
            if (guard) {
                guard->finishLibrarySave(source, error, askForLocation);
            }
        });
    };
    if (askForLocation) {
        const std::optional<fs::path> chosen = hooks.chooseLibraryFile(window(), document->preferredFilename());
        if (!chosen) {
            return;
        }
        // The panel asked about the name it was given; a name we complete is asked about here.
        const fs::path file = KELibraryFileWithExtension(*chosen);
        std::error_code ignored;
        if (file != *chosen && fs::exists(file, ignored) && !hooks.confirmReplace(window(), file)) {
            return;
        }
        shared.savePatch(std::move(document), file, saved);
        return;
    }
    shared.savePatchToUserLibrary(document, [guard, document, saved](std::optional<KEError> error) {
        if (!error || error->domain != KESharedPatchLibraryErrorDomain ||
            error->code != KESharedPatchLibraryErrorFileExists) {
            saved(error);
            return;
        }
        // A patch of that name is in the user's folder already: replaced only when the user says so.
        dispatch::mainQueue().async([guard, document, saved] {
            if (!guard) {
                return;
            }
            KESharedPatchLibrary& library = KESharedPatchLibrary::sharedLibrary();
            KEResult<fs::path> folder = library.findOrCreateUserPatchDirectory();
            const std::optional<std::string> name = KESafeFileName(document->preferredFilename());
            if (!folder || !name) {
                saved(folder ? KEError{KESharedPatchLibraryErrorDomain, KESharedPatchLibraryErrorNoFileName,
                                       "The patch has no name to save it under.", {}}
                             : folder.error());
                return;
            }
            const fs::path target = folder.value() / *name;
            if (KEEditorLibraryHooks::installed().confirmReplace(guard->window(), target)) {
                library.savePatch(document, target, saved);
            }
        });
    });
}

void KEEditorViewController::finishLibrarySave(const KEPatchModelRef& source, const std::optional<KEError>& error,
                                               bool otherLibrary) {
    if (error) {
        presentError(*error);
        return;
    }
    nlohmann::json properties = KEEditorUsageEvents::patchProperties(*source);
    properties["numberOfInputs"] = source->inputs().size();
    properties["numberOfOutputs"] = source->outputs().size();
    usageEvents_.track("patchAddedToLibrary", properties);
    KELog("Saved patch " + source->name() + (otherLibrary ? " to other library" : " to shared patch library"));
    // Every window's library takes the new patch.
    KESharedPatchLibrary::sharedLibrary().notePatchesUpdated();
}

void KEEditorViewController::reloadOtherPatchSources() {
    const QPointer<KEEditorViewController> guard(this);
    dispatch::globalQueue().async([guard] {
        KESharedPatchLibrary& shared = KESharedPatchLibrary::sharedLibrary();
        shared.invalidateCurrentSources();
        const std::shared_ptr<KEPatchLoader> loader =
            KEPatchLoader::loaderWithBuiltinSource(shared.builtinSource(), *shared.currentSources(), false);
        auto descriptions = std::make_shared<KEPatchDescriptions>();
        auto described = std::make_shared<std::promise<void>>();
        loader->loadPatchDescriptionsWithCompletion([descriptions, described](KEPatchDescriptions loaded) {
            *descriptions = std::move(loaded);
            described->set_value();
        });
        described->get_future().wait();
        loader->loadOtherSourcesWithCompletion(
            [guard, descriptions](KEPatchLoadBatch batch) {
                dispatch::mainQueue().async([guard, descriptions, batch = std::move(batch)]() mutable {
                    if (!guard || guard->invalidated_) {
                        return;
                    }
                    // Only what this window does not hold yet: the new patches and new versions.
                    const auto& known = guard->patchLibrary_->libraryPatches();
                    for (auto& [source, patches] : batch.patchesBySource) {
                        std::erase_if(patches, [&](const KEPatchAndValuesModelRef& patch) {
                            return std::any_of(known.begin(), known.end(), [&](const KEPatchAndValuesModelRef& held) {
                                return held->patch()->prototype() == patch->patch()->prototype() &&
                                       held->patch()->isEqualToPatch(*patch->patch());
                            });
                        });
                    }
                    guard->registerBatch(batch, *descriptions, false);
                });
            },
            // The loader lives until its last batch is in.
            [loader] {});
    });
}

// ======== Patch information

void KEEditorViewController::showPatchInfoPopoverForPatch(const KEPatchModelRef& patch, QWidget* view, QRect rect,
                                                          KERectEdge edge, KEPatchInfoPopoverDelegate* delegate) {
    if (!invalidated_) {
        patchInfoPopover_->show(patch, view, rect, edge, delegate);
    }
}

// ======== Upgrades

KEPatchUpgradeController& KEEditorViewController::patchUpgradeController() {
    if (!patchUpgradeController_) {
        patchUpgradeController_ = std::make_unique<KEPatchUpgradeController>(this);
    }
    return *patchUpgradeController_;
}

QWidget* KEEditorViewController::presentingViewForPatchUpgrade(KEPatchUpgradeController&) {
    return this;
}

void KEEditorViewController::patchUpgradeControllerUpgradedToModel(KEPatchUpgradeController&,
                                                                   const KEInsertionModelRef& model) {
    KELog("Applying patch upgrade");
    insertInsertionModel(model);
}
