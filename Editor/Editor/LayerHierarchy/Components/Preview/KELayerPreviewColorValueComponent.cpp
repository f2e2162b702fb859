// The colour and gradient previews, and the shape component.

#include "LayerHierarchy/Components/Preview/KELayerPreviewColorValueComponent.h"

#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"

#include "Model/KECombinerStack.h"
#include "Model/KEValue.h"
#include "SharedViews/KEColors.h"
#include "Values/KERoundColorWell.h"

#include "Outcome/KELog.h"
#include "Paneware/KEShapeView.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/responder.h"

#include <sstream>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kFillColorTag = 6;
constexpr std::uint64_t kStartColorTag = 121;
constexpr std::uint64_t kEndColorTag = 122;
constexpr std::uint64_t kStartPositionTag = 123;
constexpr std::uint64_t kEndPositionTag = 124;
constexpr std::uint64_t kGradientTypeTag = 125;

QColor qColorOf(const KEValueRef& value) {
    if (!value) {
        return Qt::transparent;
    }
    const KEColor color = value->colorValue();
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QPointF pointOf(const KEValueRef& value) {
    if (!value) {
        return {};
    }
    const KEFloatVec2 point = value->floatVec2Value();
    return {point.x, point.y};
}

const QWViewClass& shapeViewClass() {
    static const QWViewClass viewClass("KEShapeView", [] { return new KEShapeView; });
    return viewClass;
}

const QWViewClass& wellViewClass() {
    static const QWViewClass viewClass("KERoundColorWell", [] { return new KERoundColorWell; });
    return viewClass;
}

QWComponentSize sizeOf(QSizeF size) {
    QWComponentSize componentSize;
    componentSize.width = QWRelativeDimension::points(size.width());
    componentSize.height = QWRelativeDimension::points(size.height());
    return componentSize;
}

std::string describe(const QWidget* well) {
    std::ostringstream text;
    text << "<KERoundColorWell " << static_cast<const void*>(well) << ">";
    return text.str();
}

} // namespace

// ======== Shape component

KEShapeComponent::KEShapeComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEShapeComponent> KEShapeComponent::newWithShape(const QPainterPath& shape, QColor fillColor,
                                                                       QColor strokeColor, double lineWidth,
                                                                       QWComponentSize size) {
    QWViewAttributeValueMap attributes{
        KETypedViewAttribute<KEShapeView, QPainterPath>("setShape:", shape,
                                                        [](KEShapeView& v, const QPainterPath& p) { v.setShape(p); }),
        KETypedViewAttribute<KEShapeView, QColor>("setFillColor:", fillColor,
                                                  [](KEShapeView& v, const QColor& c) { v.setFillColor(c); }),
        KETypedViewAttribute<KEShapeView, QColor>("setStrokeColor:", strokeColor,
                                                  [](KEShapeView& v, const QColor& c) { v.setStrokeColor(c); }),
        KETypedViewAttribute<KEShapeView, double>("setLineWidth:", lineWidth,
                                                  [](KEShapeView& v, const double& w) { v.setLineWidth(w); })};
    return std::make_shared<KEShapeComponent>(QWComponentViewConfiguration{shapeViewClass(), std::move(attributes)},
                                              size);
}

std::shared_ptr<const KEShapeComponent>
KEShapeComponent::newWithShape(const QPainterPath& shape, std::int64_t gradientType, QColor highColor, QColor lowColor,
                               QPointF startPoint, QPointF endPoint, QColor strokeColor, double lineWidth,
                               QWComponentSize size) {
    QWViewAttributeValueMap attributes{
        KETypedViewAttribute<KEShapeView, QPainterPath>("setShape:", shape,
                                                        [](KEShapeView& v, const QPainterPath& p) { v.setShape(p); }),
        KETypedViewAttribute<KEShapeView, std::int64_t>(
            "setGradientType:", gradientType, [](KEShapeView& v, const std::int64_t& t) { v.setGradientType(t); }),
        KETypedViewAttribute<KEShapeView, QColor>("setHighColor:", highColor,
                                                  [](KEShapeView& v, const QColor& c) { v.setHighColor(c); }),
        KETypedViewAttribute<KEShapeView, QColor>("setLowColor:", lowColor,
                                                  [](KEShapeView& v, const QColor& c) { v.setLowColor(c); }),
        KETypedViewAttribute<KEShapeView, QColor>("setStrokeColor:", strokeColor,
                                                  [](KEShapeView& v, const QColor& c) { v.setStrokeColor(c); }),
        KETypedViewAttribute<KEShapeView, QPointF>("setStartPoint:", startPoint,
                                                   [](KEShapeView& v, const QPointF& p) { v.setStartPoint(p); }),
        KETypedViewAttribute<KEShapeView, QPointF>("setEndPoint:", endPoint,
                                                   [](KEShapeView& v, const QPointF& p) { v.setEndPoint(p); }),
        KETypedViewAttribute<KEShapeView, double>("setLineWidth:", lineWidth,
                                                  [](KEShapeView& v, const double& w) { v.setLineWidth(w); })};
    return std::make_shared<KEShapeComponent>(QWComponentViewConfiguration{shapeViewClass(), std::move(attributes)},
                                              size);
}

