// Tab navigation between port values and the vector component hit tests, as pure functions over layouts:
// holders of the focused patch (patch nodes, layer rows, inspectors, canvas stacks) stand in as fake
// components, the hosts are real port value hosts with the real editors.

#include "Values/KEPortFocusNavigation.h"
#include "Values/KETextAndVectorValueEditors.h"

#include "KEStandInValueEditors.h"
#include "KEValueEditorTestSurface.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

// A patch node, layer row or inspector of `patch`, or a canvas combiner value stack.
class Holder final : public QWComponent, public KEPortValueContainer {
  public:
    Holder(std::uint64_t patch, bool canvasStack)
        : QWComponent({}, {}), patch_(patch), canvasStack_(canvasStack) {}
    std::uint64_t portValueContainerPatch() const override { return patch_; }
    bool isCanvasCombinerValuesStack() const override { return canvasStack_; }

  private:
    std::uint64_t patch_;
    bool canvasStack_;
};

struct HostSpec {
    std::uint64_t port;
    std::uint64_t subport = KENotFound;
    bool isInput = true;
    KEValueType type = KEValueType::Float;
};

struct HolderSpec {
    std::uint64_t patch;
    std::vector<HostSpec> hosts;
    bool canvasStack = false;
};

class NavigationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        KEInstallTextAndVectorValueEditors();
    }
    void TearDown() override { KEUninstallValueEditors(); }

    // The root (a plain component) holding one holder per spec, each under a plain wrapper of its own
    // (`siblings`: side by side directly under the root); each holder's hosts in a row, each host under a
    // plain wrapper so that the walk must go down to find it.
    QWComponentLayout layoutOf(const std::vector<HolderSpec>& holders, KEEditorResponder responder,
                               bool siblings = false) {
        std::vector<QWComponentLayoutChild> holderLayouts;
        QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
            QWComponentContext<KEValueFormatter> formatter(formatter_);
            double y = 0;
            std::uint64_t scopes = 0; // hosts of one port in two holders need scopes of their own
            for (const HolderSpec& holder : holders) {
                std::vector<QWComponentLayoutChild> hostLayouts;
                double x = 0;
                for (const HostSpec& spec : holder.hosts) {
                    const KEPortModelRef port =
                        KEPortModel::modelWithName("p", spec.port, 0, KETypeInfo::typeInfoWithType(spec.type),
                                                   KEValue::defaultValueWithType(spec.type, 0), nullptr);
                    QWComponentContext<const KEComponentIndexPath> path(
                        KEComponentIndexPath::pathWithResponder(responder, holder.patch, spec.port,
                                                                spec.subport, spec.isInput));
                    const auto host = spec.subport == KENotFound
                                          ? KEPortValueHostComponent::newWithPort(
                                                port, spec.port + 1000 * scopes, spec.isInput,
                                                KEPortValueLocation::PatchNode, nullptr, {}, KENotFound, {})
                                          : KEPortValueHostComponent::newForUnboundLayerVectorSubport(
                                                port, spec.port * 10 + spec.subport, spec.subport);
                    const QWComponentLayout hostLayout(host, {40, 20});
                    const QWComponentLayout wrapper(std::make_shared<Holder>(0, false), {40, 20},
                                                    {{{0, 0}, hostLayout}});
                    hostLayouts.push_back({{x, 0}, wrapper});
                    x += 50;
                }
                const QWComponentLayout holderLayout(
                    std::make_shared<Holder>(holder.patch, holder.canvasStack), {x, 20},
                    std::move(hostLayouts));
                holderLayouts.push_back({{0, y},
                                         siblings ? holderLayout
                                                  : QWComponentLayout(std::make_shared<Holder>(0, false),
                                                                      {x, 20}, {{{0, 0}, holderLayout}})});
                y += 30;
                ++scopes;
            }
            return nullptr;
        });
        return QWComponentLayout(std::make_shared<Holder>(0, false), {400, 300}, std::move(holderLayouts));
    }

    KEValueFormatterRef formatter_ = std::make_shared<KEValueFormatter>();
};

std::string describe(const KEComponentIndexPathRef& path) {
    if (!path) {
        return "none";
    }
    std::string text = std::to_string(path->patch());
    text += '/';
    text += std::to_string(path->port());
    if (path->subport() != KENotFound) {
        text += '.';
        text += std::to_string(path->subport());
    }
    return text;
}

