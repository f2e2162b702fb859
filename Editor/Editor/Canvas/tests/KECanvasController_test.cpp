// The canvas on a real document and engine: each canvas state gets a screen of its own (its own universe
// and renderer), a click on a screen selects through the editor and comes back as the canvas's selection,
// and drags, handle resizes and rotations write through the editor, one undo step each.

#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasReadoutView.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasStateRenderer.h"
#include "Canvas/KECanvasToolPalette.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "EngineBridge/KEDeviceDescription.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Model/KEResourceInfo.h"
#include "Model/KETypeInfo.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Resources/KEResourceManager.h"

#include "GraphCore/KEComponentIndexPath.h"
#include "Values/KEPortFocusNavigation.h"
#include "Values/KEPortValueEditors.h"
#include "Values/KEPortValueHostComponent.h"
#include "Values/KEValueFormatter.h"

#include "KEStandInValueEditors.h"

#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/gesture_recognizer.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include "tree_paths.h"

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace {

// The layers of the root that were not there before.
KEIdentifierList canvasNewLayers(const KEPatchModelRef& root, const std::set<std::uint64_t>& before) {
    KEIdentifierList added;
    for (const KEPatchModelRef& patch : root->subpatches()) {
        if (!before.contains(patch->identifier())) {
            added.push_back(patch->identifier());
        }
    }
    return added;
}

std::set<std::uint64_t> canvasLayerSet(const KEPatchModelRef& root) {
    std::set<std::uint64_t> layers;
    for (const KEPatchModelRef& patch : root->subpatches()) {
        layers.insert(patch->identifier());
    }
    return layers;
}

class CanvasControllerTest : public keeditortest::EditorFixture {
  protected:
    void TearDown() override {
        canvas_.reset();
        EditorFixture::TearDown();
    }

    void openCanvas(const std::string& example) {
        open(example);
        KEEditorSurfaceContext context;
        context.editor = editor_.get();
        context.document = document_;
        context.patchLibrary = &editor_->patchLibrary();
        canvas_ = std::make_unique<KECanvasController>(context);
        canvas_->setRenderersRunOnTheirOwn(false);
        sync();
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return canvas_->activeRenderer() != nullptr; }));
        draw();
    }

    // The host's part: the editor's state handed to the canvas, as the editor does for its own surfaces.
    void sync() {
        // Value edits reach the model controller through the main queue.
        kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(20));
        settle();
        canvas_->setDevice(editor_->device());
        canvas_->setRoot(editor_->root());
        canvas_->setCurrentPatch(editor_->currentPatch());
        canvas_->setFocus(editor_->focus());
        canvas_->setProps(editor_->props());
    }

    // Frames drawn so that hit tests and frames read the document as it is now.
    void draw() {
        for (int i = 0; i < 3; ++i) {
            canvas_->renderFrames();
            kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(5));
        }
    }

    std::uint64_t layerNamed(const std::string& name) {
        const KEPatchModelRef layer = subpatchNamed(editor_->root(), name);
        return layer ? layer->identifier() : 0;
    }

    KECanvasLayerModelRef selectedModel(std::uint64_t layer) const {
        for (const KECanvasLayerModelRef& model : canvas_->selectedLayerModels()) {
            if (model->identifier() == layer) {
                return model;
            }
        }
        return nullptr;
    }

    // The value the editor holds for the port that carries the property in the start state.
    KEValueRef startValue(const KECanvasPropertyRef& property) {
        KEPortModelRef port = canvas_->portModelForCombinerStack(property->combinerStack(), 0);
        if (!port) {
            port = property->layerPort();
        }
        return editor_->valueForPort(port->identifier());
    }

    void click(std::uint64_t state, KEPoint point) {
        canvas_->mouseDownInState(state, point);
        sync();
        canvas_->mouseUpInState(state, point);
        sync();
        draw();
        sync();
    }

    // A press, a drag through the middle to `to` and the release there.
    void drag(KEPoint from, KEPoint to) {
        canvas_->mouseDownInState(0, from);
        sync();
        canvas_->mouseDraggedInState(0, {(from.x + to.x) / 2.0, (from.y + to.y) / 2.0}, KECanvasGestureState::Began);
        EXPECT_TRUE(canvas_->dragMoving());
        canvas_->mouseDraggedInState(0, to, KECanvasGestureState::Changed);
        EXPECT_TRUE(canvas_->readout().visible);
        canvas_->mouseUpInState(0, to);
        EXPECT_FALSE(canvas_->dragMoving());
        EXPECT_FALSE(canvas_->readout().visible);
        sync();
    }

    void select(std::uint64_t layer) {
        canvas_->focusLayersInState({layer}, 0);
        sync();
        draw();
        sync();
    }

    std::unique_ptr<KECanvasController> canvas_;
};

TEST_F(CanvasControllerTest, AClickOnAStateSelectsTheLayerThroughTheEditorAndTheCanvasReadsItBack) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    click(0, {50.0, 40.0});
    // The selection travels as a canvas focus, the one the canvas reads its selection from.
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Canvas);
    EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{topLeft});
    EXPECT_EQ(editor_->focus()->selectedCanvasState(), std::optional<std::uint64_t>(0));
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    ASSERT_EQ(canvas_->selectedLayerModels().size(), 1u);
    EXPECT_EQ(canvas_->selectedLayerIdsWithPositionProperty(), KEIdentifierList{topLeft});
    // The frame the renderer drew for it: 100 x 60 at 16 points from the corner.
    const KERect frame = canvas_->selectedLayerFrames().at(topLeft);
    EXPECT_NEAR(frame.origin.x, 16.0, 0.01);
    EXPECT_NEAR(frame.origin.y, 16.0, 0.01);
    EXPECT_NEAR(frame.size.width, 100.0, 0.01);
    EXPECT_NEAR(frame.size.height, 60.0, 0.01);
    EXPECT_EQ(canvas_->unionSelectionRect(), frame);

    // A click where no layer but the background's fill is clears the selection.
    click(0, {340.0, 250.0});
    EXPECT_TRUE(canvas_->selectedLayerPatchIdentifiers().empty());
    EXPECT_TRUE(canvas_->selectedLayerModels().empty());
}

TEST_F(CanvasControllerTest, ARubberBandSelectsWhatItTouchesAndADoubleClickEditsASelectedText) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    const std::uint64_t title = layerNamed("Title");
    // From the background, whose fill is never hit, across the top-left layer only.
    canvas_->mouseDownInState(0, {5.0, 5.0});
    sync();
    canvas_->mouseDraggedInState(0, {20.0, 20.0}, KECanvasGestureState::Began);
    canvas_->mouseDraggedInState(0, {60.0, 60.0}, KECanvasGestureState::Changed);
    EXPECT_EQ(canvas_->dragSelectionRect(), (KERect{{5.0, 5.0}, {55.0, 55.0}}));
    sync();
    canvas_->mouseUpInState(0, {60.0, 60.0});
    EXPECT_EQ(canvas_->dragSelectionRect(), KERect{});
    sync();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});

    // A double click on a layer that is not selected starts nothing.
    canvas_->mouseDoubleClickedInState(0, {150.0, 440.0});
    EXPECT_EQ(canvas_->editingTextLayer(), 0u);
    // Selected, the title's text opens for editing; the selection stays.
    click(0, {150.0, 440.0});
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
    canvas_->mouseDoubleClickedInState(0, {150.0, 440.0});
    EXPECT_EQ(canvas_->editingTextLayer(), title);
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
    canvas_->endTextEditingForLayer(title);
}

TEST_F(CanvasControllerTest, DraggingASelectedLayerMovesItByTheDragInOneUndoStep) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    click(0, {50.0, 40.0});
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model);
    const KEFloatVec2 before = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(before.x, 16.0);
    EXPECT_DOUBLE_EQ(before.y, 16.0);

    // Straight down by 10. On the way the left edge (16) comes within reach of the card's left edge
    // (17.33) and snaps onto it, then onto the pixel grid of the scale-2 screen.
    drag({50.0, 40.0}, {50.0, 50.0});
    KEFloatVec2 after = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(after.x, 17.5);
    EXPECT_DOUBLE_EQ(after.y, 26.0);
    // The frames drawn after the change bring the selection frame to the new place.
    draw();
    EXPECT_NEAR(canvas_->selectedLayerFrames().at(topLeft).origin.y, 26.0, 0.01);
    EXPECT_NEAR(canvas_->unionSelectionRect().origin.x, 17.5, 0.01);
    editor_->undo();
    sync();
    draw();
    sync();
    after = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(after.y, 16.0);

    // By 10 in both axes the right edge (126) comes within reach of the centred layer's left edge (127.5)
    // and snaps onto it; then the pixel grid.
    drag({50.0, 40.0}, {60.0, 50.0});
    after = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(after.x, 27.5);
    EXPECT_DOUBLE_EQ(after.y, 26.0);

    editor_->undo();
    sync();
    const KEFloatVec2 undone = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(undone.x, 16.0);
    EXPECT_DOUBLE_EQ(undone.y, 16.0);
}

