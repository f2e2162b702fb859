// A wire dragged from the graph over the layers panel, on a real editor with both surfaces.

#include "KEGraphEditingFixture.h"

#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/KELayerConnectionDragging.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "Values/KELayerPortConnectionDraggingTargetView.h"
#include "Values/KEVecValueComponent.h"

#include <algorithm>
#include <cstdlib>

using kegraphtest::GraphEditingTest;
using namespace kelvo::quiltwork;
using keeditortest::CapturedEvent;

namespace {

class GraphLayerDragTest : public GraphEditingTest {
  protected:
    void SetUp() override {
        GraphEditingTest::SetUp();
        KEInstallLayerHierarchySurface();
    }

    KELayerHierarchyController* panel() const {
        return dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
    }
    // The first layer among the root's subpatches.
    KEPatchModelRef firstLayer() const {
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            if (patch->isLayer()) {
                return patch;
            }
        }
        return nullptr;
    }

    void layOutBoth() {
        layOut();
        for (int i = 0; i < 3; ++i) {
            panel()->hostView()->forceComponentUpdateIfNeeded();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // The laid-out component of type T that `matches`, or null.
    template <class T>
    const T* find(const std::function<bool(const T&)>& matches) const {
        const T* found = nullptr;
        KELayoutQueryInScroll(panel()->hostView()->layerListComponentLayout(), [&](const QWComponentLayout& child, QWRect) {
            if (const auto* component = dynamic_cast<const T*>(child.component().get()); component && matches(*component)) {
                found = component;
                return KELayoutQueryAnswer::Stop;
            }
            return KELayoutQueryAnswer::Enter;
        });
        return found;
    }
    const KELayerRowComponent* row(std::uint64_t layer) const {
        return find<KELayerRowComponent>([&](const KELayerRowComponent& row) { return row.identifier() == layer; });
    }
    const KELayerPortComponent* portRow(std::uint64_t port) const {
        return find<KELayerPortComponent>([&](const KELayerPortComponent& row) { return row.identifier() == port; });
    }
    // The canvas point over the middle of a view's top line (a row's title line, or a port row).
    QPoint canvasPointOver(const QWidget* view, int fromTop) const {
        return canvas()->mapFromGlobal(view->mapToGlobal(QPoint(view->width() / 2, fromTop)));
    }
    KEPatchModelRef layerNamed(const std::string& name) const {
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            if (patch->isLayer() && patch->name() == name) {
                return patch;
            }
        }
        return nullptr;
    }
};

TEST_F(GraphLayerDragTest, TheRowUnderAWireIsMarkedOpensAfterARestAndADropOnAnInputConnectsAsOneStep) {
    openShown("tap_button");
    ASSERT_TRUE(panel());
    layOutBoth();
    const KEPatchModelRef layer = firstLayer();
    ASSERT_TRUE(layer);
    ASSERT_FALSE(panel()->expandedPortPatches() && panel()->expandedPortPatches()->contains(layer->identifier()));
    const KEConnectionList connectionsBefore = editor_->root()->connections();
    events_.clear();

    const KEGraphPortDot taps = dotOf(id("#TEST_taps"), false);
    press(pointOf(taps));
    moveTo(pointOf(taps) + QPoint(6, 6));
    ASSERT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::DraggingWire);

