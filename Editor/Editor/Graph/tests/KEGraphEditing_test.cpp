// Editing in the graph with the mouse and the keys, on a real editor and document.

#include "Graph/KEPatchEditorViewController.h"
#include "PatchPicker/KEPatchPickerController.h"
#include "PatchPicker/KEPatchPickerInsertion.h"

#include "Document/KEUndoManager.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Resources/KEMIDIController.h"

#include "KEGraphEditingFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QRubberBand>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include <gtest/gtest.h>

using namespace keeditortest;

using kegraphtest::GraphEditingTest;

namespace {

TEST_F(GraphEditingTest, ClicksSelectWithShiftAddingAndControlToggling) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_add_float");
    const std::uint64_t second = id("#TEST_progress");

    click(pointOnNode(first));
    EXPECT_EQ(selection(), KEIdentifierList{first});
    click(pointOnNode(second), Qt::ShiftModifier);
    EXPECT_EQ(selection(), (KEIdentifierList{first, second}));
    click(pointOnNode(first), Qt::ControlModifier);
    EXPECT_EQ(selection(), KEIdentifierList{second});
    click(pointOnNode(first));
    EXPECT_EQ(selection(), KEIdentifierList{first});
    // Empty space clears the selection, and so does Escape.
    click(emptyPoint());
    EXPECT_TRUE(selection().empty());
    click(pointOnNode(second));
    key(Qt::Key_Escape);
    EXPECT_TRUE(selection().empty());
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, ARubberBandSelectsTheNodesItTouchesAndLeavesNoBandBehind) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_add_float");
    const auto frame = *surface()->editorView()->hostView()->snapshot()->frameOfPatch(first);
    // From above-left of the node to its middle: only nodes the band touches are selected.
    const QPoint start(static_cast<int>(frame.origin.x) - 4, static_cast<int>(frame.origin.y) - 4);
    ASSERT_FALSE(KEHitTestNode({start.x() + 0.0, start.y() + 0.0},
                               surface()->editorView()->hostView()->snapshot()->frames()));
    const QPoint end(static_cast<int>(frame.origin.x + 6), static_cast<int>(frame.origin.y + 6));
    press(start);
    moveTo(start + QPoint(2, 2));
    moveTo(end);
    EXPECT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::RubberBand);
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        QApplication::processEvents();
        surface()->grab().save(QString::fromUtf8(folder) + "/graph-rubber-band.png");
    }
    EXPECT_NE(canvas()->findChild<QRubberBand*>(), nullptr);
    release(end);
    EXPECT_EQ(selection(), KEIdentifierList{first});
    EXPECT_EQ(canvas()->findChild<QRubberBand*>(), nullptr);
    EXPECT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::None);
}