TEST_F(CanvasControllerTest, AHandleResizeWritesSizeAndPositionAndUndoesAsOne) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    select(topLeft);
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->sizeProperty());
    // The bottom-right handle dragged by (50, 20).
    canvas_->resizedLayer(topLeft, {{16.0, 16.0}, {100.0, 60.0}}, KECanvasGestureState::Began);
    EXPECT_EQ(canvas_->manipulatedLayerModelIdentifier(), topLeft);
    canvas_->resizedLayer(topLeft, {{16.0, 16.0}, {150.0, 80.0}}, KECanvasGestureState::Changed);
    canvas_->resizedLayer(topLeft, {{16.0, 16.0}, {150.0, 80.0}}, KECanvasGestureState::Ended);
    EXPECT_EQ(canvas_->manipulatedLayerModelIdentifier(), 0u);
    sync();
    const KEFloatVec2 size = startValue(model->sizeProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(size.x, 150.0);
    EXPECT_DOUBLE_EQ(size.y, 80.0);
    const KEFloatVec2 position = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_NEAR(position.x, 16.0, 1e-9);
    EXPECT_NEAR(position.y, 16.0, 1e-9);

    editor_->undo();
    sync();
    const KEFloatVec2 undone = startValue(model->sizeProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(undone.x, 100.0);
    EXPECT_DOUBLE_EQ(undone.y, 60.0);
}

TEST_F(CanvasControllerTest, ARotationAddsToTheStartRotationAndUndoesAsOne) {
    openCanvas("layer_geometry");
    const std::uint64_t turned = layerNamed("Turned");
    select(turned);
    const KECanvasLayerModelRef model = selectedModel(turned);
    ASSERT_TRUE(model && model->rotationProperty());
    const double start = canvas_->rotationForProperty(model->rotationProperty(), 0);
    EXPECT_DOUBLE_EQ(start, 30.0);
    canvas_->rotatedLayer(turned, 0.0, KECanvasGestureState::Began);
    // The readout at the beginning shows the gesture's own rotation.
    EXPECT_EQ(canvas_->readout().text, KECanvasManipulation::rotationText(0.0));
    canvas_->rotatedLayer(turned, 15.0, KECanvasGestureState::Changed);
    EXPECT_EQ(canvas_->readout().text, KECanvasManipulation::rotationText(45.0));
    canvas_->rotatedLayer(turned, 15.0, KECanvasGestureState::Ended);
    sync();
    EXPECT_DOUBLE_EQ(startValue(model->rotationProperty())->valueForComponentIndex(2), 45.0);
    editor_->undo();
    sync();
    EXPECT_DOUBLE_EQ(startValue(model->rotationProperty())->valueForComponentIndex(2), 30.0);
}

TEST_F(CanvasControllerTest, ScaleNudgeAndTypedOpacityEachWriteInOneUndoStep) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    select(topLeft);
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->scaleProperty() && model->opacityProperty() && model->positionProperty());

    canvas_->scaledLayer(topLeft, 1.0, KECanvasGestureState::Began);
    canvas_->scaledLayer(topLeft, 1.5, KECanvasGestureState::Changed);
    canvas_->scaledLayer(topLeft, 2.0, KECanvasGestureState::Changed);
    // A scale shows no readout.
    EXPECT_FALSE(canvas_->readout().visible);
    canvas_->scaledLayer(topLeft, 2.0, KECanvasGestureState::Ended);
    sync();
    EXPECT_DOUBLE_EQ(startValue(model->scaleProperty())->floatValue(), 2.0);
    editor_->undo();
    sync();
    EXPECT_DOUBLE_EQ(canvas_->scaleForProperty(model->scaleProperty(), 0), 1.0);

    // An undo brings back the focus of its edit's time: the layer is selected again.
    select(topLeft);
    canvas_->moveCurrentPatchByAmount({1.0, -2.0});
    sync();
    KEFloatVec2 position = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(position.x, 17.0);
    EXPECT_DOUBLE_EQ(position.y, 14.0);
    editor_->undo();
    sync();
    position = startValue(model->positionProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(position.x, 16.0);
    EXPECT_DOUBLE_EQ(position.y, 16.0);

    select(topLeft);
    canvas_->updateSelectionWithOpacity(0.25);
    sync();
    EXPECT_DOUBLE_EQ(startValue(model->opacityProperty())->floatValue(), 0.25);

    // A gesture that is neither begun nor ended leaves everything as it was.
    canvas_->rotatedLayer(topLeft, 10.0, KECanvasGestureState::Cancelled);
    EXPECT_EQ(canvas_->manipulatedLayerModelIdentifier(), 0u);
}

TEST_F(CanvasControllerTest, AMoveInAStateWithoutItsOwnCombinerAddsOneAndKeepsTheStartValue) {
    openCanvas("layer_geometry");
    canvas_->canvasAddState();
    sync();
    ASSERT_EQ(canvas_->stateIdentifiers().size(), 2u);
    const std::uint64_t added = canvas_->stateIdentifiers()[1];
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvas_->rendererForState(added) != nullptr; }));
    const std::uint64_t topLeft = layerNamed("Top left");
    canvas_->focusLayersInState({topLeft}, added);
    sync();
    draw();
    sync();
    ASSERT_EQ(canvas_->selectedStateId(), added);
    ASSERT_TRUE(selectedModel(topLeft));

    canvas_->mouseDownInState(added, {50.0, 40.0});
    sync();
    canvas_->mouseDraggedInState(added, {50.0, 45.0}, KECanvasGestureState::Began);
    canvas_->mouseDraggedInState(added, {50.0, 47.0}, KECanvasGestureState::Changed);
    sync();
    canvas_->mouseDraggedInState(added, {50.0, 50.0}, KECanvasGestureState::Changed);
    canvas_->mouseUpInState(added, {50.0, 50.0});
    sync();
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model);
    const KEPortModelRef statePort = canvas_->portModelForCombinerStack(model->positionProperty()->combinerStack(), added);
    ASSERT_TRUE(statePort);
    EXPECT_DOUBLE_EQ(editor_->valueForPort(statePort->identifier())->floatVec2Value().y, 26.0);
    // The start state keeps its place.
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().y, 16.0);
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().x, 16.0);
    // The new combiner and the move are one undo step.
    const std::size_t withCombiner = editor_->root()->subpatches().size();
    editor_->undo();
    sync();
    EXPECT_LT(editor_->root()->subpatches().size(), withCombiner);
}

// Each handle gesture in a state that has no combiner of its own yet: the gesture adds one, started from the
// state's value, writes its later values there, leaves the start state as it was and undoes as one step.
TEST_F(CanvasControllerTest, HandleGesturesInAStateWithoutItsOwnCombinerAddOneEach) {
    using Gesture = std::function<void(KECanvasController&, std::uint64_t layer)>;
    struct Row {
        const char* name;
        const char* layer;
        std::function<KECanvasPropertyRef(const KECanvasLayerModel&)> property;
        Gesture began;    // the beginning and a first change, which adds the combiner
        Gesture finished; // a later change and the end, once the combiner is in the layer's model
        // The state's combiner's value after the gesture, and the start state's value.
        std::function<void(const KEValueRef& state, const KEValueRef& start)> check;
    };
    const Row rows[] = {
        {"rotation", "Turned", [](const KECanvasLayerModel& m) { return m.rotationProperty(); },
         [](KECanvasController& canvas, std::uint64_t layer) {
             canvas.rotatedLayer(layer, 0.0, KECanvasGestureState::Began);
             canvas.rotatedLayer(layer, 10.0, KECanvasGestureState::Changed);
         },
         [](KECanvasController& canvas, std::uint64_t layer) {
             canvas.rotatedLayer(layer, 15.0, KECanvasGestureState::Changed);
             canvas.rotatedLayer(layer, 15.0, KECanvasGestureState::Ended);
         },
         [](const KEValueRef& state, const KEValueRef& start) {
             ASSERT_EQ(state->type(), KEValueType::Vec3);
             // x and y as the state shows them, z the start rotation plus the gesture's.
             EXPECT_DOUBLE_EQ(state->floatVec3Value().x, 0.0);
             EXPECT_DOUBLE_EQ(state->floatVec3Value().y, 0.0);
             EXPECT_DOUBLE_EQ(state->floatVec3Value().z, 45.0);
             EXPECT_DOUBLE_EQ(start->valueForComponentIndex(2), 30.0);
         }},
        {"scale", "Top left", [](const KECanvasLayerModel& m) { return m.scaleProperty(); },
         [](KECanvasController& canvas, std::uint64_t layer) {
             canvas.scaledLayer(layer, 1.0, KECanvasGestureState::Began);
             canvas.scaledLayer(layer, 1.5, KECanvasGestureState::Changed);
         },
         [](KECanvasController& canvas, std::uint64_t layer) {
             canvas.scaledLayer(layer, 2.5, KECanvasGestureState::Changed);
             canvas.scaledLayer(layer, 2.5, KECanvasGestureState::Ended);
         },
         [](const KEValueRef& state, const KEValueRef& start) {
             EXPECT_DOUBLE_EQ(state->floatValue(), 2.5);
             // The start state's scale is the input's default.
             EXPECT_TRUE(!start || start->floatValue() == 1.0);
         }},
        {"resize", "Top left", [](const KECanvasLayerModel& m) { return m.sizeProperty(); },
         [](KECanvasController& canvas, std::uint64_t layer) {
             canvas.resizedLayer(layer, {{16.0, 16.0}, {100.0, 60.0}}, KECanvasGestureState::Began);
             canvas.resizedLayer(layer, {{16.0, 16.0}, {130.0, 70.0}}, KECanvasGestureState::Changed);
         },
         [](KECanvasController& canvas, std::uint64_t layer) {
             canvas.resizedLayer(layer, {{16.0, 16.0}, {150.0, 80.0}}, KECanvasGestureState::Changed);
             canvas.resizedLayer(layer, {{16.0, 16.0}, {150.0, 80.0}}, KECanvasGestureState::Ended);
         },
         [](const KEValueRef& state, const KEValueRef& start) {
             EXPECT_DOUBLE_EQ(state->floatVec2Value().x, 150.0);
             EXPECT_DOUBLE_EQ(state->floatVec2Value().y, 80.0);
             EXPECT_DOUBLE_EQ(start->floatVec2Value().x, 100.0);
             EXPECT_DOUBLE_EQ(start->floatVec2Value().y, 60.0);
         }},
    };
    openCanvas("layer_geometry");
    canvas_->canvasAddState();
    sync();
    ASSERT_EQ(canvas_->stateIdentifiers().size(), 2u);
    const std::uint64_t added = canvas_->stateIdentifiers()[1];
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvas_->rendererForState(added) != nullptr; }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint64_t layer = layerNamed(row.layer);
        canvas_->focusLayersInState({layer}, added);
        sync();
        draw();
        sync();
        ASSERT_EQ(canvas_->selectedStateId(), added);
        ASSERT_TRUE(selectedModel(layer) && row.property(*selectedModel(layer)));
        ASSERT_FALSE(
            canvas_->portModelForCombinerStack(row.property(*selectedModel(layer))->combinerStack(), added));
        const std::size_t before = editor_->root()->subpatches().size();
        const KELogCapture log;

        row.began(*canvas_, layer);
        sync();
        row.finished(*canvas_, layer);
        sync();
        EXPECT_EQ(log.count("axis"), 0u);
        const KECanvasLayerModelRef model = selectedModel(layer);
        ASSERT_TRUE(model);
        const KECanvasPropertyRef property = row.property(*model);
        const KEPortModelRef statePort = canvas_->portModelForCombinerStack(property->combinerStack(), added);
        ASSERT_TRUE(statePort);
        const KEValueRef stateValue = editor_->valueForPort(statePort->identifier());
        ASSERT_TRUE(stateValue);
        row.check(stateValue, startValue(property));

        // The new combiners and the gesture's writes are one undo step.
        EXPECT_GT(editor_->root()->subpatches().size(), before);
        editor_->undo();
        sync();
        EXPECT_EQ(editor_->root()->subpatches().size(), before);
    }
}

