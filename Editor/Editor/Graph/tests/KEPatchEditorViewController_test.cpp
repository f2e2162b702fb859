#include "Graph/KEPatchEditorViewController.h"

#include "Graph/KEPatchComponent.h"
#include "GraphCore/KEPortValueObserver.h"
#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KESpinnerView.h"
#include "SharedViews/KEStyle.h"
#include "Values/KEPortValueHostComponent.h"

#include "Quiltwork/text_label_component.h"

#include "KEGraphViewTestSupport.h"
#include "KEStandInValueEditors.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;
using namespace kegraphtest;

namespace {

// Two nodes side by side, the first wired to the second.
KEPatchModelRef twoNodes() {
    return group({makeNode(2, {0, 0}), makeNode(3, {30, 4})}, {wire(2, 3)});
}

KEGraphPropsRef propsWith(KEValuesMap values, std::function<void(KEGraphProps::Fields&)> edit = {}) {
    KEGraphProps::Fields fields;
    fields.portValues = std::make_shared<const KEPortValues>(std::move(values));
    if (edit) {
        edit(fields);
    }
    return KEGraphProps::make(std::move(fields));
}

// Gathers the surface's visible ports when asked to, as the editor does for the engine's observation.
class GatheringEditor final : public KEEditorControllerInterface {
  public:
    void invalidateVisiblePorts() override {
        if (surface != nullptr) {
            gathered = surface->visiblePorts();
        }
    }
    KEEditorSurfaceViewController* surface = nullptr;
    KEIdentifierSet gathered;
};

class GraphSurfaceTest : public testing::Test {
  protected:
    GraphSurfaceTest() {
        KEInstallStandInValueEditors();
        KEEditorSurfaceContext context;
        context.editor = &editor_;
        surface_ = std::make_unique<KEPatchEditorViewController>(std::move(context));
        editor_.surface = surface_.get();
        surface_->resize(600, 400);
        surface_->show();
    }
    ~GraphSurfaceTest() override {
        surface_.reset();
        KEUninstallValueEditors();
    }

    // Lets the host and the value hosts run their layout passes.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            surface_->forceComponentUpdateIfNeeded();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    void show(const KEPatchModelRef& patch, const KEGraphPropsRef& props) {
        surface_->setProps(props);
        surface_->setCurrentPatch(patch);
        settle();
    }

    const QWComponentLayout& graphLayout() const { return surface_->editorView()->hostView()->currentLayout(); }
    const KEGraphLayoutSnapshot& snapshot() const { return *surface_->editorView()->hostView()->snapshot(); }

    // The mounted node of a patch, or null.
    std::shared_ptr<const KEPatchComponent> nodeOf(std::uint64_t patch) const {
        std::shared_ptr<const KEPatchComponent> found;
        std::function<void(const QWComponentLayout&)> walk = [&](const QWComponentLayout& layout) {
            if (auto node = std::dynamic_pointer_cast<const KEPatchComponent>(layout.component())) {
                if (node->identifier() == patch) {
                    found = node;
                }
                return;
            }
            for (const QWComponentLayoutChild& child : layout.children()) {
                walk(child.layout);
            }
        };
        walk(graphLayout());
        return found;
    }
    // The text field of a port's value host inside a node.
    KEEditableLabelButton* fieldOf(std::uint64_t patch, std::uint64_t port) const {
        const auto node = nodeOf(patch);
        if (!node) {
            return nullptr;
        }
        const QWComponentLayout layout = node->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined);
        for (const QWComponentLayoutChild& child : layout.children()) {
            const auto* host = dynamic_cast<const KEPortValueHostComponent*>(child.layout.component().get());
            if (host && host->port()->identifier() == port && host->viewContext().view) {
                return host->viewContext().view->findChild<KEEditableLabelButton*>();
            }
        }
        return nullptr;
    }

    GatheringEditor editor_; // outlives the surface
    std::unique_ptr<KEPatchEditorViewController> surface_;
};

TEST_F(GraphSurfaceTest, NodesAreRebuiltOnlyWhenAPatchChangesOtherThanByPosition) {
    const KEPatchModelRef root = twoNodes();
    show(root, propsWith({}));
    const auto first = nodeOf(2);
    const auto second = nodeOf(3);
    ASSERT_TRUE(first && second);
    QWidget* firstView = first->viewContext().view;
    ASSERT_NE(firstView, nullptr);
    const KERect before = *snapshot().frameOfPatch(2);

    // Moving the first node keeps both nodes and the first one's view; only its frame changes.
    const KEPatchModelRef moved =
        root->modelByReplacingPatch(*root->subpatches()[0], root->subpatches()[0]->modelWithPosition({0, 10}));
    ASSERT_TRUE(moved);
    surface_->setCurrentPatch(moved);
    settle();
    EXPECT_EQ(nodeOf(2), first);
    EXPECT_EQ(nodeOf(3), second);
    EXPECT_EQ(first->viewContext().view, firstView);
    EXPECT_EQ(snapshot().frameOfPatch(2)->origin.y, before.origin.y + 10 * KEGraphGrid().height());

    // Renaming the second node builds it again, and the first stays as it was.
    const KEPatchModelRef renamed =
        moved->modelByReplacingPatch(*moved->subpatches()[1], moved->subpatches()[1]->modelByChangingName("Renamed"));
    surface_->setCurrentPatch(renamed);
    settle();
    EXPECT_EQ(nodeOf(2), first);
    ASSERT_TRUE(nodeOf(3));
    EXPECT_NE(nodeOf(3), second);
    EXPECT_EQ(nodeOf(3)->title(), "Renamed");
}

TEST_F(GraphSurfaceTest, ALiveValueChangesTheTextWhileTheNodeStaysTheSameObject) {
    show(twoNodes(), propsWith({{21, KEValue::valueWithFloat(1.5)}}));
    const auto node = nodeOf(2);
    ASSERT_TRUE(node);
    QWidget* view = node->viewContext().view;
    KEEditableLabelButton* field = fieldOf(2, 21);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "1.5");

    for (double value : {7.0, 8.25, 9.0}) {
        surface_->setProps(propsWith({{21, KEValue::valueWithFloat(value)}}));
        settle();
        EXPECT_EQ(nodeOf(2), node);
        EXPECT_EQ(node->viewContext().view, view);
        EXPECT_EQ(fieldOf(2, 21), field);
        EXPECT_EQ(field->text().toDouble(), value);
    }
}

// Hears the values of the ports it watches.
class ValueSpy final : public KEPortValueObserver {
  public:
    ~ValueSpy() override {
        if (manager_ != nullptr) {
            manager_->removeObserver(*this);
        }
    }
    void watch(KEPortValuesManager& manager, std::uint64_t port) {
        manager_ = &manager;
        manager.addObserver(*this, port);
    }
    void setValue(const KEValueRef& value, std::uint64_t port) override {
        told.emplace_back(port, value ? value->floatValue() : std::nan(""));
    }
    std::vector<std::pair<std::uint64_t, double>> told;

  private:
    KEPortValuesManager* manager_ = nullptr;
};

TEST_F(GraphSurfaceTest, AFrameOfLiveValuesTellsOnlyTheHostsOfChangedValuesAndBuildsNothing) {
    // The editor makes new props for every frame; their rows may be a new list equal to the last one.
    const auto frame = [](double first, double second) {
        return propsWith({{21, KEValue::valueWithFloat(first)}, {31, KEValue::valueWithFloat(second)}},
                         [](KEGraphProps::Fields& fields) {
                             fields.layerRowModels = std::make_shared<const KELayerRowList>();
                         });
    };
    show(twoNodes(), frame(1, 2));
    KEGraphHostView& host = *surface_->editorView()->hostView();
    ASSERT_FALSE(host.needsComponentUpdate());
    KEEditableLabelButton* changing = fieldOf(2, 21);
    KEEditableLabelButton* still = fieldOf(3, 31);
    ASSERT_TRUE(changing && still);
    ValueSpy spy;
    spy.watch(*host.portValuesManager(), 21);
    spy.watch(*host.portValuesManager(), 31);

    for (double value : {3.0, 4.0, 5.0}) {
        surface_->setProps(frame(value, 2));
        EXPECT_FALSE(host.needsComponentUpdate()) << value;
        settle();
    }
    EXPECT_EQ(spy.told, (std::vector<std::pair<std::uint64_t, double>>{{21, 3.0}, {21, 4.0}, {21, 5.0}}));
    EXPECT_EQ(fieldOf(2, 21), changing);
    EXPECT_EQ(changing->text().toDouble(), 5.0);
    EXPECT_EQ(fieldOf(3, 31), still);
    EXPECT_EQ(still->text().toDouble(), 2.0);

    // Rows that differ do build the graph again.
    surface_->setProps(propsWith({{21, KEValue::valueWithFloat(5)}, {31, KEValue::valueWithFloat(2)}},
                                 [](KEGraphProps::Fields& fields) {
                                     fields.layerRowModels = std::make_shared<const KELayerRowList>(
                                         KELayerRowList{KELayerRowModel::modelWithPatch(nullptr, false, false, 0, 0)});
                                 }));
    EXPECT_TRUE(host.needsComponentUpdate());
    settle();
}

