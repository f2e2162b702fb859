#include "Editor/KEPatchInfoPopover.h"

#include "Editor/KEEditorViewController.h"
#include "PatchPicker/KEPatchInfoMediaPreview.h"

#include "Document/KEDocument.h"
#include "EditorCommands/KEDialogButtonComponent.h"
#include "EditorSurface/KEEditorUsageEvents.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEResourceManager.h"

#include "Preferences/size_multiplier.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace {

QSize scaled(QSizeF points) {
    const double scale = kelvo::preferences::KESizeMultiplier();
    return {static_cast<int>(std::lround(points.width() * scale)), static_cast<int>(std::lround(points.height() * scale))};
}

} // namespace

KEPatchInfoPopover::KEPatchInfoPopover(KEEditorViewController& editor) : editor_(editor) {}

KEPatchInfoPopover::~KEPatchInfoPopover() {
    if (popover_) {
        popover_->setDelegate(nullptr);
        delete popover_.data();
    }
}

KEPatchInfoPopoverController* KEPatchInfoPopover::controller() const {
    return popover_ ? dynamic_cast<KEPatchInfoPopoverController*>(popover_->contentViewController()) : nullptr;
}

KEPatchInfoMediaPreview* KEPatchInfoPopover::mediaPreview() const {
    return popover_ ? dynamic_cast<KEPatchInfoMediaPreview*>(popover_->contentViewController()) : nullptr;
}

void KEPatchInfoPopover::show(const KEPatchModelRef& patch, QWidget* view, QRect rect, KERectEdge edge,
                              KEPatchInfoPopoverDelegate* delegate) {
    if (!patch || view == nullptr) {
        return;
    }
    Request request{patch->identifier(), view, rect, edge, {}};
    request.delegate.set(delegate);
    const std::shared_ptr<KEDocument>& document = editor_.document();
    if (!document) {
        show(request, {});
        return;
    }
    document->systemMakerIdentifier(
        [this, request, alive = std::weak_ptr<const int>(lifetime_)](std::optional<std::string> system) {
            if (alive.lock()) {
                show(request, system.value_or(std::string()));
            }
        });
}

void KEPatchInfoPopover::show(const Request& request, const std::string& systemMakerIdentifier) {
    const KEPatchModelRef& current = editor_.currentPatch();
    const KEPatchModelRef patch = current ? current->findPatchWithIdentifier(request.patch) : nullptr;
    if (!patch || !request.view) {
        return;
    }
    // A component of the system being made is the maker's own to edit, whatever the library says of it.
    const bool editable = editor_.patchLibrary().canEnterOrEditPatch(*patch) ||
                          (!systemMakerIdentifier.empty() && patch->prototype().starts_with(systemMakerIdentifier));
    patch_ = request.patch;
    // A popover shown already takes the new content in place of the old, which goes: closing the window
    // and opening another at once would let the closing one's focus changes close the new one.
    if (popover_ && popover_->parentWidget() != request.view->window()) {
        popover_->setDelegate(nullptr);
        popover_->close();
        popover_->deleteLater();
        popover_ = nullptr;
    }
    if (!popover_) {
        popover_ = new KEPopover(request.view->window());
        popover_->setDelegate(this);
    }
    QWidget* content = makeContent(patch, editable, systemMakerIdentifier, request.delegate.get());
    popover_->setContentViewController(content);
    // Every content has a fixed size.
    popover_->setContentSize(content->minimumSize());
    nlohmann::json properties = KEEditorUsageEvents::patchProperties(*patch);
    properties["editable"] = editable ? "true" : "false";
    editor_.usageEvents()->track("patchInfoOpened", properties);
    popover_->showRelativeToRect(request.rect, request.view, request.edge);
}

QWidget* KEPatchInfoPopover::makeContent(const KEPatchModelRef& patch, bool editable,
                                         const std::string& systemMakerIdentifier,
                                         KEPatchInfoPopoverDelegate* delegate) {
    const std::shared_ptr<KEResourceManager> resources = editor_.resourceManager();
    if (!editable && KEPatchInfoPopoverController::showsMediaPreview(*patch)) {
        // The media of the patch's first input, as the last observed values have it.
        const KEValueRef value = editor_.valueForPort(patch->firstInputPortID());
        const std::uint64_t opaque = value ? value->opaqueValue() : 0;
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
        patch, editable, systemMakerIdentifier, editor_.patchLibrary().patchInfoForPrototype(patch->prototype()),
        resources, editor_.valueFormatter());
    content->setPopoverDelegate(delegate);
    content->setMediaCoordinator(&editor_);
    return content;
}

void KEPatchInfoPopover::close() {
    if (popover_) {
        popover_->close();
    }
}

void KEPatchInfoPopover::invalidate() {
    // A system identifier that answers later finds no popover to show.
    lifetime_ = std::make_shared<const int>(0);
    close();
}

void KEPatchInfoPopover::popoverDidClose(KEPopover& popover) {
    if (popover_ == &popover) {
        popover_ = nullptr;
        patch_ = 0;
    }
    popover.setDelegate(nullptr);
    popover.deleteLater();
}

void KEPatchInfoPopover::currentPatchDidChange(const KEPatchModelRef& patch) {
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
