#include "Systems/KESystemMakerController.h"

#include "Systems/KESystemMakerDocument.h"
#include "Systems/KESystemMakerExportSheet.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "PatchLibrary/KEPatchLibrarySource.h"
#include "PatchLibrary/KEPatchLoader.h"

#include "Docstore/KDocument.h"
#include "Dispatch/concurrent_queue.h"
#include "Dispatch/file_write_source.h"
#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using kelvo::dispatch::FileWriteSource;

KESystemMakerContentSink::~KESystemMakerContentSink() = default;

namespace {

KESystemMakerController::Hooks& hooksStorage() {
    static KESystemMakerController::Hooks hooks;
    return hooks;
}

// Loads the maker folder (and the folders below it) with a loader of its own, made on a global queue.
void standardStartLoad(const fs::path& folder, KESystemMakerController::LoadCompletion completion) {
    kelvo::dispatch::globalQueue().async([folder, completion = std::move(completion)]() mutable {
        const KEPatchLibrarySourceRef source = KEPatchLibrarySource::sourceWithName(
            folder.filename().string(), folder, KEPatchLibrarySourceType::Builtin);
        auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {source}, true);
        auto gathered = std::make_shared<KESystemMakerLoadResult>();
        // The final completion keeps the loader alive until it has run, and lets it go one turn later.
        auto keep = std::make_shared<std::shared_ptr<KEPatchLoader>>(loader);
        loader->loadOtherSourcesWithCompletion(
            [gathered, source](KEPatchLoadBatch batch) {
                if (const auto found = batch.patchesBySource.find(source); found != batch.patchesBySource.end()) {
                    for (const KEPatchAndValuesModelRef& model : found->second) {
                        gathered->models.push_back(model);
                    }
                }
                for (auto& [model, document] : batch.documentsByPatch) {
                    gathered->documentsByModel.emplace(model, document);
                }
            },
            [gathered, keep, completion = std::move(completion)] {
                std::shared_ptr<KEPatchLoader> finished = std::move(*keep);
                completion(std::move(*gathered));
                kelvo::dispatch::mainQueue().async([finished] {});
            });
    });
}

std::optional<fs::path> standardExportDestination(QWidget* parent, const std::string& suggestedName) {
    QFileDialog dialog(parent, QObject::tr("Export System"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("*.%1").arg(QString::fromUtf8(KESystemDocumentFileExtension.data(),
                                                                      KESystemDocumentFileExtension.size())));
    dialog.setDefaultSuffix(QString::fromUtf8(KESystemDocumentFileExtension.data(),
                                              KESystemDocumentFileExtension.size()));
    dialog.selectFile(QString::fromStdString(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    fs::path chosen = dialog.selectedFiles().constFirst().toStdString();
    if (chosen.extension().string() != "." + std::string(KESystemDocumentFileExtension)) {
        chosen += "." + std::string(KESystemDocumentFileExtension);
    }
    return chosen;
}

bool isCompositionDocumentName(const fs::path& name) {
    const std::string extension = name.extension().string();
    return !extension.empty() && KDocument::fileExtensionIsValidLattixLoftDocument(extension.substr(1));
}

std::optional<std::string> platformOf(const KEPatchModelRef& patch) {
    if (!patch->editorData() || !patch->editorData()->libraryInfo()) {
        return std::nullopt;
    }
    const auto* info = patch->editorData()->libraryInfo()->mapPtr();
    if (info == nullptr) {
        return std::nullopt;
    }
    const auto found = info->find("platform");
    if (found == info->end()) {
        return std::nullopt;
    }
    if (const std::string* platform = found->second.stringPtr()) {
        return *platform;
    }
    return std::nullopt;
}

bool componentListsEqual(const std::vector<KESystemMakerComponentModelRef>& a,
                         const std::vector<KESystemMakerComponentModelRef>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x == y || (x && y && x->isEqualToComponentModel(y.get()));
    });
}

} // namespace