TEST_F(GraphSurfaceTest, ANodeScrolledIntoViewCatchesUpWithTheLiveValues) {
    show(group({makeNode(2, {0, 0}), makeNode(3, {400, 0})}),
         propsWith({{21, KEValue::valueWithFloat(1)}, {31, KEValue::valueWithFloat(1)}}));
    // The far node is laid out, with its dots, but not mounted until it comes near the view.
    EXPECT_EQ(nodeOf(3), nullptr);
    EXPECT_TRUE(snapshot().frameOfPatch(3));
    EXPECT_NE(snapshot().dotForPort(31, true), nullptr);
    ASSERT_NE(fieldOf(2, 21), nullptr);
    EXPECT_EQ(fieldOf(2, 21)->text(), "1");

    // A frame of new values reaches the node in view at once.
    surface_->setProps(propsWith({{21, KEValue::valueWithFloat(2)}, {31, KEValue::valueWithFloat(2)}}));
    settle();
    EXPECT_EQ(fieldOf(2, 21)->text(), "2");

    // The far node shows the latest values once it is in view, and the near one stays mounted.
    QWidget* nearView = nodeOf(2)->viewContext().view;
    surface_->editorView()->scrollRectToVisible(*snapshot().frameOfPatch(3));
    settle();
    ASSERT_NE(fieldOf(3, 31), nullptr);
    EXPECT_EQ(fieldOf(3, 31)->text(), "2");
    ASSERT_TRUE(nodeOf(2));
    EXPECT_EQ(nodeOf(2)->viewContext().view, nearView);

    // Values that change while the near node is out of view reach it when it comes back.
    surface_->setProps(propsWith({{21, KEValue::valueWithFloat(3)}, {31, KEValue::valueWithFloat(3)}}));
    settle();
    surface_->editorView()->scrollRectToVisible(*snapshot().frameOfPatch(2));
    settle();
    EXPECT_EQ(fieldOf(2, 21)->text(), "3");
}

TEST_F(GraphSurfaceTest, ANodeAResizeBringsIntoViewShowsTheLiveValues) {
    // The second node stands just beyond the view's right edge, near enough to be mounted off the view.
    const double grid = KEGraphGrid().width();
    show(group({makeNode(2, {0, 0}), makeNode(3, {std::ceil(700 / grid), 0})}),
         propsWith({{21, KEValue::valueWithFloat(2)}, {31, KEValue::valueWithFloat(2)}}));
    ASSERT_TRUE(nodeOf(3));
    ASSERT_FALSE(KERectsIntersect(surface_->editorView()->visibleRect(), *snapshot().frameOfPatch(3)));
    ASSERT_NE(fieldOf(3, 31), nullptr);
    EXPECT_EQ(fieldOf(3, 31)->text(), "2");

    // Out of view, it does not take the frame's values; the one in view does.
    surface_->setProps(propsWith({{21, KEValue::valueWithFloat(7)}, {31, KEValue::valueWithFloat(7)}}));
    settle();
    EXPECT_EQ(fieldOf(2, 21)->text(), "7");
    EXPECT_EQ(fieldOf(3, 31)->text(), "2");

    // A wider window shows it with the value of now, without a new frame of values.
    surface_->resize(1400, 400);
    settle();
    ASSERT_TRUE(KERectsIntersect(surface_->editorView()->visibleRect(), *snapshot().frameOfPatch(3)));
    ASSERT_NE(fieldOf(3, 31), nullptr);
    EXPECT_EQ(fieldOf(3, 31)->text(), "7");
}

TEST_F(GraphSurfaceTest, NodesComingNearAreMountedOneByOneAndKeptByTheNextBuild) {
    // One node in view, one some way beyond its right edge, one far off.
    const double grid = KEGraphGrid().width();
    const double near = std::ceil(1400 / grid);
    const double far = std::ceil(4000 / grid);
    show(group({makeNode(2, {0, 0}), makeNode(3, {near, 0}), makeNode(4, {far, 0})}),
         propsWith({{21, KEValue::valueWithFloat(1)},
                    {31, KEValue::valueWithFloat(2)},
                    {41, KEValue::valueWithFloat(5.5)}}));
    KEGraphHostView* host = surface_->editorView()->hostView();
    const KERect visible = surface_->editorView()->visibleRect();
    // The idle turns mounted the node near the view, though it is not in view; not the one far off.
    ASSERT_TRUE(nodeOf(3));
    EXPECT_FALSE(KERectsIntersect(visible, *snapshot().frameOfPatch(3)));
    ASSERT_NE(fieldOf(3, 31), nullptr);
    EXPECT_EQ(fieldOf(3, 31)->text(), "2");
    EXPECT_EQ(nodeOf(4), nullptr);

    // A pan that brings the far node into view mounts it at once, with its live value, without a build.
    const QWComponentRef tree = host->currentComponent();
    const KERect farFrame = *snapshot().frameOfPatch(4);
    surface_->editorView()->panBy(QPointF(farFrame.origin.x - visible.origin.x - 100, 0));
    const auto farNode = nodeOf(4);
    ASSERT_TRUE(farNode);
    EXPECT_EQ(host->currentComponent(), tree);
    QWidget* farView = farNode->viewContext().view;
    ASSERT_NE(farView, nullptr);
    EXPECT_TRUE(farView->isVisible());
    EXPECT_EQ(farView->geometry().topLeft(), QPoint(static_cast<int>(std::lround(farFrame.origin.x)),
                                                    static_cast<int>(std::lround(farFrame.origin.y))));
    KEEditableLabelButton* field = fieldOf(4, 41);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "5.5");

    // Idle turns mount without building. A pass asked only to lay the tree out again builds (a layout of
    // the old tree would unmount the node); it keeps the node with its widgets, and the graph looks the same.
    settle();
    EXPECT_EQ(host->currentComponent(), tree);
    const QImage mountedAlone = surface_->grab().toImage();
    host->setNeedsComponentLayoutUpdate();
    settle();
    EXPECT_NE(host->currentComponent(), tree);
    EXPECT_EQ(surface_->grab().toImage(), mountedAlone);
    EXPECT_EQ(nodeOf(4), farNode);
    EXPECT_EQ(farNode->viewContext().view, farView);
    EXPECT_EQ(fieldOf(4, 41), field);
    surface_->setProps(propsWith({{41, KEValue::valueWithFloat(6)}}));
    settle();
    EXPECT_EQ(field->text(), "6");
}

