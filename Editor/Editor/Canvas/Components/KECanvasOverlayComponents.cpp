#include "Canvas/Components/KECanvasOverlayComponents.h"

#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/KECanvasToolPalette.h"
#include "Canvas/Views/KECanvasStateViews.h"
#include "Canvas/Views/KELayerHandlesView.h"
#include "GraphCore/KEComponentIndexPath.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPortBindingsState.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "Values/KEPortValueHostComponent.h"

#include "Paneware/KEView.h"

#include "Preferences/size_multiplier.h"

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/memoizer.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

QWColor overlayQWColor(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

QWColor overlayThemeQWColor(KECanvasThemeColor color) {
    const KEThemeColor* theme = KECanvasThemeColorValue(color);
    return theme ? theme->color : QWColor{0.0, 0.0, 0.0, 0.0};
}

// ======== Handles: the view's delegate, which sends each step up the chain with the layer

class KECanvasHandlesForwarder final : public KELayerHandlesViewDelegate {
  public:
    explicit KECanvasHandlesForwarder(std::uint64_t layer) : layer_(layer) {}

    void handlesViewResize(KELayerHandlesView& view, KERect rect, KERect aspectRatioRect, bool keepAspectRatio,
                           KECanvasGestureState state) override {
        QWComponentActionSend<&KECanvasHandlesActions::resizedLayer>(QWResponderRef(&view), layer_, rect,
                                                                     aspectRatioRect, keepAspectRatio, state);
    }
    void handlesViewScale(KELayerHandlesView& view, double scale, KECanvasGestureState state) override {
        QWComponentActionSend<&KECanvasHandlesActions::scaledLayer>(QWResponderRef(&view), layer_, scale, state);
    }
    void handlesViewRotate(KELayerHandlesView& view, double rotation, KECanvasGestureState state) override {
        QWComponentActionSend<&KECanvasHandlesActions::rotatedLayer>(QWResponderRef(&view), layer_, rotation, state);
    }

  private:
    std::uint64_t layer_;
};

constexpr double kHandlesOutset = KELayerHandles::kHandleSize / 2.0;

// ======== Info overlay: the label's view and its fade

class KECanvasInfoOverlayView final : public KEView {
  public:
    KECanvasInfoOverlayView() {
        setUserInteractionEnabled(false);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        effect_ = new QGraphicsOpacityEffect(this);
        effect_->setOpacity(1.0);
        setGraphicsEffect(effect_);
    }

    // Full opacity again; with `fades`, down to nothing from 0.2 seconds on.
    // The overlay is built again on every drawn frame of a drag: the fade is made once and restarted.
    void restartFade(bool fades) {
        if (fades && fadeOut_ && fadeOut_->state() == QAbstractAnimation::Running) {
            // Back to its start, which holds full opacity: cheaper than stopping and starting it again.
            fadeOut_->setCurrentTime(0);
            effect_->setOpacity(1.0);
            return;
        }
        if (fadeOut_) {
            fadeOut_->stop();
        }
        effect_->setOpacity(1.0);
        if (!fades) {
            delete fadeOut_;
            fadeOut_ = nullptr;
            return;
        }
        if (!fadeOut_) {
            fadeOut_ = new QPropertyAnimation(effect_, "opacity", this);
            fadeOut_->setDuration(800);
            fadeOut_->setKeyValueAt(0.0, 1.0);
            fadeOut_->setKeyValueAt(0.25, 1.0);
            fadeOut_->setKeyValueAt(1.0, 0.0);
            fadeOut_->setEasingCurve(QEasingCurve::OutCubic);
        }
        fadeOut_->start();
    }
    double opacity() const { return effect_->opacity(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KEColors::oveCanvasOverlayBackgroundColor().qColor());
        painter.drawRoundedRect(QRectF(rect()), 5.0, 5.0);
    }

  private:
    QGraphicsOpacityEffect* effect_ = nullptr;
    QPropertyAnimation* fadeOut_ = nullptr;
};

double infoOverlayAnimationClock() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

} // namespace

// ======== Handles