// A canvas made without the editor's formatter reads typed values with one of its own, which knows the
// device's screen as the editor's does ("w/5"), and follows a change of device.
TEST_F(CanvasControllerTest, TheCanvasesOwnFormatterKnowsTheDevice) {
    openCanvas("layer_geometry");
    const std::shared_ptr<KEValueFormatter> formatter = canvas_->componentValueFormatter();
    ASSERT_TRUE(formatter);
    const KETypeInfoRef number = KETypeInfo::typeInfoWithType(KEValueType::Float, 0);
    const auto read = [&](const std::string& text) -> std::optional<double> {
        const KEValueRef value = formatter->valueFromString(text, *number);
        return value ? std::optional<double>(value->floatValue()) : std::nullopt;
    };
    const KECanvasScreen screen = canvas_->canvasScreen();
    const std::pair<const char*, double> typed[] = {
        {"123", 123.0},
        {"10+5*2", 20.0},
        {"w/5", screen.width / 5.0},
        {"height", screen.height},
        {"s*2", screen.scale * 2.0},
        {"W-h", screen.width - screen.height},
    };
    for (const auto& [text, expected] : typed) {
        EXPECT_EQ(read(text), expected) << text;
    }

    struct Device final : KEDeviceDescription {
        std::string key() const override { return "test.device"; }
        nlohmann::json serialized() const override {
            return {{"screenSize", {320, 480}}, {"screenScale", 3}};
        }
    };
    canvas_->setDevice(std::make_shared<const Device>());
    // The same formatter, which the value editors already hold.
    EXPECT_EQ(canvas_->componentValueFormatter(), formatter);
    EXPECT_EQ(read("w/5"), 64.0);
    EXPECT_EQ(read("h"), 480.0);
    EXPECT_EQ(read("scale"), 3.0);
}

TEST_F(CanvasControllerTest, AnAltDragMovesCopiesAndLeavesTheOriginalsWhereTheyWere) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    click(0, {50.0, 40.0});
    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    canvas_->mouseDownInState(0, {50.0, 40.0});
    sync();
    canvas_->mouseDraggedInState(0, {50.0, 45.0}, KECanvasGestureState::Began, true);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvasNewLayers(editor_->root(), before).size() == 1; }));
    sync();
    canvas_->mouseDraggedInState(0, {50.0, 50.0}, KECanvasGestureState::Changed, true);
    canvas_->mouseUpInState(0, {50.0, 50.0});
    sync();
    const KEIdentifierList copies = canvasNewLayers(editor_->root(), before);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), copies);
    const KECanvasLayerModelRef copy = selectedModel(copies[0]);
    ASSERT_TRUE(copy);
    EXPECT_DOUBLE_EQ(startValue(copy->positionProperty())->floatVec2Value().y, 26.0);
    const KECanvasLayerModelRef original =
        KECanvasLayerModel::modelWithLayerPatch(editor_->root()->findPatchWithIdentifier(topLeft), nullptr);
    EXPECT_DOUBLE_EQ(startValue(original->positionProperty())->floatVec2Value().y, 16.0);
}

TEST_F(CanvasControllerTest, PortValuesEditedOnTheCanvasAndDroppedFilesGoThroughTheEditor) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    select(topLeft);
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->opacityProperty());
    const std::uint64_t port = model->opacityProperty()->layerPort()->identifier();
    const KEValueRef original = editor_->valueForPort(port); // none while the port holds its default
    canvas_->valueDidBeginEditing(topLeft, port);
    sync();
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Canvas);
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    canvas_->valueComponentChanged(KEValue::valueWithFloat(0.5), port);
    canvas_->valueComponentChanged(KEValue::valueWithFloat(0.75), port);
    canvas_->valueShouldEndEditing();
    sync();
    EXPECT_DOUBLE_EQ(editor_->valueForPort(port)->floatValue(), 0.75);
    // Both steps of the edit undo together.
    editor_->undo();
    sync();
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(port), original));

    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    const std::string photo =
        (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry" / "resources" / "photo.png")
            .string();
    canvas_->addedResourceFiles(0, {photo}, 7, {100.0, 100.0});
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        settle();
        return !canvasNewLayers(editor_->root(), before).empty();
    }));
}

TEST_F(CanvasControllerTest, EveryStateHasAScreenOfItsOwnPinnedByItsStasis) {
    openCanvas("layer_geometry");
    editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->addNewCanvasState());
    sync();
    const std::vector<std::uint64_t> states = canvas_->stateIdentifiers();
    ASSERT_EQ(states.size(), 2u);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvas_->rendererForState(states[1]) != nullptr; }));
    draw();
    const KECanvasStateRenderer* start = canvas_->stateRenderer(states[0]);
    const KECanvasStateRenderer* added = canvas_->stateRenderer(states[1]);
    ASSERT_TRUE(start && added);
    EXPECT_NE(start->universe(), 0u);
    EXPECT_NE(added->universe(), 0u);
    EXPECT_NE(start->universe(), added->universe());
    EXPECT_NE(start->renderer(), added->renderer());
    // Both draw the document: the same layer stands in the same place on each screen.
    const std::uint64_t topLeft = layerNamed("Top left");
    for (const std::uint64_t state : states) {
        const kelvo::viewforge::KRRect frame = canvas_->rendererForState(state)->boundingRectForLayerPatch(topLeft, 0);
        EXPECT_NEAR(frame.x, 16.0, 0.01) << state;
        EXPECT_NEAR(frame.width, 100.0, 0.01) << state;
    }
    // A click on the added state's screen selects there.
    click(states[1], {50.0, 40.0});
    EXPECT_EQ(canvas_->selectedStateId(), states[1]);
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});

    // Deleting the state takes its screen down.
    editor_->undo();
    sync();
    EXPECT_EQ(canvas_->stateIdentifiers().size(), 1u);
    EXPECT_EQ(canvas_->stateRenderer(states[1]), nullptr);
}

TEST_F(CanvasControllerTest, AScreenTornDownBeforeItsUniverseArrivesMakesNoRendererAndANewStartANewUniverse) {
    openCanvas("layer_geometry");
    KECanvasStateRenderer screen(0, document_->engineBridge());
    screen.setRunsOnItsOwn(false);
    screen.start();
    const std::uint64_t first = screen.universe();
    EXPECT_NE(first, 0u);
    screen.tearDown();
    EXPECT_EQ(screen.universe(), 0u);
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(screen.renderer(), nullptr);

    screen.start();
    EXPECT_NE(screen.universe(), first);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return screen.renderer() != nullptr; }));
    // Two updates with equal roots compute the stasis once; a missing root changes nothing.
    screen.update(editor_->root(), {375.0, 667.0, 2.0}, 0);
    screen.update(editor_->root(), {375.0, 667.0, 2.0}, 0);
    EXPECT_EQ(screen.stasisComputations(), 1);
    screen.update(nullptr, {375.0, 667.0, 2.0}, 0);
    EXPECT_EQ(screen.stasisComputations(), 1);
    EXPECT_TRUE(screen.renderFrame());
    screen.tearDown();
    EXPECT_EQ(screen.renderer(), nullptr);
}

TEST_F(CanvasControllerTest, StatesAreAddedSelectedRenamedAndDeletedThroughTheEditor) {
    openCanvas("layer_geometry");
    canvas_->canvasAddState();
    sync();
    std::vector<std::uint64_t> states = canvas_->stateIdentifiers();
    ASSERT_EQ(states.size(), 2u);
    const std::uint64_t added = states[1];
    canvas_->selectCanvasState(added);
    sync();
    EXPECT_EQ(canvas_->selectedStateId(), added);
    EXPECT_EQ(editor_->focus()->selectedCanvasState(), std::optional<std::uint64_t>(added));

    // Alt asks for the program's kinetic switch: the new state is caused by a switch of that prototype.
    canvas_->canvasAddState(true);
    sync();
    ASSERT_EQ(canvas_->stateIdentifiers().size(), 3u);
    const KECanvasStateModelRef kineticState = editor_->root()->editorData()->canvasStates()->back();
    const KEPatchModelRef cause = editor_->root()->findPatchWithIdentifier(kineticState->cause());
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->prototype(), "lattix.kineticSwitch");
    editor_->undo();
    sync();
    // A second state based on the selected one.
    canvas_->canvasAddState();
    sync();
    EXPECT_EQ(canvas_->stateIdentifiers().size(), 3u);
    editor_->undo();
    sync();
    EXPECT_EQ(canvas_->stateIdentifiers().size(), 2u);

    const auto stateName = [&](std::uint64_t identifier) {
        for (const KECanvasStateModelRef& state : *editor_->root()->editorData()->canvasStates()) {
            if (state->identifier() == identifier) {
                return state->name();
            }
        }
        return std::string();
    };
    const std::string original = stateName(added);
    canvas_->beginRenamingState(added);
    canvas_->changedNameForState("Pressed", added, nullptr);
    canvas_->endRenamingState();
    sync();
    EXPECT_EQ(stateName(added), "Pressed");
    editor_->undo();
    sync();
    EXPECT_EQ(stateName(added), original);

    // With the state selected and no layer, deleting deletes the state.
    canvas_->selectCanvasState(added);
    sync();
    canvas_->deleteCurrentSelection();
    sync();
    EXPECT_EQ(canvas_->stateIdentifiers().size(), 1u);
}