TEST_F(GraphSurfaceTest, NodesFarFromTheViewAreBuiltForTheirSizesUntilTheyComeIntoView) {
    // A node in view wired to one far beyond the reach of a build, whose values are wider than the
    // usual ones; and another far node on top of the first, offset a little.
    const QSizeF grid = KEGraphGrid();
    const double far = std::ceil(9000 / grid.width());
    show(group({makeNode(2, {0, 0}), makeNode(3, {far, 0}), makeNode(4, {far + 2, 1})}, {wire(2, 3)}),
         propsWith({{21, KEValue::valueWithFloat(1)},
                    {31, KEValue::valueWithFloat(123456.5)},
                    {35, KEValue::valueWithFloat(-7.25)}}));
    KEPatchEditorView* view = surface_->editorView();
    KEGraphHostView* host = view->hostView();
    EXPECT_TRUE(host->builtInFull(2));
    for (std::uint64_t node : {3, 4}) {
        EXPECT_FALSE(host->builtInFull(node)) << node;
        EXPECT_EQ(nodeOf(node), nullptr) << node;
    }

    // What the far nodes are laid out as before they are built in full: their frames, dots and wire, which
    // hit testing, selection and the wire layer read.
    struct Seen {
        std::vector<KEPatchNodeFrame> frames;
        std::vector<KEPoint> dots;
        std::vector<KEGraphWire> wires;
    };
    const auto seen = [&] {
        Seen now;
        for (std::uint64_t node : {3, 4}) {
            now.frames.push_back({node, false, *snapshot().frameOfPatch(node)});
            for (std::uint64_t port : {node * 10 + 1, node * 10 + 2, node * 10 + 5}) {
                const KEGraphPortDot* dot = snapshot().dotForPort(port, port % 10 < 5);
                EXPECT_NE(dot, nullptr) << port;
                now.dots.push_back(dot ? dot->centre : KEPoint{});
            }
        }
        now.wires = view->connectionLayer()->wires();
        return now;
    };
    const Seen before = seen();
    ASSERT_EQ(before.wires.size(), 1U);
    EXPECT_EQ(before.wires[0].curve.from, snapshot().dotForPort(25, false)->centre);
    EXPECT_EQ(before.wires[0].curve.to, before.dots[0]);
    const KERect frame = before.frames[0].frame;
    const KEPoint inside{frame.origin.x + 4, frame.origin.y + frame.size.height - 4};
    EXPECT_EQ(KEHitTestNode(inside, snapshot().frames()), std::optional<std::uint64_t>(3));
    const KEGraphPortDot* hit = KEHitTestDot(before.dots[0], snapshot().dots(), 4);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->port, 31U);

    // A pan to them builds them in full, mounts them with their values, and they stand where they stood.
    view->panBy(QPointF(frame.origin.x - view->visibleRect().origin.x - 100, 0));
    settle();
    for (std::uint64_t node : {3, 4}) {
        EXPECT_TRUE(host->builtInFull(node)) << node;
        ASSERT_NE(nodeOf(node), nullptr) << node;
        EXPECT_FALSE(nodeOf(node)->sizesOnly()) << node;
    }
    ASSERT_NE(fieldOf(3, 31), nullptr);
    EXPECT_NE(fieldOf(3, 35), nullptr);
    const Seen after = seen();
    for (std::size_t i = 0; i < before.frames.size(); ++i) {
        EXPECT_EQ(after.frames[i].frame, before.frames[i].frame) << i;
    }
    EXPECT_EQ(after.dots, before.dots);
    ASSERT_EQ(after.wires.size(), 1U);
    EXPECT_EQ(after.wires[0].curve, before.wires[0].curve);
}

TEST_F(GraphSurfaceTest, ACommentFollowsTheLiveValueOfItsText) {
    const KEPortModelRef text = KEPortModel::modelWithName(
        "Text", 41, 0, KETypeInfo::typeInfoWithType(KEValueType::String), KEValue::valueWithString(""), nullptr);
    const KEPatchModelRef comment = KEPatchModel::modelWithIdentifier(
        4, 1000, "builtin.comment", KEPatchType::Patch, std::string("Comment"), {text}, {}, {}, nullptr, {},
        KEPatchEditorData::editorDataWithPosition({0, 0}));
    const auto textOf = [&] {
        const auto node = nodeOf(4);
        const QWComponentLayout layout =
            node->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined);
        const auto* label = layout.children().empty()
                                ? nullptr
                                : dynamic_cast<const QWMTextLabelComponent*>(layout.children()[0].layout.component().get());
        return label ? label->attrs().text.value_or("") : std::string("(none)");
    };
    show(group({comment}), propsWith({{41, KEValue::valueWithString("First")}}));
    EXPECT_EQ(textOf(), "First");
    surface_->setProps(propsWith({{41, KEValue::valueWithString("Second")}}));
    settle();
    EXPECT_EQ(textOf(), "Second");
}

TEST_F(GraphSurfaceTest, VisiblePortsAreThoseOfTheNodesInView) {
    // The second node lies far to the right, out of view.
    show(group({makeNode(2, {0, 0}), makeNode(3, {400, 0})}), propsWith({}));
    EXPECT_EQ(surface_->visiblePorts(), (KEIdentifierSet{21, 22, 25}));

    const KERect far = *snapshot().frameOfPatch(3);
    surface_->editorView()->scrollRectToVisible(far);
    EXPECT_EQ(surface_->visiblePorts(), (KEIdentifierSet{31, 32, 35}));
}

TEST_F(GraphSurfaceTest, NodesWhollyUnderAnotherShowNoPortsAndTakeNoLiveValues) {
    // A pile of three nodes on one point (the last on top), and one node beside it.
    show(group({makeNode(2, {0, 0}), makeNode(3, {0, 0}), makeNode(4, {0, 0}), makeNode(5, {30, 0})}),
         propsWith({{25, KEValue::valueWithFloat(1)}, {45, KEValue::valueWithFloat(1)}}));
    EXPECT_EQ(surface_->visiblePorts(), (KEIdentifierSet{41, 42, 45, 51, 52, 55}));

    ValueSpy under;
    ValueSpy top;
    under.watch(*surface_->editorView()->hostView()->portValuesManager(), 25);
    top.watch(*surface_->editorView()->hostView()->portValuesManager(), 45);
    surface_->setProps(propsWith({{25, KEValue::valueWithFloat(2)}, {45, KEValue::valueWithFloat(3)}}));
    settle();
    EXPECT_TRUE(under.told.empty());
    EXPECT_EQ(top.told, (std::vector<std::pair<std::uint64_t, double>>{{45, 3.0}}));

    // Moved off the pile, the node under it shows again.
    surface_->setCurrentPatch(group({makeNode(2, {0, 0}), makeNode(3, {0, 0}), makeNode(4, {0, 12}),
                                     makeNode(5, {30, 0})}));
    settle();
    EXPECT_EQ(surface_->visiblePorts(), (KEIdentifierSet{31, 32, 35, 41, 42, 45, 51, 52, 55}));
}

TEST_F(GraphSurfaceTest, TheEditorGathersTheVisiblePortsAgainWhenAScrollOrResizeChangesThem) {
    // The second node lies far to the right, out of view; the editor gathers the ports to observe only
    // when asked to, so a node scrolled into view is observed only if the graph asks.
    show(group({makeNode(2, {0, 0}), makeNode(3, {400, 0})}), propsWith({}));
    editor_.invalidateVisiblePorts();
    EXPECT_EQ(editor_.gathered, (KEIdentifierSet{21, 22, 25}));

    surface_->editorView()->scrollRectToVisible(*snapshot().frameOfPatch(3));
    EXPECT_EQ(editor_.gathered, (KEIdentifierSet{31, 32, 35})) << "scrolled to the far node";

    surface_->editorView()->scrollRectToVisible(*snapshot().frameOfPatch(2));
    EXPECT_EQ(editor_.gathered, (KEIdentifierSet{21, 22, 25})) << "scrolled back";

    surface_->resize(6000, 400);
    settle();
    EXPECT_EQ(editor_.gathered, (KEIdentifierSet{21, 22, 25, 31, 32, 35})) << "widened over both";
}

TEST_F(GraphSurfaceTest, ScrollsToTheFocusedPatch) {
    show(group({makeNode(2, {0, 0}), makeNode(3, {400, 60})}), propsWith({}));
    const KERect far = *snapshot().frameOfPatch(3);
    EXPECT_FALSE(KERectsIntersect(surface_->editorView()->visibleRect(), far));
    surface_->setFocus(KEEditorFocus::graphPatch(3));
    surface_->setProps(propsWith({}, [](auto& f) { f.focus = KEEditorFocus::graphPatch(3); }));
    settle();
    EXPECT_TRUE(KERectsIntersect(surface_->editorView()->visibleRect(), far));
}