std::shared_ptr<const KECanvasHandlesComponent>
KECanvasHandlesComponent::newWithHideHandles(bool hideHandles, bool widthSizeable, bool heightSizeable, KESize size,
                                             std::uint64_t layer, std::optional<KERect> frame) {
    auto forwarder = std::make_shared<KECanvasHandlesForwarder>(layer);
    QWComponentViewConfiguration view{
        QWViewClass("KELayerHandlesView", [layer] { return new KELayerHandlesView(layer); }),
        // Hiding the handles makes the view sizable on no axis; its own hideHandles is left as it is.
        {{QWViewAttribute("setWidthSizable:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              static_cast<KELayerHandlesView*>(widget)->setWidthSizable(std::get<bool>(value));
                          }),
          widthSizeable && !hideHandles},
         {QWViewAttribute("setHeightSizable:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              static_cast<KELayerHandlesView*>(widget)->setHeightSizable(std::get<bool>(value));
                          }),
          heightSizeable && !hideHandles},
         {QWViewAttribute(
              "setDelegate:",
              [](QWidget* widget, const QWAttributeValue& value) {
                  const auto* held = std::get_if<QWOpaqueValue>(&value);
                  auto* delegate = held ? static_cast<KECanvasHandlesForwarder*>(const_cast<void*>(held->get()))
                                        : nullptr;
                  static_cast<KELayerHandlesView*>(widget)->setDelegate(delegate);
              },
              [](QWidget* widget, const QWAttributeValue&) {
                  static_cast<KELayerHandlesView*>(widget)->setDelegate(nullptr);
              }),
          QWOpaqueValue(std::move(forwarder))}}};
    QWComponentSize fixed;
    fixed.width = QWRelativeDimension::points(std::max(0.0, size.width));
    fixed.height = QWRelativeDimension::points(std::max(0.0, size.height));
    return std::make_shared<const KECanvasHandlesComponent>(Passkey{}, std::move(view), fixed, layer, frame);
}

KECanvasHandlesComponent::KECanvasHandlesComponent(Passkey, QWComponentViewConfiguration view, QWComponentSize size,
                                                   std::uint64_t layer, std::optional<KERect> frame)
    : QWComponent(std::move(view), size), layerPatchId_(layer), frame_(frame) {}

QWComponentLayout KECanvasHandlesComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    // The handles view's own rectangle: the frame grown by half a handle, one more pixel right and down.
    const double out = -kHandlesOutset;
    return QWComponentLayout(self(), constrainedSize.min, {}, QWEdgeInsets{out, out, out - 1.0, out - 1.0});
}

void KECanvasHandlesComponent::didMountView(QWidget* view) const {
    placeHandles(view, frame_);
}

void KECanvasHandlesComponent::placeHandles(QWidget* view, const std::optional<KERect>& frame) {
    auto* handles = dynamic_cast<KELayerHandlesView*>(view);
    if (!handles) {
        return;
    }
    if (frame) {
        handles->setBounds(*frame);
        return;
    }
    const QRect outer = view->geometry();
    handles->setBounds({{outer.x() + kHandlesOutset, outer.y() + kHandlesOutset},
                        {outer.width() - 2.0 * kHandlesOutset - 1.0, outer.height() - 2.0 * kHandlesOutset - 1.0}});
}

QWidget* KECanvasHandlesComponent::mountedView() const {
    return isMounted() ? viewContext().view : nullptr;
}

bool KECanvasHandlesComponent::placeMountedView(const QRect& geometry,
                                                const std::optional<KERect>& frame) const {
    QWidget* view = mountedView();
    if (view == nullptr) {
        return false;
    }
    if (view->geometry() != geometry) {
        view->setGeometry(geometry);
    }
    placeHandles(view, frame);
    return true;
}

// ======== Info overlay

std::shared_ptr<const KECanvasInfoOverlayComponent> KECanvasInfoOverlayComponent::newWithText(const std::string& text,
                                                                                             std::int64_t hideStyle) {
    // A fading label gets a new value at every build, so every build shows it again and restarts the fade.
    const double hide = hideStyle != 0 ? std::numeric_limits<double>::infinity() : infoOverlayAnimationClock();
    const bool fades = hideStyle == 0;
    QWComponentViewConfiguration view{
        QWViewClass("KECanvasInfoOverlayView", [] { return new KECanvasInfoOverlayView; }),
        {{QWViewAttribute(kHideAttribute,
                          [fades](QWidget* widget, const QWAttributeValue&) {
                              static_cast<KECanvasInfoOverlayView*>(widget)->restartFade(fades);
                          }),
          hide}}};
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = KEFonts::oveCanvasOverlayFont();
    attrs.color = KEColors::oveCanvasOverlayTextColor().color;
    attrs.lineBreakMode = QWLineBreakMode::Clipping;
    const QWComponentRef label = QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {});
    return std::make_shared<const KECanvasInfoOverlayComponent>(
        Passkey{}, QWInsetComponent::newWithView(std::move(view), QWEdgeInsets{2, 7, 2, 7}, label), fades);
}

