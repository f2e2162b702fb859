// The editor's clipboard commands (copy, cut, paste, duplicate), media dropped, pasted or picked into the
// composition, the origin scale of pasted image data, and the document information sheet.

#include "Editor/KEEditorViewController.h"

#include "EditorSurface/KEPatchEditorSurface.h"

#include "Document/KEDocument.h"
#include "EditorCommands/KEPasteDocumentOriginScaleDialog.h"
#include "EditorCommands/KEPasteRules.h"
#include "EngineBridge/KEEngineBridge.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchModel.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "Pasteboard/KEMimePasteboard.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Values/KEValueFormatter.h"

#include "Dispatch/main_queue.h"
#include "Preferences/preferences.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace dispatch = kelvo::dispatch;
using kelvo::preferences::KEPreferences;

namespace {

QString localizedPasteText(const char* text) {
    return QCoreApplication::translate("KEEditorViewController", text);
}

// Clipboard data larger than this is not taken as an image.
constexpr qsizetype kMaxPastedImageBytes = qsizetype{256} << 20;

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

// The first accepted image type the data offers, or none.
std::optional<std::string> firstImageType(const QMimeData* data, const std::vector<std::string>& types) {
    if (!data) {
        return std::nullopt;
    }
    for (const std::string& type : types) {
        const std::optional<std::string> mime = KEMimeTypeForPastedContentType(type);
        if (mime && data->hasFormat(QString::fromStdString(*mime))) {
            return type;
        }
    }
    return std::nullopt;
}

struct DeviceScreen {
    double scale = 1.0;
    QSizeF size;
};

DeviceScreen deviceScreenOf(const KEDeviceDescriptionRef& device) {
    DeviceScreen screen;
    if (!device) {
        return screen;
    }
    const nlohmann::json description = device->serialized();
    const auto scale = description.find("screenScale");
    if (scale != description.end() && scale->is_number() && scale->get<double>() > 0.0) {
        screen.scale = scale->get<double>();
    }
    const auto size = description.find("screenSize");
    if (size != description.end() && size->is_array() && size->size() == 2 && (*size)[0].is_number() &&
        (*size)[1].is_number()) {
        screen.size = QSizeF((*size)[0].get<double>(), (*size)[1].get<double>());
    }
    return screen;
}

KEIdentifierList subpatchIdentifiers(const KEPatchModel& patch) {
    KEIdentifierList identifiers;
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        identifiers.push_back(subpatch->identifier());
    }
    return identifiers;
}

// The pasted patches to select: the layers inside a pasted group come along with it and stay unselected,
// as they were when copied, so that the inspector and the next edit take the group the layer panel shows.
KEIdentifierList pastedSelection(const KEPatchModel& container) {
    const KEIdentifierList pasted = subpatchIdentifiers(container);
    const KELayerHierarchyModelRef& tree = container.layerHierarchy();
    KEIdentifierList selection;
    for (const std::uint64_t identifier : pasted) {
        const KELayerHierarchyModelRef node = tree ? tree->find(identifier) : nullptr;
        const KELayerHierarchyModelRef parent = node ? tree->findParentOf(*node) : nullptr;
        if (!parent || std::find(pasted.begin(), pasted.end(), parent->identifier()) == pasted.end()) {
            selection.push_back(identifier);
        }
    }
    return selection;
}

} // namespace

// ======== Validation

std::optional<bool> KEEditorViewController::validatePasteboardItem(KEUserInterfaceItem& item) const {
    const bool selection = focus_ && !focus_->selectedPatches().empty();
    if (item.isAction<&KEEditorMenuActions::cutAction>() ||
        item.isAction<&KEEditorMenuActions::copyAction>() ||
        item.isAction<&KEEditorMenuActions::duplicate>()) {
        return selection;
    }
    if (item.isAction<&KEEditorMenuActions::pasteAction>()) {
        return true;
    }
    if (item.isAction<&KEEditorMenuActions::pasteAlternate>()) {
        const QMimeData* data = clipboard() ? clipboard()->mimeData() : nullptr;
        const bool signara = KEMimePasteboard(data).hasType(kKESignaraPasteboardType);
        const bool image = firstImageType(data, validPastedDataContentTypes()).has_value();
        if (!signara) {
            item.setTitle(localizedPasteText("Paste in Graph"));
            return image;
        }
        if (KEPreferences::pastePreferSignaraOverImage()) {
            item.setTitle(localizedPasteText("Paste as Image"));
            return image;
        }
        item.setTitle(localizedPasteText("Paste as Layers"));
        return true;
    }
    return std::nullopt;
}