TEST(CanvasTools, TheTableAndItsShortcuts) {
    struct Case {
        const char* shortcut;
        const char* prototype;
        KECanvasToolRecognizerKind kind;
    };
    const Case cases[] = {
        {"r", "builtin.layer.rectangle", KECanvasToolRecognizerKind::DrawRectangle},
        {"u", "builtin.layer.roundRect", KECanvasToolRecognizerKind::DrawRectangle},
        {"o", "builtin.layer.ellipse", KECanvasToolRecognizerKind::DrawRectangle},
        {"t", "builtin.layer.text", KECanvasToolRecognizerKind::Click},
        {"h", "builtin.hitArea", KECanvasToolRecognizerKind::DrawRectangle},
    };
    ASSERT_EQ(KECanvasTool::allTools().size(), std::size(cases));
    for (const Case& c : cases) {
        const KECanvasToolRef tool = KECanvasTool::toolForShortcut(c.shortcut);
        ASSERT_TRUE(tool) << c.shortcut;
        EXPECT_EQ(tool->layerPrototype(), c.prototype);
        EXPECT_EQ(tool->recognizer(), c.kind);
    }
    EXPECT_FALSE(KECanvasTool::toolForShortcut("v"));
    EXPECT_FALSE(KECanvasTool::toolForShortcut("x"));
    const KECanvasToolRef select = KECanvasTool::selectTool();
    EXPECT_EQ(select->shortcut(), "v");
    EXPECT_EQ(select->recognizer(), KECanvasToolRecognizerKind::None);
}

TEST_F(CanvasControllerTest, TheRectangleToolDrawsOneLayerByADragAndLeavesToolMode) {
    openCanvas("layer_geometry");
    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    canvas_->setCurrentTool(KECanvasTool::toolForShortcut("r"));
    ASSERT_TRUE(canvas_->currentTool());
    canvas_->mouseDownInState(0, {300.0, 200.0});
    canvas_->mouseDraggedInState(0, {301.0, 201.0}, KECanvasGestureState::Began);
    sync();
    canvas_->mouseDraggedInState(0, {340.0, 230.0}, KECanvasGestureState::Changed);
    canvas_->mouseUpInState(0, {360.0, 250.0});
    sync();
    EXPECT_FALSE(canvas_->currentTool());
    const KEIdentifierList added = canvasNewLayers(editor_->root(), before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), added);
    const KECanvasLayerModelRef model = selectedModel(added[0]);
    ASSERT_TRUE(model && model->sizeProperty());
    const KEFloatVec2 size = startValue(model->sizeProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(size.x, 60.0);
    EXPECT_DOUBLE_EQ(size.y, 50.0);
    // The insertion and its sizing are one undo step.
    editor_->undo();
    sync();
    EXPECT_TRUE(canvasNewLayers(editor_->root(), before).empty());
}

TEST_F(CanvasControllerTest, TheTextToolInsertsATextLayerAndTypedTextGoesToTheNamedLayer) {
    openCanvas("layer_geometry");
    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    canvas_->setCurrentTool(KECanvasTool::toolForShortcut("t"));
    canvas_->mouseDownInState(0, {300.0, 200.0});
    sync();
    EXPECT_FALSE(canvas_->currentTool());
    const KEIdentifierList added = canvasNewLayers(editor_->root(), before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(canvas_->editingTextLayer(), added[0]);
    canvas_->changedTextForLayer("Hello", added[0]);
    sync();
    const KECanvasLayerModelRef model = selectedModel(added[0]);
    ASSERT_TRUE(model && model->textProperty());
    EXPECT_EQ(startValue(model->textProperty())->stringValue(), "Hello");
    canvas_->endTextEditingForLayer(added[0]);
    EXPECT_EQ(canvas_->editingTextLayer(), 0u);

    // The text goes to the layer named, not to whichever layer is being manipulated.
    const std::uint64_t title = layerNamed("Title");
    select(title);
    canvas_->beginTextEditing(added[0], 0);
    canvas_->changedTextForLayer("Renamed title", title);
    canvas_->endTextEditingForLayer(added[0]);
    sync();
    const KECanvasLayerModelRef titleModel = selectedModel(title);
    ASSERT_TRUE(titleModel && titleModel->textProperty());
    EXPECT_EQ(startValue(titleModel->textProperty())->stringValue(), "Renamed title");
    EXPECT_EQ(startValue(model->textProperty())->stringValue(), "Hello");
}

struct ScaleRatioCase {
    KEPoint center, start, current;
    double ratio;
};

TEST(CanvasManipulationRules, ScaleRatioReadoutPlaceAndText) {
    const ScaleRatioCase cases[] = {
        {{0, 0}, {10, 0}, {20, 0}, 2.0},
        {{0, 0}, {10, 0}, {5, 0}, 0.5},
        {{5, 5}, {5, 15}, {5, 25}, 2.0},
        // A drag that starts on the centre changes nothing, wherever it goes.
        {{5, 5}, {5, 5}, {50, 50}, 1.0},
        {{5, 5}, {5, 5}, {5, 5}, 1.0},
    };
    for (const ScaleRatioCase& c : cases) {
        const double ratio = KECanvasManipulation::scaleRatio(c.center, c.start, c.current);
        EXPECT_TRUE(std::isfinite(ratio));
        EXPECT_DOUBLE_EQ(ratio, c.ratio);
    }
    EXPECT_EQ(KECanvasManipulation::readoutLocation({10.2, 20.7}, 1.0), (KEPoint{20.0, 1.0}));
    EXPECT_EQ(KECanvasManipulation::readoutLocation({10.2, 20.7}, 2.0), (KEPoint{20.0, 0.0}));
    // The window's value formatter writes the numbers; each colon becomes an en space.
    const std::string en = "\xE2\x80\x82";
    const std::pair<std::string, std::string> texts[] = {
        {KECanvasManipulation::positionText({26.0, 16.5}), "X" + en + "26 Y" + en + "16.5"},
        {KECanvasManipulation::positionText({12.3456, -0.004}), "X" + en + "12.35 Y" + en + "0"},
        {KECanvasManipulation::sizeText({150.0, 80.0}), "W" + en + "150 H" + en + "80"},
        {KECanvasManipulation::rotationText(45.0), "45.0\xC2\xB0"},
        {KECanvasManipulation::rotationText(12.3456), "12.3\xC2\xB0"},
        {KECanvasManipulation::rotationText(-90.0), "-90.0\xC2\xB0"},
    };
    for (const auto& [text, expected] : texts) {
        EXPECT_EQ(text, expected);
    }
}


// The canvas with a state's screen on it, pressed as the application's mouse events press it.
class CanvasScreenTest : public CanvasControllerTest {
  protected:
    void openScreen(const std::string& example) {
        openCanvas(example);
        canvas_->resize(900, 800);
        screen_ = new KECanvasRenderComponent(*canvas_, 0, canvas_.get());
        screen_->move(40, 30);
    }

    void send(kelvo::quiltwork::QWGestureEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        kelvo::quiltwork::QWGestureEvent event;
        event.type = type;
        event.window = screen_->window();
        event.locationInWindow = screen_->mapTo(screen_->window(), point);
        event.delta = type == kelvo::quiltwork::QWGestureEvent::Type::LeftMouseDown ? QPointF()
                                                                                    : event.locationInWindow - last_;
        last_ = event.locationInWindow;
        clock_ += 0.05;
        event.timestamp = clock_;
        event.modifiers = modifiers;
        kelvo::quiltwork::QWDispatchGestureEvent(screen_, event);
    }
    void pressAt(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        send(kelvo::quiltwork::QWGestureEvent::Type::LeftMouseDown, point, modifiers);
    }
    void dragTo(QPointF point) { send(kelvo::quiltwork::QWGestureEvent::Type::LeftMouseDragged, point); }
    void releaseAt(QPointF point) { send(kelvo::quiltwork::QWGestureEvent::Type::LeftMouseUp, point); }

    void clickAt(QPointF point) {
        pressAt(point);
        sync();
        releaseAt(point);
        sync();
        draw();
        sync();
    }

    KECanvasRenderComponent* screen_ = nullptr;
    QPointF last_;
    double clock_ = 0.0;
};

// The renderer of a 2x device draws the picture at the scale its screen is shown at, and the screen shows the
// picture of the frame drawn last pixel for pixel; a picture drawn before a new magnification reached the
// renderer is scaled to the screen until the next one comes.
TEST_F(CanvasScreenTest, TheScreenShowsThePictureOfTheLastFrameDrawnAtItsScale) {
    openScreen("layer_geometry");
    const auto expectShowsTheLastPicture = [&](double scale) {
        const std::shared_ptr<const kelvo::viewforge::KRImage> picture =
            canvas_->activeRenderer()->outputImage();
        ASSERT_TRUE(picture);
        EXPECT_EQ(canvas_->activeRenderer()->pictureScale(), scale);
        ASSERT_EQ(picture->width(), static_cast<int>(std::ceil(canvas_->canvasScreen().width * scale)));
        ASSERT_EQ(picture->height(), static_cast<int>(std::ceil(canvas_->canvasScreen().height * scale)));
        const QImage shown = screen_->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown.size(), QSize(picture->width(), picture->height()));
        // Opaque pixels come out as they are; the screen has a background, so nearly all of them are.
        int opaque = 0, different = 0;
        for (int y = 0; y < picture->height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
            for (int x = 0; x < picture->width(); ++x) {
                if (picture->pixel(x, y) >> 24 == 0xffu) {
                    ++opaque;
                    different += row[x] != picture->pixel(x, y) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(opaque, picture->width() * picture->height() * 9 / 10);
        EXPECT_EQ(different, 0);
    };
    // Shown once, the screen asks for its scale; the frames after it are drawn at it.
    screen_->grab();
    draw();
    expectShowsTheLastPicture(1.0);
    // A moved layer: the next picture, not the one shown before.
    clickAt({50.0, 40.0});
    pressAt({50.0, 40.0});
    dragTo({60.0, 45.0});
    dragTo({81.5, 57.5});
    releaseAt({81.5, 57.5});
    sync();
    draw();
    sync();
    expectShowsTheLastPicture(1.0);

    // At 1.5 the picture drawn at 1 is scaled meanwhile: the middle of the moved layer shows its colour.
    screen_->setDisplayScale(1.5);
    const kelvo::viewforge::KRRect moved =
        canvas_->activeRenderer()->boundingRectForLayerPatch(layerNamed("Top left"), 0);
    const std::shared_ptr<const kelvo::viewforge::KRImage> picture = canvas_->activeRenderer()->outputImage();
    const QImage shown = screen_->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPointF middle(moved.x + moved.width / 2.0, moved.y + moved.height / 2.0);
    const QPoint at = (middle * 1.5).toPoint();
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(shown.constScanLine(at.y()))[at.x()],
              picture->pixel(static_cast<int>(middle.x()), static_cast<int>(middle.y())));
    draw();
    expectShowsTheLastPicture(1.5);
}

// The regions a view is asked to repaint.
class RepaintedRegions final : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    QRegion painted;
};

int canvasArea(const QRegion& region) {
    int area = 0;
    for (const QRect& rect : region) {
        area += rect.width() * rect.height();
    }
    return area;
}

// Whether the window shows what it shows once repainted whole.
::testing::AssertionResult windowShowsWhatAWholeRepaintShows(QWidget& window) {
    const auto shown = [&] {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = shown();
    // Every view of the window painted again, as on its first showing.
    for (QWidget* view : window.findChildren<QWidget*>()) {
        view->update();
    }
    window.update();
    QCoreApplication::processEvents();
    const QImage whole = shown();
    if (before.size() != whole.size() || whole.isNull()) {
        return ::testing::AssertionFailure() << "the window is not shown";
    }
    int stale = 0;
    QPoint first;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            if (before.pixel(x, y) != whole.pixel(x, y) && stale++ == 0) {
                first = {x, y};
            }
        }
    }
    if (stale > 0) {
        return ::testing::AssertionFailure()
               << stale << " pixels show something else than a whole repaint, first (" << first.x() << ", "
               << first.y() << ")";
    }
    return ::testing::AssertionSuccess();
}

