#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/KECanvasContentHostView.h"
#include "Canvas/KECanvasController.h"
#include "Canvas/Views/KECanvasStateViews.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "GraphCore/KEGraphProps.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPortBindingsState.h"
#include "Model/tests/KEModelTestSupport.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace kemodeltest;
using namespace kelvo::quiltwork;

constexpr std::uint64_t kComponentsSwitch = 50;

KEPatchModelRef componentsRoot() {
    return makePatch({.identifier = 1, .subpatches = {makePatch({.identifier = kComponentsSwitch})}});
}

// The start state with children 1 (reached through the root's switch, with child 3) and 2.
std::vector<KECanvasStateModelRef> componentsStates() {
    return {KECanvasStateModel::startStateModel(),
            KECanvasStateModel::modelWithName("One", 1, 0, kComponentsSwitch, {}),
            KECanvasStateModel::modelWithName("Two", 2, 0, 0, {}),
            KECanvasStateModel::modelWithName("Three", 3, 1, 0, {})};
}

TEST(KECanvasComponent, ScreensAreLaidOutAsTheStateTreeInsideThePaddingAtEveryScale) {
    struct Row {
        double scale;
        std::map<std::uint64_t, KERect> frames;
    };
    // Screens of 100 × 200 points. The start state 300 points inside; its children one column right, 95
    // apart (no port stack); state 1 has a switch, so its child column is 260 + 20 / scale further; state 2
    // below state 1's subtree, 200 apart. At 0.5 every metric is halved except the 20 / scale.
    const Row rows[] = {
        {1.0,
         {{0, {{300, 300}, {100, 200}}},
          {1, {{495, 300}, {100, 200}}},
          {3, {{875, 300}, {100, 200}}},
          {2, {{495, 700}, {100, 200}}}}},
        {0.5,
         {{0, {{150, 150}, {50, 100}}},
          {1, {{247.5, 150}, {50, 100}}},
          {3, {{447.5, 150}, {50, 100}}},
          {2, {{247.5, 350}, {50, 100}}}}},
    };
    for (const Row& row : rows) {
        const auto style = KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvas(), componentsRoot(), row.scale);
        const auto tree = KECanvasStateTreeNode::buildTreeFromStates(componentsStates());
        const auto component = KECanvasComponent::newWithTree(tree, *style, nullptr, {nullptr, {100, 200}, row.scale});
        ASSERT_NE(component, nullptr);
        const QWComponentLayout layout = component->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined);
        EXPECT_EQ(KECanvasContentLayout::framesForStateScreens(layout), row.frames) << row.scale << layout.description();
        // The pane ends 300 points (times the scale) past the last screen.
        EXPECT_DOUBLE_EQ(layout.size().width, row.frames.at(3).origin.x + row.frames.at(3).size.width + 300 * row.scale);
        // Nothing is mounted: no render components.
        EXPECT_TRUE(KECanvasContentLayout::stateControllersFromLayout(layout).empty());
    }
    EXPECT_EQ(KECanvasComponent::newWithTree(nullptr,
                                             *KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvas(),
                                                                                    componentsRoot(), 1.0),
                                             nullptr, {nullptr, {100, 200}, 1.0}),
              nullptr);
}

class ComponentsHostDelegate final : public KEBasicComponentHostViewDelegate {
  public:
    void getSizeRange(QWSizeRange& sizeRange, QWSize& parentSize, KEBasicComponentHostView&) override {
        sizeRange = QWSizeRange::unconstrained();
        parentSize = kQWComponentParentSizeUndefined;
    }
    void componentHostViewDidUpdate(KEBasicComponentHostView&) override { ++updates; }
    int updates = 0;
};

TEST(KECanvasContentHostView, OnlyChangedInputsRebuildAndTheScreensAreFoundAfterEachLayout) {
    ComponentsHostDelegate delegate;
    KECanvasContentHostView host(nullptr);
    host.setDelegate(&delegate);
    // Before the first layout: no frames, no screens, no primary screen.
    EXPECT_TRUE(host.rendererFrames().empty());
    EXPECT_TRUE(host.legacyStateControllers().empty());
    EXPECT_EQ(host.primaryStateController(), nullptr);

    const KEEditorFocusRef focus = KEEditorFocus::canvasState(0);
    const auto style = KECanvasComponentStyle::initWithFocus(focus, componentsRoot(), 1.0);
    host.setRootCanvasStateNode(KECanvasStateTreeNode::buildTreeFromStates(componentsStates()));
    host.setFocus(focus);
    host.setStyle(style);
    host.setScreenSize({100, 200});
    host.forceComponentUpdateIfNeeded();
    ASSERT_EQ(host.rendererFrames().size(), 4u);
    EXPECT_EQ(host.rendererFrames().at(0), (KERect{{300, 300}, {100, 200}}));
    // The pane takes the tree's size.
    EXPECT_EQ(host.size(), QSize(1275, 1200));
    const std::size_t built = host.buildCount();

    // The same objects and numbers again: no rebuild.
    host.setFocus(focus);
    host.setStyle(style);
    host.setScreenSize({100, 200});
    host.setScale(1.0);
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built);

    // An equal focus of another identity rebuilds, with the same result.
    const KEEditorFocusRef equal = KEEditorFocus::canvasState(0);
    ASSERT_NE(equal, focus);
    host.setFocus(equal);
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 1);
    EXPECT_EQ(host.rendererFrames().at(0), (KERect{{300, 300}, {100, 200}}));

    // A new scale moves and scales every screen.
    host.setScale(2.0);
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.rendererFrames().at(0), (KERect{{600, 600}, {200, 400}}));
    EXPECT_GT(delegate.updates, 0);
}