    // Over the layer's row: the row is the target and is marked.
    ASSERT_TRUE(row(layer->identifier()));
    QWidget* rowView = row(layer->identifier())->viewContext().view;
    ASSERT_TRUE(rowView);
    moveTo(canvasPointOver(rowView, 8));
    KEConnectionDraggingTargetRef target = surface()->connectionDraggingTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->responder(), KEEditorResponder::LayerHierarchy);
    EXPECT_EQ(target->patch(), layer->identifier());
    EXPECT_EQ(target->port(), 0u);
    layOutBoth();
    ASSERT_TRUE(row(layer->identifier()));
    EXPECT_NE(row(layer->identifier())->dropTargetHighlight(), 0);
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        editor_->grab().save(QString::fromUtf8(folder) + "/graph-wire-over-layer-row.png");
    }

    // Resting there opens the row's ports; the graph does not scroll meanwhile, for the wire left it.
    const KERect visible = surface()->editorView()->visibleRect();
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        return panel()->expandedPortPatches() && panel()->expandedPortPatches()->contains(layer->identifier());
    }));
    EXPECT_EQ(surface()->editorView()->visibleRect(), visible);
    layOutBoth();
    // A number input that the open list shows (the taps are a number).
    KEPortModelRef opacity;
    for (const KEPortModelRef& input : layer->inputs()) {
        if (!opacity && input->typeInfo() && input->typeInfo()->type() == KEValueType::Float && portRow(input->identifier())) {
            opacity = input;
        }
    }
    ASSERT_TRUE(opacity);
    const KELayerPortComponent* opacityRow = portRow(opacity->identifier());
    ASSERT_TRUE(opacityRow);
    ASSERT_TRUE(opacityRow->viewContext().view);
    // Components are rebuilt with the props: only the point is kept.
    const QPoint overInput = canvasPointOver(opacityRow->viewContext().view, opacityRow->viewContext().view->height() / 2);
    opacityRow = nullptr;
    moveTo(overInput);
    target = surface()->connectionDraggingTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->responder(), KEEditorResponder::LayerHierarchy);
    EXPECT_EQ(target->port(), opacity->identifier());
    layOutBoth();
    ASSERT_TRUE(portRow(opacity->identifier()));
    EXPECT_TRUE(portRow(opacity->identifier())->isConnectionDraggingTarget());
    EXPECT_EQ(row(layer->identifier())->dropTargetHighlight(), 0) << "the input is marked, not its row";
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        editor_->grab().save(QString::fromUtf8(folder) + "/graph-wire-over-layer-port.png");
    }

    // The drop connects the output to the input, closes the ports the drag opened and drops the marks.
    release(overInput);
    settle();
    layOutBoth();
    EXPECT_FALSE(surface()->connectionDraggingTarget());
    EXPECT_FALSE(panel()->expandedPortPatches() && panel()->expandedPortPatches()->contains(layer->identifier()));
    const KEConnectionList& after = editor_->root()->connections();
    const auto feeder = std::ranges::find_if(after, [&](const KEConnectionModel& c) { return c.toPort() == opacity->identifier(); });
    ASSERT_NE(feeder, after.end()) << "the input is fed";
    const bool fromTaps = feeder->fromPort() == taps.port ||
                          std::ranges::any_of(after, [&](const KEConnectionModel& c) {
                              return c.fromPort() == taps.port && c.toPatch() == feeder->fromPatch();
                          });
    EXPECT_TRUE(fromTaps) << "by the dragged output, directly or through its binding";
    EXPECT_EQ(std::ranges::count_if(events_, [](const CapturedEvent& e) { return e.name == "layerBindingCreated"; }), 1);

    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->connections(), connectionsBefore);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphLayerDragTest, AWireDroppedOnARowOrCancelledOverItChangesNothingAndClosesWhatItOpened) {
    openShown("tap_button");
    layOutBoth();
    const KEPatchModelRef layer = firstLayer();
    ASSERT_TRUE(layer);
    const KEPatchModelRef before = editor_->root();
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "drop on the row");
        const KEGraphPortDot taps = dotOf(id("#TEST_taps"), false);
        press(pointOf(taps));
        moveTo(pointOf(taps) + QPoint(6, 6));
        ASSERT_TRUE(row(layer->identifier()));
        const QPoint over = canvasPointOver(row(layer->identifier())->viewContext().view, 8);
        moveTo(over);
        ASSERT_TRUE(kedocumenttest::runUntil([&] {
            return panel()->expandedPortPatches() && panel()->expandedPortPatches()->contains(layer->identifier());
        }));
        if (byEscape) {
            key(Qt::Key_Escape);
        }
        release(over);
        settle();
        layOutBoth();
        EXPECT_FALSE(panel()->expandedPortPatches() && panel()->expandedPortPatches()->contains(layer->identifier()));
        ASSERT_TRUE(row(layer->identifier()));
        EXPECT_EQ(row(layer->identifier())->dropTargetHighlight(), 0);
        EXPECT_EQ(editor_->root(), before);
    }
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphLayerDragTest, AWirePickedUpOffAnInputAndDroppedOnALayerInputMovesThereInOneStep) {
    openShown("tap_button");
    layOutBoth();
    const KEPatchModelRef layer = firstLayer();
    ASSERT_TRUE(layer);
    // A number wire between two graph nodes.
    const auto& snapshot = *surface()->editorView()->hostView()->snapshot();
    std::optional<KEConnectionModel> wire;
    for (const KEConnectionModel& c : editor_->root()->connections()) {
        const KEPatchModelRef from = editor_->root()->findPatchWithIdentifier(c.fromPatch());
        const KEPatchModelRef to = editor_->root()->findPatchWithIdentifier(c.toPatch());
        if (!wire && from && to && !from->isLayer() && !to->isLayer() && snapshot.dotForPort(c.fromPort(), false) &&
            snapshot.dotForPort(c.toPort(), true) && from->outputs().front()->identifier() == c.fromPort() &&
            from->outputs().front()->typeInfo() && from->outputs().front()->typeInfo()->type() == KEValueType::Float) {
            wire = c;
        }
    }
    ASSERT_TRUE(wire) << "the example needs a number wire between two nodes";
    const KEConnectionList before = editor_->root()->connections();

    const QPoint input = pointOf(*snapshot.dotForPort(wire->toPort(), true));
    press(input);
    moveTo(input + QPoint(6, 6));
    ASSERT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::DraggingWire);
    ASSERT_TRUE(row(layer->identifier()));
    moveTo(canvasPointOver(row(layer->identifier())->viewContext().view, 8));
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        return panel()->expandedPortPatches() && panel()->expandedPortPatches()->contains(layer->identifier());
    }));
    layOutBoth();
    KEPortModelRef target;
    for (const KEPortModelRef& port : layer->inputs()) {
        if (!target && port->typeInfo() && port->typeInfo()->type() == KEValueType::Float && portRow(port->identifier())) {
            target = port;
        }
    }
    ASSERT_TRUE(target);
    QWidget* view = portRow(target->identifier())->viewContext().view;
    const QPoint over = canvasPointOver(view, view->height() / 2);
    moveTo(over);
    release(over);
    settle();

    const KEConnectionList& after = editor_->root()->connections();
    EXPECT_EQ(std::ranges::count(after, *wire), 0) << "the picked-up wire is gone";
    const auto feeder = std::ranges::find_if(after, [&](const KEConnectionModel& c) { return c.toPort() == target->identifier(); });
    ASSERT_NE(feeder, after.end());
    EXPECT_TRUE(feeder->fromPort() == wire->fromPort() ||
                std::ranges::any_of(after, [&](const KEConnectionModel& c) {
                    return c.fromPort() == wire->fromPort() && c.toPatch() == feeder->fromPatch();
                }));
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->connections(), before);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST(KELayerConnectionDragging, OnlyARowTargetOfTheLayersPanelMarksThatRow) {
    const auto propsWith = [](KEConnectionDraggingTargetRef target) {
        KEGraphProps::Fields fields;
        fields.dragTarget = std::move(target);
        return KEGraphProps::make(std::move(fields));
    };
    struct Row {
        const char* name;
        KEConnectionDraggingTargetRef target;
        bool marks;
    };
    const Row rows[] = {
        {"the row", KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::LayerHierarchy, 0, 7, KENotFound), true},
        {"another row", KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::LayerHierarchy, 0, 8, KENotFound), false},
        {"an input of the row", KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::LayerHierarchy, 3, 7, KENotFound), false},
        {"a graph dot", KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, 0, 7, KENotFound), false},
        {"nothing", nullptr, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KELayerRowIsConnectionDraggingTarget(propsWith(row.target).get(), 7), row.marks) << row.name;
    }
    EXPECT_FALSE(KELayerRowIsConnectionDraggingTarget(nullptr, 7));
}