// ======== Environment

KESystemMakerController::Environment KESystemMakerController::Environment::standard() {
    Environment environment;
    environment.postToMain = [](std::function<void()> work) { kelvo::dispatch::mainQueue().async(std::move(work)); };
    environment.startLoad = &standardStartLoad;
    environment.watchFolder = [](const fs::path& folder, std::function<bool(std::string_view)> concerns,
                                 std::function<void()> handler) {
        return FileWriteSource::watch(folder.string(), kelvo::dispatch::mainQueue(), std::move(handler),
                                      std::move(concerns));
    };
    environment.moveToTrash = [](const fs::path& document) {
        QFile::moveToTrash(QString::fromStdString(document.string()));
    };
    environment.openDocument = [](const fs::path& document) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(document.string())));
    };
    environment.exportDestination = &standardExportDestination;
    environment.newMakerDocument = [](const fs::path& makerURL) {
        if (const auto& hook = Hooks::installed().newMakerDocument) {
            hook(makerURL);
        }
    };
    environment.showExportSheet = [](QWidget* parent, ExportRequest request) {
        KEShowSystemMakerExportSheet(parent, std::move(request));
    };
    return environment;
}

void KESystemMakerController::Hooks::install(Hooks hooks) { hooksStorage() = std::move(hooks); }

const KESystemMakerController::Hooks& KESystemMakerController::Hooks::installed() { return hooksStorage(); }

// ======== Life

std::unique_ptr<KESystemMakerController> KESystemMakerController::create(std::shared_ptr<KEUndoManager> undoManager,
                                                                         KESystemMakerDocument* document,
                                                                         Environment environment) {
    const fs::path base =
        environment.temporaryFolder.empty() ? fs::temp_directory_path() : environment.temporaryFolder;
    const fs::path cache =
        base / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    std::error_code error;
    fs::create_directories(cache, error);
    if (error) {
        return nullptr;
    }
    KELog("Document Cache Directory: " + cache.string());
    return std::make_unique<KESystemMakerController>(Passkey{}, std::move(undoManager), document,
                                                     std::move(environment), cache);
}

KESystemMakerController::KESystemMakerController(Passkey, std::shared_ptr<KEUndoManager> undoManager,
                                                 KESystemMakerDocument* document, Environment environment,
                                                 fs::path cacheDirectory)
    : undoManager_(std::move(undoManager)), document_(document), environment_(std::move(environment)),
      cacheDirectory_(std::move(cacheDirectory)), self_(std::make_shared<KESystemMakerController*>(this)) {}

KESystemMakerController::~KESystemMakerController() {
    stopWatchingFolder();
    if (undoManager_) {
        undoManager_->removeAllActionsWithTarget(this);
    }
}

void KESystemMakerController::setContentView(std::unique_ptr<KESystemMakerContentSink> contentView) {
    contentView_ = std::move(contentView);
}

kelvo::quiltwork::QWResponderRef KESystemMakerController::nextResponder() const {
    if (nextResponder_) {
        return kelvo::quiltwork::QWResponderRef(nextResponder_.data());
    }
    return QWResponder::nextResponder();
}

void KESystemMakerController::readyForInteraction() {
    invalidateLoadedMakerDocsAndComponents();
    if (loading_ && contentView_) {
        contentView_->setUpdatingComponentsFromMakerDocs(true);
    }
    const std::optional<fs::path> folder = makerFolder();
    if (!folder || folderTrackerSource_ || !environment_.watchFolder) {
        return;
    }
    std::weak_ptr<KESystemMakerController*> weak = self_;
    // Every autosave of the maker writes into this folder; those writes change no maker document.
    const std::string makerName =
        document_ != nullptr && document_->fileURLPath() ? document_->fileURLPath()->filename().string() : "";
    const auto concerns = [makerName](std::string_view name) {
        return folderEntryConcernsMakerDocuments(name, makerName);
    };
    folderTrackerSource_ = environment_.watchFolder(*folder, concerns, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->invalidateLoadedMakerDocsAndComponents();
        }
    });
}