// The state tree is made and laid out again only when something its screens are made from changed: an
// equal rebuild keeps it, a new selection (another rim) or another screen size never gets the old one.
TEST(KECanvasContentHostView, TheTreeIsReusedOnlyForEqualScreens) {
    ComponentsHostDelegate delegate;
    KECanvasContentHostView host(nullptr);
    host.setDelegate(&delegate);
    host.setRootCanvasStateNode(KECanvasStateTreeNode::buildTreeFromStates(componentsStates()));
    host.setStyle(KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(0), componentsRoot(), 1.0));
    host.setScreenSize({100, 200});
    host.forceComponentUpdateIfNeeded();
    const auto tree = [&host] {
        const KECanvasStateTreeComponent* found = nullptr;
        KELayoutQuery(host.currentLayout(), KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect) {
            if (const auto* t = dynamic_cast<const KECanvasStateTreeComponent*>(child.component().get())) {
                found = t;
                return KELayoutQueryAnswer::Stop;
            }
            return KELayoutQueryAnswer::Enter;
        });
        return found;
    };
    const auto rim = [&host](std::uint64_t state) -> std::optional<QColor> {
        std::optional<QColor> colour;
        for (QWidget* child : host.findChildren<QWidget*>()) {
            auto* shadow = dynamic_cast<KECanvasScreenShadowView*>(child);
            if (shadow && !shadow->isHidden() &&
                shadow->geometry().center() ==
                    QRectF(host.rendererFrames().at(state).origin.x, host.rendererFrames().at(state).origin.y,
                           host.rendererFrames().at(state).size.width, host.rendererFrames().at(state).size.height)
                        .toRect()
                        .center()) {
                colour = shadow->borderColor();
            }
        }
        return colour;
    };
    const KECanvasStateTreeComponent* first = tree();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(rim(0));
    EXPECT_FALSE(rim(1));

    host.setStyle(KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(0), componentsRoot(), 1.0));
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(tree(), first);

    host.setStyle(KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(1), componentsRoot(), 1.0));
    host.forceComponentUpdateIfNeeded();
    EXPECT_NE(tree(), first);
    EXPECT_FALSE(rim(0));
    EXPECT_TRUE(rim(1));

    host.setScreenSize({300, 200});
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.rendererFrames().at(0), (KERect{{300, 300}, {300, 200}}));
    EXPECT_EQ(host.rendererFrames().at(1), (KERect{{695, 300}, {300, 200}}));

    // New props with new live values and the same bindings (a frame of a drag): the same tree, not rebuilt.
    const auto bindings = KEPortBindingsState::stateWithBindings({}, {}, true, nullptr);
    const auto propsWith = [](KEPortBindingsStateRef state, std::uint64_t hovered) {
        KEGraphProps::Fields fields;
        fields.bindingsState = std::move(state);
        fields.hoveredLayer = hovered;
        return KEGraphProps::make(std::move(fields));
    };
    host.setProps(propsWith(bindings, 1));
    host.forceComponentUpdateIfNeeded();
    const KECanvasStateTreeComponent* withBindings = tree();
    // Held, so that no later tree can take its address.
    const QWComponentRef held = host.currentComponent();
    const std::size_t built = host.buildCount();
    host.setProps(propsWith(bindings, 2));
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built);
    EXPECT_EQ(tree(), withBindings);
    EXPECT_EQ(host.props()->hoveredLayer(), 2u);
    // Other bindings may give other screens: built again, never into the old content (its screens' tree is
    // reused only while it lays out the same).
    host.setProps(propsWith(KEPortBindingsState::stateWithBindings({}, {}, true, nullptr), 2));
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 1);
    EXPECT_NE(host.currentComponent(), held);
}

TEST(KECanvasStateViews, ConnectionFramesAndTheRimThatStaysThreePixelsOnScreen) {
    struct FrameRow {
        std::vector<KEPoint> points;
        double lineWidth;
        KERect frame;
    };
    const FrameRow frames[] = {
        {{{0, 0}, {100, 50}}, 2, {{-2, -2}, {105, 55}}},
        {{{10, 10}}, 3, {{7, 7}, {7, 7}}},
    };
    for (const FrameRow& row : frames) {
        EXPECT_EQ(KECanvasStateConnectionView::frameForConnectionWithPoints(row.points, row.lineWidth), row.frame);
    }
    EXPECT_TRUE(KECanvasStateConnectionView::frameForConnectionWithPoints({}, 2).isNull());

    // A line never takes a press: a click on it reaches the screen below.
    QWidget parent;
    parent.resize(200, 200);
    auto* below = new QWidget(&parent);
    below->setGeometry(0, 0, 200, 200);
    auto* line = new KECanvasStateConnectionView(&parent);
    line->setGeometry(0, 0, 200, 200);
    line->setPoints({{0, 100}, {200, 100}});
    EXPECT_EQ(parent.childAt(100, 100), below);
    EXPECT_EQ(line->localPoint({50, 60}), (KEPoint{50, 60}));

    struct RimRow {
        double scale;
        double rimInCanvasPoints;
    };
    const RimRow rims[] = {{0.5, 6.0}, {1.0, 3.0}, {2.0, 1.5}};
    KECanvasScreenShadowView shadow;
    for (const RimRow& row : rims) {
        shadow.setScale(row.scale);
        EXPECT_DOUBLE_EQ(shadow.selectionRimInCanvasPoints(), row.rimInCanvasPoints) << row.scale;
    }
    // A scale that is no magnification is ignored.
    shadow.setScale(0.0);
    EXPECT_DOUBLE_EQ(shadow.scale(), 2.0);
}

} // namespace