TEST_F(GraphEditingTest, ANodeDragIsOneInsertionAtWholeCells) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const KEPoint before = positionOf(node);
    const QSizeF grid = KEGraphGrid();
    const QPoint start = pointOnNode(node);
    // Three cells and a bit right, two cells and a bit down: the drop snaps to whole cells.
    const QPoint end = start + QPoint(static_cast<int>(grid.width() * 3 + 2), static_cast<int>(grid.height() * 2 + 3));
    press(start);
    moveTo(start + QPoint(5, 5));
    moveTo(end);
    EXPECT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::DraggingNodes);
    // Nothing changes in the document until the drop.
    EXPECT_EQ(positionOf(node), before);
    release(end);
    settle();
    EXPECT_EQ(positionOf(node), (KEPoint{before.x + 3, before.y + 2}));
    EXPECT_EQ(selection(), KEIdentifierList{node});

    ASSERT_TRUE(undoManager()->canUndo());
    editor_->undo();
    settle();
    EXPECT_EQ(positionOf(node), before);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, WiresFollowTheDraggedNodesAndGoBackWhenTheDragIsCancelled) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_progress");
    // Selected first: the press that begins the drag then changes nothing but the node's place, and the
    // wires are those of the selected node all along.
    press(pointOnNode(node));
    release(pointOnNode(node));
    settle();
    ASSERT_EQ(selection(), KEIdentifierList{node});
    const std::vector<KEGraphWire> before = surface()->editorView()->connectionLayer()->wires();
    const auto touches = [&](const KEGraphWire& wire) {
        return wire.connection.fromPatch() == node || wire.connection.toPatch() == node;
    };
    ASSERT_TRUE(std::ranges::any_of(before, touches)) << "the node needs a wire";
    const QPoint start = pointOnNode(node);
    const QPoint by(70, 45);
    press(start);
    moveTo(start + QPoint(5, 5));
    moveTo(start + by);
    ASSERT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::DraggingNodes);
    const std::vector<KEGraphWire> during = surface()->editorView()->connectionLayer()->wires();
    ASSERT_EQ(during.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const KEGraphWire& was = before[i];
        const KEGraphWire& is = during[i];
        ASSERT_EQ(is.connection, was.connection);
        const KEPoint shift{by.x() + 0.0, by.y() + 0.0};
        const KEPoint from = was.connection.fromPatch() == node
                                 ? KEPoint{was.curve.from.x + shift.x, was.curve.from.y + shift.y}
                                 : was.curve.from;
        const KEPoint to = was.connection.toPatch() == node ? KEPoint{was.curve.to.x + shift.x, was.curve.to.y + shift.y}
                                                            : was.curve.to;
        EXPECT_EQ(is.curve, KEWireCurve::between(from, to));
        if (!touches(was)) {
            EXPECT_EQ(is, was);
        }
    }
    key(Qt::Key_Escape);
    EXPECT_EQ(surface()->editorView()->connectionLayer()->wires(), before);
    release(start + by);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, AControlDragDropsCopiesWhereItEndsAndLeavesTheOriginals) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const KEPoint before = positionOf(node);
    const std::size_t count = editor_->root()->subpatches().size();
    const QSizeF grid = KEGraphGrid();
    const QPoint start = pointOnNode(node);
    const QPoint end = start + QPoint(static_cast<int>(grid.width() * 5), static_cast<int>(grid.height() * 30));
    press(start, Qt::ControlModifier);
    moveTo(start + QPoint(5, 5), Qt::ControlModifier);
    moveTo(end, Qt::ControlModifier);
    release(end, Qt::ControlModifier);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return editor_->root()->subpatches().size() == count + 1; }));
    EXPECT_EQ(positionOf(node), before);
    const KEPatchModelRef copy = editor_->root()->subpatches().back();
    EXPECT_NE(copy->identifier(), node);
    EXPECT_EQ(copy->position(), (KEPoint{before.x + 5, before.y + 30}));
    EXPECT_EQ(selection(), KEIdentifierList{copy->identifier()});
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->subpatches().size(), count);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, ADragCancelledByEscapeOrFocusLossLeavesTheDocumentAsItWas) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const KEPoint before = positionOf(node);
    const KERect frame = *surface()->editorView()->hostView()->snapshot()->frameOfPatch(node);
    for (const bool byFocusLoss : {false, true}) {
        SCOPED_TRACE(byFocusLoss ? "focus loss" : "Escape");
        const QPoint start = pointOnNode(node);
        const QPoint end = start + QPoint(60, 40);
        press(start);
        moveTo(start + QPoint(5, 5));
        moveTo(end);
        ASSERT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::DraggingNodes);
        if (byFocusLoss) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(surface()->editorView(), &out);
        } else {
            key(Qt::Key_Escape);
        }
        EXPECT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::None);
        release(end);
        layOut();
        EXPECT_EQ(positionOf(node), before);
        EXPECT_EQ(*surface()->editorView()->hostView()->snapshot()->frameOfPatch(node), frame);
    }
    EXPECT_FALSE(undoManager()->canUndo());
    // The band too is removed when its gesture is cancelled.
    const QPoint empty = emptyPoint();
    press(empty);
    moveTo(empty + QPoint(30, 30));
    key(Qt::Key_Escape);
    EXPECT_EQ(canvas()->findChild<QRubberBand*>(), nullptr);
}

TEST_F(GraphEditingTest, ArrowsNudgeTheSelectionOneCellOrTenWithShift) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const KEPoint before = positionOf(node);
    click(pointOnNode(node));
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        KEPoint by;
    };
    const Row rows[] = {
        {Qt::Key_Right, {}, {1, 0}},
        {Qt::Key_Down, {}, {0, 1}},
        {Qt::Key_Left, Qt::ShiftModifier, {-10, 0}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, -10}},
    };
    KEPoint expected = before;
    for (const Row& row : rows) {
        key(row.key, row.modifiers);
        settle();
        expected = {expected.x + row.by.x, expected.y + row.by.y};
        EXPECT_EQ(positionOf(node), expected);
    }
}