// A drag step repaints what its frame changed in the window, no more; and when two pictures come out
// before the screen hears of the first, the second's change since the first, which it never showed, is
// not enough: all of it is repainted. (The turned layer of the example fades: every frame is a new picture.)
TEST_F(CanvasScreenTest, TheWindowShowsWhatAWholeRepaintWouldAfterRepaintsOfWhatChanged) {
    openScreen("layer_geometry");
    canvas_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas_.get()));
    draw();
    sync();
    const std::uint64_t topLeft = layerNamed("Top left");
    kelvo::viewforge::KRRenderer* renderer = canvas_->activeRenderer();
    ASSERT_NE(renderer, nullptr);
    RepaintedRegions repainted;
    screen_->installEventFilter(&repainted);
    clickAt({50.0, 40.0});
    // Through the drag recognizer's threshold.
    pressAt({50.0, 40.0});
    dragTo({60.0, 45.0});
    sync();
    draw();
    sync();
    for (const QPointF to : {QPointF(71.5, 52.5), QPointF(75.0, 60.0), QPointF(83.0, 61.0)}) {
        SCOPED_TRACE(to.x());
        dragTo(to);
        sync();
        const kelvo::viewforge::KRRect before = renderer->boundingRectForLayerPatch(topLeft, 0);
        repainted.painted = QRegion();
        canvas_->renderFrames();
        sync();
        ASSERT_NE(renderer->boundingRectForLayerPatch(topLeft, 0), before) << "the layer did not move";
        EXPECT_GT(canvasArea(repainted.painted), 0);
        EXPECT_LT(canvasArea(repainted.painted), canvasArea(screen_->rect()) / 4);
        EXPECT_TRUE(windowShowsWhatAWholeRepaintShows(*canvas_));
    }

    dragTo({90.0, 70.0});
    sync();
    const kelvo::viewforge::KRRect before = renderer->boundingRectForLayerPatch(topLeft, 0);
    repainted.painted = QRegion();
    const std::uint64_t shown = renderer->outputPictureNumber();
    canvas_->renderFrames();
    canvas_->renderFrames();
    ASSERT_EQ(renderer->outputPictureNumber(), shown + 2);
    sync();
    ASSERT_NE(renderer->boundingRectForLayerPatch(topLeft, 0), before) << "the layer did not move";
    EXPECT_EQ(repainted.painted, QRegion(screen_->rect()));
    EXPECT_TRUE(windowShowsWhatAWholeRepaintShows(*canvas_));
    releaseAt({90.0, 70.0});
    sync();
}

TEST_F(CanvasScreenTest, PressesOnAStateScreenSelectMoveDoubleClickAndShowTheReadoutWhileMoving) {
    openScreen("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    EXPECT_EQ(canvas_->renderComponentForState(0), screen_);
    // The screen is the device's screen in points.
    EXPECT_EQ(screen_->size(), QSize(static_cast<int>(canvas_->canvasScreen().width),
                                     static_cast<int>(canvas_->canvasScreen().height)));

    clickAt({50.0, 40.0});
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model);

    // Pressed on the selected layer and dragged down by 10 through the recognizer's threshold: the layer
    // moves by the whole drag (snapping as a move does), with the readout beside the pointer meanwhile.
    EXPECT_EQ(canvas_->readoutView(), nullptr);
    pressAt({50.0, 40.0});
    sync();
    dragTo({50.0, 43.0});
    dragTo({50.0, 47.0});
    EXPECT_TRUE(canvas_->dragMoving());
    dragTo({50.0, 50.0});
    KECanvasReadoutView* readout = canvas_->readoutView();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->text(), canvas_->readout().text);
    EXPECT_NE(readout->text().find("\xE2\x80\x82"), std::string::npos);
    EXPECT_EQ(readout->text().find(':'), std::string::npos);
    EXPECT_TRUE(readout->isVisible() || !readout->window()->isVisible());
    // Beside the pointer: the screen's (50, 50) is the canvas's (90, 80); the plate starts 10 right, 20 up.
    const QPointF pointer = readout->mapFromGlobal(screen_->mapToGlobal(QPointF(50.0, 50.0)));
    const double s = readout->devicePixelRatioF();
    EXPECT_DOUBLE_EQ(readout->mouseLocation().x(), s * std::round(pointer.x() / s) + 10.0);
    EXPECT_DOUBLE_EQ(readout->mouseLocation().y(), s * std::round(pointer.y() / s) - 20.0);
    releaseAt({50.0, 50.0});
    EXPECT_FALSE(canvas_->dragMoving());
    EXPECT_EQ(canvas_->readoutView(), nullptr);
    sync();
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().y, 26.0);
    editor_->undo();
    sync();
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().y, 16.0);

    // Two presses on a selected text layer open its text; the selection stays.
    const std::uint64_t title = layerNamed("Title");
    clickAt({150.0, 440.0});
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
    pressAt({150.0, 440.0});
    releaseAt({150.0, 440.0});
    pressAt({150.0, 440.0});
    releaseAt({150.0, 440.0});
    EXPECT_EQ(canvas_->editingTextLayer(), title);
    sync();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
    canvas_->endTextEditingForLayer(title);
}

TEST_F(CanvasScreenTest, AnAltDragOnTheScreenMovesACopy) {
    openScreen("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt({50.0, 40.0});
    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    pressAt({50.0, 40.0}, Qt::AltModifier);
    sync();
    send(kelvo::quiltwork::QWGestureEvent::Type::LeftMouseDragged, {50.0, 47.0}, Qt::AltModifier);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvasNewLayers(editor_->root(), before).size() == 1; }));
    sync();
    dragTo({50.0, 50.0});
    releaseAt({50.0, 50.0});
    sync();
    const KEIdentifierList copies = canvasNewLayers(editor_->root(), before);
    ASSERT_EQ(copies.size(), 1u);
    const KECanvasLayerModelRef copy = selectedModel(copies[0]);
    ASSERT_TRUE(copy);
    EXPECT_DOUBLE_EQ(startValue(copy->positionProperty())->floatVec2Value().y, 26.0);
    const KECanvasLayerModelRef original =
        KECanvasLayerModel::modelWithLayerPatch(editor_->root()->findPatchWithIdentifier(topLeft), nullptr);
    EXPECT_DOUBLE_EQ(startValue(original->positionProperty())->floatVec2Value().y, 16.0);
}