KECanvasInfoOverlayComponent::KECanvasInfoOverlayComponent(Passkey, QWComponentRef child, bool fades)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)), fades_(fades) {}

bool KECanvasInfoOverlayComponent::showMountedLabelAgain() const {
    if (!child() || !child()->isMounted()) {
        return false;
    }
    // A label that stays keeps +infinity, which a build would apply no more.
    if (!fades_) {
        return true;
    }
    const bool fades = fades_;
    return QWApplyMountedViewAttribute(
        *child(),
        QWViewAttribute(kHideAttribute,
                        [fades](QWidget* widget, const QWAttributeValue&) {
                            static_cast<KECanvasInfoOverlayView*>(widget)->restartFade(fades);
                        }),
        infoOverlayAnimationClock());
}

// ======== Connection

std::shared_ptr<const KECanvasStateConnectionComponent>
KECanvasStateConnectionComponent::newWithSize(KESize size, std::vector<KEPoint> points, double lineWidth,
                                              const QColor& lineColor) {
    auto shared = std::make_shared<const std::vector<KEPoint>>(std::move(points));
    QWComponentViewConfiguration view{
        QWViewClass("KECanvasStateConnectionView", [] { return new KECanvasStateConnectionView; }),
        {{QWViewAttribute("setLineWidth:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              static_cast<KECanvasStateConnectionView*>(widget)->setLineWidth(std::get<double>(value));
                          }),
          lineWidth},
         {QWViewAttribute("setLineColor:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              const QWColor c = std::get<QWColor>(value);
                              static_cast<KECanvasStateConnectionView*>(widget)->setLineColor(QColor::fromRgbF(
                                  static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                                  static_cast<float>(c.alpha)));
                          }),
          overlayQWColor(lineColor)},
         {QWViewAttribute("setPoints:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              const auto* held = std::get_if<QWOpaqueValue>(&value);
                              if (held && *held) {
                                  static_cast<KECanvasStateConnectionView*>(widget)->setPoints(
                                      *static_cast<const std::vector<KEPoint>*>(held->get()));
                              }
                          }),
          QWOpaqueValue(shared)}}};
    QWComponentSize fixed;
    fixed.width = QWRelativeDimension::points(size.width);
    fixed.height = QWRelativeDimension::points(size.height);
    return std::make_shared<const KECanvasStateConnectionComponent>(Passkey{}, std::move(view), fixed);
}

KECanvasStateConnectionComponent::KECanvasStateConnectionComponent(Passkey, QWComponentViewConfiguration view,
                                                                   QWComponentSize size)
    : QWComponent(std::move(view), size) {}

// ======== Title

std::shared_ptr<const KECanvasStateOverlayTitleComponent>
KECanvasStateOverlayTitleComponent::newWithState(const KECanvasStateModelRef& state, const KEPatchModelRef& switchModel,
                                                 const KECanvasComponentStyle& style) {
    const bool hasIdentifier = state->identifier() != 0;
    const bool focused = style.titleFocusedInState(*state);
    const std::string text = switchModel ? switchModel->name() : state->name();
    const KECanvasThemeColor foregroundName = style.foregroundColorForState(*state);
    const KECanvasThemeColor backgroundName = style.backgroundColorForState(*state);
    const QWFont font = KEFonts::oveLayerTitleFont();
    // Everything the title is made from. The colours count too: a state that is not selected and one
    // selected while the focus has a target both have an unfocused title, on different backgrounds. The
    // editing flag is the scope's: a change of it is a state update, which makes the title anew.
    auto key = std::make_tuple(state->identifier(), switchModel ? std::optional<std::string>(switchModel->name())
                                                                : std::nullopt,
                               state->name(), focused, hasIdentifier, foregroundName, backgroundName, font.pointSize,
                               font.weight);
    auto title = QWMemoize(std::move(key), [&] {
        return makeTitle(state, hasIdentifier, focused, text, overlayThemeQWColor(foregroundName),
                         overlayThemeQWColor(backgroundName), font);
    });
    title->state_ = state;
    title->switchModel_ = switchModel;
    return title;
}