TEST_F(GraphSurfaceTest, WiresTakeTheColourOfTheirState) {
    show(twoNodes(), propsWith({}));
    const auto& wires = surface_->editorView()->connectionLayer()->wires();
    ASSERT_EQ(wires.size(), 1u);
    EXPECT_EQ(wires[0].kind, KEWireKind::Normal);
    // The wire runs between the two dots.
    EXPECT_EQ(wires[0].curve.from, snapshot().dotForPort(25, false)->centre);
    EXPECT_EQ(wires[0].curve.to, snapshot().dotForPort(31, true)->centre);

    struct Case {
        const char* name;
        std::function<void(KEGraphProps::Fields&)> edit;
        KEWireKind kind;
    };
    const Case cases[] = {
        {"an end selected", [](auto& f) { f.focus = KEEditorFocus::graphPatch(3); }, KEWireKind::Selected},
        {"from a looping patch",
         [](auto& f) {
             f.loopCounts = std::make_shared<const std::map<std::uint64_t, std::int64_t>>(
                 std::map<std::uint64_t, std::int64_t>{{2, 5}});
         },
         KEWireKind::Loop},
        {"backwards, highlighted",
         [](auto& f) {
             f.backwardsEdges = std::make_shared<const std::vector<KEConnectionModel>>(std::vector{wire(2, 3)});
             f.debugHighlightBackwardsConnections = true;
         },
         KEWireKind::Backwards},
        {"backwards, not highlighted",
         [](auto& f) { f.backwardsEdges = std::make_shared<const std::vector<KEConnectionModel>>(std::vector{wire(2, 3)}); },
         KEWireKind::Normal},
    };
    for (const Case& c : cases) {
        surface_->setProps(propsWith({}, c.edit));
        settle();
        ASSERT_EQ(surface_->editorView()->connectionLayer()->wires().size(), 1u) << c.name;
        EXPECT_EQ(surface_->editorView()->connectionLayer()->wires()[0].kind, c.kind) << c.name;
    }
}

// A click that selects other nodes changes the focus alone: the graph shows it without a build, and shows
// what a build then shows, the wires' colours included; a node out of view shows it once panned to.
TEST_F(GraphSurfaceTest, ASelectionAloneIsShownInPlaceAsABuildShowsIt) {
    // Two nodes side by side, a pile of two wired from the first (their wires lie on one another), a pile
    // whose lower node is the taller (mounted after the build, as some of it shows), and a node far off,
    // unmounted.
    const double far = std::ceil(4000 / KEGraphGrid().width());
    show(group({makeNode(2, {0, 0}), makeNode(3, {30, 4}), makeNode(5, {0, 14}), makeNode(6, {0, 14}),
                makeNode(8, {40, 14}, 5), makeNode(9, {40, 14}), makeNode(7, {far, 0})},
               {wire(2, 3), wire(2, 5), wire(2, 6), wire(3, 7)}),
         propsWith({}));
    KEGraphHostView* host = surface_->editorView()->hostView();
    KEConnectionLayer& wires = *surface_->editorView()->connectionLayer();
    ASSERT_EQ(nodeOf(7), nullptr);
    const auto kinds = [&] {
        std::vector<KEWireKind> kinds;
        for (const KEGraphWire& w : wires.wires()) {
            kinds.push_back(w.kind);
        }
        return kinds;
    };
    // The graph as shown now, then as a build shows it with every wire painted anew.
    const auto expectAsBuilt = [&](const std::string& name) {
        const QImage inPlace = surface_->grab().toImage();
        const std::vector<KEWireKind> inPlaceKinds = kinds();
        const QWComponentRef tree = host->currentComponent();
        host->setNeedsComponentUpdate();
        settle();
        EXPECT_NE(host->currentComponent(), tree) << name;
        EXPECT_EQ(kinds(), inPlaceKinds) << name;
        const std::vector<KEGraphWire> shown = wires.wires();
        wires.setWires({});
        wires.setWires(shown);
        EXPECT_TRUE(surface_->grab().toImage() == inPlace) << name;
    };
    struct Step {
        const char* name;
        KEEditorFocusRef focus;
    };
    const Step steps[] = {
        {"one node", KEEditorFocus::graphPatch(2)},
        {"another node", KEEditorFocus::graphPatch(3)},
        {"the lower node of the pile", KEEditorFocus::graphPatch(5)},
        {"the whole pile", KEEditorFocus::graphPatches({5, 6})},
        {"the top of the pile of unlike nodes", KEEditorFocus::graphPatch(9)},
        {"the node far off, with another", KEEditorFocus::graphPatches({7, 2})},
        {"nothing", KEEditorFocus::graph()},
        {"a node selected in the layers", KEEditorFocus::layerPatches({3})},
    };
    for (const Step& step : steps) {
        // Twice: once after a build, once after another selection shown in place.
        for (int round = 0; round < 2; ++round) {
            const QWComponentRef tree = host->currentComponent();
            surface_->setProps(propsWith({}, [&](KEGraphProps::Fields& f) { f.focus = KEEditorFocus::graph(); }));
            surface_->setProps(propsWith({}, [&](KEGraphProps::Fields& f) { f.focus = step.focus; }));
            settle();
            EXPECT_EQ(host->currentComponent(), tree) << step.name << ": built";
            EXPECT_EQ(nodeOf(7), nullptr) << step.name;
            if (round == 1) {
                expectAsBuilt(step.name);
            }
        }
    }

    // Selected in place while unmounted, the far node shows it when a pan mounts it without a build.
    surface_->setProps(propsWith({}, [](KEGraphProps::Fields& f) { f.focus = KEEditorFocus::graphPatch(3); }));
    settle();
    const QWComponentRef tree = host->currentComponent();
    surface_->setProps(propsWith({}, [](KEGraphProps::Fields& f) { f.focus = KEEditorFocus::graphPatch(7); }));
    const KERect farFrame = *snapshot().frameOfPatch(7);
    surface_->editorView()->panBy(QPointF(farFrame.origin.x - surface_->editorView()->visibleRect().origin.x - 100, 0));
    settle();
    ASSERT_TRUE(nodeOf(7));
    EXPECT_EQ(host->currentComponent(), tree);
    expectAsBuilt("the far node, panned to");

    // A focus the nodes show otherwise (a title being edited) builds them.
    const QWComponentRef built = host->currentComponent();
    surface_->setProps(propsWith({}, [](KEGraphProps::Fields& f) { f.focus = KEEditorFocus::graphPatchTitle(7); }));
    settle();
    EXPECT_NE(host->currentComponent(), built);
}

TEST_F(GraphSurfaceTest, InsertionPointsStandBesideThePortsDots) {
    show(twoNodes(), propsWith({}));
    const KEGraphGeometry& geometry = surface_->editorView()->hostView()->geometry();
    EXPECT_EQ(surface_->insertionPointForOutputPort(25),
              geometry.insertionPointForOutputPort(snapshot().dotForPort(25, false)->centre));
    EXPECT_EQ(surface_->insertionPointForInputPort(31),
              geometry.insertionPointForInputPort(snapshot().dotForPort(31, true)->centre));
    // A port without a dot: the centre of the view.
    EXPECT_EQ(surface_->insertionPointForInputPort(999), surface_->centerInsertionPoint());

    // The coordinator converts as the view places nodes: node 3 stands at cell (30, 4).
    const KEPatchLayoutCoordinator& coordinator = surface_->layoutCoordinator();
    const KERect frame = *snapshot().frameOfPatch(3);
    EXPECT_EQ(coordinator.convertFromContentPoint({30, 4}), frame.origin);
    EXPECT_EQ(coordinator.currentLayout()->anyPatchRectIntersectingRect(frame, false), frame);
    const KESize size = coordinator.sizeForPatchModel(*makeNode(3, {30, 4}));
    EXPECT_GT(size.width, 0);
    EXPECT_LE(size.width, frame.size.width);
    EXPECT_LE(size.height, frame.size.height);
}

TEST_F(GraphSurfaceTest, TabMovesAmongTheValuesOfTheFocusedNode) {
    show(twoNodes(), propsWith({}));
    struct Case {
        const char* name;
        KEEditorFocusRef focus;
        KEPortTabbingDirection direction;
        std::uint64_t port;
    };
    const Case cases[] = {
        {"from the first input forward", KEEditorFocus::graphPortValue(21, 2), KEPortTabbingDirection::Forward, 22},
        // An output's value is shown only: from it, Tab goes to the first input.
        {"from an output", KEEditorFocus::graphPortValue(25, 2), KEPortTabbingDirection::Forward, 21},
        {"backward from the first, round", KEEditorFocus::graphPortValue(21, 2), KEPortTabbingDirection::Backward,
         22},
        {"within the other node only", KEEditorFocus::graphPortValue(31, 3), KEPortTabbingDirection::Forward, 32},
    };
    for (const Case& c : cases) {
        const KEComponentIndexPathRef next = findNextEditingPortInDirection(c.focus, nullptr, c.direction, graphLayout());
        ASSERT_TRUE(next) << c.name;
        EXPECT_EQ(next->port(), c.port) << c.name;
    }
}