TEST_F(NavigationTest, TabPicksTheNeighbourAmongTheFocusedPatchsEditableValues) {
    const std::vector<HolderSpec> holders{
        {10, {{1}, {2}, {3, KENotFound, false}, {4}}},
        {20, {{5}, {6}}},
    };
    const QWComponentLayout layout = layoutOf(holders, KEEditorResponder::Graph);
    const auto F = KEPortTabbingDirection::Forward;
    const auto B = KEPortTabbingDirection::Backward;
    const struct {
        KEIdentifierList patches;
        std::uint64_t port;
        KEPortTabbingDirection direction;
        const char* expected;
    } cases[] = {
        {{10}, 2, F, "10/4"},                        // the output 3 is never picked
        {{10}, 2, B, "10/1"},  {{10}, 4, F, "10/1"}, // wraps
        {{10}, 1, B, "10/4"},  {{20}, 5, F, "20/6"}, {{20}, 6, F, "20/5"},
        {{10}, 3, F, "10/1"},  // from the output, which is a host but no candidate: as if none were current
        {{10}, 99, F, "10/1"}, // no host of the focus: the first forward, the last backward
        {{10}, 99, B, "10/4"}, {{}, 4, F, "20/5"},   // no patch selected: the whole layout is one holder
        {{}, 6, F, "10/1"},    {{30}, 1, F, "none"}, // no holder of that patch
    };
    for (const auto& c : cases) {
        const auto focus = KEEditorFocus::focusWithResponder(
            KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, c.patches, c.port, KENotFound);
        EXPECT_EQ(describe(findNextEditingPortInDirection(focus, nullptr, c.direction, layout)), c.expected)
            << c.port << (c.direction == F ? " forward" : " backward");
    }
    EXPECT_EQ(findNextEditingPortInDirection(nullptr, nullptr, F, layout), nullptr);
}

TEST_F(NavigationTest, VectorComponentsAndWholeVectorHosts) {
    const auto focusOn = [](KEEditorResponder responder, std::uint64_t patch, std::uint64_t port,
                            std::uint64_t subport) {
        return KEEditorFocus::focusWithResponder(responder, KEEditorFocusTarget::PortValue, {patch}, port,
                                                 subport);
    };
    // The layer inspector: one host per component of input 7, then input 9.
    const QWComponentLayout inspector = layoutOf({{10,
                                                   {{7, 0, true, KEValueType::Vec3},
                                                    {7, 1, true, KEValueType::Vec3},
                                                    {7, 2, true, KEValueType::Vec3},
                                                    {9}}}},
                                                 KEEditorResponder::LayerHierarchy);
    const auto F = KEPortTabbingDirection::Forward;
    const auto B = KEPortTabbingDirection::Backward;
    EXPECT_EQ(describe(findNextEditingPortInDirection(focusOn(KEEditorResponder::LayerHierarchy, 10, 7, 1),
                                                      nullptr, F, inspector)),
              "10/7.2");
    EXPECT_EQ(describe(findNextEditingPortInDirection(focusOn(KEEditorResponder::LayerHierarchy, 10, 7, 2),
                                                      nullptr, F, inspector)),
              "10/9");
    // Without a component in the focus every host of the port matches: the last one is current.
    EXPECT_EQ(describe(findNextEditingPortInDirection(
                  focusOn(KEEditorResponder::LayerHierarchy, 10, 7, KENotFound), nullptr, B, inspector)),
              "10/7.1");

    // A patch node: hosts of whole ports. The vector editor, having left by Tab from its z, still counts as
    // the current host, so Tab goes on to the next port rather than back to the first.
    const QWComponentLayout node =
        layoutOf({{10, {{1}, {8, KENotFound, true, KEValueType::Vec3}, {9}}}}, KEEditorResponder::Graph);
    EXPECT_EQ(describe(findNextEditingPortInDirection(focusOn(KEEditorResponder::Graph, 10, 8, 2), nullptr, F,
                                                      node)),
              "10/9");
    EXPECT_EQ(describe(findNextEditingPortInDirection(focusOn(KEEditorResponder::Graph, 10, 8, 0), nullptr, B,
                                                      node)),
              "10/1");
    EXPECT_EQ(describe(findNextEditingPortInDirection(focusOn(KEEditorResponder::Graph, 10, 1, KENotFound),
                                                      nullptr, F, node)),
              "10/8");
}

TEST_F(NavigationTest, TheLaterHolderOfAPatchWinsAndCanvasStacksAlwaysHold) {
    // A layer shown by its row and by the inspector: both are searched, the later one's pick stands.
    const QWComponentLayout panel =
        layoutOf({{30, {{1}, {2}}}, {30, {{1}, {3}}}}, KEEditorResponder::LayerHierarchy);
    const auto focus = KEEditorFocus::focusWithResponder(KEEditorResponder::LayerHierarchy,
                                                         KEEditorFocusTarget::PortValue, {30}, 1, KENotFound);
    EXPECT_EQ(
        describe(findNextEditingPortInDirection(focus, nullptr, KEPortTabbingDirection::Forward, panel)),
        "30/3");
    // A holder ends the search among its own siblings.
    const QWComponentLayout siblings =
        layoutOf({{30, {{1}, {2}}}, {30, {{1}, {3}}}}, KEEditorResponder::LayerHierarchy, true);
    EXPECT_EQ(
        describe(findNextEditingPortInDirection(focus, nullptr, KEPortTabbingDirection::Forward, siblings)),
        "30/2");

    // The canvas: every combiner value stack holds, whatever patch is focused.
    const QWComponentLayout canvas =
        layoutOf({{0, {{11}, {12}}, true}, {40, {{13}}}, {0, {{14}}, true}}, KEEditorResponder::Canvas);
    const auto onCanvas = [](std::uint64_t port) {
        return KEEditorFocus::focusWithResponder(KEEditorResponder::Canvas, KEEditorFocusTarget::PortValue,
                                                 {99}, port, KENotFound);
    };
    EXPECT_EQ(describe(findNextEditingPortInDirection(onCanvas(11), nullptr, KEPortTabbingDirection::Forward,
                                                      canvas)),
              "0/14"); // the last stack's pick (its first value) replaces the first stack's
    EXPECT_EQ(describe(findNextEditingPortInDirection(onCanvas(14), nullptr, KEPortTabbingDirection::Backward,
                                                      canvas)),
              "0/14");
    // Elsewhere than on the canvas the stacks are plain components.
    const auto onGraph = KEEditorFocus::focusWithResponder(
        KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {40}, 13, KENotFound);
    EXPECT_EQ(
        describe(findNextEditingPortInDirection(onGraph, nullptr, KEPortTabbingDirection::Forward, canvas)),
        "40/13");
}

