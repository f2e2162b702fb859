#include "Canvas/Components/KECanvasComponent.h"

#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/Views/KECanvasStateViews.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "SharedViews/KEColors.h"

#include "Paneware/KEView.h"

#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/memoizer.h"

#include <bit>
#include <cmath>
#include <cstdint>

using namespace kelvo::quiltwork;

const KEThemeColor* KECanvasThemeColorValue(KECanvasThemeColor color) {
    switch (color) {
    case KECanvasThemeColor::Clear:
        return nullptr;
    case KECanvasThemeColor::StateName:
        return &KEColors::oveCanvasStateName();
    case KECanvasThemeColor::StateNameSelectedActive:
        return &KEColors::oveCanvasStateNameSelectedActive();
    case KECanvasThemeColor::StateNameSelectedInactive:
        return &KEColors::oveCanvasStateNameSelectedInactive();
    case KECanvasThemeColor::StateNameBackgroundActive:
        return &KEColors::oveCanvasStateNameBackgroundActive();
    case KECanvasThemeColor::StateNameBackgroundInactive:
        return &KEColors::oveCanvasStateNameBackgroundInactive();
    case KECanvasThemeColor::OverlayStateConnectionLine:
        return &KEColors::oveCanvasOverlayStateConnectionLineColor();
    }
    return nullptr;
}

QColor KECanvasThemeQColor(KECanvasThemeColor color) {
    const KEThemeColor* theme = KECanvasThemeColorValue(color);
    return theme ? theme->qColor() : QColor(Qt::transparent);
}

namespace {

QWColor canvasComponentQWColor(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

// The shadow view stands out of the screen on every side (its layout's insets are negative).
class KECanvasScreenShadowComponent final : public QWComponent {
  public:
    KECanvasScreenShadowComponent(QWComponentViewConfiguration view) : QWComponent(std::move(view), {}) {}

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override {
        const double out = -KECanvasScreenShadowView::kScreenShadowOutset;
        return QWComponentLayout(self(), constrainedSize.min, {}, QWEdgeInsets{out, out, out, out});
    }
};

QWComponentRef canvasShadowComponent(double scale, const QColor& border) {
    QWComponentViewConfiguration view{
        QWViewClass("KECanvasScreenShadowView", [] { return new KECanvasScreenShadowView; }),
        {{QWViewAttribute("setScale:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              if (const double* scale = std::get_if<double>(&value)) {
                                  static_cast<KECanvasScreenShadowView*>(widget)->setScale(*scale);
                              }
                          }),
          scale},
         {QWViewAttribute("setBorderColor:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              auto* shadow = static_cast<KECanvasScreenShadowView*>(widget);
                              const QWColor* color = std::get_if<QWColor>(&value);
                              if (color && color->alpha > 0.0) {
                                  shadow->setBorderColor(QColor::fromRgbF(
                                      static_cast<float>(color->red), static_cast<float>(color->green),
                                      static_cast<float>(color->blue), static_cast<float>(color->alpha)));
                              } else {
                                  shadow->setBorderColor(std::nullopt);
                              }
                          }),
          canvasComponentQWColor(border)}}};
    return std::make_shared<const KECanvasScreenShadowComponent>(std::move(view));
}

} // namespace

// ======== Screen

std::shared_ptr<const KECanvasScreenComponent> KECanvasScreenComponent::newWithState(std::uint64_t state,
                                                                                     const KECanvasScreenInputs& inputs) {
    const QPointer<KECanvasController> canvas = inputs.canvas;
    QWComponentViewConfiguration view{
        QWViewClass("KECanvasRenderComponent",
                    [canvas, state]() -> QWidget* {
                        if (!canvas) {
                            return new QWidget;
                        }
                        return new KECanvasRenderComponent(*canvas, state);
                    }),
        {{QWViewAttribute("setDisplayScale:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              auto* screen = dynamic_cast<KECanvasRenderComponent*>(widget);
                              const double* scale = std::get_if<double>(&value);
                              if (screen && scale) {
                                  screen->setDisplayScale(*scale);
                              }
                          }),
          inputs.scale}}};
    QWComponentSize size;
    size.width = QWRelativeDimension::points(std::ceil(inputs.screen.width * inputs.scale));
    size.height = QWRelativeDimension::points(std::ceil(inputs.screen.height * inputs.scale));
    return std::make_shared<const KECanvasScreenComponent>(Passkey{}, std::move(view), size, state);
}