void KESystemMakerController::stopWatchingFolder() {
    if (folderTrackerSource_) {
        folderTrackerSource_->cancel();
        folderTrackerSource_.reset();
    }
}

bool KESystemMakerController::folderEntryConcernsMakerDocuments(std::string_view name, std::string_view makerName) {
    if (makerName.empty()) {
        return true;
    }
    if (name == makerName) {
        return false;
    }
    // A save's temporary sibling: "." + the maker's name + "." + a random suffix.
    return !(name.size() > makerName.size() + 2 && name.front() == '.' && name.substr(1, makerName.size()) == makerName &&
             name[makerName.size() + 1] == '.');
}

std::optional<fs::path> KESystemMakerController::makerFolder() const {
    return document_ != nullptr ? document_->systemMakerDocumentRootDirectory() : std::nullopt;
}

// ======== Model and undo

std::uint64_t KESystemMakerController::knownListToken(const KESystemMakerModelRef& model) const {
    for (const auto& [known, token] : listTokensByModel_) {
        if (known.lock() == model) {
            return token;
        }
    }
    // A model made from the current one shares its document list.
    return documentListToken_;
}

void KESystemMakerController::setModel(KESystemMakerModelRef model, bool registerUndo) {
    const std::uint64_t token = knownListToken(model);
    replaceModel(std::move(model), registerUndo, token);
}

void KESystemMakerController::replaceModel(KESystemMakerModelRef model, bool registerUndo, std::uint64_t listToken) {
    if (model == model_) {
        return;
    }
    if (registerUndo && model_ && undoManager_) {
        std::weak_ptr<KESystemMakerController*> weak = self_;
        undoManager_->registerUndo(this, [weak, previous = model_] {
            if (const auto self = weak.lock()) {
                (*self)->setModel(previous, false);
            }
        });
    }
    // Remember the list of the model being replaced, so that an undo brings it back with its identity.
    if (model_) {
        std::erase_if(listTokensByModel_, [](const auto& entry) { return entry.first.expired(); });
        listTokensByModel_.emplace_back(model_, documentListToken_);
    }
    model_ = std::move(model);
    documentListToken_ = listToken;
    if (contentView_) {
        contentView_->setModel(model_);
    }
}

KESystemInfoModelRef KESystemMakerController::currentInfo() const {
    // A maker whose information could not be read edits the empty record.
    return model_ && model_->info() ? model_->info() : KESystemInfoModel::make();
}

void KESystemMakerController::updateInfo(const KESystemInfoModelRef& info) {
    if (!model_ || !info) {
        return;
    }
    setModel(model_->modelWithInfo(info));
}

KESystemMakerComponentModelRef
KESystemMakerController::existingComponentModelWithIdentifier(std::uint64_t identifier, const std::string& name,
                                                              const fs::path& makerDocURL) const {
    bool exported = true;
    if (model_) {
        for (const KESystemMakerComponentModelRef& component : model_->components()) {
            if (component->identifier() == identifier) {
                exported = component->shouldBeExported();
                break;
            }
        }
    }
    return KESystemMakerComponentModel::modelWithIdentifier(identifier, name, makerDocURL, exported);
}

// ======== Scanning and loading