// ======== Copy, cut, duplicate

void KEEditorViewController::prepareCopyWithIdentifiers(
    const KEIdentifierList& identifiers, std::function<void(std::optional<KEPatchPasteInfo>)> completion) {
    const auto bridge = engineBridge_.lock();
    if (!bridge || !currentPatch_ || !bindingsState_) {
        completion(std::nullopt);
        return;
    }
    const KEPatchesToCopy toCopy =
        currentPatch_->patchesToCopyForSelectedPatches(identifiers, *bindingsState_);
    const QPointer<KEEditorViewController> guard(this);
    auto shared =
        std::make_shared<std::function<void(std::optional<KEPatchPasteInfo>)>>(std::move(completion));
    // The engine answers on its callback queue; the GUI thread goes on meanwhile.
    bridge->requestSerializedPatchesForCopy(
        toCopy.identifiers,
        [guard, shared, layers = toCopy.copiedLayerHierarchy](KEResult<KECopiedPatches> answer) {
            dispatch::mainQueue().async([guard, shared, layers, answer = std::move(answer)]() mutable {
                if (!guard) {
                    return;
                }
                if (!answer || !answer.value().model || !answer.value().model->patch()) {
                    KELog("Copy failed: the engine did not serialize the patches.");
                    (*shared)(std::nullopt);
                    return;
                }
                const KECopiedPatches& copied = answer.value();
                const KEPatchModel& serialized = *copied.model->patch();
                const KEPatchModelRef container =
                    KEMakePasteContainer(serialized.subpatches(), serialized.connections(), layers);
                (*shared)(KEPatchPasteInfo::pasteInfoWithPatchModel(
                    container, copied.model->values(),
                    std::make_shared<const std::vector<KEResourceInfoRef>>(copied.resources)));
            });
        });
}

void KEEditorViewController::copySelection(std::function<void(bool, const KEIdentifierList&)> then) {
    if (!focus_ || focus_->selectedPatches().empty()) {
        return;
    }
    const KEIdentifierList selected = focus_->selectedPatches();
    prepareCopyWithIdentifiers(
        selected, [selected, then = std::move(then)](std::optional<KEPatchPasteInfo> info) {
            const bool written = info && clipboard() && KECopyPatchPasteInfoToClipboard(*info, *clipboard());
            if (then) {
                then(written, selected);
            }
        });
}

void KEEditorViewController::copyAction(QAction*) {
    copySelection(nullptr);
}

void KEEditorViewController::cutAction(QAction*) {
    const QPointer<KEEditorViewController> guard(this);
    copySelection([guard](bool written, const KEIdentifierList& copied) {
        if (!guard) {
            return;
        }
        // Nothing is lost: what the clipboard did not take stays in the graph.
        if (!written) {
            KELog("Cut: the clipboard did not take the patches; nothing is deleted.");
            return;
        }
        if (!guard->focus_ || guard->focus_->selectedPatches() != copied) {
            guard->focusPatches(copied);
        }
        guard->deleteSelection();
    });
}

void KEEditorViewController::duplicate(QAction*) {
    if (focus_) {
        duplicatePatches(focus_->selectedPatches(), kKEDuplicateOffset);
    }
}

void KEEditorViewController::duplicatePatches(const KEIdentifierList& patches, KEPoint offset,
                                              std::function<void(const KEIdentifierMap&)> copied) {
    if (patches.empty()) {
        return;
    }
    const QPointer<KEEditorViewController> guard(this);
    prepareCopyWithIdentifiers(
        patches, [guard, offset, copied = std::move(copied)](std::optional<KEPatchPasteInfo> info) {
            if (!guard || !info) {
                return;
            }
            guard->usageEvents_.trackMergePasteEvent(*info, true);
            const KEIdentifierMap map = guard->mergePaste(*info, false, offset);
            if (copied && map) {
                copied(map);
            }
        });
}

// ======== Paste

KEPatchAndValuesModelRef
KEEditorViewController::preparePatchAndValuesForInsertionFromPasteInfo(const KEPatchPasteInfo& info) const {
    const KEPatchAndValuesModelRef& pasted = info.patchAndValues();
    if (!pasted || !pasted->patch()) {
        return nullptr;
    }
    return KEPreparePatchAndValuesForInsertion(info, pasted->patch()->changedIdentifierMap(),
                                               currentPatch_.get());
}