// The frames of the labels and values of a vector editor's layout, by index.
struct Frames {
    std::vector<QWRect> labels;
    std::vector<QWRect> values;
};

void collect(const QWComponentLayout& layout, QWPoint origin, Frames& frames) {
    for (const QWComponentLayoutChild& child : layout.children()) {
        const QWPoint at{origin.x + child.position.x, origin.y + child.position.y};
        const QWRect frame{at, child.layout.size()};
        if (dynamic_cast<const KEVecValueLabelComponent*>(child.layout.component().get()) != nullptr) {
            frames.labels.push_back(frame);
        } else if (dynamic_cast<const KEVecValueSubvalueComponent*>(child.layout.component().get()) !=
                   nullptr) {
            frames.values.push_back(frame);
        }
        collect(child.layout, at, frames);
    }
}

TEST_F(NavigationTest, HitTestsFindTheComponentUnderAPoint) {
    const KEPortModelRef port =
        KEPortModel::modelWithName("p", 5, 0, KETypeInfo::typeInfoWithType(KEValueType::Vec3),
                                   KEValue::defaultValueWithType(KEValueType::Vec3, 0), nullptr);
    const auto styling = getStyling(false, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
    KEPortValueEditorArguments arguments;
    arguments.port = port;
    arguments.location = KEPortValueLocation::LayerInspector;
    arguments.styling = &styling.normal;
    arguments.value = KEValue::valueWithFloatVec3({1, 20, 300});
    const auto editor = KEVecValueComponent::newWithPort(arguments);
    ASSERT_NE(editor, nullptr);
    const QWComponentLayout layout = editor->layoutThatFits(QWSizeRange::exact({240, 17}), {240, 17});
    Frames frames;
    collect(layout, {0, 0}, frames);
    ASSERT_EQ(frames.labels.size(), 3u);
    ASSERT_EQ(frames.values.size(), 3u);
    const auto* vec = dynamic_cast<const KEVecValueComponent*>(editor.get());
    const auto right = [](const QWRect& rect) { return rect.origin.x + rect.size.width; };
    const struct {
        const char* name;
        QWPoint point;
        std::uint64_t index;
    } cases[] = {
        {"on label Y", {frames.labels[1].origin.x + 1, 5}, 1},
        {"on the minimum edge of value Z", {frames.values[2].origin.x, 0}, 2},
        {"2 points right of label X", {right(frames.labels[0]) + 2, 5}, 0},
        {"2 points right of value X", {right(frames.values[0]) + 2, 5}, 0},
        {"below the editor", {frames.values[0].origin.x + 1, 30}, KENotFound},
        {"left of the editor", {-1, 5}, KENotFound},
        {"far right", {1000, 5}, KENotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portVecValueIndexAtPoint(layout, c.point, vec), c.index) << c.name;
    }

    // Through a host: its mounted editor's layout; a host not mounted finds nothing.
    KEValueEditorTestSurface surface;
    surface.responder = KEEditorResponder::LayerHierarchy;
    std::shared_ptr<const KEPortValueHostComponent> host;
    surface.build(
        [&] {
            QWComponentContext<const KEComponentIndexPath> path(
                KEComponentIndexPath::pathWithResponder(KEEditorResponder::LayerHierarchy, 7, 5, true));
            host = KEPortValueHostComponent::newForLayerValuePort(port, 5, nullptr, styling.normal);
            return std::vector<QWComponentRef>{host};
        },
        {240, 17});
    EXPECT_EQ(portValueHostIndexAtPoint({frames.labels[1].origin.x + 1, 5}, *host), KENotFound);
    surface.show();
    surface.mount();
    EXPECT_EQ(portValueHostIndexAtPoint({frames.labels[1].origin.x + 1, 5}, *host), 1u);
    EXPECT_EQ(portValueHostIndexAtPoint({frames.values[2].origin.x + 1, 5}, *host), 2u);
}

} // namespace