void KESystemMakerController::invalidateLoadedMakerDocsAndComponents() {
    const std::optional<fs::path> folder = makerFolder();
    if (!folder || !model_) {
        return;
    }
    std::vector<fs::path> urls;
    std::error_code error;
    for (fs::directory_iterator entry(*folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path name = entry->path().filename();
        if (isCompositionDocumentName(name)) {
            urls.push_back(*folder / name);
        }
    }
    std::sort(urls.begin(), urls.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    replaceModel(model_->modelWithMakerDocumentURLs(std::move(urls)), false, ++lastListToken_);
    loadMakerDocsAndUpdateRowModelsIfRequired();
}

void KESystemMakerController::loadMakerDocsAndUpdateRowModelsIfRequired() {
    if (!KEAssert(kelvo::dispatch::isMainThread(), "Must be on main")) {
        return;
    }
    if (currentlyLoadedListToken_ && *currentlyLoadedListToken_ == documentListToken_) {
        // Rows withdrawn for a load whose results were dropped come back when nothing is left to load.
        if (rowsWithdrawn_ && !loading_) {
            rowsWithdrawn_ = false;
            filterRowModelsWithVisibleURLs();
            if (contentView_) {
                contentView_->setUpdatingComponentsFromMakerDocs(false);
            }
        }
        return;
    }
    if (loading_) {
        pendingLoad_ = true;
        return;
    }
    rowsWithdrawn_ = true;
    if (contentView_) {
        contentView_->setRootRowModels(std::nullopt);
        contentView_->setUpdatingComponentsFromMakerDocs(true);
    }
    pendingLoad_ = false;
    const std::optional<fs::path> folder = makerFolder();
    if (!folder || !environment_.startLoad) {
        if (contentView_) {
            contentView_->setUpdatingComponentsFromMakerDocs(false);
        }
        return;
    }
    loading_ = true;
    std::weak_ptr<KESystemMakerController*> weak = self_;
    environment_.startLoad(*folder, [weak](KESystemMakerLoadResult result) {
        if (const auto self = weak.lock()) {
            (*self)->loadCompleted(std::move(result));
        }
    });
}

void KESystemMakerController::loadCompleted(KESystemMakerLoadResult result) {
    loading_ = false;
    std::weak_ptr<KESystemMakerController*> weak = self_;
    if (pendingLoad_) {
        // The folder changed meanwhile: these results are out of date, and the view keeps waiting for the
        // next load. The flag goes now, so that a decision that finds nothing to load leaves none behind.
        pendingLoad_ = false;
        environment_.postToMain([weak] {
            if (const auto self = weak.lock()) {
                (*self)->loadMakerDocsAndUpdateRowModelsIfRequired();
            }
        });
        return;
    }
    const std::string prefix = model_ && model_->info() && model_->info()->system() ? *model_->info()->system() : "";
    std::vector<KESystemMakerComponentModelRef> components;
    std::vector<KESystemRowRef> rows;
    RootPatchesByDocumentURL roots;
    // The loader answers in the order its reads end; the rows follow the documents' file names, as the
    // model's document list does.
    const auto documentName = [&](const KEPatchAndValuesModelRef& model) {
        const auto found = result.documentsByModel.find(model);
        return found != result.documentsByModel.end()
                   ? std::make_pair(found->second.filename().string(), found->second.string())
                   : std::pair<std::string, std::string>();
    };
    std::stable_sort(result.models.begin(), result.models.end(),
                     [&](const KEPatchAndValuesModelRef& a, const KEPatchAndValuesModelRef& b) {
                         return documentName(a) < documentName(b);
                     });
    for (const KEPatchAndValuesModelRef& loaded : result.models) {
        if (!loaded || !loaded->patch()) {
            continue;
        }
        const auto document = result.documentsByModel.find(loaded);
        if (document == result.documentsByModel.end()) {
            char line[96];
            std::snprintf(line, sizeof line, "Failed to fetch URL for maker doc %" PRIu64, loaded->patch()->identifier());
            KELog(line);
            continue;
        }
        const fs::path& url = document->second;
        rows.push_back(KESystemRow::newDocumentWithURL(url));
        roots[url] = loaded;
        std::vector<KEPatchModelRef> subpatches(loaded->patch()->subpatches().begin(),
                                                loaded->patch()->subpatches().end());
        std::stable_sort(subpatches.begin(), subpatches.end(),
                         [](const KEPatchModelRef& a, const KEPatchModelRef& b) { return a->name() < b->name(); });
        for (const KEPatchModelRef& subpatch : subpatches) {
            const std::string& prototype = subpatch->prototype();
            // An empty identifier is a prefix of nothing.
            if (!prefix.empty() && prototype.starts_with(prefix)) {
                KESystemMakerComponentModelRef component =
                    existingComponentModelWithIdentifier(subpatch->identifier(), subpatch->name(), url);
                rows.push_back(KESystemRow::newComponentWithName(subpatch->name(), prototype, platformOf(subpatch),
                                                                 subpatch->identifier(), true,
                                                                 component->shouldBeExported()));
                components.push_back(std::move(component));
            } else if (prototype.empty()) {
                rows.push_back(KESystemRow::newComponentWithName(subpatch->name(), "", platformOf(subpatch),
                                                                 subpatch->identifier(), false, false));
            }
        }
    }
    environment_.postToMain([weak, components = std::move(components), rows = std::move(rows),
                             roots = std::move(roots)]() mutable {
        if (const auto self = weak.lock()) {
            (*self)->applyLoad(std::move(components), std::move(rows), std::move(roots));
        }
    });
}

void KESystemMakerController::applyLoad(std::vector<KESystemMakerComponentModelRef> components,
                                        std::vector<KESystemRowRef> rows, RootPatchesByDocumentURL roots) {
    if (model_ && !componentListsEqual(components, model_->components())) {
        setModel(model_->modelWithComponents(std::move(components)));
    }
    rootPatchesByDocumentURL_ = std::move(roots);
    rowsWithdrawn_ = false;
    currentlyLoadedListToken_ = documentListToken_;
    setRowModels(std::move(rows));
    if (contentView_) {
        contentView_->setUpdatingComponentsFromMakerDocs(false);
    }
}

// ======== Rows

void KESystemMakerController::setRowModels(std::vector<KESystemRowRef> rows) {
    rowModels_ = std::move(rows);
    filterRowModelsWithVisibleURLs();
}

void KESystemMakerController::setCollapsedSystemMakerURLs(std::set<fs::path> urls) {
    collapsedSystemMakerURLs_ = std::move(urls);
    filterRowModelsWithVisibleURLs();
}

void KESystemMakerController::filterRowModelsWithVisibleURLs() {
    std::vector<KESystemRowRef> visible;
    bool collapsed = false;
    for (const KESystemRowRef& row : rowModels_) {
        switch (row->type()) {
        case KESystemRowType::Document: {
            collapsed = collapsedSystemMakerURLs_.contains(row->URL());
            visible.push_back(row->expanded() == !collapsed ? row : row->modelWithExpanded(!collapsed));
            break;
        }
        case KESystemRowType::Component:
            if (!collapsed) {
                visible.push_back(row);
            }
            break;
        default:
            visible.push_back(row);
            break;
        }
    }
    visibleRowModels_ = visible;
    if (contentView_) {
        contentView_->setRootRowModels(std::move(visible));
    }
}

// ======== Messages of the content view

void KESystemMakerController::systemMakerDidBeginEditingValueWithIdentifier(const std::string& identifier) {
    if (!undoManager_) {
        return;
    }
    const std::optional<std::string> editing = contentView_ ? contentView_->editingIdentifier() : std::nullopt;
    if (editingGroupOpen_ && (!editing || *editing != identifier)) {
        undoManager_->endUndoGrouping();
        editingGroupOpen_ = false;
    }
    if (!editingGroupOpen_) {
        undoManager_->beginUndoGrouping();
        editingGroupOpen_ = true;
    }
    if (contentView_) {
        contentView_->setEditingIdentifier(identifier);
    }
}

void KESystemMakerController::systemMakerDidEndEditingValueWithIdentifier(const std::string&) {
    endEditing();
}

void KESystemMakerController::endEditing() {
    // The field's group closes with its editing: an open group would block undo, and the document saves
    // what a closed group changed.
    if (editingGroupOpen_ && undoManager_) {
        undoManager_->endUndoGrouping();
    }
    editingGroupOpen_ = false;
    if (contentView_) {
        contentView_->setEditingIdentifier(std::nullopt);
    }
}

void KESystemMakerController::systemMakerDidUpdateName(const std::string& name) {
    updateInfo(currentInfo()->modelWithName(name));
}

void KESystemMakerController::systemMakerDidUpdateSystem(const std::string& system) {
    updateInfo(currentInfo()->modelWithSystem(system));
}

void KESystemMakerController::systemMakerDidUpdateAuthor(const std::string& author) {
    updateInfo(currentInfo()->modelWithAuthor(author));
}

void KESystemMakerController::systemMakerDidUpdateDescription(const std::string& description) {
    updateInfo(currentInfo()->modelWithDescription(description));
}

void KESystemMakerController::systemMakerDidUpdateVersion(const std::string& version) {
    updateInfo(currentInfo()->modelWithVersion(version));
}

void KESystemMakerController::systemMakerDidUpdateIcon(const KEImageRef& image, const std::string& scaleName) {
    const KESystemInfoModelRef info = currentInfo();
    KESystemIconsByScale icons = info->iconImagesByScale().value_or(KESystemIconsByScale{});
    if (image) {
        icons[scaleName] = image;
    } else {
        icons.erase(scaleName);
    }
    updateInfo(info->modelWithIconsByScale(std::move(icons)));
}

void KESystemMakerController::systemMakerDidToggleExpansionOfMakerWithURL(const fs::path& url) {
    std::set<fs::path> collapsed = collapsedSystemMakerURLs_;
    if (!collapsed.erase(url)) {
        collapsed.insert(url);
    }
    setCollapsedSystemMakerURLs(std::move(collapsed));
}

void KESystemMakerController::systemMakerDidToggleExportOfComponentWithIdentifier(std::uint64_t identifier) {
    if (!model_) {
        return;
    }
    std::vector<KESystemMakerComponentModelRef> components;
    components.reserve(model_->components().size());
    for (const KESystemMakerComponentModelRef& component : model_->components()) {
        components.push_back(component->identifier() != identifier
                                 ? component
                                 : KESystemMakerComponentModel::modelWithIdentifier(
                                       component->identifier(), component->name(), component->documentURL(),
                                       !component->shouldBeExported()));
    }
    setModel(model_->modelWithComponents(std::move(components)));
}

void KESystemMakerController::systemMakerDidAddComponentMakerDocument() {
    const std::optional<fs::path> maker = document_ != nullptr ? document_->fileURLPath() : std::nullopt;
    if (environment_.newMakerDocument) {
        environment_.newMakerDocument(maker.value_or(fs::path()));
    }
}

void KESystemMakerController::systemMakerDidRemoveComponentMakerDocumentAtIndex(std::uint64_t index) {
    if (index >= visibleRowModels_.size()) {
        return;
    }
    const KESystemRowRef row = visibleRowModels_[index];
    if (row->type() != KESystemRowType::Document) {
        return;
    }
    if (environment_.moveToTrash) {
        environment_.moveToTrash(row->URL());
    }
    invalidateLoadedMakerDocsAndComponents();
}

void KESystemMakerController::systemMakerDidRequestToEditMakerDocumentWithURL(const fs::path& url) {
    if (environment_.openDocument) {
        environment_.openDocument(url);
    }
}

// ======== Export

void KESystemMakerController::buildClicked(QObject*) {
    if (!model_ || !environment_.exportDestination) {
        return;
    }
    QWidget* parent = contentView_ ? contentView_->window() : nullptr;
    const std::string name = model_->info() && model_->info()->name() ? *model_->info()->name() : "";
    const std::optional<fs::path> destination = environment_.exportDestination(parent, name);
    if (!destination || !environment_.showExportSheet) {
        return;
    }
    environment_.showExportSheet(parent, ExportRequest{model_, cacheDirectory_, rootPatchesByDocumentURL_, *destination});
}