TEST_F(CanvasScreenTest, ToolKeysPickToolsAndTheirCursorsAndADragOnTheScreenDrawsOneLayer) {
    openScreen("layer_geometry");
    struct KeyCase {
        char key;
        const char* tool; // empty: no tool
        Qt::CursorShape cursor;
    };
    const KeyCase cases[] = {
        {'r', "Rectangle", Qt::CrossCursor},   {'u', "Rounded Rectangle", Qt::CrossCursor},
        {'o', "Ellipse", Qt::CrossCursor},     {'t', "Text", Qt::IBeamCursor},
        {'h', "Hit Area", Qt::CrossCursor},    {'v', "", Qt::ArrowCursor},
        {'x', "", Qt::ArrowCursor}, // not a tool's key: nothing changes
    };
    for (const KeyCase& c : cases) {
        QTest::keyClick(canvas_.get(), c.key);
        const std::string name = canvas_->currentTool() ? canvas_->currentTool()->localizedName() : "";
        EXPECT_EQ(name, c.tool) << c.key;
        EXPECT_EQ(screen_->cursor().shape(), c.cursor) << c.key;
    }
    // With Control the key belongs to the menus.
    QTest::keyClick(canvas_.get(), 'r', Qt::ControlModifier);
    EXPECT_FALSE(canvas_->currentTool());

    QTest::keyClick(canvas_.get(), 'r');
    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    pressAt({200.0, 300.0});
    sync();
    dragTo({210.0, 310.0});
    sync();
    dragTo({260.0, 350.0});
    releaseAt({260.0, 350.0});
    sync();
    EXPECT_FALSE(canvas_->currentTool());
    EXPECT_EQ(screen_->cursor().shape(), Qt::ArrowCursor);
    const KEIdentifierList added = canvasNewLayers(editor_->root(), before);
    ASSERT_EQ(added.size(), 1u);
    const KECanvasLayerModelRef model =
        KECanvasLayerModel::modelWithLayerPatch(editor_->root()->findPatchWithIdentifier(added[0]), nullptr);
    ASSERT_TRUE(model && model->sizeProperty());
    const KEFloatVec2 size = startValue(model->sizeProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(size.x, 60.0);
    EXPECT_DOUBLE_EQ(size.y, 50.0);
    // Drawing the layer is one undo step.
    editor_->undo();
    sync();
    EXPECT_TRUE(canvasNewLayers(editor_->root(), before).empty());
}

TEST_F(CanvasScreenTest, TheTextFieldOverATextLayerWritesItsTextAndReturnOrEscapeEndIt) {
    openScreen("layer_geometry");
    const std::uint64_t title = layerNamed("Title");
    clickAt({150.0, 440.0});
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
    const KECanvasLayerModelRef model = selectedModel(title);
    ASSERT_TRUE(model && model->textProperty());
    const std::string original = startValue(model->textProperty())->stringValue();
    canvas_->mouseDoubleClickedInState(0, {150.0, 440.0});
    QLineEdit* field = screen_->textEditor();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isHidden());
    EXPECT_EQ(field->text().toStdString(), original);
    // In the layer's font size, in the screen's points.
    ASSERT_TRUE(model->fontSizeProperty());
    KEValueRef fontSize = startValue(model->fontSizeProperty());
    if (!fontSize) {
        fontSize = model->fontSizeProperty()->layerPort()->defaultValue();
    }
    ASSERT_TRUE(fontSize);
    EXPECT_EQ(field->font().pixelSize(), std::lround(fontSize->floatValue() > 0.0 ? fontSize->floatValue() : 12.0));
    // Over the layer's frame on the screen.
    const kelvo::viewforge::KRRect frame = screen_->renderer()->boundingRectForLayerPatch(title, 0);
    EXPECT_NEAR(field->geometry().x(), frame.x, 1.0);
    EXPECT_NEAR(field->geometry().y(), frame.y, 1.0);
    field->selectAll();
    QTest::keyClicks(field, "Hi");
    sync();
    EXPECT_EQ(startValue(model->textProperty())->stringValue(), "Hi");
    // Tool keys are text while the field is open.
    EXPECT_FALSE(canvas_->currentTool());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(canvas_->editingTextLayer(), 0u);
    EXPECT_TRUE(field->isHidden());
    // The typing is one undo step.
    editor_->undo();
    sync();
    EXPECT_EQ(startValue(model->textProperty())->stringValue(), original);

    // The Text tool's click opens an empty field for the new layer; Escape ends it too.
    const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
    QTest::keyClick(canvas_.get(), 't');
    pressAt({300.0, 200.0});
    releaseAt({300.0, 200.0});
    sync();
    const KEIdentifierList added = canvasNewLayers(editor_->root(), before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(canvas_->editingTextLayer(), added[0]);
    EXPECT_FALSE(field->isHidden());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText().toStdString(), "Type something");
    // Where the click was: the new layer has not been drawn yet.
    EXPECT_EQ(field->geometry().topLeft(), QPoint(300, 200));
    QTest::keyClicks(field, "New");
    sync();
    const KECanvasLayerModelRef added0 =
        KECanvasLayerModel::modelWithLayerPatch(editor_->root()->findPatchWithIdentifier(added[0]), nullptr);
    ASSERT_TRUE(added0 && added0->textProperty());
    EXPECT_EQ(startValue(added0->textProperty())->stringValue(), "New");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(canvas_->editingTextLayer(), 0u);
    EXPECT_TRUE(field->isHidden());
}

TEST_F(CanvasScreenTest, FilesDroppedOnAStateScreenBecomeLayersThereAndStayLiveWithAlt) {
    openScreen("layer_geometry");
    const std::string photo =
        (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry" / "resources" / "photo.png")
            .string();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(photo))});
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "with Alt" : "plain");
        const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
        const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
        const QPointF at(120.0, 200.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(screen_, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(screen_, &drop);
        ASSERT_TRUE(kedocumenttest::runUntil([&] {
            settle();
            return !canvasNewLayers(editor_->root(), before).empty();
        }));
        sync();
        const KEIdentifierList added = canvasNewLayers(editor_->root(), before);
        ASSERT_EQ(added.size(), 1u);
        const KEPatchModelRef layer = editor_->root()->findPatchWithIdentifier(added[0]);
        // The drop focused the state it was dropped on.
        EXPECT_EQ(editor_->focus()->selectedCanvasState().value_or(12345), 0u);
        // Its file is a live resource exactly when Alt was held.
        const auto resources = std::dynamic_pointer_cast<KEResourceManager>(editor_->graphSurface()->resourceManager());
        ASSERT_TRUE(resources);
        KEResourceInfoRef info;
        for (const KEPortModelRef& port : layer->inputs()) {
            const KEValueRef value = editor_->valueForPort(port->identifier());
            if (value && value->opaqueValue() != 0) {
                info = resources->resourceInfoForOpaque(value->opaqueValue());
            }
        }
        ASSERT_TRUE(info);
        EXPECT_EQ(info->hasURLForType(KEResourceURLType::Bookmark), alt);
    }
}

// The guides shown are those of the frame drawn: a step that snaps the layer onto the screen's middle
// shows that guide once the moved layer is drawn, and a step away from it drops it once drawn again.
TEST_F(CanvasControllerTest, TheGuidesShownAreThoseOfTheFrameDrawn) {
    openCanvas("layer_geometry");
    KELogCapture log;
    const std::uint64_t topLeft = layerNamed("Top left");
    click(0, {50.0, 40.0});
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    const double middle = canvas_->canvasScreen().width / 2.0;
    const auto hasMiddleGuide = [&] {
        for (const KECanvasGuideModel& guide : canvas_->visibleGuides()) {
            if (guide.axis() == KECanvasGuideAxis::Horizontal && guide.coordinate() == middle) {
                return true;
            }
        }
        return false;
    };
    // The layer is 100 wide with its middle at x 66: 1 point short of the screen's middle it snaps there.
    const double start = canvas_->unionSelectionRect().origin.x + canvas_->unionSelectionRect().size.width / 2.0;
    canvas_->draggedLayers({0.0, 0.0}, KECanvasGestureState::Began);
    EXPECT_FALSE(hasMiddleGuide());
    canvas_->draggedLayers({middle - 1.0 - start, 0.0}, KECanvasGestureState::Changed);
    sync();
    draw();
    sync();
    EXPECT_EQ(canvas_->unionSelectionRect().origin.x + canvas_->unionSelectionRect().size.width / 2.0, middle);
    EXPECT_TRUE(hasMiddleGuide());
    // Away from it: the guide goes once the layer is drawn there.
    canvas_->draggedLayers({middle + 40.0 - start, 0.0}, KECanvasGestureState::Changed);
    sync();
    draw();
    sync();
    EXPECT_FALSE(hasMiddleGuide());

    // Every guide, the selection's own (layer 0) too, while the preference is on.
    kelvo::preferences::KEPreferences::setShowAllGuides(true);
    canvas_->draggedLayers({middle - start, 0.0}, KECanvasGestureState::Changed);
    sync();
    draw();
    sync();
    kelvo::preferences::KEPreferences::setShowAllGuides(false);
    const std::vector<KECanvasGuideModel> all = canvas_->visibleGuides();
    EXPECT_GT(all.size(), 12u);
    EXPECT_EQ(all.size() % 6, 0u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const KECanvasGuideModel& g) { return g.layer() == 0; }), 12);

    canvas_->draggedLayers({middle - start, 0.0}, KECanvasGestureState::Ended);
    EXPECT_TRUE(canvas_->visibleGuides().empty());
    for (const char* broken : {"Unbalanced call", "without a renderer", "Assertion failed"}) {
        EXPECT_EQ(log.count(broken), 0u) << broken;
    }
}

// The guides of the siblings are kept from one drag step to the next only while the frame they were read
// from stands: a sibling that moves mid-drag gives its guides where it is drawn now.
TEST_F(CanvasControllerTest, ASiblingMovedDuringADragGivesItsGuidesWhereItIsDrawnNow) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    const std::uint64_t bottomRight = layerNamed("Bottom right");
    click(0, {50.0, 40.0});
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    const auto middleOf = [&](std::uint64_t layer) {
        const kelvo::viewforge::KRRect rect = canvas_->activeRenderer()->boundingRectForLayerPatch(layer, 0);
        return rect.x + rect.width / 2.0;
    };
    // Both layers are 100 wide: with the middles together, the left edges are the first pair that catches.
    const auto guideAt = [&](double middle) {
        return std::ranges::any_of(canvas_->visibleGuides(), [&](const KECanvasGuideModel& guide) {
            return guide.layer() == bottomRight && guide.axis() == KECanvasGuideAxis::Horizontal &&
                   guide.coordinate() == middle - 50.0;
        });
    };
    // Top left's middle onto Bottom right's, and beside it: a step that reads the frame's guides.
    const double start = middleOf(topLeft);
    const double before = middleOf(bottomRight);
    canvas_->draggedLayers({0.0, 0.0}, KECanvasGestureState::Began);
    canvas_->draggedLayers({before - 0.5 - start, 0.0}, KECanvasGestureState::Changed);
    sync();
    draw();
    sync();
    ASSERT_EQ(middleOf(topLeft), before);
    ASSERT_TRUE(guideAt(before));

    // Bottom right moves 80 points left, as typed into its position field, and is drawn there.
    const KEPatchModelRef sibling = subpatchNamed(editor_->root(), "Bottom right");
    const KEPortModelRef position = sibling->findInputPortWithTag(2);
    ASSERT_NE(position, nullptr);
    editor_->setValue(KEValue::valueWithFloatVec3({-96.0, -16.0, 0.0}), position->identifier());
    sync();
    draw();
    sync();
    const double after = middleOf(bottomRight);
    ASSERT_EQ(after, before - 80.0);

    canvas_->draggedLayers({after + 0.5 - start, 0.0}, KECanvasGestureState::Changed);
    sync();
    draw();
    sync();
    EXPECT_EQ(middleOf(topLeft), after);
    EXPECT_TRUE(guideAt(after));
    EXPECT_FALSE(guideAt(before));
    canvas_->draggedLayers({after - start, 0.0}, KECanvasGestureState::Ended);
}

