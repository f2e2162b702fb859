#include "Values/KEMediaValueComponent.h"

#include "Values/KEMediaPreviewComponentResponder.h"
#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueEditorClass.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEFirstResponder.h"
#include "SharedViews/KEStyle.h"

#include "Outcome/KELog.h"
#include "Preferences/size_multiplier.h"
#include "Quiltwork/click_gesture_recognizer.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/qt_values.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

using namespace kelvo::quiltwork;

namespace {

QStringList qtStrings(const std::vector<std::string>& strings) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(strings.size()));
    for (const std::string& string : strings) {
        list.push_back(QString::fromStdString(string));
    }
    return list;
}

// An attribute that only a media well takes; the generic setters do not reach its image and background.
QWViewAttributeValueMap::Entry wellAttribute(const char* identifier,
                                             void (*apply)(KEMediaWellView&, const QWAttributeValue&),
                                             QWAttributeValue value) {
    return {QWViewAttribute(
                identifier,
                [apply](QWidget* view, const QWAttributeValue& given) {
                    if (auto* well = qobject_cast<KEMediaWellView*>(view)) {
                        apply(*well, given);
                    }
                },
                [apply](QWidget* view, const QWAttributeValue&) {
                    if (auto* well = qobject_cast<KEMediaWellView*>(view)) {
                        apply(*well, QWAttributeValue());
                    }
                }),
            std::move(value)};
}

QImage imageIn(const QWAttributeValue& value) {
    const auto* image = std::get_if<QWImageRef>(&value);
    return image != nullptr ? QWQImageOf(*image) : QImage();
}

const QWViewClass& wellViewClass() {
    static const QWViewClass viewClass("KEMediaWellView", [] { return new KEMediaWellView; });
    return viewClass;
}

// One pattern for every well: a value compared by identity, so a rebuild does not set it again.
const QWImageRef& checkeredPattern() {
    static const QWImageRef pattern = QWImageWithQImage(KEStyle::bundleImageNamed("CheckeredPreview"));
    return pattern;
}

QImage previewOf(const KEValueRef& value, KEResourceManager* resources) {
    if (!value) {
        return {};
    }
    KEImageRef image = value->imageValue();
    if (!image && resources != nullptr && value->opaqueValue() != KEOpaqueInvalid) {
        image = resources->previewImageForOpaque(value->opaqueValue());
    }
    return image ? KEQImageOfImage(*image) : QImage();
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

} // namespace

// ======== The well view

KEMediaWellView::KEMediaWellView(QWidget* parent) : KEImageView(parent) {
    setImageScaling(KEImageScaling::proportionallyUpOrDown);
}

void KEMediaWellView::setComponentDelegateForwarder(const std::string& slot,
                                                    std::shared_ptr<QWComponentDelegateForwarder> forwarder) {
    if (slot != "setDelegate:") {
        return;
    }
    forwarder_ = std::move(forwarder);
    setDelegate(forwarder_ ? static_cast<KEImageViewDelegate*>(this) : nullptr);
}

std::vector<std::string> KEMediaWellView::allowedFileExtensionsForImageView(KEImageView& imageView) {
    return forwarder_
               ? forwarder_->forward<&KEImageViewDelegate::allowedFileExtensionsForImageView>(imageView)
                     .value_or(std::vector<std::string>())
               : std::vector<std::string>();
}

QStringList KEMediaWellView::allowedPastedDataContentTypesForImageView(KEImageView& imageView) {
    return forwarder_
               ? forwarder_
                     ->forward<&KEImageViewDelegate::allowedPastedDataContentTypesForImageView>(imageView)
                     .value_or(QStringList())
               : QStringList();
}

void KEMediaWellView::imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) {
    if (forwarder_) {
        forwarder_->forward<&KEImageViewDelegate::imageViewUpdatedResourceWithURL>(imageView, fileURL);
    }
}

void KEMediaWellView::imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                                       const QString& type) {
    if (forwarder_) {
        forwarder_->forward<&KEImageViewDelegate::imageViewUpdatedResourceWithData>(imageView, data, type);
    }
}

void KEMediaWellView::imageViewDidDeleteResource(KEImageView& imageView) {
    if (forwarder_) {
        forwarder_->forward<&KEImageViewDelegate::imageViewDidDeleteResource>(imageView);
    }
}

// ======== The editor

bool KEMediaValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Media).canDisplayPort(port);
}

