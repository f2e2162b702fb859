// The media preview.

#include "LayerHierarchy/Components/Preview/KELayerPreviewMediaValueComponent.h"

#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"

#include "Model/KEValue.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFirstResponder.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "Values/KEMediaPreviewComponentResponder.h"

#include "Paneware/KEImageView.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/responder.h"

#include <QPainter>
#include <QUrl>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kImageTag = 9;
constexpr std::uint64_t kVideoTag = 23;

// The preview's image view: its own delegate, passing every question and report up the responder chain
// from the component mounted on it, so a reused view always speaks for its current preview.
class KELayerPreviewMediaView final : public KEImageView, public KEImageViewDelegate {
  public:
    KELayerPreviewMediaView() { setDelegate(this); }

  protected:
    // The thin border over the picture.
    void paintEvent(QPaintEvent* event) override {
        KEImageView::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QPen(KEColors::oveSidebarThumbnailInnerStrokeColor().qColor(), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

  public:

    std::shared_ptr<const KELayerPreviewMediaValueComponent> preview() const {
        for (QWComponentRef component = qw_component(this); component; component = component->supercomponent()) {
            if (auto found = std::dynamic_pointer_cast<const KELayerPreviewMediaValueComponent>(component)) {
                return found;
            }
        }
        return nullptr;
    }

    std::vector<std::string> allowedFileExtensionsForImageView(KEImageView&) override {
        const auto owner = preview();
        if (!owner) {
            return {};
        }
        return QWComponentActionSend<&KEMediaPreviewComponentResponder::validFileExtensionsForMediaPreviewOfType>(
                   owner.get(), owner->resourceType())
            .value_or(std::vector<std::string>{});
    }
    QStringList allowedPastedDataContentTypesForImageView(KEImageView&) override {
        const auto owner = preview();
        if (!owner) {
            return {};
        }
        const std::vector<std::string> types =
            QWComponentActionSend<&KEMediaPreviewComponentResponder::validPastedDataContentTypesForMediaPreview>(
                owner.get())
                .value_or(std::vector<std::string>{});
        QStringList list;
        for (const std::string& type : types) {
            list.push_back(QString::fromStdString(type));
        }
        return list;
    }
    void imageViewUpdatedResourceWithURL(KEImageView&, const QUrl& fileURL) override {
        if (const auto owner = preview(); owner && owner->resourcePort()) {
            QWComponentActionSend<&KEMediaPreviewComponentResponder::mediaPreviewWasUpdatedWithURL>(
                owner.get(), fileURL.toLocalFile().toStdString(), owner->resourcePort()->identifier());
        }
    }
    void imageViewUpdatedResourceWithData(KEImageView&, const QByteArray& data, const QString& type) override {
        const auto owner = preview();
        if (!owner || !owner->resourcePort()) {
            return;
        }
        // "Paste" with the type's file extension; a type without one keeps the bare name.
        const std::optional<std::string> extension = KEResourceManager::extensionForContentType(type.toStdString());
        const std::string fileName = extension ? "Paste." + *extension : std::string("Paste");
        auto bytes = std::make_shared<const KEData>(data.begin(), data.end());
        QWComponentActionSend<&KEMediaPreviewComponentResponder::mediaPreviewWasUpdatedWithData>(
            owner.get(), KEDataRef(bytes), type.toStdString(), fileName, owner->resourcePort()->identifier());
    }
    void imageViewDidDeleteResource(KEImageView&) override {
        if (const auto owner = preview(); owner && owner->resourcePort()) {
            QWComponentActionSend<&KEMediaPreviewComponentResponder::mediaPreviewRemovedMediaForPort>(
                owner.get(), owner->resourcePort()->identifier());
        }
    }
};

const QWViewClass& mediaViewClass() {
    static const QWViewClass viewClass("KELayerPreviewMediaView", [] { return new KELayerPreviewMediaView; });
    return viewClass;
}

// The checkered pattern behind a picture with transparent parts.
const QBrush& checkeredBrush() {
    static const QBrush brush(KEStyle::bundleImageNamed("CheckeredPreview"));
    return brush;
}

} // namespace

const KELayerPreviewClass& KELayerPreviewMediaValueComponent::previewClass() {
    static const KELayerPreviewClass previewClass{"KELayerPreviewMediaValueComponent", &canDisplayPreviewForLayer,
                                                  &newWithInputs};
    return previewClass;
}

bool KELayerPreviewMediaValueComponent::canDisplayPreviewForLayer(const KEPatchModel* layer) {
    return layer != nullptr && (layer->prototype() == "builtin.layer.image" || layer->prototype() == "builtin.layer.video");
}

KELayerPreviewMediaValueComponent::KELayerPreviewMediaValueComponent(QWComponentRef child)
    : KELayerPreviewDynamicComponent(std::move(child)) {}

KELayerPreviewRef KELayerPreviewMediaValueComponent::newWithInputs(const KELayerPreviewInputs& inputs) {
    if (!inputs.layer) {
        return nullptr;
    }
    QWComponentScope scope(typeid(KELayerPreviewMediaValueComponent));
    const bool isVideo = inputs.layer->prototype() == "builtin.layer.video";
    const KEPortModelRef port = inputs.layer->findInputPortWithTag(isVideo ? kVideoTag : kImageTag);
    const KEResourceType type = isVideo ? KEResourceType::Video : KEResourceType::Image;
    QImage image;
    if (port) {
        const auto found = inputs.portValues->find(port->identifier());
        // No fallback to the default: without a live picture only the background shows.
        if (found != inputs.portValues->end() && found->second) {
            if (const KEImageRef picture = found->second->imageValue()) {
                image = KEQImageOfImage(*picture);
            }
        }
    }
    const bool editing = KELayerPreviewIsEditing(inputs);
    const double r = KEStyle::patchCornerRadius() * 0.5;
    const KELayerPreviewContentBox box = KELayerPreviewContent(inputs.context, 0, r);
    QWComponentSize size;
    size.width = QWRelativeDimension::points(box.size.width());
    size.height = QWRelativeDimension::points(box.size.height());
    using View = KELayerPreviewMediaView;
    QWViewAttributeValueMap attributes{
        KETypedViewAttribute<View, QImage>("setImage:", image, [](View& v, const QImage& i) { v.setImage(i); }),
        KETypedViewAttribute<View, bool>("setBackgroundColor:", true,
                                         [](View& v, const bool&) { v.setBackgroundBrush(checkeredBrush()); }),
        KETypedViewAttribute<View, bool>("setShowFocusRingWhenDropTarget:", true,
                                         [](View& v, const bool& show) { v.setShowFocusRingWhenDropTarget(show); }),
        KETypedViewAttribute<View, bool>("setCanAcceptImageData:", !isVideo,
                                         [](View& v, const bool& accepts) { v.setCanAcceptImageData(accepts); }),
        KETypedViewAttribute<View, bool>("setUserInteractionEnabled:", inputs.allowsEditing,
                                         [](View& v, const bool& enabled) { v.setUserInteractionEnabled(enabled); }),
        QWComponentGestureAttribute<KEDoubleClickGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KELayerPreviewMediaValueComponentController::doubleClickedImagePreview>()),
        QWComponentClickGestureAttribute(
            QWComponentGestureAction::of<&KELayerPreviewMediaValueComponentController::clickedImagePreview>())};
    QWComponentRef imageComponent = QWComponent::newWithView({mediaViewClass(), std::move(attributes)}, size);
    auto preview = std::make_shared<KELayerPreviewMediaValueComponent>(
        QWInsetComponent::newWithInsets(box.insets, imageComponent));
    preview->imageComponent_ = std::move(imageComponent);
    preview->resourcePort_ = port;
    preview->patchIdentifier_ = inputs.layer->identifier();
    preview->resourceType_ = type;
    preview->editing_ = editing;
    return preview;
}