// ======== Colour preview

const KELayerPreviewClass& KELayerPreviewColorValueComponent::previewClass() {
    static const KELayerPreviewClass previewClass{"KELayerPreviewColorValueComponent", &canDisplayPreviewForLayer,
                                                  &newWithInputs};
    return previewClass;
}

bool KELayerPreviewColorValueComponent::canDisplayPreviewForLayer(const KEPatchModel* layer) {
    return layer != nullptr && (layer->prototype() == "builtin.layer.fill" || layer->prototype() == "builtin.layer.gradient");
}

KELayerPreviewColorValueComponent::KELayerPreviewColorValueComponent(QWComponentRef child)
    : KELayerPreviewDynamicComponent(std::move(child)) {}

KELayerPreviewRef KELayerPreviewColorValueComponent::newWithInputs(const KELayerPreviewInputs& inputs) {
    if (!inputs.layer) {
        return nullptr;
    }
    const KEPatchModel& layer = *inputs.layer;
    QWComponentScope scope(typeid(KELayerPreviewColorValueComponent), layer.identifier());
    const bool isGradient = layer.prototype() == "builtin.layer.gradient";
    const double u = 7 * KEStyle::previewSizeForContext(KEPreviewContextPatch).width() / 34;
    const KELayerPreviewContentBox box = KELayerPreviewContent(inputs.context, u, u);
    const bool editing = KELayerPreviewIsEditing(inputs);
    const KEPortValues& values = *inputs.portValues;

    QWComponentRef content;
    QWComponentRef well;
    KEPortModelRef colorPort;
    KEPortModelRef ports[4];
    if (isGradient) {
        ports[0] = layer.findInputPortWithTag(kEndColorTag);
        ports[1] = layer.findInputPortWithTag(kStartColorTag);
        ports[2] = layer.findInputPortWithTag(kStartPositionTag);
        ports[3] = layer.findInputPortWithTag(kEndPositionTag);
        const KEValueRef type = KELayerPreviewValueOf(layer.findInputPortWithTag(kGradientTypeTag), values);
        QPainterPath disc;
        disc.addEllipse(QRectF(QPointF(0, 0), box.size));
        content = KEShapeComponent::newWithShape(
            disc, type ? type->integerValue() : 0, qColorOf(KELayerPreviewValueOf(ports[0], values)),
            qColorOf(KELayerPreviewValueOf(ports[1], values)), pointOf(KELayerPreviewValueOf(ports[2], values)),
            pointOf(KELayerPreviewValueOf(ports[3], values)),
            KEColors::oveSidebarThumbnailInnerStrokeColor().qColor(), 0.5, sizeOf(box.size));
    } else {
        colorPort = layer.findInputPortWithTag(kFillColorTag);
        const QColor color = qColorOf(KELayerPreviewValueOf(colorPort, values));
        using Well = KERoundColorWell;
        QWViewAttributeValueMap attributes{
            {QWViewAttribute("setEnabled:"), inputs.allowsEditing},
            KETypedViewAttribute<Well, QColor>("setColor:", color, [](Well& w, const QColor& c) { w.setColor(c); }),
            KETypedViewAttribute<Well, QColor>("setMainColor:", color,
                                               [](Well& w, const QColor& c) { w.setMainColor(c); }),
            KETypedViewAttribute<Well, double>("setLineWidth:", editing ? 1.0 : 0.5,
                                               [](Well& w, const double& width) { w.setLineWidth(width); }),
            QWComponentActionAttribute(
                QWComponentAction::of<&KELayerPreviewColorValueComponentController::pickedColor>()),
            QWComponentClickGestureAttribute(
                QWComponentGestureAction::of<&KELayerPreviewColorValueComponentController::clicked>())};
        well = QWComponent::newWithView({wellViewClass(), std::move(attributes)}, sizeOf(box.size));
        content = well;
    }
    auto preview = std::make_shared<KELayerPreviewColorValueComponent>(QWInsetComponent::newWithInsets(box.insets, content));
    preview->isGradient_ = isGradient;
    preview->patch_ = inputs.layer;
    preview->editing_ = editing;
    preview->portBindingState_ = inputs.props ? inputs.props->bindingsState() : nullptr;
    preview->colorPort_ = colorPort;
    preview->colorWellComponent_ = well;
    preview->foregroundPort_ = ports[0];
    preview->backgroundPort_ = ports[1];
    preview->startPositionPort_ = ports[2];
    preview->endPositionPort_ = ports[3];
    return preview;
}