// A click on a port row's name binds the whole input; a click on one component's label (a vector row)
// binds that component. The panel asks the editor, whose graph builds the binding fed by the selected
// output, as one step.
TEST_F(GraphLayerDragTest, APortRowsLabelsBindTheWholeInputOrOneComponentFromTheGraph) {
    for (const bool component : {false, true}) {
        SCOPED_TRACE(component ? "one component" : "whole input");
        openShown("tap_button");
        const KEPatchModelRef layer = firstLayer();
        ASSERT_TRUE(layer);
        const std::uint64_t output = editor_->root()->findPatchWithIdentifier(id("#TEST_taps"))->outputs().front()->identifier();
        editor_->focusGraphPort(output, false);
        panel()->expandPorts(layer->identifier(), true);
        panel()->expandAllPortCategoriesForPatch(layer->identifier());
        layOutBoth();
        // An input of the kind, free of connections, that the open list shows.
        const KEValueType type = component ? KEValueType::Vec2 : KEValueType::Float;
        KEPortModelRef input;
        for (const KEPortModelRef& candidate : layer->inputs()) {
            if (!input && candidate->typeInfo() && candidate->typeInfo()->type() == type &&
                portRow(candidate->identifier()) &&
                std::ranges::none_of(editor_->root()->connections(),
                                     [&](const KEConnectionModel& c) { return c.toPort() == candidate->identifier(); })) {
                input = candidate;
            }
        }
        ASSERT_TRUE(input);
        events_.clear();
        const auto before = editor_->root()->subpatches().size();
        // A port the layer does not have asks for nothing.
        ASSERT_TRUE(portRow(input->identifier()));
        QWComponentActionSend<&KELayerPortBindingActions::layerShouldAddPortBinding>(
            portRow(input->identifier()), static_cast<const QWComponent*>(portRow(input->identifier())),
            layer->identifier(), std::uint64_t{0xFFFF'FFFF});
        settle();
        EXPECT_EQ(editor_->root()->subpatches().size(), before);
        EXPECT_TRUE(events_.empty());

        // Components are rebuilt with the props: the row is found again.
        layOutBoth();
        const KELayerPortComponent* row = portRow(input->identifier());
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->isMounted());

        // As the row's label and the vector editor's component label send them, up from the row.
        const bool sent =
            component ? QWComponentActionSend<&KEPortValueComponentResponder::valueDidTapLabel>(
                            row, static_cast<const QWComponent*>(row), layer->identifier(), input->identifier(),
                            std::int64_t{1})
                      : QWComponentActionSend<&KELayerPortBindingActions::layerShouldAddPortBinding>(
                            row, static_cast<const QWComponent*>(row), layer->identifier(), input->identifier());
        EXPECT_TRUE(sent);
        settle();
        EXPECT_GT(editor_->root()->subpatches().size(), before);
        EXPECT_TRUE(std::ranges::any_of(editor_->root()->connections(),
                                        [&](const KEConnectionModel& c) { return c.toPort() == input->identifier(); }))
            << "the input is fed by the new binding";
        EXPECT_TRUE(std::ranges::any_of(editor_->root()->connections(),
                                        [&](const KEConnectionModel& c) { return c.fromPort() == output; }))
            << "which the selected output feeds";
        EXPECT_EQ(std::ranges::count_if(events_, [](const CapturedEvent& e) { return e.name == "layerBindingCreated"; }), 1);
        editor_->undo();
        settle();
        EXPECT_EQ(editor_->root()->subpatches().size(), before) << "one step";

        TearDown();
        SetUp();
    }
}

} // namespace
