#include "Graph/KEGraphInfoPopover.h"

#include "Graph/KEPatchEditorViewController.h"
#include "PatchPicker/KEPatchInfoMediaPreview.h"

#include "Document/KEDocument.h"
#include "EditorSurface/KEEditorUsageEvents.h"
#include "EditorCommands/KEDialogButtonComponent.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEResourceManager.h"
#include "Values/KEValueFormatter.h"
#include "Values/PortConfiguration/KEPortConfigurationEdits.h"

#include "Preferences/size_multiplier.h"

#include <cmath>

namespace {

QSize scaled(QSizeF points) {
    const double scale = kelvo::preferences::KESizeMultiplier();
    return {static_cast<int>(std::lround(points.width() * scale)), static_cast<int>(std::lround(points.height() * scale))};
}

} // namespace

KEGraphInfoPopover::KEGraphInfoPopover(KEPatchEditorViewController& surface) : surface_(surface) {}

KEGraphInfoPopover::~KEGraphInfoPopover() {
    if (popover_) {
        popover_->setDelegate(nullptr);
        delete popover_.data();
    }
}

KEPatchInfoPopoverController* KEGraphInfoPopover::controller() const {
    return popover_ ? dynamic_cast<KEPatchInfoPopoverController*>(popover_->contentViewController()) : nullptr;
}

KEPatchInfoMediaPreview* KEGraphInfoPopover::mediaPreview() const {
    return popover_ ? dynamic_cast<KEPatchInfoMediaPreview*>(popover_->contentViewController()) : nullptr;
}

void KEGraphInfoPopover::showForPatch(std::uint64_t identifier) {
    const std::shared_ptr<KEDocument> document = surface_.document();
    if (!document) {
        show(identifier, {});
        return;
    }
    document->systemMakerIdentifier(
        [this, identifier, alive = std::weak_ptr<const int>(lifetime_)](std::optional<std::string> system) {
            if (alive.lock()) {
                show(identifier, system.value_or(std::string()));
            }
        });
}

void KEGraphInfoPopover::show(std::uint64_t identifier, const std::string& systemMakerIdentifier) {
    const KEPatchModelRef& current = surface_.currentPatch();
    const KEPatchModelRef patch = current ? current->findPatchWithIdentifier(identifier) : nullptr;
    const auto frame = surface_.editorView()->hostView()->snapshot()->frameOfPatch(identifier);
    if (!patch || !frame) {
        return;
    }
    const KEPatchLibrary* library = surface_.patchLibrary();
    // A component of the system being made is the maker's own to edit, whatever the library says of it.
    const bool editable = (library && library->canEnterOrEditPatch(*patch)) ||
                          (!systemMakerIdentifier.empty() && patch->prototype().starts_with(systemMakerIdentifier));
    patch_ = identifier;
    // A popover shown already takes the new content in place of the old, which goes: closing the window
    // and opening another at once would let the closing one's focus changes close the new one.
    if (!popover_) {
        popover_ = new KEPopover(surface_.window());
        popover_->setDelegate(this);
    }
    QWidget* content = makeContent(patch, editable, systemMakerIdentifier);
    popover_->setContentViewController(content);
    // Every content has a fixed size.
    popover_->setContentSize(content->minimumSize());
    if (KEEditorControllerInterface* editor = surface_.editor(); editor && editor->usageEvents()) {
        nlohmann::json properties = KEEditorUsageEvents::patchProperties(*patch);
        properties["editable"] = editable ? "true" : "false";
        editor->usageEvents()->track("patchInfoOpened", properties);
    }
    const QRect anchor(static_cast<int>(frame->origin.x), static_cast<int>(frame->origin.y),
                       static_cast<int>(frame->size.width), static_cast<int>(frame->size.height));
    popover_->showRelativeToRect(anchor, surface_.editorView()->canvas(), KERectEdge::maxX);
}

QWidget* KEGraphInfoPopover::makeContent(const KEPatchModelRef& patch, bool editable,
                                         const std::string& systemMakerIdentifier) {
    const KEPatchLibrary* library = surface_.patchLibrary();
    const auto resources = std::dynamic_pointer_cast<KEResourceManager>(surface_.resourceManager());
    if (!editable && KEPatchInfoPopoverController::showsMediaPreview(*patch)) {
        // The media of the patch's first input, as the last frame had it.
        std::uint64_t opaque = 0;
        const KEGraphPropsRef& props = surface_.props();
        if (props && props->portValues()) {
            const auto found = props->portValues()->find(patch->firstInputPortID());
            if (found != props->portValues()->end() && found->second) {
                opaque = found->second->opaqueValue();
            }
        }
        const KEResourceInfoRef info = resources && opaque ? resources->resourceInfoForOpaque(opaque) : nullptr;
        KEPatchInfoMediaPreview* preview = nullptr;
        if (patch->prototype() == "builtin.image") {
            const KEImageRef image = resources && opaque ? resources->previewImageForOpaque(opaque) : nullptr;
            preview = KEPatchInfoMediaPreview::imagePreview(image ? KEQImageOfImage(*image) : QImage());
        } else {
            preview = KEPatchInfoMediaPreview::videoPreview(info ? info->URLForType(KEResourceURLType::File)
                                                                 : std::nullopt);
        }
        std::optional<QSizeF> pixels;
        if (info) {
            pixels = QSizeF(info->size().width, info->size().height);
        }
        preview->setFixedSize(scaled(KEPatchInfoPopoverController::popoverSize(false, true, pixels)));
        return preview;
    }
    auto* content = new KEPatchInfoPopoverController(
        patch, editable, systemMakerIdentifier,
        library ? library->patchInfoForPrototype(patch->prototype()) : nullptr,
        resources, surface_.valueFormatter() ? surface_.valueFormatter() : std::make_shared<KEValueFormatter>());
    content->setPopoverDelegate(this);
    content->setMediaCoordinator(dynamic_cast<KEExternalMediaCoordinator*>(surface_.editor()));
    return content;
}

void KEGraphInfoPopover::close() {
    if (popover_) {
        popover_->close();
    }
}

void KEGraphInfoPopover::popoverDidClose(KEPopover& popover) {
    if (popover_ == &popover) {
        popover_ = nullptr;
        patch_ = 0;
    }
    popover.setDelegate(nullptr);
    popover.deleteLater();
}

void KEGraphInfoPopover::currentPatchWillChange(const KEPatchModelRef& patch) {
    if (!popover_) {
        return;
    }
    const KEPatchModelRef updated = patch ? patch->findPatchWithIdentifier(patch_) : nullptr;
    if (!updated) {
        close();
        return;
    }
    if (KEPatchInfoPopoverController* content = controller()) {
        content->setPatchModel(updated);
    }
}

void KEGraphInfoPopover::patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    // The port setup's merge: the edited patch wherever the current patch holds it.
    const KEInsertionModelRef merged = model ? KEPortConfigurationEdits::insertionModel(model->patch(), patch) : nullptr;
    if (merged && merged->patch() != model->patch()) {
        editor->insertInsertionModel(model->insertionModelWithPatch(merged->patch()));
    }
}