TEST_F(GraphSurfaceTest, StatusMessagesReplaceEachOther) {
    // The view has no meta-object of its own, so findChildren would count every widget.
    const auto messageViews = [&] {
        return std::ranges::count_if(surface_->findChildren<QWidget*>(), [](QWidget* widget) {
            return dynamic_cast<KEEditorStatusMessageView*>(widget) != nullptr;
        });
    };
    EXPECT_EQ(surface_->statusMessage(), "");
    surface_->showStatusMessage("Connecting");
    surface_->showStatusMessage("Release to connect");
    EXPECT_EQ(surface_->statusMessage(), "Release to connect");
    EXPECT_EQ(messageViews(), 1);
    surface_->hideStatusMessage();
    EXPECT_EQ(surface_->statusMessage(), "");
    EXPECT_EQ(messageViews(), 0);
}

TEST(KEEditorStatusMessageView, ASpinnerBeforeTheTextInABoxThatFollowsTheText) {
    // A text 200 by 16 points: a 15-point spinner, the text after it with 10 more points, a 241 by 24 box.
    const KEEditorStatusMessageView::Geometry geometry =
        KEEditorStatusMessageView::geometryForTextSize(QSizeF(200, 16));
    EXPECT_EQ(geometry.spinner, QRectF(10, 5, 15, 15));
    EXPECT_EQ(geometry.label, QRectF(25, 4, 210, 16));
    EXPECT_EQ(geometry.view, QSizeF(241, 24));

    // The view of a real message: its parts where the measured text puts them, the spinner turning.
    KEEditorStatusMessageView view(QStringLiteral("Loading patch library..."));
    view.show();
    EXPECT_EQ(view.text(), "Loading patch library...");
    ASSERT_NE(view.spinner(), nullptr);
    EXPECT_TRUE(view.spinner()->isAnimating());
    const QRect spinner = view.spinner()->geometry();
    const QRect label = view.label()->geometry();
    EXPECT_EQ(spinner.topLeft(), QPoint(10, 5));
    EXPECT_EQ(spinner.width(), spinner.height());
    EXPECT_EQ(spinner.height(), label.height() - 1);
    EXPECT_EQ(label.topLeft(), QPoint(10 + spinner.width(), 4));
    EXPECT_GE(label.width(), view.label()->fontMetrics().horizontalAdvance(view.text()) + 10);
    EXPECT_EQ(view.width(), label.right() + 1 + 6);
    EXPECT_EQ(view.height(), label.height() + 8);
    EXPECT_EQ(view.sizeHint(), view.size());
}

TEST_F(GraphSurfaceTest, NodesAheadOfAPanAreMountedBeforeNearerOnesBesideItsWay) {
    // Beyond the reach of the idle turns: one right of the view, one nearer below it.
    const QSizeF grid = KEGraphGrid();
    struct Case {
        KEPoint step;
        std::uint64_t first;
    };
    const std::vector<Case> cases = {{{40, 0}, 3}, {{0, 40}, 4}, {{0, 0}, 4}, {{-40, 0}, 4}};
    std::uint64_t identifier = 20;
    for (const Case& c : cases) {
        show(KEPatchModel::modelWithIdentifier(
                 ++identifier, 0, "", KEPatchType::Patch, std::string("Wide"), {}, {},
                 {makeNode(2, {0, 0}), makeNode(3, {std::ceil(3200 / grid.width()), 0}),
                  makeNode(4, {0, std::ceil(2600 / grid.height())})},
                 nullptr, {}, KEPatchEditorData::editorDataWithPosition({0, 0})),
             propsWith({}));
        ASSERT_EQ(nodeOf(3), nullptr);
        ASSERT_EQ(nodeOf(4), nullptr);
        KEPatchEditorView* view = surface_->editorView();
        const KERect visible = view->visibleRect();
        const KERect ahead{{visible.origin.x - 5000, visible.origin.y - 5000},
                           {visible.size.width + 10000, visible.size.height + 10000}};
        const KEGraphHostView::NodeMounts mounts =
            view->hostView()->mountNodesNear(visible, ahead, 1, c.step);
        EXPECT_EQ(mounts.remaining, 1U) << c.step.x << "," << c.step.y;
        EXPECT_NE(nodeOf(c.first), nullptr) << c.step.x << "," << c.step.y;
        EXPECT_EQ(nodeOf(c.first == 3 ? 4 : 3), nullptr) << c.step.x << "," << c.step.y;
    }
}

// The area of `frame` inside `area`.
double areaIn(const KERect& frame, const KERect& area) {
    const double width = std::min(frame.origin.x + frame.size.width, area.origin.x + area.size.width) -
                         std::max(frame.origin.x, area.origin.x);
    const double height = std::min(frame.origin.y + frame.size.height, area.origin.y + area.size.height) -
                          std::max(frame.origin.y, area.origin.y);
    return std::max(0.0, width) * std::max(0.0, height);
}

TEST_F(GraphSurfaceTest, APanMountsTheNodesMostInViewFirstAndEveryNodeInViewByTheNextTurn) {
    // A block of nodes far right of the view, beyond the reach of the idle turns.
    const QSizeF grid = KEGraphGrid();
    const double left = std::ceil(3200 / grid.width());
    KEPatchList nodes{makeNode(2, {0, 0})};
    std::vector<std::uint64_t> block;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const std::uint64_t identifier = 10 + static_cast<std::uint64_t>(row * 4 + column);
            nodes.push_back(makeNode(identifier, {left + std::ceil(column * 170 / grid.width()),
                                                  std::ceil(row * 110 / grid.height())}));
            block.push_back(identifier);
        }
    }
    show(group(nodes), propsWith({}));
    KEPatchEditorView* view = surface_->editorView();
    for (std::uint64_t node : block) {
        ASSERT_EQ(nodeOf(node), nullptr) << node;
    }
    const auto inView = [&](const KERect& visible) {
        std::vector<std::pair<double, std::uint64_t>> areas;
        for (std::uint64_t node : block) {
            if (const double area = areaIn(*snapshot().frameOfPatch(node), visible); area > 0) {
                areas.emplace_back(area, node);
            }
        }
        return areas;
    };

    // Told to mount one node of an area, the host mounts the one with the most of its frame in it.
    const KERect first = *snapshot().frameOfPatch(10);
    const KERect area{{first.origin.x + first.size.width / 2, first.origin.y},
                      {first.size.width * 3, first.size.height * 2.5}};
    const auto areas = inView(area);
    ASSERT_GT(areas.size(), 2U);
    const double most = std::ranges::max_element(areas)->first;
    const KEGraphHostView::NodeMounts mounts = view->hostView()->mountNodesNear(area, {}, 0, {}, 1);
    EXPECT_EQ(mounts.neededLeft, areas.size() - 1);
    std::vector<double> mounted;
    for (const auto& [size, node] : areas) {
        if (nodeOf(node)) {
            mounted.push_back(size);
        }
    }
    EXPECT_EQ(mounted, std::vector<double>{most});

    // A pan brings the block into view, partly at the view's edge. However many nodes the step had time
    // for, none it left is more in view than one it mounted.
    const KERect visible = view->visibleRect();
    view->panBy(QPointF(first.origin.x - visible.origin.x - 80, 0));
    const auto shown = inView(view->visibleRect());
    ASSERT_GT(shown.size(), 6U);
    double leastMounted = std::numeric_limits<double>::infinity();
    double mostLeft = 0;
    for (const auto& [size, node] : shown) {
        if (nodeOf(node)) {
            leastMounted = std::min(leastMounted, size);
        } else {
            mostLeft = std::max(mostLeft, size);
        }
    }
    EXPECT_GE(leastMounted, mostLeft);
    EXPECT_LT(leastMounted, std::numeric_limits<double>::infinity());

    // The next turn mounts the rest, with their editors, before anything else.
    QApplication::processEvents();
    for (const auto& [size, node] : shown) {
        ASSERT_NE(nodeOf(node), nullptr) << node;
        EXPECT_TRUE(nodeOf(node)->viewContext().view->isVisible()) << node;
        EXPECT_NE(fieldOf(node, node * 10 + 1), nullptr) << node;
    }
}