std::shared_ptr<const KECanvasStateOverlayTitleComponent>
KECanvasStateOverlayTitleComponent::makeTitle(const KECanvasStateModelRef& state, bool hasIdentifier, bool focused,
                                              const std::string& text, const QWColor& foreground,
                                              const QWColor& background, const QWFont& font) {
    QWComponentScope scope(typeid(KECanvasStateOverlayTitleComponent), state->identifier());
    const auto* scoped = scope.state().get<KECanvasStateComponentState>();
    const bool editing = hasIdentifier && focused && scoped != nullptr && scoped->editingTitle;

    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = font;
    attrs.alignment = QWTextAlignment::Center;
    attrs.color = foreground;
    attrs.backgroundColor = background;
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    QWViewAttributeValueMap viewAttributes;
    if (hasIdentifier) {
        const auto [doubleClick, doubleClickValue] = QWComponentGestureAttribute<KEDoubleClickGestureRecognizer>(
            [](QWGestureRecognizer& recognizer) { recognizer.setDelaysPrimaryMouseButtonEvents(false); },
            QWComponentGestureAction::of<&KECanvasStateOverlayTitleComponent::doubleClickedPatchTitle>());
        viewAttributes.set(doubleClick, doubleClickValue);
    }
    const auto [mouseDown, mouseDownValue] = QWComponentGestureAttribute<KESimpleMouseDownGestureRecognizer>(
        {}, QWComponentGestureAction::of<&KECanvasStateOverlayTitleComponent::mouseDownOnStateTitle>());
    viewAttributes.set(mouseDown, mouseDownValue);
    KEEditableTextComponentStyle fieldStyle;
    fieldStyle.editingForegroundColor = QWColor{1.0, 1.0, 1.0, 1.0};
    fieldStyle.editingBackgroundColor = background;
    const QWComponentRef field = KEEditableTextComponent::newWithTextAttributes(
        attrs, std::move(viewAttributes), fieldStyle, std::string("title"), true, editing, editing, false,
        KETextChangedAction::of<&KECanvasStateOverlayTitleComponent::titleChangedText>(),
        KETextCommandHandler::of<&KECanvasStateOverlayTitleComponent::titleCommand>(), {});
    auto title = std::make_shared<KECanvasStateOverlayTitleComponent>(Passkey{}, field);
    title->text_ = text;
    title->editing_ = editing;
    return title;
}

KECanvasStateOverlayTitleComponent::KECanvasStateOverlayTitleComponent(Passkey, QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

void KECanvasStateOverlayTitleComponent::mouseDownOnStateTitle(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Began) {
        QWComponentActionSend<&KECanvasStateActions::selectCanvasState>(this, state_->identifier());
    }
}

void KECanvasStateOverlayTitleComponent::doubleClickedPatchTitle(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended) {
        titleBeganEditing();
    }
}

void KECanvasStateOverlayTitleComponent::titleBeganEditing() {
    QWComponentActionSend<&KECanvasStateActions::beginRenamingState>(this, state_->identifier());
    setEditing(true);
}

void KECanvasStateOverlayTitleComponent::titleEndedEditing() {
    QWComponentActionSend<&KECanvasStateActions::shouldEndRenamingState>(this);
    setEditing(false);
}

void KECanvasStateOverlayTitleComponent::titleChangedText(const QWComponent&, const std::string& text) {
    QWComponentActionSend<&KECanvasStateActions::changedNameForState>(this, text, state_->identifier(), switchModel_);
}

bool KECanvasStateOverlayTitleComponent::titleCommand(const QWComponent&, KETextCommand command) {
    if (command == KETextCommand::insertNewline || command == KETextCommand::cancelOperation) {
        titleEndedEditing();
        return true;
    }
    return false;
}

void KECanvasStateOverlayTitleComponent::setEditing(bool editing) const {
    updateState(
        [editing](const QWComponentState&) {
            return QWComponentState::make(KECanvasStateComponentState{editing});
        },
        QWStateUpdateMode::Synchronous);
}

// ======== Combiner port values

