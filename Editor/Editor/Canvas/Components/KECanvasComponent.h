// The canvas's content as a component tree: one screen per canvas state (KECanvasStateComponent: the
// state's live screen over its shadow and selection rim), arranged as the state tree by
// KECanvasStateTreeComponent (the start state at the left, each state's child states in a column to its
// right), inside a padding of 300 points on every side (KECanvasComponent).
//
// Node paddings: bottom 200 points; right 95 points, or 260 + 20 / scale after a state that has a switch
// patch in the root or bindings (the room of its port stack). Everything is laid out in view pixels: each
// metric is the canvas points above times the magnification, and a screen is the device's screen in points
// times it, rounded up to whole pixels.
//
// After a layout the screens are found again with KELayoutQuery: framesForStateScreens gives each state's
// screen frame in the layout's coordinates, stateControllersFromLayout each state's mounted render
// component. Main thread only.

#pragma once

#include "Canvas/KECanvasComponentStyle.h"
#include "Canvas/KECanvasStateTreeLayout.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEGeometry.h"

#include "Quiltwork/component.h"
#include "Quiltwork/composite_component.h"

#include <QColor>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>

class KECanvasController;
class KECanvasRenderComponent;
class KEPortBindingsState;

struct KEThemeColor;

// The editor theme's colour a canvas theme colour names; none for clear.
const KEThemeColor* KECanvasThemeColorValue(KECanvasThemeColor color);
// The colour a canvas theme colour stands for.
QColor KECanvasThemeQColor(KECanvasThemeColor color);

// What every state screen of one build shares.
struct KECanvasScreenInputs {
    QPointer<KECanvasController> canvas;
    KESize screen;    // the device's screen, points
    double scale = 1; // the canvas's magnification
};

// The live screen of one state: a KECanvasRenderComponent exactly the device's screen times the scale. Each
// state keeps its own widget wherever its screen moves (the view is reused by state, not by position).
class KECanvasScreenComponent final : public kelvo::quiltwork::QWComponent {
    struct Passkey {};

  public:
    static std::shared_ptr<const KECanvasScreenComponent> newWithState(std::uint64_t state,
                                                                       const KECanvasScreenInputs& inputs);
    KECanvasScreenComponent(Passkey, kelvo::quiltwork::QWComponentViewConfiguration view,
                            kelvo::quiltwork::QWComponentSize size, std::uint64_t state);

    std::uint64_t state() const { return state_; }
    std::uint64_t viewReuseIdentity() const override { return state_ + 1; }
    bool shouldMemoizeLayout() const override { return true; }

  private:
    std::uint64_t state_;
};

// One state's screen: the live screen over a shadow view (its rim in the style's colour for the state).
class KECanvasStateComponent final : public kelvo::quiltwork::QWCompositeComponent {
    struct Passkey {};

  public:
    static std::shared_ptr<const KECanvasStateComponent> newWithState(const KECanvasStateModelRef& state,
                                                                      const KECanvasComponentStyle& style,
                                                                      const KECanvasScreenInputs& inputs);
    KECanvasStateComponent(Passkey, kelvo::quiltwork::QWComponentRef child, KECanvasStateModelRef state);

    const KECanvasStateModelRef& state() const { return state_; }

  private:
    KECanvasStateModelRef state_;
};

// A tree of components laid out by the state tree rule; the nodes' keys index `components`. Memoized on
// the tree's key (KETreeComponentKey): the nodes' content keys must cover what their components are made
// from.
class KECanvasStateTreeComponent final : public kelvo::quiltwork::QWComponent {
    struct Passkey {};

  public:
    static std::shared_ptr<const KECanvasStateTreeComponent>
    newWithRootChild(KETreeComponentNode rootChild, std::map<std::uint64_t, kelvo::quiltwork::QWComponentRef> components,
                     KETreeComponentConfig config = {});
    KECanvasStateTreeComponent(Passkey, KETreeComponentNode rootChild,
                               std::map<std::uint64_t, kelvo::quiltwork::QWComponentRef> components,
                               KETreeComponentConfig config);

    const KETreeComponentNode& rootChild() const { return rootChild_; }
    bool shouldMemoizeLayout() const override { return true; }

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;

  private:
    KETreeComponentNode rootChild_;
    std::map<std::uint64_t, kelvo::quiltwork::QWComponentRef> components_;
    KETreeComponentConfig config_;
};

class KECanvasComponent final : public kelvo::quiltwork::QWCompositeComponent {
    struct Passkey {};

  public:
    // None without a tree.
    static std::shared_ptr<const KECanvasComponent> newWithTree(const KECanvasStateTreeNodeRef& root,
                                                                const KECanvasComponentStyle& style,
                                                                const KEPortBindingsState* bindings,
                                                                const KECanvasScreenInputs& inputs);
    KECanvasComponent(Passkey, kelvo::quiltwork::QWComponentRef child);
};

namespace KECanvasContentLayout {

inline constexpr double kBottomPadding = 200.0;

// A state's right padding in canvas points: the gap to its child column, wider when it has a port stack.
double rightPaddingForPortStackWidth(double portStackWidth, double scale);

// The node of `node`'s subtree, each state's screen component entered in `components` under its state.
KETreeComponentNode treeComponentNodesFromCanvasTree(const KECanvasStateTreeNode& node,
                                                     const KECanvasComponentStyle& style,
                                                     const KEPortBindingsState* bindings,
                                                     const KECanvasScreenInputs& inputs,
                                                     std::map<std::uint64_t, kelvo::quiltwork::QWComponentRef>& components);

// Each state's screen frame in the layout's coordinates; a state met twice keeps the last.
std::map<std::uint64_t, KERect> framesForStateScreens(const kelvo::quiltwork::QWComponentLayout& layout);
// Each state's mounted render component (those not mounted are left out).
std::map<std::uint64_t, KECanvasRenderComponent*>
stateControllersFromLayout(const kelvo::quiltwork::QWComponentLayout& layout);

} // namespace KECanvasContentLayout