TEST_F(GraphEditingTest, AWireDraggedFromDotToDotConnectsInEitherDirectionAsOneStep) {
    openShown("math_and_text");
    const std::uint64_t add = id("#TEST_add_float");
    const std::uint64_t sine = id("#TEST_sine_30_degrees");
    const KEGraphPortDot output = dotOf(add, false);
    const KEGraphPortDot input = dotOf(sine, true);
    ASSERT_FALSE(connected(output.port, input.port));

    // While the wire is over the input, that input is the drag's target.
    press(pointOf(output));
    moveTo(pointOf(output) + QPoint(8, 8));
    moveTo(pointOf(input) + QPoint(1, 1));
    const KEConnectionDraggingTargetRef target = surface()->connectionDraggingTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->port(), input.port);
    EXPECT_EQ(target->patch(), sine);
    EXPECT_EQ(target->responder(), KEEditorResponder::Graph);
    release(pointOf(input) + QPoint(1, 1));
    settle();
    EXPECT_TRUE(connected(output.port, input.port));
    EXPECT_FALSE(surface()->connectionDraggingTarget());
    EXPECT_EQ(std::count_if(events_.begin(), events_.end(), [](const CapturedEvent& e) { return e.name == "connectionCreated"; }), 1);
    editor_->undo();
    settle();
    EXPECT_FALSE(connected(output.port, input.port));
    EXPECT_FALSE(undoManager()->canUndo());

    // From the input back to the output.
    layOut();
    dragWire(pointOf(dotOf(sine, true)), pointOf(dotOf(add, false)));
    EXPECT_TRUE(connected(output.port, input.port));
}

TEST_F(GraphEditingTest, AWirePickedUpOffItsInputMovesOrDisconnects) {
    openShown("math_and_text");
    const std::uint64_t progress = id("#TEST_progress");
    const std::uint64_t transition = id("#TEST_transition");
    const std::uint64_t sine = id("#TEST_sine_30_degrees");
    const std::uint64_t output = dotOf(progress, false).port;
    const std::uint64_t fed = dotOf(transition, true).port;
    ASSERT_TRUE(connected(output, fed));

    // Picked up and dropped on another input: the wire moves there, in one step.
    dragWire(pointOf(dotOf(transition, true)), pointOf(dotOf(sine, true)));
    EXPECT_FALSE(connected(output, fed));
    EXPECT_TRUE(connected(output, dotOf(sine, true).port));
    editor_->undo();
    settle();
    layOut();
    EXPECT_TRUE(connected(output, fed));
    EXPECT_FALSE(connected(output, dotOf(sine, true).port));

    // Picked up and dropped on nothing: the wire is gone.
    dragWire(pointOf(dotOf(transition, true)), emptyPoint());
    EXPECT_FALSE(connected(output, fed));
}

TEST_F(GraphEditingTest, TheEditorFindsTheGraphsTargetUnderAPoint) {
    openShown("math_and_text");
    const KEGraphPortDot input = dotOf(id("#TEST_sine_30_degrees"), true);
    const QPointF inSurface = canvas()->mapTo(surface(), QPointF(pointOf(input)));
    const KEConnectionDraggingTargetRef target = editor_->connectionTargetForEditorViewPoint(inSurface);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isEqualToConnectionDraggingTarget(*KEConnectionDraggingTarget::targetWithResponder(
        KEEditorResponder::Graph, input.port, input.patch, KENotFound)));
    EXPECT_FALSE(editor_->connectionTargetForEditorViewPoint(canvas()->mapTo(surface(), QPointF(emptyPoint()))));
}

TEST_F(GraphEditingTest, TwoDotClicksConnect) {
    openShown("math_and_text");
    const KEGraphPortDot output = dotOf(id("#TEST_add_float"), false);
    const KEGraphPortDot input = dotOf(id("#TEST_sine_30_degrees"), true);
    click(pointOf(input));
    // The first click focuses its port.
    EXPECT_EQ(editor_->focus()->selectedPort(), input.port);
    layOut();
    click(pointOf(output));
    settle();
    EXPECT_TRUE(connected(output.port, input.port));
}