std::shared_ptr<const KECanvasCombinerPortValuesRowComponent>
KECanvasCombinerPortValuesRowComponent::newWithModel(const KECombinerValuePortData& model, bool onlyShowTitles) {
    const double m = kelvo::preferences::KESizeMultiplier();
    std::vector<QWStackLayoutComponentChild> children;
    QWMTextLabelComponentAttrs title;
    title.text = model.title;
    title.font = KEFonts::oveCanvasPortFont();
    title.color = KEColors::oveCanvasCombinerValueTextColor().color;
    children.push_back({.component = QWMTextLabelComponent::newWithTextAttributes(title, {}, {}), .spacingAfter = 2});
    if (!onlyShowTitles) {
        if (model.typePort) {
            QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
                KEEditorResponder::Canvas, model.path->patch(), model.typePort->identifier(), true));
            children.push_back({.component = KEPortValueHostComponent::newForCanvasCombinerTypePort(model.typePort)});
        }
        QWComponentContext<const KEComponentIndexPath> path(model.path);
        children.push_back({.component = KEPortValueHostComponent::newForCanvasWithPort(model.valuePort, true),
                            .spacingBefore = 2,
                            .flexGrow = true,
                            .flexShrink = true});
    }
    QWComponentSize size;
    size.height = QWRelativeDimension::points(7.0 * 2.5 * m);
    const QWComponentRef row = QWStackLayoutComponent::newWithView(
        {}, size, {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(children));
    return std::make_shared<const KECanvasCombinerPortValuesRowComponent>(Passkey{}, row, model.path);
}

KECanvasCombinerPortValuesRowComponent::KECanvasCombinerPortValuesRowComponent(Passkey, QWComponentRef child,
                                                                               KEComponentIndexPathRef path)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)), path_(std::move(path)) {}

namespace {

// What the combiner column of a state is made from. The live values are not part of it: the value editors
// observe them. The root counts by identity (any edit of the document makes a new one), as the layer
// names and the combiners' ports shown come from it.
struct KECanvasCombinerStackKey {
    std::optional<std::vector<KEPortBindingModelRef>> bindings;
    KEPatchModelRef root;
    std::uint64_t switchPatch = 0;
    KEEditorFocusRef focus;
    bool onlyShowTitles = false;
    double stackWidth = 0.0;

    bool operator==(const KECanvasCombinerStackKey& other) const {
        if (bindings.has_value() != other.bindings.has_value() ||
            (bindings &&
             !std::equal(bindings->begin(), bindings->end(), other.bindings->begin(), other.bindings->end(),
                         [](const auto& a, const auto& b) { return KEPortBindingModel::isEqual(a, b); }))) {
            return false;
        }
        return root == other.root && switchPatch == other.switchPatch &&
               KEEditorFocus::isEqual(focus, other.focus) && onlyShowTitles == other.onlyShowTitles &&
               stackWidth == other.stackWidth;
    }
};

} // namespace

std::shared_ptr<const KECanvasCombinerPortValuesStackComponent>
KECanvasCombinerPortValuesStackComponent::newWithState(std::uint64_t state, const KEGraphPropsRef& props,
                                                       const KEPatchModelRef& root, const KEPatchModelRef& switchPatch,
                                                       bool onlyShowTitles, double stackWidth) {
    const KEPortBindingsState* bindings = props && props->bindingsState() ? props->bindingsState().get() : nullptr;
    // An equal key answers the previous build's column with its layout, so that an overlay rebuilt for
    // another reason (a selection, a move, the guides) neither rebuilds nor lays out the column again.
    KECanvasCombinerStackKey key{bindings ? bindings->bindingsForState(state) : std::nullopt,
                                 root,
                                 switchPatch ? switchPatch->identifier() : 0,
                                 props ? props->focus() : nullptr,
                                 onlyShowTitles,
                                 stackWidth};
    return QWMemoize(
        std::move(key), [&]() -> std::shared_ptr<const KECanvasCombinerPortValuesStackComponent> {
            return makeStack(state, props, bindings, root, switchPatch, onlyShowTitles, stackWidth);
        });
}