// The text field stands on the magnified screen: its frame and its font take the magnification, also
// when the magnification changes while the text is edited.
TEST_F(CanvasScreenTest, TheTextFieldFollowsTheMagnification) {
    openScreen("layer_geometry");
    const QFont font = screen_->font();
    struct Row {
        double size;
        double scale;
        int pixels;
    };
    const Row rows[] = {{12.0, 0.5, 6}, {12.0, 2.0, 24}, {12.0, 1.0, 12}, {12.5, 2.0, 25}};
    for (const Row& row : rows) {
        screen_->setDisplayScale(1.0);
        screen_->showTextEditor(7, QRect(20, 30, 200, 40), QString(), font, row.size);
        screen_->setDisplayScale(row.scale);
        ASSERT_NE(screen_->textEditor(), nullptr);
        EXPECT_EQ(screen_->textEditor()->font().pixelSize(), row.pixels) << row.scale;
        EXPECT_EQ(screen_->textEditor()->geometry().topLeft(), QPoint(20, 30) * row.scale) << row.scale;
        EXPECT_EQ(screen_->textEditor()->width(), std::max(120, static_cast<int>(200 * row.scale))) << row.scale;
        screen_->hideTextEditor();
        // Shown at the magnification the screen has.
        screen_->showTextEditor(7, QRect(20, 30, 200, 40), QString(), font, row.size);
        EXPECT_EQ(screen_->textEditor()->font().pixelSize(), row.pixels) << row.scale;
        screen_->hideTextEditor();
    }
}

TEST_F(CanvasScreenTest, ThePaletteSwitchesToolsAndFollowsTheActiveTool) {
    openScreen("layer_geometry");
    KECanvasToolPalette* palette = canvas_->toolPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(canvas_->toolPalette(), palette);
    struct Row {
        const char* tip;
        const char* tool; // empty: no tool
    };
    const Row rows[] = {{"(v) Select", ""},       {"(r) Rectangle", "Rectangle"},
                        {"(u) Rounded Rectangle", "Rounded Rectangle"}, {"(o) Ellipse", "Ellipse"},
                        {"(t) Text", "Text"},     {"(h) Hit Area", "Hit Area"}};
    ASSERT_EQ(palette->tools().size(), std::size(rows));
    // Nothing active: Select is shown active.
    EXPECT_EQ(palette->selectedIndex(), 0);
    // Clicked bottom up, so that each click leaves the tool before it.
    for (int i = static_cast<int>(std::size(rows)) - 1; i >= 0; --i) {
        const Row& row = rows[i];
        EXPECT_EQ(KECanvasToolPalette::toolTipForTool(*palette->tools()[static_cast<std::size_t>(i)]).toStdString(),
                  row.tip);
        const QPoint centre(KECanvasToolPalette::kItemSide / 2, i * KECanvasToolPalette::kItemSide + 16);
        EXPECT_EQ(palette->indexAt(centre), i);
        QTest::mouseClick(palette, Qt::LeftButton, {}, centre);
        const std::string name = canvas_->currentTool() ? canvas_->currentTool()->localizedName() : "";
        EXPECT_EQ(name, row.tool) << row.tip;
        EXPECT_EQ(palette->selectedIndex(), i) << row.tip;
    }
    EXPECT_EQ(palette->indexAt({16.0, 6.5 * KECanvasToolPalette::kItemSide}), -1);
    // A key picks the tool in the palette too, and a finished drawing brings Select back.
    QTest::keyClick(canvas_.get(), 'o');
    EXPECT_EQ(palette->selectedIndex(), 3);
    pressAt({200.0, 300.0});
    sync();
    dragTo({210.0, 310.0});
    sync();
    dragTo({230.0, 330.0});
    releaseAt({230.0, 330.0});
    sync();
    EXPECT_FALSE(canvas_->currentTool());
    EXPECT_EQ(palette->selectedIndex(), 0);
}

// A combiner value stack of the canvas, as the overlay lays it out.
class CanvasValuesStack final : public kelvo::quiltwork::QWComponent, public KEPortValueContainer {
  public:
    CanvasValuesStack() : QWComponent({}, {}) {}
    bool isCanvasCombinerValuesStack() const override { return true; }
};

struct CanvasValueEditorsInstalled {
    CanvasValueEditorsInstalled() { KEInstallPortValueEditors(); }
    ~CanvasValueEditorsInstalled() { KEUninstallValueEditors(); }
    CanvasValueEditorsInstalled(const CanvasValueEditorsInstalled&) = delete;
    CanvasValueEditorsInstalled& operator=(const CanvasValueEditorsInstalled&) = delete;
};

TEST_F(CanvasControllerTest, TabMovesBetweenThePortValuesOnTheCanvasAndLandsOnWholeValues) {
    using namespace kelvo::quiltwork;
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    select(topLeft);
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->positionProperty() && model->opacityProperty() && model->scaleProperty());
    const KEPortModelRef position = model->positionProperty()->layerPort();
    const KEPortModelRef opacity = model->opacityProperty()->layerPort();
    const KEPortModelRef scale = model->scaleProperty()->layerPort();

    // The editors of the values, as the program installs them, for this test only.
    const CanvasValueEditorsInstalled editors;
    // One stack: the position's second component, the opacity, the scale.
    const KEValueFormatterRef formatter = std::make_shared<KEValueFormatter>();
    std::vector<QWComponentLayoutChild> hosts;
    QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
        QWComponentContext<KEValueFormatter> context(formatter);
        double x = 0.0;
        const auto add = [&](const KEPortModelRef& port, std::uint64_t subport) {
            QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
                KEEditorResponder::Canvas, topLeft, port->identifier(), subport, true));
            const auto host = subport == KENotFound
                                  ? KEPortValueHostComponent::newWithPort(port, port->identifier(), true,
                                                                          KEPortValueLocation::PatchNode, nullptr,
                                                                          {}, KENotFound, {})
                                  : KEPortValueHostComponent::newForUnboundLayerVectorSubport(
                                        port, port->identifier() * 10 + subport, subport);
            hosts.push_back({{x, 0.0}, QWComponentLayout(host, {40, 20})});
            x += 50.0;
        };
        add(position, 1);
        add(opacity, KENotFound);
        add(scale, KENotFound);
        return nullptr;
    });
    const QWComponentLayout stack(std::make_shared<CanvasValuesStack>(), {150, 20}, std::move(hosts));
    const QWComponentLayout layout(std::make_shared<CanvasValuesStack>(), {400, 300}, {{{0, 0}, stack}});

    const auto focusedPort = [&] {
        sync();
        const KEEditorFocusRef focus = editor_->focus();
        EXPECT_TRUE(focus && focus->responder() == KEEditorResponder::Canvas &&
                    focus->target() == KEEditorFocusTarget::PortValue);
        return std::pair(focus ? focus->selectedPort() : 0, focus ? focus->selectedSubport() : 0);
    };
    canvas_->valueDidBeginEditing(nullptr, topLeft, opacity->identifier());
    EXPECT_EQ(focusedPort(), std::pair(opacity->identifier(), KENotFound));
    // Without a layout of port values Tab goes nowhere.
    canvas_->valueShouldSelectNextPortInDirection(nullptr, true, topLeft, opacity->identifier());
    EXPECT_EQ(focusedPort(), std::pair(opacity->identifier(), KENotFound));

    canvas_->setPortValuesLayoutProvider([&layout] { return &layout; });
    canvas_->valueShouldSelectNextPortInDirection(nullptr, true, topLeft, opacity->identifier());
    EXPECT_EQ(focusedPort(), std::pair(scale->identifier(), KENotFound));
    // Forward past the last wraps round to the position's component, taken as the whole position.
    canvas_->valueShouldSelectNextPortInDirection(nullptr, true, topLeft, scale->identifier());
    EXPECT_EQ(focusedPort(), std::pair(position->identifier(), KENotFound));
    canvas_->valueDidBeginEditingSubport(nullptr, topLeft, position->identifier(), 1);
    EXPECT_EQ(focusedPort(), std::pair(position->identifier(), std::uint64_t{1}));
    // Shift-Tab from the component: back round to the scale.
    canvas_->valueShouldSelectNextPortInDirection(nullptr, false, topLeft, position->identifier());
    EXPECT_EQ(focusedPort(), std::pair(scale->identifier(), KENotFound));
    canvas_->valueShouldEndEditing(nullptr, topLeft, scale->identifier());
    sync();
    EXPECT_NE(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
}

TEST_F(CanvasScreenTest, TheCanvasTakesTheKeyboardWhenFocusedButNotFromAnOpenTextField) {
    openScreen("layer_geometry");
    auto* elsewhere = new QLineEdit(canvas_.get());
    elsewhere->move(500, 10);
    canvas_->show();
    canvas_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(canvas_.get()));
    const auto focusElsewhere = [&] {
        elsewhere->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), elsewhere);
    };

    // A press in an empty area of the canvas, the surface turned focused, a selection on the canvas.
    focusElsewhere();
    canvas_->mouseDownInEmptyArea();
    EXPECT_EQ(QApplication::focusWidget(), canvas_.get());
    sync();
    focusElsewhere();
    canvas_->setFocused(true);
    EXPECT_TRUE(canvas_->focused());
    EXPECT_EQ(QApplication::focusWidget(), canvas_.get());
    focusElsewhere();
    canvas_->setFocused(true); // already focused: nothing
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
    const std::uint64_t title = layerNamed("Title");
    canvas_->focusLayersInState({title}, 0);
    sync();
    EXPECT_EQ(QApplication::focusWidget(), canvas_.get());
    draw();
    sync();

    // The open text field keeps the keyboard through the focus changes that follow.
    canvas_->mouseDoubleClickedInState(0, {150.0, 440.0});
    ASSERT_EQ(canvas_->editingTextLayer(), title);
    EXPECT_EQ(QApplication::focusWidget(), screen_->textEditor());
    canvas_->focusLayersInState({title}, 0);
    sync();
    EXPECT_EQ(QApplication::focusWidget(), screen_->textEditor());
    // Ended, the keyboard is the canvas's again.
    QTest::keyClick(screen_->textEditor(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), canvas_.get());
    canvas_->hide();
}