TEST_F(GraphEditingTest, AWireDragCancelledByEscapeChangesNothingAndLeavesNoWire) {
    openShown("math_and_text");
    const KEGraphPortDot output = dotOf(id("#TEST_add_float"), false);
    const KEGraphPortDot input = dotOf(id("#TEST_sine_30_degrees"), true);
    const std::size_t children = canvas()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
    press(pointOf(output));
    moveTo(pointOf(output) + QPoint(8, 8));
    moveTo(pointOf(input));
    EXPECT_GT(canvas()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), children);
    // For people to look at: KELVO_SHOT_DIR=<folder> writes the graph with the wire over its target.
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        QApplication::processEvents();
        surface()->grab().save(QString::fromUtf8(folder) + "/graph-wire-drag.png");
    }
    key(Qt::Key_Escape);
    release(pointOf(input));
    settle();
    EXPECT_FALSE(connected(output.port, input.port));
    EXPECT_FALSE(surface()->connectionDraggingTarget());
    EXPECT_EQ(canvas()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), children);
    EXPECT_FALSE(undoManager()->canUndo());
}

// What a node's number field sends while scrubbing, and while typing into it.
TEST_F(GraphEditingTest, AScrubIsOneUndoStepAndSoIsATypedEditEndedByTheFocus) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const std::uint64_t port = editor_->root()->findPatchWithIdentifier(node)->inputs().front()->identifier();
    const auto valueOf = [&] {
        const KEValueRef value = editor_->valueForPort(port);
        return value ? value->floatValue() : -1.0;
    };
    const auto becomes = [&](double expected) { return kedocumenttest::runUntil([&] { return valueOf() == expected; }); };
    ASSERT_TRUE(becomes(1.5));

    surface()->valueDidBeginScrubbing(nullptr, node, port);
    for (const double value : {2.0, 3.0, 4.0}) {
        surface()->valueComponentChanged(nullptr, KEValue::valueWithFloat(value), node, port);
        settle();
    }
    surface()->valueDidEndScrubbing(nullptr, node, port);
    EXPECT_TRUE(becomes(4.0));
    editor_->undo();
    EXPECT_TRUE(becomes(1.5));
    EXPECT_FALSE(undoManager()->canUndo());

    // Typing: the group opens with the edit and closes when the focus leaves the value.
    surface()->valueDidBeginEditing(nullptr, node, port);
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    for (const double value : {7.0, 8.0}) {
        surface()->valueComponentChanged(nullptr, KEValue::valueWithFloat(value), node, port);
        settle();
    }
    // Beginning again on the value already focused opens nothing more.
    surface()->valueDidBeginEditing(nullptr, node, port);
    click(emptyPoint());
    EXPECT_EQ(undoManager()->undoGroupCount(), 0u);
    EXPECT_TRUE(becomes(8.0));
    editor_->undo();
    EXPECT_TRUE(becomes(1.5));
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, AHotkeyInsertsItsPatchAsOneStep) {
    openShown("math_and_text");
    const KEPatchAndValuesModelRef entry = editor_->patchLibrary().patchForHotkey("a", nullptr);
    ASSERT_TRUE(entry);
    const std::size_t count = editor_->root()->subpatches().size();
    click(emptyPoint());
    QTest::keyClick(surface()->editorView(), Qt::Key_A);
    settle();
    ASSERT_EQ(editor_->root()->subpatches().size(), count + 1);
    const KEPatchModelRef inserted = editor_->root()->subpatches().back();
    EXPECT_EQ(inserted->prototype(), entry->patch()->prototype());
    EXPECT_EQ(selection(), KEIdentifierList{inserted->identifier()});
    EXPECT_TRUE(std::any_of(events_.begin(), events_.end(), [](const CapturedEvent& e) { return e.name == "insertPatch"; }));
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->subpatches().size(), count);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, ADoubleClickRenamesANodeAsOneStepAndEscapeKeepsTheName) {
    openShown("math_and_text");
    const std::uint64_t node = id("#TEST_add_float");
    const auto doubleClick = [&] {
        QPoint local;
        QWidget* widget = target(pointOnNode(node), local);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, local);
    };
    doubleClick();
    ASSERT_TRUE(surface()->titleEditor());
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PatchTitle);
    EXPECT_EQ(surface()->titleEditor()->text(), "#TEST_add_float");
    QTest::keyClicks(surface()->titleEditor(), "Sum");
    QTest::keyClick(surface()->titleEditor(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(surface()->titleEditor());
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(node)->name(), "Sum");
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::Patches);
    EXPECT_EQ(undoManager()->undoGroupCount(), 0u);
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(node)->name(), "#TEST_add_float");
    EXPECT_FALSE(undoManager()->canUndo());

    layOut();
    doubleClick();
    ASSERT_TRUE(surface()->titleEditor());
    QTest::keyClicks(surface()->titleEditor(), "Other");
    QTest::keyClick(surface()->titleEditor(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(surface()->titleEditor());
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(node)->name(), "#TEST_add_float");
    EXPECT_EQ(undoManager()->undoGroupCount(), 0u);
    EXPECT_FALSE(undoManager()->canUndo());
}