std::vector<KEPortModelRef> KELayerPreviewColorValueComponent::portsRequiredForPreview() const {
    std::vector<KEPortModelRef> ports;
    for (const KEPortModelRef& port : isGradient_ ? std::vector<KEPortModelRef>{foregroundPort_, backgroundPort_,
                                                                                  startPositionPort_, endPositionPort_}
                                                  : std::vector<KEPortModelRef>{colorPort_}) {
        if (port) {
            ports.push_back(port);
        }
    }
    return ports;
}

std::shared_ptr<QWComponentController> KELayerPreviewColorValueComponent::newController() const {
    return std::make_shared<KELayerPreviewColorValueComponentController>();
}

// ======== Controller

KELayerPreviewColorValueComponentController::~KELayerPreviewColorValueComponentController() {
    pickerClosed_.reset();
}

std::shared_ptr<const KELayerPreviewColorValueComponent> KELayerPreviewColorValueComponentController::colorComponent() const {
    return std::dynamic_pointer_cast<const KELayerPreviewColorValueComponent>(component());
}

QWidget* KELayerPreviewColorValueComponentController::colorWell() const {
    const auto preview = colorComponent();
    return preview && preview->colorWellComponent() ? preview->colorWellComponent()->viewContext().view : nullptr;
}

void KELayerPreviewColorValueComponentController::pickedColor(const QWComponent& sender) {
    const auto preview = colorComponent();
    const auto* well = dynamic_cast<const KERoundColorWell*>(sender.viewContext().view);
    if (!preview || well == nullptr || !preview->colorPort()) {
        return;
    }
    const QColor color = well->color().toRgb();
    const KEValueRef value = KEValue::valueWithColor({color.redF(), color.greenF(), color.blueF(), color.alphaF()});
    const KECombinerStackRef stack =
        KECombinerStack::emptyStackWithTargetPort(preview->colorPort(), preview->patch());
    const KEPortBindingModelRef binding =
        preview->portBindingState()
            ? preview->portBindingState()->bindingForLayerPort(preview->colorPort()->identifier(),
                                                                preview->patch()->identifier())
            : nullptr;
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPortChangedValue>(
        preview.get(), preview.get(), static_cast<const QWComponent*>(preview.get()), value, binding, stack,
        preview->patch()->identifier(), preview->colorPort()->identifier());
}

void KELayerPreviewColorValueComponentController::clicked(const QWComponent& /*sender*/, QWGestureRecognizer& gesture) {
    const auto preview = colorComponent();
    if (!preview || gesture.state() != QWGestureRecognizerState::Ended) {
        return;
    }
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPreviewBeganEditing>(
        preview.get(), static_cast<const QWComponent*>(preview.get()), preview->patch()->identifier());
}

void KELayerPreviewColorValueComponentController::didUpdateComponent() {
    const auto preview = colorComponent();
    auto* well = qobject_cast<KERoundColorWell*>(colorWell());
    if (preview && preview->editing()) {
        if (well != nullptr && !well->isActive()) {
            KELog("Activating color well " + describe(well));
            well->setShowsAlpha(true);
            well->activate();
        }
        if (!pickerClosed_) {
            pickerClosed_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
                KEColorPickerWillCloseNotification, &KEColorPicker::shared(), nullptr,
                [this](const kelvo::toolbin::Notification&) { colorPanelClosed(); });
        }
    } else {
        // Before the deactivation, whose closing picker is no request to end editing.
        pickerClosed_.reset();
        if (well != nullptr && well->isActive()) {
            KELog("Deactivating color well " + describe(well));
            well->deactivate();
        }
    }
    QWComponentController::didUpdateComponent();
}

void KELayerPreviewColorValueComponentController::colorPanelClosed() {
    const auto preview = colorComponent();
    if (!preview) {
        return;
    }
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPreviewEndedEditing>(
        preview.get(), static_cast<const QWComponent*>(preview.get()), preview->patch()->identifier());
}