// The number of nodes of `patches` mounted once the idle turns have run out.
class MountCount {
  public:
    explicit MountCount(std::function<bool(std::uint64_t)> mounted) : mounted_(std::move(mounted)) {}
    std::size_t of(std::uint64_t from, std::uint64_t to) const {
        std::size_t count = 0;
        for (std::uint64_t patch = from; patch < to; ++patch) {
            count += mounted_(patch) ? 1 : 0;
        }
        return count;
    }
    // Runs turns of the event loop until ten in a row mount nothing more among [from, to).
    std::size_t settled(std::uint64_t from, std::uint64_t to) const {
        std::size_t count = of(from, to);
        for (int turn = 0, quiet = 0; turn < 10000 && quiet < 10; ++turn) {
            QApplication::processEvents();
            const std::size_t now = of(from, to);
            quiet = now == count ? quiet + 1 : 0;
            count = now;
        }
        return count;
    }

  private:
    std::function<bool(std::uint64_t)> mounted_;
};

TEST_F(GraphSurfaceTest, NodesPiledOnOnePointMountOnlyTheOneOnTop) {
    // Two piles chained as a generated document without positions is, each larger than the ceiling: one at
    // the origin, one far right of it. Their nodes are alike, so the top one of a pile hides the others.
    const double far = std::ceil(6000 / KEGraphGrid().width());
    constexpr std::uint64_t kPile = KEGraphHostView::kMountedNodesCeiling + 100;
    constexpr std::uint64_t kFirst = 1000;
    KEPatchList nodes;
    KEConnectionList wires;
    for (std::uint64_t i = 0; i < 2 * kPile; ++i) {
        nodes.push_back(makeNode(kFirst + i, {i < kPile ? 0.0 : far, 0}, 2, 1, "Add"));
        if (i > 0) {
            wires.push_back(wire(kFirst + i - 1, kFirst + i));
        }
    }
    const std::uint64_t firstTop = kFirst + kPile - 1;
    const std::uint64_t secondTop = kFirst + 2 * kPile - 1;
    show(group(nodes, wires), propsWith({}));
    const MountCount mounted([this](std::uint64_t patch) { return nodeOf(patch) != nullptr; });
    EXPECT_EQ(mounted.settled(kFirst, kFirst + 2 * kPile), 1U);
    // The node on top, the one the user sees and clicks, is mounted and shows its value editors.
    ASSERT_TRUE(nodeOf(firstTop));
    EXPECT_NE(fieldOf(firstTop, firstTop * 10 + 1), nullptr);
    // Every node is laid out all the same: its frame and dots are known.
    EXPECT_TRUE(snapshot().frameOfPatch(kFirst));
    EXPECT_NE(snapshot().dotForPort(kFirst * 10 + 1, true), nullptr);

    // A pan to the other pile mounts its top node alone.
    KEPatchEditorView* view = surface_->editorView();
    const KERect target = *snapshot().frameOfPatch(secondTop);
    view->panBy(QPointF(target.origin.x - view->visibleRect().origin.x - 100, 0));
    settle();
    EXPECT_EQ(mounted.settled(kFirst + kPile, kFirst + 2 * kPile), 1U);
    ASSERT_TRUE(nodeOf(secondTop));
    EXPECT_NE(fieldOf(secondTop, secondTop * 10 + 1), nullptr);
}

// The nodes of `views` from the bottom of their stack to its top.
std::vector<std::uint64_t> stackedFromBottom(const std::vector<std::pair<std::uint64_t, QWidget*>>& views) {
    std::vector<std::pair<qsizetype, std::uint64_t>> order;
    for (const auto& [patch, view] : views) {
        order.emplace_back(view->parentWidget()->children().indexOf(view), patch);
    }
    std::ranges::sort(order);
    std::vector<std::uint64_t> patches;
    for (const auto& [index, patch] : order) {
        patches.push_back(patch);
    }
    return patches;
}

TEST_F(GraphSurfaceTest, OverlappingNodesStackInDocumentOrderWhateverOrderTheyMountIn) {
    const auto viewsOf = [this](const std::vector<std::uint64_t>& patches) {
        std::vector<std::pair<std::uint64_t, QWidget*>> views;
        for (std::uint64_t patch : patches) {
            if (const auto node = nodeOf(patch)) {
                views.emplace_back(patch, node->viewContext().view);
            }
        }
        return views;
    };

    // A generated document: a larger node without a position under a later one on the same point. The
    // later node is drawn over it from the first frame, as after any rebuild.
    show(group({makeNode(2, {0, 0}, 4, 2, "Source"), makeNode(3, {0, 0}, 2, 1, "Add 100")}, {wire(2, 3)}),
         propsWith({}));
    ASSERT_EQ(viewsOf({2, 3}).size(), 2U);
    EXPECT_EQ(stackedFromBottom(viewsOf({2, 3})), (std::vector<std::uint64_t>{2, 3}));
    surface_->editorView()->hostView()->setNeedsComponentUpdate();
    settle();
    EXPECT_EQ(stackedFromBottom(viewsOf({2, 3})), (std::vector<std::uint64_t>{2, 3}));

    // Nodes overlapping in part, beyond the reach of the idle turns, mounted one at a time in every order.
    const QSizeF grid = KEGraphGrid();
    const double left = std::ceil(3200 / grid.width());
    const std::vector<std::uint64_t> pile{10, 11, 12, 13};
    std::vector<std::uint64_t> order = pile;
    std::uint64_t identifier = 100;
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        KEPatchList nodes{makeNode(2, {0, 0})};
        for (std::uint64_t patch : pile) {
            nodes.push_back(makeNode(patch, {left + static_cast<double>(patch - 10), 0}));
        }
        const KEPatchModelRef shown = KEPatchModel::modelWithIdentifier(
            ++identifier, 0, "", KEPatchType::Patch, std::string("Pile"), {}, {}, nodes, nullptr, {},
            KEPatchEditorData::editorDataWithPosition({0, 0}));
        show(shown, propsWith({}));
        ASSERT_TRUE(viewsOf(pile).empty());
        std::vector<std::uint64_t> mounted;
        for (std::uint64_t patch : order) {
            // The node's own frame: no other one has as much of it.
            const KERect frame = *snapshot().frameOfPatch(patch);
            surface_->editorView()->hostView()->mountNodesNear(frame, {}, 0, {}, 1);
            ASSERT_TRUE(nodeOf(patch)) << patch;
            mounted.push_back(patch);
            std::ranges::sort(mounted);
            EXPECT_EQ(stackedFromBottom(viewsOf(pile)), mounted) << "after " << patch;
        }
    } while (std::ranges::next_permutation(order).found);
}

TEST_F(GraphSurfaceTest, TheMountedNodesHaveACeilingAndAPanTakesTheRoomOfThoseFarFromIt) {
    // More nodes than the ceiling around the view, overlapping in part, within reach of the idle turns;
    // and one node far off.
    const QSizeF grid = KEGraphGrid();
    constexpr std::uint64_t kCount = KEGraphHostView::kMountedNodesCeiling + 50;
    constexpr std::uint64_t kFirst = 1000;
    KEPatchList nodes;
    for (std::uint64_t i = 0; i < kCount; ++i) {
        const double column = static_cast<double>(i % 30);
        const double row = static_cast<double>(i / 30);
        nodes.push_back(makeNode(
            kFirst + i, {std::ceil(column * 70 / grid.width()), std::ceil(row * 50 / grid.height())}));
    }
    const std::uint64_t farNode = kFirst + kCount;
    nodes.push_back(makeNode(farNode, {std::ceil(9000 / grid.width()), 0}));
    show(group(nodes), propsWith({}));
    // The graph stands right of the docked viewer's corner: the view goes to its first nodes.
    surface_->editorView()->panBy(
        QPointF(snapshot().frameOfPatch(kFirst)->origin.x - KEGraphComponent::margin(), 0));
    const MountCount mounted([this](std::uint64_t patch) { return nodeOf(patch) != nullptr; });
    const std::size_t around = mounted.settled(kFirst, kFirst + kCount);
    EXPECT_EQ(around, KEGraphHostView::kMountedNodesCeiling);
    EXPECT_EQ(nodeOf(farNode), nullptr);

    // A pan to the far node mounts it, with its editors, and the nodes now far from the view give way.
    KEPatchEditorView* view = surface_->editorView();
    const KERect target = *snapshot().frameOfPatch(farNode);
    view->panBy(QPointF(target.origin.x - view->visibleRect().origin.x - 100, 0));
    settle();
    mounted.settled(kFirst, farNode + 1);
    ASSERT_TRUE(nodeOf(farNode));
    EXPECT_NE(fieldOf(farNode, farNode * 10 + 1), nullptr);
    EXPECT_LE(mounted.of(kFirst, farNode + 1), KEGraphHostView::kMountedNodesCeiling);
    EXPECT_LT(mounted.of(kFirst, kFirst + kCount), around);
}