KECanvasScreenComponent::KECanvasScreenComponent(Passkey, QWComponentViewConfiguration view, QWComponentSize size,
                                                 std::uint64_t state)
    : QWComponent(std::move(view), size), state_(state) {}

// ======== State screen

std::shared_ptr<const KECanvasStateComponent>
KECanvasStateComponent::newWithState(const KECanvasStateModelRef& state, const KECanvasComponentStyle& style,
                                     const KECanvasScreenInputs& inputs) {
    const QWComponentRef screen = KECanvasScreenComponent::newWithState(state->identifier(), inputs);
    const QWComponentRef background =
        canvasShadowComponent(inputs.scale, KECanvasThemeQColor(style.backgroundColorForState(*state)));
    return std::make_shared<const KECanvasStateComponent>(
        Passkey{}, QWBackgroundLayoutComponent::newWithComponent(screen, background), state);
}

KECanvasStateComponent::KECanvasStateComponent(Passkey, QWComponentRef child, KECanvasStateModelRef state)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)), state_(std::move(state)) {}

// ======== Tree

std::shared_ptr<const KECanvasStateTreeComponent>
KECanvasStateTreeComponent::newWithRootChild(KETreeComponentNode rootChild,
                                             std::map<std::uint64_t, QWComponentRef> components,
                                             KETreeComponentConfig config) {
    // An equal key gives the previous build's tree, with its screens and, for an equal size range, its
    // layout; so an unchanged tree is neither made nor laid out again.
    KETreeComponentKey key = KETreeComponentKey::of(rootChild, config);
    return QWMemoize(std::move(key), [&] {
        return std::make_shared<const KECanvasStateTreeComponent>(Passkey{}, std::move(rootChild),
                                                                  std::move(components), config);
    });
}

KECanvasStateTreeComponent::KECanvasStateTreeComponent(Passkey, KETreeComponentNode rootChild,
                                                       std::map<std::uint64_t, QWComponentRef> components,
                                                       KETreeComponentConfig config)
    : QWComponent(QWComponentViewConfiguration::none(), {}), rootChild_(std::move(rootChild)),
      components_(std::move(components)), config_(config) {}

QWComponentLayout KECanvasStateTreeComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    std::map<std::uint64_t, QWComponentLayout> layouts;
    const KETreeComponentMeasure measure = [&](std::uint64_t key, KESize parentSize) -> KESize {
        const auto found = components_.find(key);
        if (found == components_.end() || !found->second) {
            return {};
        }
        const QWSize parent{std::isfinite(parentSize.width) ? parentSize.width : kQWComponentParentDimensionUndefined,
                            std::isfinite(parentSize.height) ? parentSize.height
                                                             : kQWComponentParentDimensionUndefined};
        const QWComponentLayout layout = found->second->layoutThatFits(QWSizeRange::unconstrained(), parent);
        layouts[key] = layout;
        return {layout.size().width, layout.size().height};
    };
    const KECanvasSizeRange range{{constrainedSize.min.width, constrainedSize.min.height},
                                  {constrainedSize.max.width, constrainedSize.max.height}};
    const KETreeComponentLayout tree = KECanvasStateTreeLayout::computeLayoutThatFits(rootChild_, config_, range, measure);
    std::vector<QWComponentLayoutChild> children;
    children.reserve(tree.children.size());
    for (const KETreeComponentLayoutChild& child : tree.children) {
        if (!child.component) {
            continue;
        }
        const auto layout = layouts.find(*child.component);
        if (layout != layouts.end()) {
            children.push_back({{child.position.x, child.position.y}, layout->second});
        }
    }
    return QWComponentLayout(self(), {tree.size.width, tree.size.height}, std::move(children));
}

// ======== Canvas