TEST_F(CanvasScreenTest, EachStatesScreenSelectsInItsStateAndDeleteRemovesTheSelectedState) {
    openScreen("layer_geometry");
    canvas_->canvasAddState();
    sync();
    ASSERT_EQ(canvas_->stateIdentifiers().size(), 2u);
    const std::uint64_t added = canvas_->stateIdentifiers()[1];
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvas_->rendererForState(added) != nullptr; }));
    draw();
    auto* second = new KECanvasRenderComponent(*canvas_, added, canvas_.get());
    second->move(460, 30);
    EXPECT_EQ(canvas_->renderComponentForState(added), second);
    EXPECT_NE(second->renderer(), screen_->renderer());

    // A click on the second screen selects the layer there, in its state.
    const std::uint64_t topLeft = layerNamed("Top left");
    KECanvasRenderComponent* first = screen_;
    screen_ = second;
    clickAt({50.0, 40.0});
    EXPECT_EQ(canvas_->selectedStateId(), added);
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    // The canvas and the second screen are 460 points apart.
    EXPECT_EQ(canvas_->convertPointToSimulatedScreen({510.0, 70.0}, added), (KEPoint{50.0, 40.0}));
    screen_ = first;
    clickAt({50.0, 40.0});
    EXPECT_EQ(canvas_->selectedStateId(), 0u);

    // With the added state selected and no layer, Delete deletes the state.
    canvas_->selectCanvasState(added);
    sync();
    QTest::keyClick(canvas_.get(), Qt::Key_Delete);
    sync();
    EXPECT_EQ(canvas_->stateIdentifiers().size(), 1u);
}

TEST_F(CanvasScreenTest, TheApplicationsOwnMouseEventsReachTheScreensRecognizers) {
    openScreen("layer_geometry");
    canvas_->show();
    canvas_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(canvas_.get()));
    const std::uint64_t topLeft = layerNamed("Top left");
    // Through the window, as the display server delivers them.
    QWindow* window = canvas_->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto at = [&](int x, int y) { return screen_->mapTo(canvas_.get(), QPoint(x, y)); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(50, 40));
    sync();
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(50, 40));
    sync();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    // The click gave the canvas the keyboard.
    EXPECT_EQ(QApplication::focusWidget(), canvas_.get());
    draw();
    sync();
    QTest::mousePress(window, Qt::LeftButton, {}, at(50, 40));
    sync();
    QTest::mouseMove(window, at(50, 47));
    QTest::mouseMove(window, at(50, 50));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(50, 50));
    sync();
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model);
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().y, 26.0);
    canvas_->hide();
}

struct CanvasDrawCase {
    QPointF from, to;
    KERect frame;
};

TEST_F(CanvasScreenTest, ADrawnRectangleTakesTheFrameOfTheDragWhicheverWayItGoes) {
    openScreen("layer_geometry");
    const CanvasDrawCase cases[] = {
        {{200.0, 300.0}, {260.0, 350.0}, {{200.0, 300.0}, {60.0, 50.0}}},
        // Up and to the left: the press is the frame's bottom right.
        {{100.0, 150.0}, {60.0, 100.0}, {{60.0, 100.0}, {40.0, 50.0}}},
    };
    for (const CanvasDrawCase& c : cases) {
        SCOPED_TRACE(c.from.x());
        const std::set<std::uint64_t> before = canvasLayerSet(editor_->root());
        QTest::keyClick(canvas_.get(), 'r');
        pressAt(c.from);
        sync();
        dragTo(c.from + (c.to - c.from) / 2.0);
        sync();
        dragTo(c.to);
        releaseAt(c.to);
        sync();
        draw();
        const KEIdentifierList added = canvasNewLayers(editor_->root(), before);
        ASSERT_EQ(added.size(), 1u);
        const kelvo::viewforge::KRRect frame = screen_->renderer()->boundingRectForLayerPatch(added[0], 0);
        EXPECT_NEAR(frame.x, c.frame.origin.x, 0.01);
        EXPECT_NEAR(frame.y, c.frame.origin.y, 0.01);
        EXPECT_NEAR(frame.width, c.frame.size.width, 0.01);
        EXPECT_NEAR(frame.height, c.frame.size.height, 0.01);
    }
}

struct CanvasConversionCase {
    KEPoint canvas;
    KEPoint screen;
};

TEST_F(CanvasScreenTest, PointsConvertBetweenTheCanvasAndAStateScreen) {
    openScreen("layer_geometry");
    // The screen stands at (40, 30) on the canvas; the way to the screen rounds, halves away from zero.
    const CanvasConversionCase cases[] = {
        {{50.0, 40.0}, {10.0, 10.0}},
        {{50.4, 40.6}, {10.0, 11.0}},
        {{40.5, 29.5}, {1.0, -1.0}},
        {{0.0, 0.0}, {-40.0, -30.0}},
    };
    for (const CanvasConversionCase& c : cases) {
        EXPECT_EQ(canvas_->convertPointToSimulatedScreen(c.canvas, 0), c.screen) << c.canvas.x << "," << c.canvas.y;
    }
    EXPECT_EQ(canvas_->convertPointFromSimulatedScreen({10.25, 10.5}, 0), (KEPoint{50.25, 40.5}));
    EXPECT_EQ(canvas_->convertRectFromSimulatedScreen({{16.0, 16.0}, {100.0, 60.0}}, 0),
              (KERect{{56.0, 46.0}, {100.0, 60.0}}));
    EXPECT_EQ(canvas_->convertRectToSimulatedScreen({{56.0, 46.0}, {100.0, 60.0}}, 0),
              (KERect{{16.0, 16.0}, {100.0, 60.0}}));
    // A state without a screen on the canvas converts to zero.
    EXPECT_EQ(canvas_->convertPointToSimulatedScreen({50.0, 40.0}, 12345), KEPoint{});
    EXPECT_EQ(canvas_->convertRectFromSimulatedScreen({{1.0, 2.0}, {3.0, 4.0}}, 12345), KERect{});
    // The screen gone, so is its conversion.
    delete screen_;
    screen_ = nullptr;
    EXPECT_EQ(canvas_->renderComponentForState(0), nullptr);
    EXPECT_EQ(canvas_->convertPointFromSimulatedScreen({1.0, 1.0}, 0), KEPoint{});
}

TEST(CanvasRenderRecognizers, OnlyAClickWithADragAndADoubleClickWithAClickRecognizeTogether) {
    using R = KECanvasRenderRecognizer;
    const R all[] = {R::Click, R::Drag, R::DoubleClick};
    for (const R asked : all) {
        for (const R other : all) {
            const bool expected = (asked == R::Click && other == R::Drag) || (asked == R::DoubleClick && other == R::Click);
            EXPECT_EQ(KECanvasRenderComponent::recognizesTogether(asked, other), expected)
                << static_cast<int>(asked) << " with " << static_cast<int>(other);
        }
    }
}

TEST_F(CanvasControllerTest, ARubberBandStartsOnTheDevicePixelGrid) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    // On the scale-2 screen (5.3, 5.2) lies on the pixel at (5.5, 5); the band runs from there.
    canvas_->mouseDownInState(0, {5.3, 5.2});
    sync();
    canvas_->mouseDraggedInState(0, {20.0, 20.0}, KECanvasGestureState::Began);
    canvas_->mouseDraggedInState(0, {60.0, 60.0}, KECanvasGestureState::Changed);
    EXPECT_EQ(canvas_->dragSelectionRect(), (KERect{{5.5, 5.0}, {54.5, 55.0}}));
    // Dragged back past its start, the band turns round its start.
    canvas_->mouseDraggedInState(0, {2.5, 1.0}, KECanvasGestureState::Changed);
    EXPECT_EQ(canvas_->dragSelectionRect(), (KERect{{2.5, 1.0}, {3.0, 4.0}}));
    canvas_->mouseDraggedInState(0, {60.0, 60.0}, KECanvasGestureState::Changed);
    sync();
    canvas_->mouseUpInState(0, {60.0, 60.0});
    EXPECT_EQ(canvas_->dragSelectionRect(), KERect{});
    sync();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
}

TEST_F(CanvasControllerTest, AScrubIsOneUndoStepAndASubportEditFocusesTheComponent) {
    openCanvas("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    select(topLeft);
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->opacityProperty() && model->positionProperty());
    const std::uint64_t opacity = model->opacityProperty()->layerPort()->identifier();
    const KEValueRef original = editor_->valueForPort(opacity);

    canvas_->valueDidBeginScrubbing(topLeft, opacity);
    EXPECT_TRUE(canvas_->scrubbing());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    canvas_->valueComponentChanged(KEValue::valueWithFloat(0.4), opacity);
    sync();
    canvas_->valueComponentChanged(KEValue::valueWithFloat(0.3), opacity);
    // No value changes nothing.
    canvas_->valueComponentChanged(nullptr, opacity);
    canvas_->valueDidEndScrubbing(topLeft, opacity);
    EXPECT_FALSE(canvas_->scrubbing());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    sync();
    EXPECT_DOUBLE_EQ(editor_->valueForPort(opacity)->floatValue(), 0.3);
    editor_->undo();
    sync();
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(opacity), original));

    const std::uint64_t position = model->positionProperty()->layerPort()->identifier();
    canvas_->valueDidBeginEditing(topLeft, position, 1);
    sync();
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Canvas);
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    EXPECT_EQ(editor_->focus()->selectedPort(), position);
    EXPECT_EQ(editor_->focus()->selectedSubport(), 1u);
    canvas_->valueShouldEndEditing();
}

} // namespace