std::vector<KEPortModelRef> KELayerPreviewMediaValueComponent::portsRequiredForPreview() const {
    return resourcePort_ ? std::vector<KEPortModelRef>{resourcePort_} : std::vector<KEPortModelRef>{};
}

std::shared_ptr<QWComponentController> KELayerPreviewMediaValueComponent::newController() const {
    return std::make_shared<KELayerPreviewMediaValueComponentController>();
}

void KELayerPreviewMediaValueComponentController::clickedImagePreview(const QWComponent&, QWGestureRecognizer& gesture) {
    const auto preview = std::dynamic_pointer_cast<const KELayerPreviewMediaValueComponent>(component());
    if (preview && gesture.state() == QWGestureRecognizerState::Ended) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPreviewBeganEditing>(
            preview.get(), static_cast<const QWComponent*>(preview.get()), preview->patchIdentifier());
    }
}

void KELayerPreviewMediaValueComponentController::doubleClickedImagePreview(const QWComponent&,
                                                                             QWGestureRecognizer& gesture) {
    const auto preview = std::dynamic_pointer_cast<const KELayerPreviewMediaValueComponent>(component());
    if (preview && preview->resourcePort() && gesture.state() == QWGestureRecognizerState::Ended) {
        QWComponentActionSend<&KEMediaPreviewComponentResponder::mediaPreviewOfTypeWasDoubleClickedForPort>(
            preview.get(), preview->resourceType(), preview->resourcePort()->identifier());
    }
}

void KELayerPreviewMediaValueComponentController::didUpdateComponent() {
    const auto preview = std::dynamic_pointer_cast<const KELayerPreviewMediaValueComponent>(component());
    auto* imageView = preview && preview->imageComponent()
                          ? dynamic_cast<KEImageView*>(preview->imageComponent()->viewContext().view)
                          : nullptr;
    if (imageView != nullptr) {
        imageView->setEditable(preview->editing());
        imageView->setAllowsCutCopyPaste(preview->editing());
        if (preview->editing() && !ke_isFirstResponder(imageView)) {
            imageView->setFocus(Qt::OtherFocusReason);
        }
    }
    QWComponentController::didUpdateComponent();
}