std::shared_ptr<const KECanvasCombinerPortValuesStackComponent>
KECanvasCombinerPortValuesStackComponent::makeStack(std::uint64_t state, const KEGraphPropsRef& props,
                                                    const KEPortBindingsState* bindings,
                                                    const KEPatchModelRef& root,
                                                    const KEPatchModelRef& switchPatch, bool onlyShowTitles,
                                                    double stackWidth) {
    const KECombinerPortValuesGroups groups = KECanvasCombinerPortValues::groupCombinersByLayerKey(state, bindings, root);
    if (!switchPatch && groups.empty()) {
        return nullptr;
    }
    std::vector<QWStackLayoutComponentChild> children;
    for (const auto& [key, rows] : groups) {
        std::vector<QWStackLayoutComponentChild> group;
        QWMTextLabelComponentAttrs header;
        header.text = key.name;
        header.font = KEFonts::oveCanvasOverlayFont();
        header.color = KEColors::oveCanvasOverlayPortValuesTextColor().color;
        group.push_back({.component = QWMTextLabelComponent::newWithTextAttributes(header, {}, {}), .spacingAfter = 2});
        for (const KECombinerValuePortData& row : rows) {
            // The value editors find the live values and the focus in the props.
            QWComponentContext<const KEGraphProps> propsContext(props);
            group.push_back({.component = KECanvasCombinerPortValuesRowComponent::newWithModel(row, onlyShowTitles),
                             .flexShrink = true});
        }
        children.push_back({.component = QWStackLayoutComponent::newWithView(
                                {}, {}, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
                                std::move(group)),
                            .spacingAfter = 10});
    }
    if (switchPatch) {
        QWMTextLabelComponentAttrs line;
        line.text = KECanvasCombinerPortValues::switchTitle(switchPatch->name());
        line.font = KEFonts::oveCanvasPortFont();
        line.color = KEColors::oveCanvasCombinerValueTextColor().color;
        children.push_back({.component = QWMTextLabelComponent::newWithTextAttributes(line, {}, {})});
    }
    QWComponentSize size;
    size.width = QWRelativeDimension::points(std::max(0.0, stackWidth));
    const QWComponentRef stack = QWStackLayoutComponent::newWithView(
        {}, size, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(children));
    return std::make_shared<const KECanvasCombinerPortValuesStackComponent>(Passkey{}, stack);
}

KECanvasCombinerPortValuesStackComponent::KECanvasCombinerPortValuesStackComponent(Passkey, QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

// ======== Add-state button

std::shared_ptr<const KECanvasAddStateButtonComponent> KECanvasAddStateButtonComponent::newButton() {
    QWComponentViewConfiguration view{QWViewClass("KECanvasAddStateButton", [] {
                                          auto* button = new KECanvasAddStateButton;
                                          QObject::connect(button, &QPushButton::clicked, button, [button] {
                                              QWComponentActionSend<&KECanvasStateActions::canvasAddState>(
                                                  QWResponderRef(button));
                                          });
                                          return button;
                                      }),
                                      {}};
    QWComponentSize size;
    size.width = QWRelativeDimension::points(KECanvasAddStateButton::kSize);
    size.height = QWRelativeDimension::points(KECanvasAddStateButton::kSize);
    return std::make_shared<const KECanvasAddStateButtonComponent>(Passkey{}, std::move(view), size);
}

KECanvasAddStateButtonComponent::KECanvasAddStateButtonComponent(Passkey, QWComponentViewConfiguration view,
                                                                 QWComponentSize size)
    : QWComponent(std::move(view), size) {}

// ======== Tool palette

std::shared_ptr<const KECanvasToolPaletteComponent>
KECanvasToolPaletteComponent::newWithSelectedTool(const KECanvasToolRef& tool) {
    QWComponentViewConfiguration view{
        QWViewClass("KECanvasToolPalette",
                    [] {
                        auto* palette = new KECanvasToolPalette;
                        palette->setSwitchHandler([palette](KECanvasToolRef picked) {
                            QWComponentActionSend<&KECanvasToolActions::shouldSwitchToTool>(QWResponderRef(palette),
                                                                                            std::move(picked));
                        });
                        return palette;
                    }),
        {{QWViewAttribute("setSelectedTool:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              const auto* held = std::get_if<QWOpaqueValue>(&value);
                              static_cast<KECanvasToolPalette*>(widget)->setSelectedTool(
                                  held ? std::static_pointer_cast<const KECanvasTool>(*held) : nullptr);
                          }),
          QWOpaqueValue(tool)}}};
    QWComponentSize size;
    size.width = QWRelativeDimension::points(KECanvasToolPalette::kItemSide);
    size.height = QWRelativeDimension::percent(1.0);
    return std::make_shared<const KECanvasToolPaletteComponent>(Passkey{}, std::move(view), size);
}

KECanvasToolPaletteComponent::KECanvasToolPaletteComponent(Passkey, QWComponentViewConfiguration view,
                                                           QWComponentSize size)
    : QWComponent(std::move(view), size) {}