KEIdentifierMap KEEditorViewController::mergePaste(const KEPatchPasteInfo& info, bool centerInEditor,
                                                   std::optional<KEPoint> offset) {
    const KEPatchAndValuesModelRef& pasted = info.patchAndValues();
    if (!pasted || !pasted->patch() || !currentPatch_) {
        return {};
    }
    // Resources copied from another document reach this engine; the paste does not wait for them.
    if (info.resourcesToCopy() && !info.resourcesToCopy()->empty()) {
        if (const auto manager = resourceManager()) {
            manager->uploadResourcesToEngine(*info.resourcesToCopy(), nullptr);
        }
    }
    const KEIdentifierMap map = pasted->patch()->changedIdentifierMap();
    const KEPatchAndValuesModelRef prepared =
        KEPreparePatchAndValuesForInsertion(info, map, currentPatch_.get());
    if (!prepared) {
        return {};
    }
    KEPatchModelRef container = prepared->patch();
    if (centerInEditor && patchEditor_) {
        container = KECenterPasteContainer(*container, patchEditor_->centerInsertionPoint());
    }
    if (offset) {
        container = KEOffsetPasteContainer(*container, *offset);
    }
    const KEPatchModelRef merged = container->modelByMergingIntoParent(*currentPatch_, focus_.get());
    KEInsertionModelRef model =
        currentPatchInsertionModel()->insertionModelWithPatch(merged)->addValues(prepared->values());
    if (focus_) {
        model = model->insertionModelWithFocus(focus_->focusWithPatches(pastedSelection(*container)));
    }
    insertInsertionModel(model);
    return map;
}

void KEEditorViewController::pasteAction(QAction*) {
    pasteFromPasteboard(clipboard() ? clipboard()->mimeData() : nullptr, KEPoint{}, false);
}

void KEEditorViewController::pasteAlternate(QAction*) {
    pasteAlternateFromPasteboard(clipboard() ? clipboard()->mimeData() : nullptr, KEPoint{}, false);
}

void KEEditorViewController::pasteFromPasteboard(const QMimeData* data, KEPoint position, bool usePosition) {
    pasteWithChoice(data, false, position, usePosition);
}

void KEEditorViewController::pasteAlternateFromPasteboard(const QMimeData* data, KEPoint position,
                                                          bool usePosition) {
    pasteWithChoice(data, true, position, usePosition);
}

KESize KEEditorViewController::deviceScreenSize() const {
    const DeviceScreen screen = deviceScreenOf(device());
    return KESize{screen.size.width(), screen.size.height()};
}

double KEEditorViewController::deviceScreenScale() const {
    return deviceScreenOf(device()).scale;
}

void KEEditorViewController::updateValueFormatterDevice() {
    const KEDeviceDescriptionRef current = device();
    if (!current || current == valueFormatterDevice_) {
        return;
    }
    valueFormatterDevice_ = current;
    const DeviceScreen screen = deviceScreenOf(current);
    valueFormatter_->updateDeviceConstants(screen.size.width(), screen.size.height(), screen.scale);
}

void KEEditorViewController::pasteWithChoice(const QMimeData* data, bool alternate, KEPoint position,
                                             bool usePosition) {
    const KEMimePasteboard pasteboard(data);
    const KEPasteboardOffer offer{
        .patches = KEPatchPasteInfo::isPatchPasteboard(pasteboard),
        .signara = pasteboard.hasType(kKESignaraPasteboardType),
        .image = firstImageType(data, validPastedDataContentTypes()).has_value(),
    };
    switch (KEChoosePaste(offer, alternate, KEPreferences::pastePreferSignaraOverImage())) {
    case KEPasteChoice::mergePatches:
        if (const std::optional<KEPatchPasteInfo> info =
                KEPatchPasteInfo::pasteInfoFromPasteboard(pasteboard)) {
            usageEvents_.trackMergePasteEvent(*info, false);
            mergePaste(*info, true, std::nullopt);
        }
        return;
    case KEPasteChoice::signaraLayers:
        pasteSignaraLayers(data, position, usePosition);
        return;
    case KEPasteChoice::imageLayer:
        pasteImage(data, true, position);
        return;
    case KEPasteChoice::imageConstantPatch:
        pasteImage(data, false, position);
        return;
    case KEPasteChoice::nothing:
        return;
    }
}