namespace KECanvasContentLayout {

double rightPaddingForPortStackWidth(double portStackWidth, double scale) {
    if (portStackWidth > 0.0) {
        return portStackWidth + 2.0 * KECanvasComponentStyle::overlayComponentPadding() / scale;
    }
    return KECanvasComponentStyle::canvasStateSpacing();
}

KETreeComponentNode treeComponentNodesFromCanvasTree(const KECanvasStateTreeNode& node,
                                                     const KECanvasComponentStyle& style,
                                                     const KEPortBindingsState* bindings,
                                                     const KECanvasScreenInputs& inputs,
                                                     std::map<std::uint64_t, QWComponentRef>& components) {
    const std::uint64_t state = node.state()->identifier();
    components[state] = KECanvasStateComponent::newWithState(node.state(), style, inputs);
    KETreeComponentNode tree;
    tree.component = state;
    // What the state's screen is made from: its canvas, the device's screen, the magnification and its
    // rim's colour.
    const std::uint64_t content[] = {reinterpret_cast<std::uintptr_t>(inputs.canvas.data()),
                                     std::bit_cast<std::uint64_t>(inputs.screen.width),
                                     std::bit_cast<std::uint64_t>(inputs.screen.height),
                                     std::bit_cast<std::uint64_t>(inputs.scale),
                                     static_cast<std::uint64_t>(style.backgroundColorForState(*node.state()))};
    tree.contentKey = KECanvasStateTreeLayout::integerArrayHash(content);
    const double portStack = style.portStackWidthForBindingState(bindings, *node.state(), 1.0);
    // Canvas points times the magnification: the tree is laid out in view pixels.
    tree.padding = {0.0, 0.0, kBottomPadding * inputs.scale,
                    rightPaddingForPortStackWidth(portStack, inputs.scale) * inputs.scale};
    for (const KECanvasStateTreeNodeRef& child : node.children()) {
        tree.children.push_back(treeComponentNodesFromCanvasTree(*child, style, bindings, inputs, components));
    }
    return tree;
}

namespace {

template <class Entry> void canvasContentVisitScreens(const QWComponentLayout& layout, const Entry& entry) {
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect frame) {
        if (const auto* screen = dynamic_cast<const KECanvasScreenComponent*>(child.component().get())) {
            entry(*screen, frame);
            return KELayoutQueryAnswer::Skip;
        }
        return KELayoutQueryAnswer::Enter;
    });
}

} // namespace

std::map<std::uint64_t, KERect> framesForStateScreens(const QWComponentLayout& layout) {
    std::map<std::uint64_t, KERect> frames;
    canvasContentVisitScreens(layout, [&](const KECanvasScreenComponent& screen, QWRect frame) {
        frames[screen.state()] = {{frame.origin.x, frame.origin.y}, {frame.size.width, frame.size.height}};
    });
    return frames;
}

std::map<std::uint64_t, KECanvasRenderComponent*> stateControllersFromLayout(const QWComponentLayout& layout) {
    std::map<std::uint64_t, KECanvasRenderComponent*> controllers;
    canvasContentVisitScreens(layout, [&](const KECanvasScreenComponent& screen, QWRect) {
        if (auto* view = dynamic_cast<KECanvasRenderComponent*>(screen.viewContext().view)) {
            controllers[screen.state()] = view;
        }
    });
    return controllers;
}

} // namespace KECanvasContentLayout

std::shared_ptr<const KECanvasComponent> KECanvasComponent::newWithTree(const KECanvasStateTreeNodeRef& root,
                                                                        const KECanvasComponentStyle& style,
                                                                        const KEPortBindingsState* bindings,
                                                                        const KECanvasScreenInputs& inputs) {
    if (!root) {
        return nullptr;
    }
    std::map<std::uint64_t, QWComponentRef> components;
    KETreeComponentNode nodes =
        KECanvasContentLayout::treeComponentNodesFromCanvasTree(*root, style, bindings, inputs, components);
    const QWComponentRef tree = KECanvasStateTreeComponent::newWithRootChild(std::move(nodes), std::move(components));
    const double inset = KECanvasComponentStyle::canvasStatePadding() * inputs.scale;
    const QWComponentRef padded = QWInsetComponent::newWithView(
        {QWViewClass("KEView", [] { return new KEView; }), {}}, QWEdgeInsets{inset, inset, inset, inset}, tree);
    return std::make_shared<const KECanvasComponent>(Passkey{}, padded);
}

KECanvasComponent::KECanvasComponent(Passkey, QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}