TEST_F(GraphSurfaceTest, ADragWithTheSpaceBarHeldPansTheGraph) {
    show(group({makeNode(2, {0, 0}), makeNode(3, {400, 200})}), propsWith({}));
    KEPatchEditorView* view = surface_->editorView();
    QWidget* viewport = view->viewport();
    const QPoint start = view->horizontalScrollBar()->value() == 0 ? QPoint(300, 200) : QPoint(0, 0);
    const int x0 = view->horizontalScrollBar()->value();
    const int y0 = view->verticalScrollBar()->value();

    // Without the space bar a press over the graph does not pan.
    const auto drag = [&](QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    };
    drag(start, start - QPoint(100, 50));
    EXPECT_EQ(view->horizontalScrollBar()->value(), x0);

    QTest::keyPress(view, Qt::Key_Space);
    EXPECT_TRUE(view->isSpacePanning());
    drag(start, start - QPoint(100, 50));
    EXPECT_EQ(view->horizontalScrollBar()->value(), x0 + 100);
    EXPECT_EQ(view->verticalScrollBar()->value(), y0 + 50);
    // The canvas follows both bars at once.
    EXPECT_EQ(view->canvas()->pos(), QPoint(-(x0 + 100), -(y0 + 50)));
    QTest::keyRelease(view, Qt::Key_Space);
    EXPECT_FALSE(view->isSpacePanning());
}

TEST_F(GraphSurfaceTest, AShowPaintsTheWireTilesAroundTheViewBeforeAnyIdleTurn) {
    show(twoNodes(), propsWith({}));
    // A patch reaching well beyond the view, wires across all of it, shown by the show's own pass alone,
    // before any turn of the event loop (whose idle turns paint tiles ahead too).
    const double far = std::ceil(2400 / KEGraphGrid().width());
    surface_->setCurrentPatch(KEPatchModel::modelWithIdentifier(
        7, 0, "", KEPatchType::Patch, std::string("Wide"), {}, {},
        {makeNode(2, {0, 0}), makeNode(3, {far, far / 4}), makeNode(4, {0, far / 4}), makeNode(5, {far, 0})},
        nullptr, {wire(2, 3), wire(4, 5)}, KEPatchEditorData::editorDataWithPosition({0, 0})));
    surface_->forceComponentUpdateIfNeeded();
    KEPatchEditorView* view = surface_->editorView();
    KEConnectionLayer* layer = view->connectionLayer();
    ASSERT_EQ(layer->wires().size(), 2U);
    const int side = KEConnectionLayer::tileSide();
    ASSERT_GT(layer->width(), view->viewport()->width() + 5 * side);
    ASSERT_GT(layer->height(), view->viewport()->height() + 5 * side);

    // Every tile the view touches and those a tile around it are painted already, so that a pan right
    // after the show finds them; those farther off are left to the idle turns.
    const KERect visible = view->visibleRect();
    const QRect ring(static_cast<int>(visible.origin.x) - side, static_cast<int>(visible.origin.y) - side,
                     static_cast<int>(visible.size.width) + 2 * side, static_cast<int>(visible.size.height) + 2 * side);
    EXPECT_FALSE(layer->paintTileAhead(ring));
    EXPECT_TRUE(layer->paintTileAhead(ring.adjusted(-4 * side, -4 * side, 4 * side, 4 * side)));
}

TEST_F(GraphSurfaceTest, TheFactoryMakesOneObjectForBothRoles) {
    const KEEditorSurfaceFactory::GraphSurface made = KEPatchEditorViewController::createSurface({});
    ASSERT_NE(made.surface, nullptr);
    EXPECT_EQ(dynamic_cast<KEPatchEditorSurface*>(made.surface), made.patchEditor);
    delete made.surface;
}

} // namespace

namespace {

// One long wire across several tiles, from (20, 20) to (700, 460).
KEGraphWire longWire() {
    const KEWireCurve curve = KEWireCurve::between({20, 20}, {700, 460});
    return {KEConnectionModel::modelWithFromPortIdentifier(25, 2, 31, 3), curve, KEWireKind::Normal,
            curve.bounds(KEStyle::connectionLineWidth())};
}

// Wires of each pass crossing each other over several tiles: a selected one lies over the normal ones.
std::vector<KEGraphWire> crossingWires() {
    std::vector<KEGraphWire> wires;
    const auto add = [&wires](KEPoint from, KEPoint to, KEWireKind kind, std::uint64_t port) {
        const KEWireCurve curve = KEWireCurve::between(from, to);
        wires.push_back({KEConnectionModel::modelWithFromPortIdentifier(port, 2, port + 1, 3), curve, kind,
                         curve.bounds(KEStyle::connectionLineWidth())});
    };
    add({20, 20}, {700, 460}, KEWireKind::Selected, 10);
    add({20, 460}, {700, 20}, KEWireKind::Normal, 20);
    add({300, 10}, {320, 500}, KEWireKind::Backwards, 30);
    add({10, 250}, {780, 260}, KEWireKind::Normal, 40);
    return wires;
}

QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

bool paintedAt(const QImage& image, KEPoint point) {
    return qAlpha(image.pixel(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)))) > 0;
}

} // namespace

TEST(ConnectionLayerTest, TilesAheadArePaintedOneAtATimeAndShowTheWireEverywhereAlongIt) {
    KEConnectionLayer layer;
    layer.resize(800, 520);
    layer.setWires({longWire()});
    const int side = KEConnectionLayer::tileSide();
    const int tiles = ((800 + side - 1) / side) * ((520 + side - 1) / side);
    // Each call paints one tile that is missing; then there is none left.
    int painted = 0;
    while (layer.paintTileAhead(QRect(0, 0, 800, 520))) {
        ASSERT_LE(++painted, tiles);
    }
    EXPECT_EQ(painted, tiles);
    EXPECT_FALSE(layer.paintTileAhead(QRect(-side, -side, 3 * side, 3 * side)));

    // Painted from its tiles, the wire shows all along its curve (whichever piece of its outline a tile
    // holds), and nothing away from it.
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    layer.render(&image);
    const KEWireCurve& curve = layer.wires().front().curve;
    for (int i = 0; i <= 40; ++i) {
        EXPECT_TRUE(paintedAt(image, curve.pointAt(i / 40.0))) << i;
    }
    EXPECT_FALSE(paintedAt(image, {700, 20}));
    EXPECT_FALSE(paintedAt(image, {20, 460}));

    // New wires throw the tiles away: they are all missing again.
    layer.setWires({});
    EXPECT_TRUE(layer.paintTileAhead(QRect(0, 0, 800, 520)));
}