void KEEditorViewController::pasteImage(const QMimeData* data, bool asLayer, KEPoint position) {
    const std::optional<std::string> type = firstImageType(data, validPastedDataContentTypes());
    if (!type) {
        return;
    }
    const QByteArray bytes = data->data(QString::fromStdString(*KEMimeTypeForPastedContentType(*type)));
    if (bytes.isEmpty() || bytes.size() > kMaxPastedImageBytes) {
        KELog("Pasted image data is empty or too large; nothing is pasted.");
        return;
    }
    const auto image = std::make_shared<const KEData>(bytes.begin(), bytes.end());
    const QPointer<KEEditorViewController> guard(this);
    determineOriginScaleForPasteDataOfType(
        *type, window(), [guard, image, type = *type, asLayer, position](double scale) {
            if (!guard) {
                return;
            }
            const std::optional<std::string> extension = KEResourceManager::extensionForContentType(type);
            if (!extension) {
                KELog("Unable to determine file extension for content type: " + type + ".");
                return;
            }
            const KEProspectiveResourceRef resource =
                KEProspectiveResource::resourceWithData(image, "Paste." + *extension, scale);
            guard->resolveProspectiveResources({resource}, [guard, asLayer,
                                                            position](KEResolvedResources resolved) {
                if (!guard || resolved.infos.empty() || !guard->currentPatch_) {
                    return;
                }
                const KEResourceInfoRef& info = resolved.infos.front();
                const KEValueRef value = resolved.values[info->opaque()];
                const KEInsertionModelRef current = guard->currentPatchInsertionModel();
                const KEPoint graphPoint =
                    guard->patchEditor_ ? guard->patchEditor_->centerInsertionPoint() : KEPoint{};
                guard->insertInsertionModel(
                    asLayer ? current->addLayerWithResourceInfo(info, value, position, *guard->patchLibrary_)
                            : current->addResourceAsConstantPatchWithResourceInfo(info, value, graphPoint,
                                                                                  *guard->patchLibrary_));
            });
        });
}

// ======== Origin scale, accepted types, media picker

std::vector<std::string> KEEditorViewController::validPastedDataContentTypes() const {
    return KEValidPastedDataContentTypes(KEPreferences::pasteAsPDFDataWhenAvailable());
}