std::string KEMediaValueComponent::pastedFileName(const std::string& type) {
    std::optional<std::string> extension = KEResourceManager::extensionForContentType(type);
    if (!extension) {
        // The clipboard names its types as MIME types: the content type of the MIME type's own suffix
        // gives the extension, so that "image/jpeg" is written as "jpeg" like "public.jpeg" is.
        const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromStdString(type));
        if (mime.isValid() && !mime.preferredSuffix().isEmpty()) {
            const std::string suffix = mime.preferredSuffix().toStdString();
            const std::optional<std::string> contentType = KEContentTypeForExtension(suffix);
            extension = contentType ? KEResourceManager::extensionForContentType(*contentType) : suffix;
        }
    }
    return extension ? "Paste." + *extension : "Paste";
}

std::shared_ptr<KEPortValueDynamicComponent>
KEMediaValueComponent::make(const KEPortValueEditorArguments& arguments) {
    if (!arguments.port) {
        return nullptr;
    }
    QWComponentScope scope(typeid(KEMediaValueComponent));
    const KEResourceType resourceType =
        arguments.port->type() == KEValueType::Video ? KEResourceType::Video : KEResourceType::Image;
    const bool isInput = arguments.isInput;
    QImage preview = previewOf(arguments.value, arguments.resourceManager.get());
    std::string toolTip;
    if (arguments.value && arguments.resourceManager) {
        toolTip = arguments.resourceManager->tooltipForResource(arguments.value->opaqueValue()).value_or("");
    }

    const auto [delegate, delegateSelectors] = QWComponentDelegateAttribute(
        "setDelegate:", {&QWSelector::of<&KEImageViewDelegate::imageViewUpdatedResourceWithURL>(),
                         &QWSelector::of<&KEImageViewDelegate::imageViewUpdatedResourceWithData>(),
                         &QWSelector::of<&KEImageViewDelegate::imageViewDidDeleteResource>(),
                         &QWSelector::of<&KEImageViewDelegate::allowedFileExtensionsForImageView>(),
                         &QWSelector::of<&KEImageViewDelegate::allowedPastedDataContentTypesForImageView>()});
    QWViewAttributeValueMap attributes{
        wellAttribute(
            "KEMediaWell.image",
            [](KEMediaWellView& well, const QWAttributeValue& value) { well.setImage(imageIn(value)); },
            preview.isNull() ? QWAttributeValue() : QWAttributeValue(QWImageWithQImage(preview))),
        {QWViewAttribute("setToolTip:"), toolTip},
        wellAttribute(
            "KEMediaWell.background",
            [](KEMediaWellView& well, const QWAttributeValue& value) {
                const QImage pattern = imageIn(value);
                well.setBackgroundBrush(pattern.isNull() ? QBrush() : QBrush(pattern));
            },
            QWAttributeValue(checkeredPattern())),
        {QWViewAttribute("setShowFocusRingWhenDropTarget:"), isInput},
        {QWViewAttribute("setCanAcceptImageData:"), resourceType == KEResourceType::Image},
        {QWViewAttribute("setUserInteractionEnabled:"), isInput},
    };
    attributes.set(delegate, delegateSelectors);
    const auto [doubleClick, doubleClickValue] = QWComponentGestureAttribute(
        "KEMediaValueComponent.doubleClick",
        [] { return static_cast<QWGestureRecognizer*>(new QWClickGestureRecognizer); },
        [](QWGestureRecognizer& recognizer) {
            static_cast<QWClickGestureRecognizer&>(recognizer).setNumberOfClicksRequired(2);
        },
        QWComponentGestureAction::of<&KEMediaValueGestureActions::doubleClickedImagePreview>(),
        {&QWSelector::of<&QWGestureRecognizerDelegate::
                             gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer>()});
    attributes.set(doubleClick, doubleClickValue);
    const auto [click, clickValue] = QWComponentClickGestureAttribute(
        QWComponentGestureAction::of<&KEMediaValueGestureActions::clickedImagePreview>());
    attributes.set(click, clickValue);

    const double side = 14 * kelvo::preferences::KESizeMultiplier();
    QWComponentSize size;
    size.width = QWRelativeDimension::points(side);
    size.height = QWRelativeDimension::points(side);
    auto well = QWComponent::newWithView({wellViewClass(), std::move(attributes)}, size);
    return newWithComponent<KEMediaValueComponent>(std::move(well), resourceType, isInput, std::move(preview),
                                                   std::move(toolTip));
}

KEMediaValueComponent::KEMediaValueComponent(QWComponentViewConfiguration view, QWComponentRef component,
                                             KEResourceType resourceType, bool isInput, QImage preview,
                                             std::string toolTip)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)), resourceType_(resourceType),
      isInput_(isInput), preview_(std::move(preview)), toolTip_(std::move(toolTip)) {}