TEST(ConnectionLayerTest, TilesPaintedAWireAtATimeComeOutAsTilesPaintedAtOnce) {
    const QRect area(0, 0, 800, 520);
    KEConnectionLayer whole;
    whole.resize(area.size());
    whole.setWires(crossingWires());
    const int side = KEConnectionLayer::tileSide();
    const int tiles = ((800 + side - 1) / side) * ((520 + side - 1) / side);
    int calls = 0;
    while (whole.paintTileAhead(area)) {
        ASSERT_LE(++calls, tiles);
    }

    // With its time already spent each call paints one wire into a tile: more calls than tiles, and no
    // wire lost, doubled or put under another of the first pass.
    KEConnectionLayer inParts;
    inParts.resize(area.size());
    inParts.setWires(crossingWires());
    calls = 0;
    while (inParts.paintTileAhead(area, std::chrono::steady_clock::time_point::min())) {
        ASSERT_LE(++calls, 4 * 2 * tiles);
    }
    EXPECT_GT(calls, tiles);
    const QImage expected = rendered(whole);
    EXPECT_EQ(rendered(inParts), expected);

    // A paint that meets tiles begun but not finished finishes them.
    KEConnectionLayer begun;
    begun.resize(area.size());
    begun.setWires(crossingWires());
    for (int i = 0; i < tiles; ++i) {
        ASSERT_TRUE(begun.paintTileAhead(area, std::chrono::steady_clock::time_point::min()));
    }
    EXPECT_EQ(rendered(begun), expected);
    EXPECT_TRUE(paintedAt(expected, crossingWires().front().curve.pointAt(0.5)));
}

TEST(ConnectionLayerTest, WiresLyingOnOneAnotherArePaintedAsTheTopOneAlone) {
    // The wires of a pile of nodes: many alike ahead of each of two wires, as a chain piled on one point
    // makes them. They paint what the top wires alone paint, and every wire stays a wire of the layer.
    const QRect area(0, 0, 800, 520);
    const std::vector<KEGraphWire> plain = crossingWires();
    std::vector<KEGraphWire> piled;
    for (int i = 0; i < 300; ++i) {
        piled.push_back(plain[0]);
        piled.push_back(plain[1]);
    }
    piled.insert(piled.end(), plain.begin(), plain.end());
    const auto paint = [&area](const std::vector<KEGraphWire>& wires) {
        auto layer = std::make_unique<KEConnectionLayer>();
        layer->resize(area.size());
        layer->setWires(wires);
        while (layer->paintTileAhead(area)) {
        }
        return layer;
    };
    const auto alone = paint(plain);
    const auto pile = paint(piled);
    EXPECT_EQ(pile->wires().size(), piled.size());
    EXPECT_EQ(rendered(*pile), rendered(*alone));

    // A wire alike in its curve but of another kind is painted too.
    std::vector<KEGraphWire> reselected = plain;
    reselected.push_back(plain[1]);
    reselected.back().kind = KEWireKind::Selected;
    EXPECT_NE(rendered(*paint(reselected)), rendered(*alone));
}

TEST(ConnectionLayerTest, PartsShownBeforeTheirTilesAreFinishedComeOutAsTilesPaintedAtOnce) {
    const QRect area(0, 0, 800, 520);
    KEConnectionLayer whole;
    whole.resize(area.size());
    whole.setWires(crossingWires());
    while (whole.paintTileAhead(area)) {
    }
    const QImage expected = rendered(whole);

    // Tiles begun by a wire each (those nearest the middle), others not at all; then a diagonal pan shows an
    // L-shaped strip across both kinds and their wires, at offsets that are no multiple of a tile.
    KEConnectionLayer layer;
    layer.resize(area.size());
    layer.setWires(crossingWires());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(layer.paintTileAhead(area, std::chrono::steady_clock::time_point::min()));
    }
    const QRegion strip = QRegion(357, 0, 40, 520) + QRegion(0, 301, 800, 13);
    QImage shown(area.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    layer.render(&shown, QPoint(), strip);
    for (const QRect& rect : strip) {
        EXPECT_EQ(shown.copy(rect), expected.copy(rect)) << rect.x() << "," << rect.y();
    }
    // Wires cross the strip: the comparison is of painted pixels.
    const QImage shownStrip = shown.copy(QRect(357, 0, 40, 520));
    QImage blank(shownStrip.size(), shownStrip.format());
    blank.fill(Qt::transparent);
    EXPECT_NE(shownStrip, blank);

    // The rest of the tiles the strip crosses was left for later: the idle turns finish them, a wire at a
    // time, around the parts shown.
    const int side = KEConnectionLayer::tileSide();
    EXPECT_TRUE(layer.paintTileAhead(QRect(0, 2 * side, 4 * side, side),
                                     std::chrono::steady_clock::time_point::min()));
    while (layer.paintTileAhead(area, std::chrono::steady_clock::time_point::min())) {
    }
    EXPECT_EQ(rendered(layer), expected);
}

TEST(GraphPanTest, APanMeetsAnAreaAfterAsManyFramesAsItsDistanceTakes) {
    const KERect visible{{0, 0}, {100, 100}};
    struct Case {
        KEPoint step;
        KERect area;
        std::optional<double> frames;
    };
    const std::vector<Case> cases = {
        {{10, 0}, {{50, 50}, {128, 128}}, 0},       // in view already
        {{10, 0}, {{128, 0}, {128, 128}}, 2.8},     // ahead: 28 points to go
        {{-10, 0}, {{128, 0}, {128, 128}}, {}},     // behind
        {{10, 0}, {{128, 200}, {128, 128}}, {}},    // beside the way
        {{10, 10}, {{128, 128}, {128, 128}}, 2.8},  // diagonally ahead
        {{10, 10}, {{128, 512}, {128, 128}}, {}},   // below the way: past in x before met in y
        {{-4, 20}, {{-128, 256}, {128, 128}}, 7.8}, // down and a little left: met once both overlap
        {{0, 0}, {{128, 0}, {128, 128}}, {}},       // no pan
        {{0, 0}, {{0, 0}, {128, 128}}, 0},
    };
    for (const Case& c : cases) {
        const std::optional<double> frames = KEFramesUntilPanMeets(visible, c.step, c.area);
        const std::string name = std::to_string(c.step.x) + "," + std::to_string(c.step.y) + " to " +
                                 std::to_string(c.area.origin.x) + "," + std::to_string(c.area.origin.y);
        ASSERT_EQ(frames.has_value(), c.frames.has_value()) << name;
        if (frames) {
            EXPECT_NEAR(*frames, *c.frames, 1e-9) << name;
        }
    }
}

TEST(ConnectionLayerTest, TheTilesAPanMeetsNextArePaintedFirst) {
    const int side = KEConnectionLayer::tileSide();
    const QRect visible(2 * side, 2 * side, 2 * side, 2 * side);
    const QRect ahead = visible.adjusted(-2 * side, -2 * side, 2 * side, 2 * side);
    struct Case {
        QPoint step;
        std::vector<QRect> first; // the tiles painted first, after those in view
        QRect last;               // a tile that waits for them
    };
    const std::vector<Case> cases = {
        {{40, 0}, {{4 * side, 2 * side, side, 2 * side}}, {side, 2 * side, side, side}},
        {{-40, 0}, {{side, 2 * side, side, 2 * side}}, {4 * side, 2 * side, side, side}},
        {{0, 40}, {{2 * side, 4 * side, 2 * side, side}}, {2 * side, side, side, side}},
        {{40, 40},
         {{4 * side, 2 * side, side, 3 * side}, {2 * side, 4 * side, 2 * side, side}},
         {side, side, side, side}},
        {{40, 0},
         {{4 * side, 2 * side, side, 2 * side}, {5 * side, 2 * side, side, 2 * side}},
         {3 * side, 5 * side, side, side}},
    };
    for (const Case& c : cases) {
        KEConnectionLayer layer;
        layer.resize(8 * side, 8 * side);
        layer.setWires({longWire()});
        const auto paintedTiles = [&layer](const QRect& rect) { return !layer.paintTileAhead(rect); };
        // The view's own tiles come first whatever the pan; then those the pan meets next.
        int count = 4;
        for (const QRect& rect : c.first) {
            count += rect.width() / side * (rect.height() / side);
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(
                layer.paintTileAhead(ahead, std::chrono::steady_clock::time_point::max(), visible, c.step));
        }
        EXPECT_TRUE(paintedTiles(visible)) << c.step.x() << "," << c.step.y();
        for (const QRect& rect : c.first) {
            EXPECT_TRUE(paintedTiles(rect))
                << c.step.x() << "," << c.step.y() << " " << rect.x() << "," << rect.y();
        }
        EXPECT_FALSE(paintedTiles(c.last)) << c.step.x() << "," << c.step.y();
    }
}