void KEEditorViewController::determineOriginScaleForPasteDataOfType(const std::string& contentType,
                                                                    QWidget* window,
                                                                    std::function<void(double)> completion) {
    if (!KEAssert(static_cast<bool>(completion), "Doesn't make sense without a completion block")) {
        return;
    }
    const DeviceScreen screen = deviceScreenOf(device());
    if (const std::optional<double> scale = KEOriginScaleWithoutAsking(
            contentType, screen.scale, KEPreferences::rememberOriginDocumentScaleForPastingImages(),
            KEPreferences::originDocumentScaleForPastingImages())) {
        completion(*scale);
        return;
    }
    auto* dialog =
        new KEPasteDocumentOriginScaleDialogController(screen.size, screen.scale, window ? window : this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setScaleSelected([completion = std::move(completion)](double scale, bool remember) {
        KEPreferences::setRememberOriginDocumentScaleForPastingImages(remember);
        KEPreferences::setOriginDocumentScaleForPastingImages(scale);
        completion(scale);
    });
    dialog->open();
}

void KEEditorViewController::showMediaPickerForType(
    std::uint64_t kind, QWidget* window, std::function<void(std::optional<std::string>)> completion) {
    KEShowMediaPicker(kind, window ? window : this, std::move(completion));
}

// ======== Media resources

std::shared_ptr<KEResourceManager> KEEditorViewController::resourceManager() const {
    const auto controller = modelController_.lock();
    return controller ? std::dynamic_pointer_cast<KEResourceManager>(controller->resourceManager()) : nullptr;
}

void KEEditorViewController::resolveProspectiveResources(
    std::vector<KEProspectiveResourceRef> resources, std::function<void(KEResolvedResources)> completion) {
    if (resources.empty()) {
        completion({});
        return;
    }
    const QPointer<KEEditorViewController> guard(this);
    // The layers and patches that show resources come from the library's default prototypes.
    scheduleWorkAfterBuiltinPatchesLoaded([guard, resources = std::move(resources),
                                           completion = std::move(completion)](KEEditorControllerInterface&) {
        const auto manager = guard ? guard->resourceManager() : nullptr;
        if (!manager) {
            completion({});
            return;
        }
        manager->resolveProspectiveResources(resources, [guard, completion](KEResolvedResources resolved) {
            if (!guard) {
                completion({});
                return;
            }
            for (const KEResourceInfoRef& info : resolved.infos) {
                guard->usageEvents_.trackInsertionOfResource(*info);
            }
            dispatch::mainQueue().async(
                [completion, resolved = std::move(resolved)] { completion(resolved); });
        });
    });
}

void KEEditorViewController::addResolvedResources(
    const std::vector<std::string>& paths, bool live,
    std::function<KEInsertionModelRef(const KEInsertionModelRef&, const KEResolvedResources&)> build) {
    std::vector<KEProspectiveResourceRef> resources;
    for (const std::string& path : paths) {
        // A file of no known kind is skipped.
        if (KEProspectiveResourceRef resource =
                path.empty() ? nullptr : KEProspectiveResource::resourceWithURL(path, live)) {
            resources.push_back(std::move(resource));
        }
    }
    if (resources.empty()) {
        return;
    }
    const QPointer<KEEditorViewController> guard(this);
    resolveProspectiveResources(
        std::move(resources), [guard, build = std::move(build)](KEResolvedResources resolved) {
            if (!guard || resolved.infos.empty() || !guard->currentPatch_) {
                return;
            }
            guard->insertInsertionModel(build(guard->currentPatchInsertionModel(), resolved));
        });
}

void KEEditorViewController::addResourcesFromFilesAsLayers(const std::vector<std::string>& paths, bool live,
                                                           std::uint8_t, KEPoint contentPoint) {
    addResolvedResources(
        paths, live,
        [this, contentPoint](const KEInsertionModelRef& start, const KEResolvedResources& resolved) {
            KEInsertionModelRef model = start;
            for (const KEResourceInfoRef& info : resolved.infos) {
                const auto value = resolved.values.find(info->opaque());
                model = model->addLayerWithResourceInfo(
                    info, value == resolved.values.end() ? nullptr : value->second, contentPoint,
                    *patchLibrary_);
            }
            return model;
        });
}

void KEEditorViewController::addResourcesFromFilesAsPatches(const std::vector<std::string>& paths, bool live,
                                                            std::uint8_t, KEPoint graphPoint) {
    addResolvedResources(
        paths, live,
        [this, graphPoint](const KEInsertionModelRef& start, const KEResolvedResources& resolved) {
            KEInsertionModelRef model = start;
            for (const KEResourceInfoRef& info : resolved.infos) {
                const auto value = resolved.values.find(info->opaque());
                model = model->addResourceAsConstantPatchWithResourceInfo(
                    info, value == resolved.values.end() ? nullptr : value->second, graphPoint,
                    *patchLibrary_);
            }
            return model;
        });
}

void KEEditorViewController::addResourcesFromFilesAsLoopPatch(const std::vector<std::string>& paths,
                                                              std::uint8_t, KEPoint graphPoint) {
    // A loop's resources are taken once, never linked to their files.
    addResolvedResources(
        paths, false,
        [this, graphPoint](const KEInsertionModelRef& start, const KEResolvedResources& resolved) {
            std::vector<KEValueRef> values;
            for (const KEResourceInfoRef& info : resolved.infos) {
                const auto value = resolved.values.find(info->opaque());
                values.push_back(value == resolved.values.end() ? nullptr : value->second);
            }
            return start->addResourcesAsLoop(resolved.infos, values, graphPoint, *patchLibrary_);
        });
}

bool KEEditorViewController::updatingResourceShouldRenameModel(const KEPatchModel& patch,
                                                               const KEValueRef& currentValue) const {
    const auto defaultName = [this](std::string_view key) {
        const KEPatchAndValuesModelRef entry = patchLibrary_->defaultPrototypeWithKey(key);
        return entry && entry->patch() ? std::optional<std::string>(entry->patch()->name()) : std::nullopt;
    };
    if (patch.prototype() == "builtin.layer.image" &&
        defaultName("fake_builtin.layer.emptyImage") == patch.name()) {
        return true;
    }
    if (patch.prototype() == "builtin.layer.video" &&
        defaultName("fake_builtin.layer.emptyVideo") == patch.name()) {
        return true;
    }
    const auto manager = resourceManager();
    if (!manager || !currentValue || currentValue->opaqueValue() == KEOpaqueInvalid) {
        return false;
    }
    return manager->tooltipForResource(currentValue->opaqueValue()) == patch.name();
}

void KEEditorViewController::updateResource(const KEProspectiveResourceRef& resource, std::uint64_t port) {
    if (!resource || !currentPatch_) {
        return;
    }
    const KEValueRef currentValue = valueForPort(port);
    KEPatchModelRef owner;
    currentPatch_->findPortIdentifier(port, [&owner](const KEPortModelRef&, const KEPatchModelRef& subpatch,
                                                     bool, std::size_t) { owner = subpatch; });
    const QPointer<KEEditorViewController> guard(this);
    resolveProspectiveResources({resource}, [guard, owner, currentValue, port](KEResolvedResources resolved) {
        const auto manager = guard ? guard->resourceManager() : nullptr;
        // A file that did not load leaves the port and the name as they were.
        if (!manager || resolved.infos.empty()) {
            return;
        }
        const KEResourceInfoRef info = resolved.infos.front();
        const KEValueRef value = resolved.values[info->opaque()];
        manager->uploadResourcesToEngine(resolved.infos, [guard, owner, currentValue, port, info,
                                                          value](KEResourceUploadBatch) {
            dispatch::mainQueue().async([guard, owner, currentValue, port, info, value] {
                if (!guard) {
                    return;
                }
                if (owner && guard->updatingResourceShouldRenameModel(*owner, currentValue)) {
                    if (const KEPatchModelRef current =
                            guard->currentPatch_->findPatchWithIdentifier(owner->identifier())) {
                        guard->insertInsertionModel(
                            guard->currentPatchInsertionModel()->insertionModelWithPatch(
                                guard->currentPatch_->modelWithUpdate(
                                    current->modelByChangingName(info->name().value_or(current->name())))));
                    }
                }
                guard->setValue(value, port);
            });
        });
    });
}

void KEEditorViewController::updateResourceWithData(const KEDataRef& data, const std::string& type,
                                                    const std::string& fileName, std::uint64_t port) {
    if (!data) {
        return;
    }
    const QPointer<KEEditorViewController> guard(this);
    determineOriginScaleForPasteDataOfType(type, window(), [guard, data, fileName, port](double scale) {
        if (guard) {
            guard->updateResource(KEProspectiveResource::resourceWithData(data, fileName, scale), port);
        }
    });
}

void KEEditorViewController::updateResourceBySelectingMediaOfType(std::uint64_t kind, std::uint64_t port) {
    const QPointer<KEEditorViewController> guard(this);
    showMediaPickerForType(kind, window(), [guard, port](std::optional<std::string> path) {
        if (guard && path) {
            guard->updateResource(KEProspectiveResource::resourceWithURL(*path, false), port);
        }
    });
}

// ======== Document information

void KEEditorViewController::showDocumentInfo(QAction*) {
    if (!documentInfoWindow_) {
        documentInfoWindow_ =
            new KEDocumentInfoWindowController(document_ ? document_->infoModel() : nullptr, this, window());
        documentInfoWindow_->setDelegate(this);
        // The document's name, not the editor window's title: that ends with the program's name, which the
        // desktop adds to this title once more.
        QString title;
        if (document_) {
            title = QString::fromStdString(document_->displayName());
        } else {
            title = window()->windowTitle();
            title.remove(QStringLiteral("[*]"));
        }
        documentInfoWindow_->setWindowTitle(title + QLatin1Char(' ') + localizedPasteText("Info"));
    }
    // The sheet belongs to the editor window, which takes the keyboard first when the command came from
    // another window (the viewer's): the sheet then opens over the window that has it, and takes it.
    ensureEditorWindowIsKey();
    documentInfoWindow_->open();
}

void KEEditorViewController::documentInfoControllerUpdatedInfo(KEDocumentInfoWindowController&,
                                                               const KDocumentInfoModelRef& info) {
    setDocumentInfoUndoably(info);
}

void KEEditorViewController::setDocumentInfoUndoably(const KDocumentInfoModelRef& info) {
    if (!document_) {
        return;
    }
    const KDocumentInfoModelRef previous = document_->infoModel();
    document_->setInfoModel(info);
    // Each keystroke is one step; undoing it puts the previous information back in the sheet too.
    if (const auto undo = undoManager_.lock()) {
        const QPointer<KEEditorViewController> guard(this);
        undo->registerUndo(this, [guard, previous] {
            if (!guard) {
                return;
            }
            guard->setDocumentInfoUndoably(previous);
            if (guard->documentInfoWindow_) {
                // A document without information shows the default, as the sheet did when it opened.
                guard->documentInfoWindow_->showModel(previous ? previous
                                                               : KDocumentInfoModel::defaultInfoModel());
            }
        });
    }
}