bool KEMediaValueComponent::takesMedia() const {
    return isInput_ && editing() && port();
}

std::uint64_t KEMediaValueComponent::portIdentifier() const {
    return port() ? port()->identifier() : 0;
}

std::vector<std::string> KEMediaValueComponent::allowedFileExtensionsForImageView(KEImageView&) {
    if (!takesMedia()) {
        return {};
    }
    std::vector<std::string> extensions =
        ke_sendAction<&KEMediaPreviewComponentResponder::validFileExtensionsForMediaPreviewOfType>(
            QWResponderRef(this), resourceType_)
            .value_or(std::vector<std::string>());
    for (std::string& extension : extensions) {
        extension = lowercase(std::move(extension));
    }
    return extensions;
}

QStringList KEMediaValueComponent::allowedPastedDataContentTypesForImageView(KEImageView&) {
    if (!takesMedia() || resourceType_ != KEResourceType::Image) {
        return {};
    }
    return qtStrings(
        ke_sendAction<&KEMediaPreviewComponentResponder::validPastedDataContentTypesForMediaPreview>(
            QWResponderRef(this))
            .value_or(std::vector<std::string>()));
}

void KEMediaValueComponent::imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) {
    // The well filters already; a file of another kind still never reaches the surface.
    const std::vector<std::string> allowed = allowedFileExtensionsForImageView(imageView);
    const std::string extension = lowercase(QFileInfo(fileURL.path()).suffix().toStdString());
    if (!fileURL.isLocalFile() || std::find(allowed.begin(), allowed.end(), extension) == allowed.end()) {
        KELog("Media well: ignored " + fileURL.toString().toStdString() + ", not a file this port takes.");
        return;
    }
    ke_sendAction<&KEMediaPreviewComponentResponder::mediaPreviewWasUpdatedWithURL>(
        QWResponderRef(this), fileURL.toLocalFile().toStdString(), portIdentifier());
}

void KEMediaValueComponent::imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                                             const QString& type) {
    if (!allowedPastedDataContentTypesForImageView(imageView).contains(type)) {
        KELog("Media well: ignored pasted " + type.toStdString() + " data, not a kind this port takes.");
        return;
    }
    const std::string contentType = type.toStdString();
    ke_sendAction<&KEMediaPreviewComponentResponder::mediaPreviewWasUpdatedWithData>(
        QWResponderRef(this), std::make_shared<const KEData>(data.begin(), data.end()), contentType,
        pastedFileName(contentType), portIdentifier());
}

void KEMediaValueComponent::imageViewDidDeleteResource(KEImageView&) {
    if (takesMedia()) {
        ke_sendAction<&KEMediaPreviewComponentResponder::mediaPreviewRemovedMediaForPort>(
            QWResponderRef(this), portIdentifier());
    }
}

void KEMediaValueComponent::clickedImagePreview(const QWComponent&, QWGestureRecognizer& gesture) const {
    if (gesture.state() != QWGestureRecognizerState::Ended || !path() || !port()) {
        return;
    }
    ke_sendAction<&KEPortValueComponentResponder::valueDidBeginEditing>(
        QWResponderRef(this), this, path()->patch(), port()->identifier());
}

void KEMediaValueComponent::doubleClickedImagePreview(const QWComponent&,
                                                      QWGestureRecognizer& gesture) const {
    if (gesture.state() != QWGestureRecognizerState::Ended || !port()) {
        return;
    }
    ke_sendAction<&KEMediaPreviewComponentResponder::mediaPreviewOfTypeWasDoubleClickedForPort>(
        QWResponderRef(this), resourceType_, port()->identifier());
}

bool KEMediaValueComponent::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    QWGestureRecognizer&, QWGestureRecognizer&) {
    return true;
}

std::shared_ptr<QWComponentController> KEMediaValueComponent::newController() const {
    return std::make_shared<KEMediaValueComponentController>();
}

void KEMediaValueComponentController::didUpdateComponent() {
    const auto editor = valueComponent();
    auto* well = editor && editor->component()
                     ? qobject_cast<KEImageView*>(editor->component()->viewContext().view)
                     : nullptr;
    if (well != nullptr) {
        const bool editing = editor->editing();
        well->setEditable(editing);
        well->setAllowsCutCopyPaste(editing);
        if (editing && !ke_isFirstResponder(well)) {
            well->setFocus(Qt::OtherFocusReason);
        }
    }
    KEPortValueDynamicComponentController::didUpdateComponent();
}