// A MIDI service with no sources, whose reader the test calls.
class FakeMIDIService final : public KEMIDIService {
  public:
    int createClient(const std::string&, std::function<void()>) override { return 0; }
    int createOutputPort(const std::string&) override { return 0; }
    int createInputPort(const std::string&, Reader) override { return 0; }
    std::size_t sourceCount() override { return 0; }
    int connectSource(std::size_t) override { return 0; }
};

TEST_F(GraphEditingTest, ADoubleClickOnEmptySpaceOpensThePatchPickerThere) {
    openShown("math_and_text");
    const KEPoint empty = surface()->layoutCoordinator().convertFromContentPoint(KEPoint{200, 120});
    QPoint local;
    QWidget* widget = target(QPoint(static_cast<int>(empty.x), static_cast<int>(empty.y)), local);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, local);
    ASSERT_NE(surface()->patchPicker(), nullptr);
    ASSERT_NE(surface()->patchPicker()->picker().popover(), nullptr);
    EXPECT_TRUE(surface()->patchPicker()->picker().popover()->isShown());
    EXPECT_FALSE(surface()->titleEditor());
    surface()->patchPicker()->picker().popover()->close();
}

// Both ways: a wire from an output feeds the new patch, a wire from an input is fed by it.
TEST_F(GraphEditingTest, AWireDroppedOnEmptySpaceOpensThePickerWhosePatchGoesThereConnectedAsOneStep) {
    struct Row {
        const char* name;
        bool fromInput;
    };
    for (const Row& row : {Row{"from an output", false}, Row{"from an input", true}}) {
        SCOPED_TRACE(row.name);
        openShown("math_and_text");
        events_.clear();
        const std::uint64_t node = id("#TEST_sine_30_degrees");
        const KEGraphPortDot source = dotOf(node, row.fromInput);
        const std::size_t count = editor_->root()->subpatches().size();
        const QPoint drop = emptyPoint();
        dragWire(pointOf(source), drop);
        ASSERT_NE(surface()->patchPicker(), nullptr);
        KEPatchPickerController& picker = surface()->patchPicker()->picker();
        ASSERT_NE(picker.popover(), nullptr);
        ASSERT_TRUE(picker.popover()->isShown());
        ASSERT_TRUE(picker.portToConnectTo());
        EXPECT_EQ(picker.portToConnectTo()->identifier(), source.port);
        // The new patch goes where the wire was dropped.
        const QPointF inHost = surface()->editorView()->hostView()->mapFrom(canvas(), drop);
        const KEPoint cell = roundPatchPosition(surface()->layoutCoordinator().convertToContentPoint({inHost.x(), inHost.y()}));

        QTest::keyClicks(picker.content()->searchField(), "sine");
        QTest::keyClick(picker.content()->searchField(), Qt::Key_Return);
        ASSERT_TRUE(kedocumenttest::runUntil([&] { return editor_->root()->subpatches().size() == count + 1; }));
        const KEPatchModelRef added = editor_->root()->subpatches().back();
        EXPECT_EQ(added->position(), cell);
        bool wired = false;
        for (const KEConnectionModel& connection : editor_->root()->connections()) {
            wired = wired || (row.fromInput ? connection.toPort() == source.port && connection.fromPatch() == added->identifier()
                                            : connection.fromPort() == source.port && connection.toPatch() == added->identifier());
        }
        EXPECT_TRUE(wired);
        const auto named = [&](const char* name) {
            return std::ranges::count_if(events_, [&](const CapturedEvent& event) { return event.name == name; });
        };
        EXPECT_EQ(named("insertPatch"), 1);
        EXPECT_EQ(named("connectionCreated"), 1);
        // One step takes both away.
        editor_->undo();
        settle();
        EXPECT_EQ(editor_->root()->subpatches().size(), count);
        EXPECT_FALSE(undoManager()->canUndo());
        TearDown();
        SetUp();
    }
}

TEST_F(GraphEditingTest, CancellingThePickerOfADroppedWireChangesNothing) {
    openShown("math_and_text");
    const KEPatchModelRef before = editor_->root();
    dragWire(pointOf(dotOf(id("#TEST_sine_30_degrees"), false)), emptyPoint());
    ASSERT_NE(surface()->patchPicker(), nullptr);
    KEPatchPickerController& picker = surface()->patchPicker()->picker();
    ASSERT_NE(picker.popover(), nullptr);
    QTest::keyClick(picker.content()->searchField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(editor_->root(), before);
    EXPECT_FALSE(undoManager()->canUndo());
    // A wire dropped on a node (not on a dot) opens nothing.
    if (KEPopover* popover = picker.popover()) {
        popover->close();
    }
    const KEGraphPortDot output = dotOf(id("#TEST_sine_30_degrees"), false);
    dragWire(pointOf(output), pointOnNode(id("#TEST_add_float")));
    EXPECT_TRUE(!picker.popover() || !picker.popover()->isShown());
    EXPECT_EQ(editor_->root(), before);
}

TEST_F(GraphEditingTest, MIDILearnMapsTheNextUnknownControllerToTheFocusedPortWhichItThenDrives) {
    openShown("math_and_text");
    const auto midi = KEMIDIController::create(std::make_unique<FakeMIDIService>());
    ASSERT_TRUE(midi);
    surface()->setMIDIController(midi);
    const std::uint64_t node = id("#TEST_add_float");
    const std::uint64_t port = editor_->root()->findPatchWithIdentifier(node)->inputs().front()->identifier();
    const auto controlChange = [&](std::uint8_t number, std::uint8_t value) {
        midi->midiRead({{0xB0, number, value}});
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    };

    // Not learning: an unknown controller maps nothing.
    editor_->focusGraphPort(port, true);
    controlChange(7, 64);
    EXPECT_TRUE(midi->midiMappings().empty());

    surface()->setMIDILearning(true);
    controlChange(7, 64);
    ASSERT_EQ(midi->midiMappings().count(port), 1u);
    EXPECT_EQ(midi->midiMappings().at(port), 7);
    EXPECT_FALSE(surface()->midiLearning());

    controlChange(7, 127);
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        const KEValueRef value = editor_->valueForPort(port);
        return value && value->floatValue() == 1.0;
    }));

    // Deleting the patch forgets its port's mapping.
    editor_->focusGraphPatches({node});
    editor_->deleteSelection();
    settle();
    EXPECT_TRUE(midi->midiMappings().empty());
}

TEST_F(GraphEditingTest, GroupingAndUngroupingAreEachOneStepWithTheirUsageEvents) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_progress");
    const std::uint64_t second = id("#TEST_transition");
    const std::size_t count = editor_->root()->subpatches().size();
    click(pointOnNode(first));
    click(pointOnNode(second), Qt::ShiftModifier);
    events_.clear();

    surface()->groupSelectedPatches();
    settle();
    ASSERT_EQ(editor_->root()->subpatches().size(), count - 1);
    ASSERT_EQ(selection().size(), 1u);
    const KEPatchModelRef group = editor_->root()->findPatchWithIdentifier(selection().front());
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->findPatchWithIdentifier(first));
    EXPECT_TRUE(group->findPatchWithIdentifier(second));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].name, "patchGrouped");
    EXPECT_EQ(events_[0].properties, (nlohmann::json{{"numberOfPatches", 2}}));

    events_.clear();
    surface()->ungroupSelectedPatches();
    settle();
    EXPECT_EQ(editor_->root()->subpatches().size(), count);
    EXPECT_FALSE(editor_->root()->findPatchWithIdentifier(group->identifier()));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].name, "patchUngrouped");
    EXPECT_EQ(events_[0].properties["patchName"], group->name());

    // Each was one step; ungrouping what is not a group does nothing.
    click(pointOnNode(first));
    events_.clear();
    surface()->ungroupSelectedPatches();
    settle();
    EXPECT_TRUE(events_.empty());
    editor_->undo();
    settle();
    EXPECT_TRUE(editor_->root()->findPatchWithIdentifier(group->identifier()));
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->subpatches().size(), count);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphEditingTest, DeleteDeletesTheSelection) {
    openShown("math_and_text");
    const std::uint64_t first = id("#TEST_add_float");
    const std::uint64_t second = id("#TEST_progress");
    click(pointOnNode(first));
    click(pointOnNode(second), Qt::ShiftModifier);
    key(Qt::Key_Delete);
    settle();
    EXPECT_FALSE(editor_->root()->findPatchWithIdentifier(first));
    EXPECT_FALSE(editor_->root()->findPatchWithIdentifier(second));
    editor_->undo();
    settle();
    EXPECT_TRUE(editor_->root()->findPatchWithIdentifier(first));
    EXPECT_TRUE(editor_->root()->findPatchWithIdentifier(second));
}

} // namespace
