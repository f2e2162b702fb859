// The canvas as seen: the handles' rules, the opacity digits and the layout paddings as tables, then the
// canvas view on a real document and engine, driven by the window's own mouse and key events: a click on
// a layer selects it, a drag moves it, a handle resizes, scales or rotates it, the zoom scales the screens
// and the presses on them, and keys set opacity and nudge, each checked in the document's values.

#include "Canvas/KECanvasView.h"
#include "Canvas/Components/KECanvasOverlayComponents.h"
#include "Canvas/KECanvasOverlayHostView.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "Values/KEPortValueEditors.h"

#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasReadoutView.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/Views/KELayerHandlesView.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Viewforge/renderer.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// ======== Rules

struct HandleAllowedCase {
    bool width, height;
    std::vector<int> allowed;
};

TEST(CanvasLayerHandles, WhichHandlesShowForTheSizableAxes) {
    const HandleAllowedCase cases[] = {
        {true, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {true, false, {3, 4}},
        {false, true, {1, 6}},
        {false, false, {}},
    };
    for (const HandleAllowedCase& c : cases) {
        std::vector<int> allowed;
        for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
            if (KELayerHandles::handleAllowed(i, c.width, c.height)) {
                allowed.push_back(i);
            }
        }
        EXPECT_EQ(allowed, c.allowed) << c.width << c.height;
    }
    // Centred on the corner or edge midpoint.
    const KERect bounds{{10.0, 20.0}, {100.0, 60.0}};
    EXPECT_EQ(KELayerHandles::handleFrame(0, bounds), (KERect{{5.0, 15.0}, {10.0, 10.0}}));
    EXPECT_EQ(KELayerHandles::handleFrame(4, bounds), (KERect{{105.0, 45.0}, {10.0, 10.0}}));
    EXPECT_EQ(KELayerHandles::handleFrame(7, bounds), (KERect{{105.0, 75.0}, {10.0, 10.0}}));
}

struct ResizeCase {
    int handle;
    KEPoint to; // from (0, 0)
    KERect frame;
    KERect aspect;
};

TEST(CanvasLayerHandles, AResizeMovesTheEdgesTheHandleNamesAndTurnsOverRatherThanGoingNegative) {
    const KERect initial{{10.0, 10.0}, {100.0, 50.0}};
    const ResizeCase cases[] = {
        // Bottom right by (50, 20): the smaller ratio (1.4) keeps the aspect, inside the pulled frame.
        {7, {50.0, 20.0}, {{10.0, 10.0}, {150.0, 70.0}}, {{10.0, 10.0}, {140.0, 70.0}}},
        // Top left by (10, 10): the smaller ratio (0.8); the bottom right corner stays.
        {0, {10.0, 10.0}, {{20.0, 20.0}, {90.0, 40.0}}, {{30.0, 20.0}, {80.0, 40.0}}},
        // Bottom right by (40, 0): the height's ratio (1) is the smaller, so the frame stays as it was.
        {7, {40.0, 0.0}, {{10.0, 10.0}, {140.0, 50.0}}, {{10.0, 10.0}, {100.0, 50.0}}},
        // The right edge: height follows about the middle when keeping the aspect.
        {4, {100.0, 30.0}, {{10.0, 10.0}, {200.0, 50.0}}, {{10.0, -15.0}, {200.0, 100.0}}},
        // The left edge dragged 130 right, past the right edge: the frame turns over.
        {3, {130.0, 0.0}, {{110.0, 10.0}, {30.0, 50.0}}, {{110.0, 27.5}, {30.0, 15.0}}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.handle);
        const KEPoint direction = KELayerHandles::directionForHandle(c.handle);
        EXPECT_EQ(KELayerHandles::resizedFrame(initial, direction, {0.0, 0.0}, c.to), c.frame);
        EXPECT_EQ(KELayerHandles::aspectRatioFrame(initial, direction, {0.0, 0.0}, c.to), c.aspect);
    }
}

struct ScaleCase {
    KEPoint initial, current;
    double scale;
};

TEST(CanvasLayerHandles, ScaleAndRotationAroundTheCentre) {
    const KEPoint center{100.0, 100.0};
    const ScaleCase scales[] = {
        {{200.0, 200.0}, {150.0, 150.0}, 0.5}, // halfway to the centre
        {{200.0, 200.0}, {50.0, 50.0}, -0.5},  // past the centre
        {{200.0, 200.0}, {300.0, 250.0}, 1.5}, // the smaller ratio wins
        {{100.0, 200.0}, {400.0, 300.0}, 2.0}, // no horizontal offset: the vertical decides
        {{100.0, 100.0}, {150.0, 150.0}, 1.0}, // on the centre: unchanged
    };
    for (const ScaleCase& c : scales) {
        EXPECT_DOUBLE_EQ(KELayerHandles::currentScale(center, c.initial, c.current), c.scale)
            << c.current.x << "," << c.current.y;
    }
    EXPECT_DOUBLE_EQ(KELayerHandles::currentRotation(center, {200.0, 100.0}, {200.0, 100.0}), 0.0);
    // From the right of the centre to below it is a clockwise quarter on screen.
    EXPECT_NEAR(KELayerHandles::currentRotation(center, {200.0, 100.0}, {100.0, 200.0}), 90.0, 1e-9);
    EXPECT_NEAR(KELayerHandles::currentRotation(center, {200.0, 100.0}, {100.0, 0.0}), -90.0, 1e-9);

    EXPECT_EQ(KELayerHandles::gestureForModifiers({}), KELayerHandleGesture::Resize);
    EXPECT_EQ(KELayerHandles::gestureForModifiers(Qt::ShiftModifier), KELayerHandleGesture::Resize);
    EXPECT_EQ(KELayerHandles::gestureForModifiers(Qt::AltModifier), KELayerHandleGesture::Scale);
    EXPECT_EQ(KELayerHandles::gestureForModifiers(Qt::ControlModifier), KELayerHandleGesture::Rotate);
    EXPECT_EQ(KELayerHandles::gestureForModifiers(Qt::ControlModifier | Qt::AltModifier),
              KELayerHandleGesture::Rotate);
}

struct OpacityCase {
    std::string typed;
    double opacity;
};

TEST(CanvasView, TypedDigitsBecomeAnOpacityAndStatesAreSpacedByTheirPortStacks) {
    const OpacityCase cases[] = {
        {"5", 0.5}, {"0", 1.0}, {"05", 0.05}, {"75", 0.75}, {"753", 0.3},
    };
    for (const OpacityCase& c : cases) {
        KECanvasOpacityFormatter formatter;
        double opacity = -1.0;
        for (const char character : c.typed) {
            opacity = formatter.appendCharacterAndFormatAsOpacity(character);
        }
        EXPECT_DOUBLE_EQ(opacity, c.opacity) << c.typed;
    }
    EXPECT_FALSE(KECanvasOpacityFormatter::characterIsValidDigit('a'));
    EXPECT_DOUBLE_EQ(KECanvasViewLayout::rightPaddingForPortStackWidth(0.0, 1.0), 95.0);
    EXPECT_DOUBLE_EQ(KECanvasViewLayout::rightPaddingForPortStackWidth(260.0, 1.0), 280.0);
    EXPECT_DOUBLE_EQ(KECanvasViewLayout::rightPaddingForPortStackWidth(260.0, 0.5), 300.0);
}

// ======== The canvas view on a document

class CanvasViewTest : public keeditortest::EditorFixture {
  protected:
    void TearDown() override {
        canvas_.reset();
        EditorFixture::TearDown();
    }

    void openView(const std::string& example) {
        open(example);
        KEEditorSurfaceContext context;
        context.editor = editor_.get();
        context.document = document_;
        context.patchLibrary = &editor_->patchLibrary();
        context.valueFormatter = editor_->valueFormatter();
        canvas_ = std::make_unique<KECanvasController>(context);
        canvas_->setRenderersRunOnTheirOwn(false);
        canvas_->resize(1200, 1000);
        view_ = canvas_->canvasView();
        syncView();
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return canvas_->activeRenderer() != nullptr; }));
        drawFrames();
        canvas_->show();
        canvas_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas_.get()));
        window_ = canvas_->windowHandle();
        ASSERT_NE(window_, nullptr);
    }

    void syncView() {
        kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(20));
        settle();
        canvas_->setDevice(editor_->device());
        canvas_->setRoot(editor_->root());
        canvas_->setCurrentPatch(editor_->currentPatch());
        canvas_->setFocus(editor_->focus());
        canvas_->setProps(editor_->props());
    }

    void drawFrames() {
        for (int i = 0; i < 3; ++i) {
            canvas_->renderFrames();
            kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(5));
        }
        syncView();
    }

    std::uint64_t layerNamed(const std::string& name) {
        const KEPatchModelRef layer = subpatchNamed(editor_->root(), name);
        return layer ? layer->identifier() : 0;
    }

    // Adds a second state to the open document and waits until its screen has a renderer: the state's
    // identifier, or 0 when it was not added or never got one.
    std::uint64_t addSecondStateWithRenderer() {
        canvas_->canvasAddState();
        syncView();
        if (canvas_->stateIdentifiers().size() != 2u) {
            return 0;
        }
        const std::uint64_t added = canvas_->stateIdentifiers()[1];
        return kedocumenttest::runUntil([&] { return canvas_->rendererForState(added) != nullptr; }) ? added : 0;
    }

    KECanvasLayerModelRef selectedModel(std::uint64_t layer) const {
        for (const KECanvasLayerModelRef& model : canvas_->selectedLayerModels()) {
            if (model->identifier() == layer) {
                return model;
            }
        }
        return nullptr;
    }

    KEValueRef startValue(const KECanvasPropertyRef& property) {
        KEPortModelRef port = canvas_->portModelForCombinerStack(property->combinerStack(), 0);
        if (!port) {
            port = property->layerPort();
        }
        return editor_->valueForPort(port->identifier());
    }

    // A point of state 0's screen, in the window.
    QPoint atScreen(KEPoint point) {
        KECanvasRenderComponent* screen = view_->screenForState(0);
        const double s = screen->displayScale();
        return screen->mapTo(canvas_.get(), QPointF(point.x * s, point.y * s)).toPoint();
    }

    void clickAt(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(window_, Qt::LeftButton, modifiers, at);
        syncView();
        QTest::mouseRelease(window_, Qt::LeftButton, modifiers, at);
        syncView();
        drawFrames();
    }

    // A press, two moves and the release, as the display server delivers them.
    void dragWindow(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(window_, Qt::LeftButton, modifiers, from);
        syncView();
        // Past the recognizer's threshold first, then on to the end.
        QTest::mouseMove(window_, from + (to - from) * 0.7);
        QTest::mouseMove(window_, to);
        QTest::mouseRelease(window_, Qt::LeftButton, modifiers, to);
        syncView();
        drawFrames();
    }

    // Moves with modifiers, which QTest::mouseMove cannot carry.
    void dragHandle(KELayerHandlesView* handles, int index, QPoint by, Qt::KeyboardModifiers modifiers = {}) {
        KELayerHandleView* handle = handles->handle(index);
        const QPoint from = handle->mapTo(canvas_.get(), QPoint(5, 5));
        const QPoint middle = from + by / 2;
        const QPoint to = from + by;
        QTest::mousePress(window_, Qt::LeftButton, modifiers, from);
        for (const QPoint& p : {middle, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(canvas_->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QApplication::sendEvent(handle, &move);
        }
        QTest::mouseRelease(window_, Qt::LeftButton, modifiers, to);
        syncView();
        drawFrames();
    }

    // A point of `state`'s screen, in the window.
    QPoint atState(std::uint64_t state, KEPoint point) {
        KECanvasRenderComponent* screen = view_->screenForState(state);
        const double s = screen->displayScale();
        return screen->mapTo(canvas_.get(), QPointF(point.x * s, point.y * s)).toPoint();
    }

    // A move of the pointer to `at` (window coordinates) with modifiers, which QTest::mouseMove cannot carry;
    // the buttons are those QTest holds down.
    void moveTo(QPoint at, Qt::KeyboardModifiers modifiers) {
        QTest::mouseEvent(QTest::MouseMove, window_, Qt::NoButton, modifiers, at);
    }

    KEIdentifierList rootLayers() const {
        KEIdentifierList layers;
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            layers.push_back(patch->identifier());
        }
        return layers;
    }

    // The model of any layer of the root, with the editor's bindings.
    KECanvasLayerModelRef layerModel(std::uint64_t layer) const {
        const KEPatchModelRef patch = editor_->root()->findPatchWithIdentifier(layer);
        return patch ? KECanvasLayerModel::modelWithLayerPatch(patch, editor_->props()->bindingsState())
                     : nullptr;
    }

    std::unique_ptr<KECanvasController> canvas_;
    KECanvasView* view_ = nullptr;
    QWindow* window_ = nullptr;
};

TEST_F(CanvasViewTest, TheStatesScreensAreLaidOutAsTheStateTreeWithTheStartStateFirst) {
    openView("layer_geometry");
    const KECanvasScreen screen = canvas_->canvasScreen();
    KECanvasRenderComponent* start = view_->screenForState(0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(canvas_->renderComponentForState(0), start);
    EXPECT_EQ(start->size(),
              QSize(static_cast<int>(std::ceil(screen.width)), static_cast<int>(std::ceil(screen.height))));
    // 300 points inside the pane.
    EXPECT_EQ(start->pos(), QPoint(300, 300));

    // A second state: its screen stands in the next column, level with its parent, 95 points apart.
    canvas_->canvasAddState();
    syncView();
    ASSERT_EQ(canvas_->stateIdentifiers().size(), 2u);
    const std::uint64_t second = canvas_->stateIdentifiers()[1];
    KECanvasRenderComponent* next = view_->screenForState(second);
    ASSERT_NE(next, nullptr);
    // The start state has no switch of its own, so the narrow spacing.
    EXPECT_NEAR(next->x(), 300.0 + screen.width + 95.0, 1.0);
    EXPECT_EQ(next->y(), 300);
    const auto frames = view_->canvasStateFrames();
    EXPECT_EQ(frames.size(), 2u);

    // Deleted, its screen goes.
    canvas_->selectCanvasState(second);
    syncView();
    EXPECT_EQ(canvas_->selectedStateId(), second);
    QTest::keyClick(canvas_.get(), Qt::Key_Delete);
    syncView();
    EXPECT_EQ(canvas_->stateIdentifiers().size(), 1u);
    EXPECT_EQ(view_->canvasStateFrames().size(), 1u);
}

TEST_F(CanvasViewTest, ClickDragResizeScaleAndRotateThroughTheWindowWriteTheDocument) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atScreen({50.0, 40.0}));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->sizeProperty() && model->positionProperty());

    // The handles stand over the layer's frame (16, 16, 100, 60) on the screen.
    KELayerHandlesView* handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    const QPointF origin = view_->transformFromContent().map(QPointF(16.0, 16.0));
    EXPECT_DOUBLE_EQ(handles->bounds().origin.x, origin.x());
    EXPECT_DOUBLE_EQ(handles->bounds().size.width, 100.0);
    for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
        EXPECT_TRUE(handles->handleVisible(i)) << i;
    }

    // A drag of the layer's middle moves it.
    dragWindow(atScreen({50.0, 40.0}), atScreen({50.0, 50.0}));
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().y, 26.0);

    // The bottom-right handle pulled by (50, 20) resizes it.
    handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    dragHandle(handles, 7, {50, 20});
    KEFloatVec2 size = startValue(model->sizeProperty())->floatVec2Value();
    EXPECT_DOUBLE_EQ(size.x, 150.0);
    EXPECT_DOUBLE_EQ(size.y, 80.0);
    // After the release every handle shows again.
    handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles->showOnlyHandle(), KELayerHandles::kAllHandles);

    // With Alt the same handle scales: halfway to the centre is half the scale.
    ASSERT_TRUE(model->scaleProperty());
    const KERect b = handles->bounds();
    const QPoint halfway(static_cast<int>(-b.size.width / 4.0), static_cast<int>(-b.size.height / 4.0));
    dragHandle(handles, 7, halfway, Qt::AltModifier);
    EXPECT_NEAR(startValue(model->scaleProperty())->floatValue(), 0.5, 0.02);
    editor_->undo();
    syncView();
    drawFrames();

    // With Control it rotates: from the right handle to straight below the centre is a quarter clockwise.
    const std::uint64_t turned = layerNamed("Turned");
    ASSERT_NE(turned, 0u);
    canvas_->focusLayersInState({topLeft}, 0);
    syncView();
    drawFrames();
    handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    ASSERT_TRUE(model->rotationProperty());
    const double before = canvas_->rotationForProperty(model->rotationProperty(), 0);
    const KERect r = handles->bounds();
    const QPoint quarter(static_cast<int>(-r.size.width / 2.0), static_cast<int>(r.size.width / 2.0));
    dragHandle(handles, 4, quarter, Qt::ControlModifier);
    EXPECT_NEAR(startValue(model->rotationProperty())->valueForComponentIndex(2), before + 90.0, 1.0);
}

TEST_F(CanvasViewTest, ZoomScalesTheScreensAndThePressesOnThemWithinItsLimits) {
    openView("layer_geometry");
    const KECanvasScreen screen = canvas_->canvasScreen();
    enum class Zoom { In, Out, Actual };
    struct ZoomStep {
        Zoom command;
        double magnification;
    };
    const ZoomStep steps[] = {
        {Zoom::In, 2.0},    {Zoom::In, 4.0},     {Zoom::In, 8.0},   {Zoom::In, 16.0},
        {Zoom::In, 16.0},   {Zoom::Actual, 1.0}, {Zoom::Out, 0.5},  {Zoom::Out, 0.25},
        {Zoom::Out, 0.125}, {Zoom::Out, 0.0625}, {Zoom::Out, 0.05}, {Zoom::Out, 0.05},
    };
    for (const ZoomStep& step : steps) {
        switch (step.command) {
        case Zoom::In:
            view_->zoomIn();
            break;
        case Zoom::Out:
            view_->zoomOut();
            break;
        case Zoom::Actual:
            view_->zoom100();
            break;
        }
        EXPECT_DOUBLE_EQ(view_->magnification(), step.magnification);
        EXPECT_EQ(view_->screenForState(0)->width(),
                  static_cast<int>(std::ceil(screen.width * step.magnification)));
    }
    view_->setMagnification(100.0);
    EXPECT_DOUBLE_EQ(view_->magnification(), 16.0);
    // A pane smaller than the visible area sits in its middle.
    view_->setMagnification(0.05);
    const QWidget* pane = view_->scrollView()->widget();
    const QWidget* visible = view_->scrollView()->viewport();
    EXPECT_NEAR(pane->x(), (visible->width() - pane->width()) / 2.0, 1.0);

    // At magnification 2 the keyboard zooms back to 1 and in again; a drag of 20 pixels moves by 10 points.
    view_->zoom100();
    QTest::keyClick(canvas_.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view_->magnification(), 2.0);
    QScrollArea* scroll = view_->scrollView();
    // Scrolled so that the screen's top left shows.
    scroll->horizontalScrollBar()->setValue(view_->screenForState(0)->x() - 20);
    scroll->verticalScrollBar()->setValue(view_->screenForState(0)->y() - 20);
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atScreen({50.0, 40.0}));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model);
    const QPoint from = atScreen({50.0, 40.0});
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    syncView();
    QTest::mouseMove(window_, from + QPoint(0, 14));
    QTest::mouseMove(window_, from + QPoint(0, 20));
    // The readout stands beside the pointer on the magnified screen: 10 right, 20 up.
    KECanvasReadoutView* readout = canvas_->readoutView();
    ASSERT_NE(readout, nullptr);
    const QPointF pointer = readout->mapFromGlobal(canvas_->mapToGlobal(QPointF(from + QPoint(0, 20))));
    const double s = readout->devicePixelRatioF();
    EXPECT_DOUBLE_EQ(readout->mouseLocation().x(), s * std::round(pointer.x() / s) + 10.0);
    EXPECT_DOUBLE_EQ(readout->mouseLocation().y(), s * std::round(pointer.y() / s) - 20.0);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, from + QPoint(0, 20));
    syncView();
    drawFrames();
    EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().y, 26.0);
    // The handles follow the magnified frame.
    KELayerHandlesView* handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    EXPECT_DOUBLE_EQ(handles->bounds().size.width, 200.0);
    QTest::keyClick(canvas_.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view_->magnification(), 1.0);
}

TEST_F(CanvasViewTest, DigitsSetTheOpacityArrowsNudgeAndEscapeLeavesToolMode) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atScreen({50.0, 40.0}));
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->opacityProperty());
    QTest::keyClick(canvas_.get(), '5');
    syncView();
    EXPECT_DOUBLE_EQ(startValue(model->opacityProperty())->floatValue(), 0.5);

    struct NudgeCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double dx, dy;
    };
    const NudgeCase nudges[] = {
        {Qt::Key_Right, {}, 1.0, 0.0},
        {Qt::Key_Up, {}, 0.0, -1.0},
        {Qt::Key_Down, Qt::ShiftModifier, 0.0, 10.0},
        {Qt::Key_Left, Qt::ShiftModifier, -10.0, 0.0},
    };
    for (const NudgeCase& c : nudges) {
        canvas_->focusLayersInState({topLeft}, 0);
        syncView();
        const KEFloatVec2 before = startValue(model->positionProperty())->floatVec2Value();
        QTest::keyClick(canvas_.get(), c.key, c.modifiers);
        syncView();
        const KEFloatVec2 after = startValue(model->positionProperty())->floatVec2Value();
        EXPECT_DOUBLE_EQ(after.x - before.x, c.dx) << c.key;
        EXPECT_DOUBLE_EQ(after.y - before.y, c.dy) << c.key;
    }

    QTest::keyClick(canvas_.get(), 'r');
    ASSERT_NE(canvas_->currentTool(), nullptr);
    // Picking a tool leaves the selected layer's handles as they were.
    KELayerHandlesView* handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
        EXPECT_TRUE(handles->handleVisible(i)) << i;
    }
    QTest::keyClick(canvas_.get(), Qt::Key_Escape);
    EXPECT_EQ(canvas_->currentTool(), nullptr);
}

} // namespace

namespace {

TEST_F(CanvasViewTest, AMoveShowsTheGuidesItSnapsToUntilItEnds) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atScreen({50.0, 40.0}));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    EXPECT_TRUE(canvas_->visibleGuides().empty());
    QTest::mousePress(window_, Qt::LeftButton, {}, atScreen({50.0, 40.0}));
    syncView();
    QTest::mouseMove(window_, atScreen({50.0, 47.0}));
    // Moved 1 point back towards where it stood: the layer's old edges catch it.
    QTest::mouseMove(window_, atScreen({50.0, 41.0}));
    ASSERT_TRUE(canvas_->dragMoving());
    EXPECT_FALSE(canvas_->visibleGuides().empty());
    QTest::mouseRelease(window_, Qt::LeftButton, {}, atScreen({50.0, 41.0}));
    syncView();
    EXPECT_TRUE(canvas_->visibleGuides().empty());
}

// The readout tells where the layer goes; the picture shows it there a frame later. Both change on screen
// together: the readout draws its new text and place with the selected state's next frame, or shortly after
// when no frame comes.
TEST_F(CanvasViewTest, TheReadoutChangesOnScreenWithTheFrameThatShowsTheMove) {
    openView("layer_geometry");
    clickAt(atScreen({50.0, 40.0}));
    QTest::mousePress(window_, Qt::LeftButton, {}, atScreen({50.0, 40.0}));
    syncView();
    // The first move begins the drag; the next one moves the layer.
    QTest::mouseMove(window_, atScreen({50.0, 47.0}));
    QTest::mouseMove(window_, atScreen({50.0, 60.0}));
    KECanvasReadoutView* readout = canvas_->readoutView();
    ASSERT_NE(readout, nullptr);
    // The first text comes with the window made for it.
    EXPECT_FALSE(readout->holdsChanges());
    EXPECT_EQ(readout->shownPlateRect(), readout->plateRect());
    drawFrames();

    const QRectF before = readout->shownPlateRect();
    const std::string textBefore = readout->text();
    QTest::mouseMove(window_, atScreen({80.0, 90.0}));
    ASSERT_NE(readout->text(), textBefore);
    EXPECT_TRUE(readout->holdsChanges());
    EXPECT_EQ(readout->shownPlateRect(), before);
    const QImage held = canvas_->grab().toImage();
    canvas_->renderFrames();
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(5));
    EXPECT_FALSE(readout->holdsChanges());
    EXPECT_EQ(readout->shownPlateRect(), readout->plateRect());
    EXPECT_NE(readout->shownPlateRect(), before);
    // What is drawn changed with it (a grab paints the window anew, from what each view draws).
    EXPECT_NE(canvas_->grab().toImage(), held);

    // No frame: the readout waits a few frames' time, then shows the change.
    QTest::mouseMove(window_, atScreen({60.0, 70.0}));
    EXPECT_TRUE(readout->holdsChanges());
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return !readout->holdsChanges(); }));
    EXPECT_EQ(readout->shownPlateRect(), readout->plateRect());
    QTest::mouseRelease(window_, Qt::LeftButton, {}, atScreen({60.0, 70.0}));
    syncView();
    EXPECT_EQ(canvas_->readoutView(), nullptr);
}

} // namespace

#include "Canvas/KECanvasCombinerPortValues.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KEEditorFocus.h"

namespace {

TEST(CanvasCombinerPortValues, LayerGroupsAreOrderedByIdentifierWhateverTheirNames) {
    KECombinerPortValuesGroups groups;
    groups[KELayerKey{5, "a"}].push_back({});
    groups[KELayerKey{3, "b"}].push_back({});
    // The same layer under another name is the same group.
    groups[KELayerKey{3, "z"}].push_back({});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first.layerId, 3u);
    EXPECT_EQ(groups.begin()->second.size(), 2u);
    EXPECT_EQ(KECanvasCombinerPortValues::switchTitle("Tap Switch"), "Switch : Tap Switch");
}

TEST_F(CanvasViewTest, TheCombinersOfAStateAreItsRowsGroupedByLayer) {
    openView("layer_geometry");
    const KEPortBindingsState* noBindings = nullptr;
    EXPECT_TRUE(KECanvasCombinerPortValues::groupCombinersByLayerKey(0, noBindings, editor_->root()).empty());

    const std::uint64_t added = addSecondStateWithRenderer();
    ASSERT_NE(added, 0u);
    // Two layers moved in the new state, the later-made one first: each gets a combiner there.
    std::vector<std::uint64_t> moved{layerNamed("Turned"), layerNamed("Top left")};
    ASSERT_GT(moved[0], moved[1]);
    for (const std::uint64_t layer : moved) {
        canvas_->focusLayersInState({layer}, added);
        syncView();
        drawFrames();
        ASSERT_EQ(canvas_->selectedStateId(), added);
        canvas_->draggedLayers({0.0, 0.0}, KECanvasGestureState::Began);
        canvas_->draggedLayers({0.0, 5.0}, KECanvasGestureState::Changed);
        syncView();
        canvas_->draggedLayers({0.0, 10.0}, KECanvasGestureState::Changed);
        canvas_->draggedLayers({0.0, 10.0}, KECanvasGestureState::Ended);
        syncView();
        drawFrames();
    }
    ASSERT_TRUE(editor_->props() && editor_->props()->bindingsState());
    const KECombinerPortValuesGroups groups = KECanvasCombinerPortValues::groupCombinersByLayerKey(
        added, editor_->props()->bindingsState().get(), editor_->root());
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::uint64_t> order;
    for (const auto& [key, rows] : groups) {
        order.push_back(key.layerId);
        EXPECT_EQ(key.name, subpatchNamed(editor_->root(), key.name)->name());
        ASSERT_FALSE(rows.empty());
        for (const KECombinerValuePortData& row : rows) {
            ASSERT_TRUE(row.valuePort && row.path);
            EXPECT_EQ(row.valuePort->tag(), KECanvasCombinerPortValues::kValuePortTag);
            EXPECT_EQ(row.path->responder(), KEEditorResponder::Canvas);
            EXPECT_EQ(row.path->port(), row.valuePort->identifier());
            EXPECT_TRUE(row.path->isInput());
            EXPECT_FALSE(row.title.empty());
        }
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                                   [](const auto& a, const auto& b) { return a.title < b.title; }));
    }
    std::vector<std::uint64_t> sortedMoved = moved;
    std::sort(sortedMoved.begin(), sortedMoved.end());
    EXPECT_EQ(order, sortedMoved);
    // The start state has no combiners of its own to list.
    EXPECT_TRUE(KECanvasCombinerPortValues::groupCombinersByLayerKey(
                    0, editor_->props()->bindingsState().get(), editor_->root())
                    .empty());
}

TEST_F(CanvasViewTest, TheSelectedStateShowsItsCombinerValuesBesideItsScreenAndTabStepsThroughThem) {
    // The program's value editors, which can take the keyboard.
    KEInstallPortValueEditors();
    openView("layer_geometry");
    const std::uint64_t added = addSecondStateWithRenderer();
    ASSERT_NE(added, 0u);
    const std::uint64_t topLeft = layerNamed("Top left");
    canvas_->focusLayersInState({topLeft}, added);
    syncView();
    drawFrames();
    canvas_->draggedLayers({0.0, 0.0}, KECanvasGestureState::Began);
    canvas_->draggedLayers({0.0, 10.0}, KECanvasGestureState::Changed);
    canvas_->draggedLayers({0.0, 10.0}, KECanvasGestureState::Ended);
    syncView();
    drawFrames();
    // Only the state in focus shows a stack, just right of its screen's top.
    canvas_->selectCanvasState(added);
    syncView();
    view_->invalidateOverlay();
    const kelvo::quiltwork::QWComponentLayout& overlay = view_->overlayHostView()->currentLayout();
    std::vector<std::pair<const KECanvasCombinerPortValuesStackComponent*, kelvo::quiltwork::QWRect>> stacks;
    std::vector<const KECanvasCombinerPortValuesRowComponent*> rows;
    KELayoutQuery(overlay, KELayoutQueryDirection::Forward,
                  [&](const kelvo::quiltwork::QWComponentLayout& child, kelvo::quiltwork::QWRect frame) {
                      const auto* component = child.component().get();
                      if (const auto* stack = dynamic_cast<const KECanvasCombinerPortValuesStackComponent*>(component)) {
                          stacks.emplace_back(stack, frame);
                      } else if (const auto* row = dynamic_cast<const KECanvasCombinerPortValuesRowComponent*>(component)) {
                          rows.push_back(row);
                          return KELayoutQueryAnswer::Skip;
                      }
                      return KELayoutQueryAnswer::Enter;
                  });
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_TRUE(stacks[0].first->isCanvasCombinerValuesStack());
    const QRectF screen = view_->canvasStateFrames().at(added).translated(-QPointF(view_->overlayHostView()->pos()));
    EXPECT_NEAR(stacks[0].second.origin.x, screen.right() + 10.0, 1.0);
    EXPECT_NEAR(stacks[0].second.origin.y, screen.top(), 1.0);
    ASSERT_FALSE(rows.empty());
    for (const KECanvasCombinerPortValuesRowComponent* row : rows) {
        ASSERT_TRUE(row->path());
        EXPECT_EQ(row->path()->responder(), KEEditorResponder::Canvas);
    }
    // Tab from nowhere lands on the first editor of the stack, one of its first row's combiner. (The
    // overlay is rebuilt by what follows: its components are not kept.)
    const std::uint64_t firstCombiner = rows.front()->path()->patch();
    rows.clear();
    stacks.clear();
    canvas_->valueShouldSelectNextPortInDirection(nullptr, true, 0, 0);
    syncView();
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Canvas);
    EXPECT_EQ(editor_->focus()->selectedPatch(), firstCombiner) << editor_->focus()->description();
}

} // namespace

namespace {

TEST_F(CanvasViewTest, OnlyTheScreensInViewKeepTheirRenderersRunning) {
    openView("layer_geometry");
    const std::uint64_t second = addSecondStateWithRenderer();
    ASSERT_NE(second, 0u);
    canvas_->selectCanvasState(0);
    syncView();
    // Both screens fit at magnification 1.
    EXPECT_EQ(view_->visibleStates(), (std::vector<std::uint64_t>{0, second}));

    // Magnified and scrolled to the start state's screen, the second one is out of view.
    canvas_->setRenderersRunOnTheirOwn(true);
    view_->setMagnification(4.0);
    KECanvasRenderComponent* start = view_->screenForState(0);
    view_->scrollView()->horizontalScrollBar()->setValue(start->x());
    view_->scrollView()->verticalScrollBar()->setValue(start->y());
    EXPECT_EQ(view_->visibleStates(), (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(canvas_->rendererForState(0)->isRunning());
    EXPECT_FALSE(canvas_->rendererForState(second)->isRunning());

    // Scrolled to the second, the two swap.
    KECanvasRenderComponent* next = view_->screenForState(second);
    view_->scrollView()->horizontalScrollBar()->setValue(next->x());
    EXPECT_EQ(view_->visibleStates(), (std::vector<std::uint64_t>{second}));
    EXPECT_FALSE(canvas_->rendererForState(0)->isRunning());
    EXPECT_TRUE(canvas_->rendererForState(second)->isRunning());
    canvas_->rendererForState(second)->stopRunning();
}

} // namespace

#include "Canvas/KECanvasContentHostView.h"
#include "Canvas/KECanvasToolPalette.h"
#include "Canvas/Views/KECanvasStateViews.h"
#include "Document/KEDocument.h"
#include "Document/KEUndoManager.h"
#include "GraphCore/KEPortValuesManager.h"
#include "SharedViews/KEColors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <set>

namespace {

// Where the layers of examples/layer_geometry stand on the start state's screen (375 × 667 points).
constexpr KEPoint kTopLeftMiddle{50.0, 40.0};
constexpr KEPoint kTurnedInside{227.0, 60.0};
constexpr KEPoint kTitleMiddle{150.0, 440.0};
constexpr KEPoint kCardFace{99.0, 545.0};
constexpr KEPoint kNothing{340.0, 300.0};

// Whether `pixel` is the theme colour painted over `under`, give or take the rounding of the blend.
::testing::AssertionResult paintedOver(QRgb pixel, const QColor& colour, QRgb under) {
    const double a = colour.alphaF();
    const int expected[] = {static_cast<int>(std::lround(colour.red() * a + qRed(under) * (1.0 - a))),
                            static_cast<int>(std::lround(colour.green() * a + qGreen(under) * (1.0 - a))),
                            static_cast<int>(std::lround(colour.blue() * a + qBlue(under) * (1.0 - a)))};
    const int drawn[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(expected[i] - drawn[i]) > 2) {
            return ::testing::AssertionFailure()
                   << "drawn " << QColor(pixel).name().toStdString() << ", expected "
                   << QColor(expected[0], expected[1], expected[2]).name().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult paintedOver(QRgb pixel, const KEThemeColor& theme, QRgb under) {
    return paintedOver(pixel, theme.qColor(), under);
}

TEST_F(CanvasViewTest, AnAltDragMovesEachCopyFromItsOwnOriginalUnderTheCopyCursor) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    const std::uint64_t turned = layerNamed("Turned");
    // Selected in the order opposite to the document's, which is the order the copies come in.
    clickAt(atScreen(kTurnedInside));
    clickAt(atScreen(kTopLeftMiddle), Qt::ShiftModifier);
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), (KEIdentifierList{turned, topLeft}));
    const KEIdentifierList before = rootLayers();

    const QPoint from = atScreen(kTopLeftMiddle);
    QTest::mousePress(window_, Qt::LeftButton, Qt::AltModifier, from);
    syncView();
    moveTo(from + QPoint(0, 7), Qt::AltModifier);
    ASSERT_TRUE(canvas_->dragMoving());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragCopyCursor);
    // Nothing has moved yet: no readout.
    EXPECT_EQ(canvas_->readoutView(), nullptr);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return rootLayers().size() == before.size() + 2; }));
    syncView();
    moveTo(from + QPoint(0, 10), Qt::AltModifier);
    EXPECT_NE(canvas_->readoutView(), nullptr);
    QTest::mouseRelease(window_, Qt::LeftButton, Qt::AltModifier, from + QPoint(0, 10));
    syncView();
    drawFrames();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(canvas_->readoutView(), nullptr);

    // Each copy moved from its own original's place, and both by the same (snapped) offset: with copies
    // paired by list position instead, each would have started from the other's place.
    const auto position = [&](std::uint64_t layer) {
        return startValue(layerModel(layer)->positionProperty())->floatVec2Value();
    };
    const KEFloatVec2 topLeftAt = position(topLeft);
    const KEFloatVec2 turnedAt = position(turned);
    EXPECT_DOUBLE_EQ(topLeftAt.y, 16.0);
    EXPECT_DOUBLE_EQ(turnedAt.y, 40.0);
    std::vector<KEFloatVec2> offsets;
    for (const std::uint64_t layer : rootLayers()) {
        if (std::find(before.begin(), before.end(), layer) != before.end()) {
            continue;
        }
        const KECanvasLayerModelRef model = layerModel(layer);
        const bool ofTopLeft = startValue(model->sizeProperty())->floatVec2Value().x == 100.0;
        const KEFloatVec2 original = ofTopLeft ? topLeftAt : turnedAt;
        const KEFloatVec2 copy = position(layer);
        offsets.push_back({copy.x - original.x, copy.y - original.y});
        // About 10 points down, the guides and the pixel grid having their say.
        EXPECT_NEAR(offsets.back().x, 0.0, 1.0) << layer;
        EXPECT_NEAR(offsets.back().y, 10.0, 3.0) << layer;
    }
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_DOUBLE_EQ(offsets[0].x, offsets[1].x);
    EXPECT_DOUBLE_EQ(offsets[0].y, offsets[1].y);
}

TEST_F(CanvasViewTest, AHandleShowsItsCursorsDimsTheFrameWhileDraggedAndReadsOutBesideThePointer) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    const QImage unselected = view_->grab().toImage();
    clickAt(atScreen(kTopLeftMiddle));
    KELayerHandlesView* handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);

    struct CursorCase {
        int handle;
        const char* resize;
        const char* rotate; // with Control
    };
    const CursorCase cursors[] = {
        {0, "Resize3", "Rotate3"}, {1, "Resize2", "Rotate2"}, {2, "Resize1", "Rotate1"},
        {3, "Resize0", "Rotate4"}, {4, "Resize0", "Rotate0"}, {5, "Resize1", "Rotate5"},
        {6, "Resize2", "Rotate6"}, {7, "Resize3", "Rotate7"},
    };
    for (const CursorCase& c : cursors) {
        KELayerHandleView* handle = handles->handle(c.handle);
        const QPoint over = handle->mapTo(canvas_.get(), QPoint(5, 5));
        moveTo(over, {});
        EXPECT_EQ(handle->cursorName(), c.resize) << c.handle;
        EXPECT_EQ(handle->cursor().shape(), Qt::BitmapCursor) << c.handle;
        // A move where the pointer already is would not be delivered.
        moveTo(over + QPoint(1, 1), Qt::ControlModifier);
        EXPECT_EQ(handle->cursorName(), c.rotate) << c.handle;
    }
    // Each name is a picture of its own.
    const QImage right = KELayerHandles::cursorNamed("Rotate0").pixmap().toImage();
    EXPECT_NE(right, KELayerHandles::cursorNamed("Rotate4").pixmap().toImage());
    EXPECT_NE(KELayerHandles::cursorNamed("Resize0").pixmap().toImage(),
              KELayerHandles::cursorNamed("Resize2").pixmap().toImage());

    // The frame line above the top edge, away from the handles, as the overlay draws it.
    const KERect frame = handles->bounds();
    const QPoint onLine = (QPointF(frame.origin.x + frame.size.width * 0.25, frame.origin.y - 1.0) +
                           QPointF(view_->overlayHostView()->pos()))
                              .toPoint();
    const QRgb under = unselected.pixel(onLine);
    EXPECT_TRUE(
        paintedOver(view_->grab().toImage().pixel(onLine), KEColors::oveCanvasLayerBorderColor(), under));

    // A rotation drag from the right handle: its first step dims the frame and shows no readout yet.
    KELayerHandleView* right4 = handles->handle(4);
    const QPoint from = right4->mapTo(canvas_.get(), QPoint(5, 5));
    const int half = static_cast<int>(frame.size.width / 2.0);
    const QPoint to = from + QPoint(-half, half);
    QTest::mousePress(window_, Qt::LeftButton, Qt::ControlModifier, from);
    moveTo(from + (to - from) / 2, Qt::ControlModifier);
    ASSERT_EQ(handles->gesture(), KELayerHandleGesture::Rotate);
    // Dimmed: the theme's inactive frame colour over the screen.
    EXPECT_TRUE(paintedOver(view_->grab().toImage().pixel(onLine),
                            KEColors::oveCanvasLayerInactiveBorderColor(), under));

    moveTo(to, Qt::ControlModifier);
    KECanvasReadoutView* readout = canvas_->readoutView();
    ASSERT_NE(readout, nullptr);
    const std::string shown = readout->text();
    // Beside the pointer, not at a corner of the frame: 10 right, 20 up, on whole device pixels.
    const QPointF pointer = readout->mapFromGlobal(canvas_->mapToGlobal(QPointF(to)));
    const double s = readout->devicePixelRatioF();
    EXPECT_DOUBLE_EQ(readout->mouseLocation().x(), s * std::round(pointer.x() / s) + 10.0);
    EXPECT_DOUBLE_EQ(readout->mouseLocation().y(), s * std::round(pointer.y() / s) - 20.0);
    QTest::mouseRelease(window_, Qt::LeftButton, Qt::ControlModifier, to);
    syncView();
    drawFrames();
    EXPECT_EQ(canvas_->readoutView(), nullptr);
    // The readout read the rotation written, as the value formatter writes it.
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->rotationProperty());
    EXPECT_EQ(shown, KECanvasManipulation::rotationText(
                         startValue(model->rotationProperty())->valueForComponentIndex(2)));
    // At rest again, the frame line is as bright as before.
    handles = view_->handlesViewForLayer(topLeft);
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(view_->overlayHostView()->inputs().handleDragLayer, 0u);
}

TEST_F(CanvasViewTest, TheTextToolDuringATextEditEndsTheEditFirstSoEachIsOneUndoStep) {
    openView("layer_geometry");
    const std::uint64_t title = layerNamed("Title");
    clickAt(atScreen(kTitleMiddle));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
    const KECanvasLayerModelRef model = selectedModel(title);
    ASSERT_TRUE(model && model->textProperty());
    const std::string original = startValue(model->textProperty())->stringValue();
    QTest::mouseDClick(window_, Qt::LeftButton, {}, atScreen(kTitleMiddle));
    syncView();
    ASSERT_EQ(canvas_->editingTextLayer(), title);
    QLineEdit* field = view_->screenForState(0)->textEditor();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, "Hi");
    syncView();
    EXPECT_EQ(startValue(model->textProperty())->stringValue(), "Hi");

    // The palette's Text tool, then a click on the screen: a new text layer, whose text is edited now.
    KECanvasToolPalette* palette = canvas_->toolPalette();
    QTest::mouseClick(palette, Qt::LeftButton, {},
                      QPoint(KECanvasToolPalette::kItemSide / 2, 4 * KECanvasToolPalette::kItemSide + 16));
    ASSERT_TRUE(canvas_->currentTool());
    const KEIdentifierList before = rootLayers();
    QTest::mouseClick(window_, Qt::LeftButton, {}, atScreen(kNothing));
    syncView();
    ASSERT_EQ(rootLayers().size(), before.size() + 1);
    EXPECT_NE(canvas_->editingTextLayer(), title);
    // Only the new edit's group is open.
    const std::shared_ptr<KEUndoManager>& undo = document_->undoManager();
    EXPECT_EQ(undo->undoGroupCount(), 1u);
    QTest::keyClick(view_->screenForState(0)->textEditor(), Qt::Key_Escape);
    syncView();
    EXPECT_EQ(canvas_->editingTextLayer(), 0u);
    EXPECT_EQ(undo->undoGroupCount(), 0u);

    // Undo takes the new layer away, then the typing.
    editor_->undo();
    syncView();
    EXPECT_EQ(rootLayers(), before);
    editor_->undo();
    syncView();
    EXPECT_EQ(startValue(model->textProperty())->stringValue(), original);
}

TEST_F(CanvasViewTest, TheRubberBandOverEmptySpaceFollowsThePointer) {
    openView("layer_geometry");
    const QPoint from = atScreen(kNothing);
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    syncView();
    // The first step starts the band; it shows from the next one on.
    const KEPoint steps[] = {{354.0, 321.0}, {360.0, 330.0}, {400.0, 440.0}};
    const KERect expected[] = {{}, {kNothing, {20.0, 30.0}}, {kNothing, {60.0, 140.0}}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        moveTo(atScreen(steps[i]), {});
        EXPECT_EQ(canvas_->dragSelectionRect(), expected[i]) << i;
        EXPECT_EQ(view_->overlayHostView()->inputs().dragSelectionRect, expected[i]) << i;
    }
    QTest::mouseRelease(window_, Qt::LeftButton, {}, atScreen({400.0, 440.0}));
    syncView();
    EXPECT_EQ(canvas_->dragSelectionRect(), KERect{});
    EXPECT_EQ(view_->overlayHostView()->inputs().dragSelectionRect, KERect{});
}

TEST_F(CanvasViewTest, APressBesideASmallPaneClearsTheSelectionThePaneScrollsPastItsEdgesAndDeleteDeletes) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    // Delete removes the selected layer through the editor, in one undo step.
    clickAt(atScreen(kTopLeftMiddle));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    QTest::keyClick(canvas_.get(), Qt::Key_Backspace);
    syncView();
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(topLeft), nullptr);
    editor_->undo();
    syncView();
    drawFrames();
    ASSERT_NE(editor_->root()->findPatchWithIdentifier(topLeft), nullptr);

    QWidget* viewport = view_->scrollView()->viewport();
    const QWidget* pane = view_->contentHostView();
    // At 0.5 the pane is smaller than the view: a press beside it is a press on nothing.
    view_->zoomOut();
    ASSERT_LT(pane->width(), viewport->width());
    clickAt(atScreen(kTopLeftMiddle));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    // Between the tool palette along the left edge and the pane.
    const int paneLeft = pane->mapTo(canvas_.get(), QPoint(0, 0)).x();
    const QWidget* palette = canvas_->toolPalette();
    ASSERT_NE(palette, nullptr);
    const int paletteRight = palette->mapTo(canvas_.get(), QPoint(palette->width(), 0)).x();
    ASSERT_LT(paletteRight + 2, paneLeft);
    const int middle = viewport->mapTo(canvas_.get(), QPoint(0, viewport->height() / 2)).y();
    clickAt(QPoint((paletteRight + paneLeft) / 2, middle));
    EXPECT_TRUE(canvas_->selectedLayerPatchIdentifiers().empty());

    // Magnified, the pane scrolls 100 points past each edge.
    view_->zoomIn();
    view_->zoomIn();
    QScrollBar* h = view_->scrollView()->horizontalScrollBar();
    QScrollBar* v = view_->scrollView()->verticalScrollBar();
    ASSERT_GT(pane->width(), viewport->width());
    struct InsetCase {
        bool atEnd;
        int left, top; // the pane's top left in the viewport
    };
    const InsetCase insets[] = {
        {false, 100, 100},
        {true, viewport->width() - 100 - pane->width(), viewport->height() - 100 - pane->height()}};
    for (const InsetCase& c : insets) {
        h->setValue(c.atEnd ? h->maximum() : h->minimum());
        v->setValue(c.atEnd ? v->maximum() : v->minimum());
        const QPoint at = pane->mapTo(viewport, QPoint(0, 0));
        EXPECT_EQ(at.x(), c.left) << c.atEnd;
        EXPECT_EQ(at.y(), c.top) << c.atEnd;
    }
}

TEST(CanvasScreenShadow, TheShadowIsTheScreenBlurredByRadiusTwoAtThirtyPercent) {
    struct EdgeCase {
        double distance; // outside the shadow's edge
        double opacity;
    };
    const EdgeCase edges[] = {{-10.0, 1.0},  {-1.0, 0.8413}, {0.0, 0.5},
                              {1.0, 0.1587}, {2.0, 0.0228},  {10.0, 0.0}};
    for (const EdgeCase& c : edges) {
        EXPECT_NEAR(KECanvasScreenShadowView::shadowEdgeOpacity(c.distance), c.opacity, 1e-4) << c.distance;
    }
    // A 100 × 60 screen: the shadow shows below it (moved 1.5 down) and fades out within 3 pixels. The
    // shadow drawn is kept for the next paint: drawn again at another height, it follows the screen.
    KECanvasScreenShadowView view;
    const int outset = static_cast<int>(KECanvasScreenShadowView::kScreenShadowOutset);
    for (const int height : {60, 40, 60}) {
        view.resize(100 + 2 * outset, height + 2 * outset);
        QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        view.render(&drawn, {}, {}, QWidget::DrawChildren);
        const int bottom = outset + height; // the first row below the screen
        struct PixelCase {
            QPoint at;
            int alpha;
        };
        const PixelCase pixels[] = {
            {{54, bottom}, 64},      // 1 pixel inside the shadow's lower edge: 0.3 × 0.84
            {{54, bottom + 2}, 12},  // 1 pixel outside it: 0.3 × 0.16
            {{54, outset - 1}, 3},   // above the screen the shadow is 2.5 pixels further off
            {{1, height / 2}, 0},    // beside it, 2.5 pixels out
            {{54, height / 2}, 255}, // the screen itself
            {{54, bottom - 1}, 255}, // its last row
        };
        for (const PixelCase& c : pixels) {
            EXPECT_NEAR(qAlpha(drawn.pixel(c.at)), c.alpha, 2)
                << height << ": " << c.at.x() << "," << c.at.y();
        }
    }
}

TEST_F(CanvasViewTest, ClicksEnterAGroupAndAClickOnNothingLeavesIt) {
    openView("layer_geometry");
    const std::uint64_t card = layerNamed("Card");
    const std::uint64_t face = layerNamed("Card face");
    clickAt(atScreen(kCardFace));
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{card});
    EXPECT_EQ(canvas_->focusedLayerIdentifier(), 0u);
    EXPECT_EQ(canvas_->focusedParentLayerFrame(), KERect{});
    // A second click on the group's child enters the group: the child is selected inside it, and the
    // group's frame is drawn as the selection parent's.
    clickAt(atScreen(kCardFace));
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{face});
    EXPECT_EQ(canvas_->focusedLayerIdentifier(), card);
    const kelvo::viewforge::KRRect group = canvas_->activeRenderer()->boundingRectForLayerPatch(card, 0);
    EXPECT_EQ(canvas_->focusedParentLayerFrame(), (KERect{{group.x, group.y}, {group.width, group.height}}));
    EXPECT_GT(group.width, 0.0);
    EXPECT_EQ(view_->overlayHostView()->inputs().focusedParentLayerFrame, canvas_->focusedParentLayerFrame());
    // A click on nothing leaves the group, with the group selected.
    clickAt(atScreen(kNothing));
    EXPECT_EQ(canvas_->focusedLayerIdentifier(), 0u);
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{card});

    // Layers of two parents: only those beside the last one become the canvas's models; the editor keeps all.
    const std::uint64_t topLeft = layerNamed("Top left");
    canvas_->focusLayersInState({face, topLeft}, 0);
    syncView();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), (KEIdentifierList{face, topLeft}));
    ASSERT_EQ(canvas_->selectedLayerModels().size(), 1u);
    EXPECT_EQ(canvas_->selectedLayerModels()[0]->identifier(), topLeft);
    canvas_->focusLayersInState({topLeft, face}, 0);
    syncView();
    ASSERT_EQ(canvas_->selectedLayerModels().size(), 1u);
    EXPECT_EQ(canvas_->selectedLayerModels()[0]->identifier(), face);
    EXPECT_EQ(canvas_->focusedLayerIdentifier(), card);
}

TEST_F(CanvasViewTest, PointsAndRectsConvertBetweenTheCanvasAndAScreenAtMagnificationTwo) {
    openView("layer_geometry");
    view_->zoomIn();
    ASSERT_DOUBLE_EQ(view_->magnification(), 2.0);
    const QPoint origin = atScreen({0.0, 0.0});
    struct PointCase {
        KEPoint canvas, screen;
    };
    // To the screen, whole points, halves away from zero; from the screen, exact.
    const PointCase points[] = {
        {{origin.x() + 20.0, origin.y() + 40.0}, {10.0, 20.0}},
        {{origin.x() + 21.0, origin.y() - 3.0}, {11.0, -2.0}},
        {{origin.x() - 1.0, origin.y() + 0.0}, {-1.0, 0.0}},
    };
    for (const PointCase& c : points) {
        EXPECT_EQ(canvas_->convertPointToSimulatedScreen(c.canvas, 0), c.screen);
    }
    EXPECT_EQ(canvas_->convertPointFromSimulatedScreen({10.25, 20.0}, 0),
              (KEPoint{origin.x() + 20.5, origin.y() + 40.0}));
    EXPECT_EQ(
        canvas_->convertRectToSimulatedScreen({{origin.x() + 20.0, origin.y() + 40.0}, {100.0, 60.0}}, 0),
        (KERect{{10.0, 20.0}, {50.0, 30.0}}));
    EXPECT_EQ(canvas_->convertRectFromSimulatedScreen({{10.0, 20.0}, {50.0, 30.0}}, 0),
              (KERect{{origin.x() + 20.0, origin.y() + 40.0}, {100.0, 60.0}}));
}

TEST_F(CanvasViewTest,
       ALayerMovedOnlyInTheSecondStateStandsElsewhereOnItsScreenAndRenamesGoThroughTheEditor) {
    openView("layer_geometry");
    const std::uint64_t added = addSecondStateWithRenderer();
    ASSERT_NE(added, 0u);
    drawFrames();
    const std::uint64_t topLeft = layerNamed("Top left");
    // Selected and dragged 10 points down on the second state's screen.
    clickAt(atState(added, kTopLeftMiddle));
    ASSERT_EQ(canvas_->selectedStateId(), added);
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    dragWindow(atState(added, kTopLeftMiddle), atState(added, {kTopLeftMiddle.x, kTopLeftMiddle.y + 10.0}));
    drawFrames();
    const kelvo::viewforge::KRRect first =
        canvas_->rendererForState(0)->boundingRectForLayerPatch(topLeft, 0);
    const kelvo::viewforge::KRRect second =
        canvas_->rendererForState(added)->boundingRectForLayerPatch(topLeft, 0);
    EXPECT_DOUBLE_EQ(first.y, 16.0);
    EXPECT_DOUBLE_EQ(second.y, 26.0);
    // On the screens' own pixels: 20 points down the layer's left edge is the layer on the first screen only.
    const auto pixelAt = [&](std::uint64_t state, KEPoint point) {
        KECanvasRenderComponent* screen = view_->screenForState(state);
        const double s = screen->displayScale();
        return screen->grab().toImage().pixel(QPointF(point.x * s, point.y * s).toPoint());
    };
    EXPECT_EQ(pixelAt(0, {50.0, 20.0}), pixelAt(0, kTopLeftMiddle));
    EXPECT_NE(pixelAt(added, {50.0, 20.0}), pixelAt(added, kTopLeftMiddle));

    // A layer renamed from the canvas is renamed in the document, in one undo step.
    canvas_->changedNameForArtboard("Renamed", topLeft);
    syncView();
    EXPECT_EQ(layerNamed("Renamed"), topLeft);
    editor_->undo();
    syncView();
    EXPECT_EQ(layerNamed("Top left"), topLeft);
}

TEST_F(CanvasViewTest, TheCombinerValuesBesideTheSelectedStateObserveTheLiveValues) {
    KEInstallPortValueEditors();
    openView("layer_geometry");
    const std::uint64_t added = addSecondStateWithRenderer();
    ASSERT_NE(added, 0u);
    drawFrames();
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atState(added, kTopLeftMiddle));
    dragWindow(atState(added, kTopLeftMiddle), atState(added, {kTopLeftMiddle.x, kTopLeftMiddle.y + 10.0}));
    canvas_->focusLayersInState({topLeft}, added);
    syncView();
    view_->invalidateOverlay();
    std::vector<std::uint64_t> shown;
    KELayoutQuery(view_->overlayHostView()->currentLayout(), KELayoutQueryDirection::Forward,
                  [&](const kelvo::quiltwork::QWComponentLayout& child, kelvo::quiltwork::QWRect) {
                      if (const auto* row = dynamic_cast<const KECanvasCombinerPortValuesRowComponent*>(
                              child.component().get())) {
                          shown.push_back(row->path()->port());
                          return KELayoutQueryAnswer::Skip;
                      }
                      return KELayoutQueryAnswer::Enter;
                  });
    ASSERT_FALSE(shown.empty());
    const std::shared_ptr<KEPortValuesManager>& manager = canvas_->portValuesManager();
    const std::set<std::uint64_t> observed = manager->observedPorts();
    for (const std::uint64_t port : shown) {
        EXPECT_TRUE(observed.contains(port)) << port;
    }
    // A nudge in the state moves the layer on from where it stands there, in the state's combiner: the
    // manager holds the new value.
    const auto value = [&](std::uint64_t port) {
        const auto found = manager->portValues().find(port);
        return found == manager->portValues().end() || !found->second ? KEFloatVec2{}
                                                                      : found->second->floatVec2Value();
    };
    const std::uint64_t position = shown.front();
    const KEFloatVec2 before = value(position);
    QTest::keyClick(canvas_.get(), Qt::Key_Down, Qt::ShiftModifier);
    syncView();
    ASSERT_TRUE(editor_->valueForPort(position));
    const KEFloatVec2 now = editor_->valueForPort(position)->floatVec2Value();
    EXPECT_DOUBLE_EQ(value(position).x, now.x);
    EXPECT_DOUBLE_EQ(value(position).y, now.y);
    EXPECT_DOUBLE_EQ(value(position).y, before.y + 10.0);
}

} // namespace

#include "Model/KECombinerStack.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "SharedViews/KEFonts.h"
#include "Values/KEPortValueHostComponent.h"

#include "Quiltwork/qt_values.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>

namespace {

// The mounted value editor (its host's view) of `port` among the combiner values beside the selected state.
QWidget* combinerValueField(const KECanvasView& view, std::uint64_t port) {
    QWidget* found = nullptr;
    KELayoutQuery(
        view.overlayHostView()->currentLayout(), KELayoutQueryDirection::Forward,
        [&](const kelvo::quiltwork::QWComponentLayout& child, kelvo::quiltwork::QWRect) {
            const auto* host = dynamic_cast<const KEPortValueHostComponent*>(child.component().get());
            if (host && host->port() && host->port()->identifier() == port && host->viewContext().view) {
                found = host->viewContext().view;
                return KELayoutQueryAnswer::Stop;
            }
            return KELayoutQueryAnswer::Enter;
        });
    return found;
}

// The combiner values of a state are edited by typing: the field reads what is typed with the window's
// formatter, a number or arithmetic, and Return writes it to the state's combiner. The first click lands
// right after the overlay was rebuilt for the state's focus, before any later layout pass: a press and a
// release back to back still begin the edit, rather than being dropped on the way up to the canvas.
TEST_F(CanvasViewTest, ANumberOrAnExpressionTypedIntoAStatesCombinerValueReachesItsPort) {
    KEInstallPortValueEditors();
    openView("layer_geometry");
    const std::uint64_t added = addSecondStateWithRenderer();
    ASSERT_NE(added, 0u);
    // Both screens and the values beside the second in view.
    view_->zoomOut();
    drawFrames();
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atState(added, kTopLeftMiddle));
    dragWindow(atState(added, kTopLeftMiddle), atState(added, {kTopLeftMiddle.x, kTopLeftMiddle.y + 30.0}));
    const KECanvasLayerModelRef model = layerModel(topLeft);
    ASSERT_TRUE(model && model->positionProperty());
    const KEPortModelRef statePort =
        canvas_->portModelForCombinerStack(model->positionProperty()->combinerStack(), added);
    ASSERT_TRUE(statePort);
    const std::uint64_t port = statePort->identifier();
    const auto x = [&] {
        const KEValueRef value = editor_->valueForPort(port);
        return value ? value->floatVec2Value().x : -1.0;
    };

    struct TypedCase {
        const char* typed;
        double x;
    };
    const TypedCase cases[] = {{"123", 123.0}, {"100+23*2", 146.0}};
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        KELogCapture log;
        // Another focus rebuilds the overlay around new value hosts (at the end of the sync, with no event
        // handled after it); the click follows at once.
        canvas_->selectCanvasState(added);
        syncView();
        canvas_->focusLayersInState({topLeft}, added);
        syncView();
        view_->overlayHostView()->forceComponentUpdateIfNeeded();
        QWidget* field = combinerValueField(*view_, port);
        ASSERT_NE(field, nullptr);
        // The first number field (X), right of its label.
        QWidget* number = nullptr;
        for (QWidget* child : field->findChildren<QWidget*>()) {
            if (!number && child->isVisible() &&
                std::string_view(child->metaObject()->className()) == "KEEditableLabelButton") {
                number = child;
            }
        }
        ASSERT_NE(number, nullptr);
        const QPoint at = number->mapTo(canvas_.get(), number->rect().center());
        QTest::mousePress(window_, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, at);
        EXPECT_EQ(log.count("No responder handles"), 0u);
        syncView();
        ASSERT_TRUE(editor_->focus());
        EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
        EXPECT_EQ(editor_->focus()->selectedPort(), port);
        // The field takes the keyboard once the edit shows.
        EXPECT_TRUE(
            kedocumenttest::runUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
        for (const char character : std::string(c.typed)) {
            QTest::keyClick(window_, character);
        }
        QTest::keyClick(window_, Qt::Key_Return);
        syncView();
        EXPECT_TRUE(kedocumenttest::runUntil([&] { return x() == c.x; })) << x();
        EXPECT_NE(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
        // The start state keeps its place.
        EXPECT_DOUBLE_EQ(startValue(model->positionProperty())->floatVec2Value().x, 16.0);
    }
}

// A rubber band selects from its first change on: a press beside the layers and one step that already
// covers one, then the release, leave the selection as it was; a band with a change selects what it
// touches.
TEST_F(CanvasViewTest, ARubberBandThatEndsWithoutAChangeSelectsNothing) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    const QPoint from = atScreen({5.0, 5.0});
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    syncView();
    moveTo(atScreen({60.0, 60.0}), {});
    EXPECT_EQ(canvas_->dragSelectionRect(), KERect{});
    QTest::mouseRelease(window_, Qt::LeftButton, {}, atScreen({60.0, 60.0}));
    syncView();
    EXPECT_TRUE(canvas_->selectedLayerPatchIdentifiers().empty());
    EXPECT_EQ(canvas_->dragSelectionRect(), KERect{});

    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    syncView();
    moveTo(atScreen({40.0, 40.0}), {});
    moveTo(atScreen({60.0, 60.0}), {});
    syncView();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
    QTest::mouseRelease(window_, Qt::LeftButton, {}, atScreen({60.0, 60.0}));
    syncView();
    EXPECT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
}

// While one selected layer's handle is dragged, the other selected layers hide their handles and their
// frames take the theme's inactive colour; at rest again every frame has the theme's frame colour.
TEST_F(CanvasViewTest, WhileOneLayersHandleIsDraggedTheOthersHideTheirHandlesAndDimTheirFrames) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    const std::uint64_t centred = layerNamed("Centred");
    const QImage unselected = view_->grab().toImage();
    clickAt(atScreen(kTopLeftMiddle));
    clickAt(atScreen({187.5, 333.5}), Qt::ShiftModifier);
    ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), (KEIdentifierList{topLeft, centred}));
    const auto lineAbove = [&](std::uint64_t layer) {
        const KERect frame = view_->handlesViewForLayer(layer)->bounds();
        return (QPointF(frame.origin.x + frame.size.width * 0.25, frame.origin.y - 1.0) +
                QPointF(view_->overlayHostView()->pos()))
            .toPoint();
    };
    ASSERT_NE(view_->handlesViewForLayer(centred), nullptr);
    const QPoint onCentred = lineAbove(centred);
    EXPECT_TRUE(paintedOver(view_->grab().toImage().pixel(onCentred), KEColors::oveCanvasLayerBorderColor(),
                            unselected.pixel(onCentred)));

    KELayerHandlesView* handles = view_->handlesViewForLayer(topLeft);
    const QPoint from = handles->handle(7)->mapTo(canvas_.get(), QPoint(5, 5));
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    moveTo(from + QPoint(10, 10), {});
    moveTo(from + QPoint(20, 10), {});
    syncView();
    KELayerHandlesView* other = view_->handlesViewForLayer(centred);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
        EXPECT_FALSE(other->handleVisible(i)) << i;
    }
    EXPECT_TRUE(paintedOver(view_->grab().toImage().pixel(onCentred),
                            KEColors::oveCanvasLayerInactiveBorderColor(), unselected.pixel(onCentred)));
    QTest::mouseRelease(window_, Qt::LeftButton, {}, from + QPoint(20, 10));
    syncView();
    drawFrames();
    EXPECT_TRUE(paintedOver(view_->grab().toImage().pixel(onCentred), KEColors::oveCanvasLayerBorderColor(),
                            unselected.pixel(onCentred)));
    // The handles are drawn in the theme's frame colour too.
    KELayerHandleView* corner = view_->handlesViewForLayer(centred)->handle(0);
    const QImage handle = corner->grab().toImage();
    // Its 1-point outline straddles two rows of pixels: half of the colour in each.
    QColor half = KEColors::oveCanvasLayerBorderColor().qColor();
    half.setAlphaF(half.alphaF() / 2.0);
    EXPECT_TRUE(paintedOver(handle.pixel(handle.width() / 2, 1), half, qRgb(255, 255, 255)));
}

// Shift keeps the aspect ratio of a resize by the smaller of the two ratios: pulled only sideways the
// layer stays as it was. Shift pressed or released during the drag counts as a step of its own, with no
// move of the pointer.
TEST_F(CanvasViewTest, AShiftResizeKeepsTheAspectWithinThePullAndShiftAloneIsAStep) {
    openView("layer_geometry");
    const std::uint64_t topLeft = layerNamed("Top left");
    clickAt(atScreen(kTopLeftMiddle));
    const KECanvasLayerModelRef model = selectedModel(topLeft);
    ASSERT_TRUE(model && model->sizeProperty());
    const auto size = [&] { return startValue(model->sizeProperty())->floatVec2Value(); };
    // Pressed on the bottom-right handle, pulled by `by` in two steps.
    const auto pull = [&](QPoint by, Qt::KeyboardModifiers modifiers) {
        KELayerHandlesView* handles = view_->handlesViewForLayer(topLeft);
        EXPECT_NE(handles, nullptr);
        const QPoint from = handles ? handles->handle(7)->mapTo(canvas_.get(), QPoint(5, 5)) : QPoint();
        QTest::mousePress(window_, Qt::LeftButton, modifiers, from);
        moveTo(from + by / 2, modifiers);
        moveTo(from + by, modifiers);
        syncView();
        return from + by;
    };
    struct ShiftCase {
        QPoint by;
        KEFloatVec2 size;
    };
    const ShiftCase cases[] = {
        {{40, 0}, {100.0, 60.0}}, {{40, 30}, {140.0, 84.0}}, {{-50, 30}, {50.0, 30.0}}};
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.by.x() << "," << c.by.y());
        const QPoint to = pull(c.by, Qt::ShiftModifier);
        QTest::mouseRelease(window_, Qt::LeftButton, Qt::ShiftModifier, to);
        syncView();
        drawFrames();
        EXPECT_DOUBLE_EQ(size().x, c.size.x);
        EXPECT_DOUBLE_EQ(size().y, c.size.y);
        editor_->undo();
        syncView();
        drawFrames();
        canvas_->focusLayersInState({topLeft}, 0);
        syncView();
        drawFrames();
        ASSERT_DOUBLE_EQ(size().x, 100.0);
    }

    const QPoint to = pull({40, 30}, {});
    EXPECT_DOUBLE_EQ(size().x, 140.0);
    EXPECT_DOUBLE_EQ(size().y, 90.0);
    QTest::keyPress(window_, Qt::Key_Shift, Qt::ShiftModifier);
    syncView();
    EXPECT_TRUE(view_->handlesViewForLayer(topLeft)->maintainAspectRatio());
    EXPECT_DOUBLE_EQ(size().x, 140.0);
    EXPECT_DOUBLE_EQ(size().y, 84.0);
    QTest::keyRelease(window_, Qt::Key_Shift, {});
    syncView();
    EXPECT_DOUBLE_EQ(size().y, 90.0);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
    syncView();
    EXPECT_DOUBLE_EQ(size().x, 140.0);
    EXPECT_DOUBLE_EQ(size().y, 90.0);
}

// The text field of a layer whose font this system does not have takes the canvas overlay's font, in the
// theme's text editing colours.
TEST_F(CanvasViewTest, TheTextFieldFallsBackToTheOverlayFontAndTakesTheThemesColours) {
    openView("layer_geometry");
    const std::uint64_t title = layerNamed("Title");
    clickAt(atScreen(kTitleMiddle));
    const KECanvasLayerModelRef model = selectedModel(title);
    ASSERT_TRUE(model && model->fontNameProperty() && model->fontNameProperty()->layerPort());
    const std::uint64_t fontName = model->fontNameProperty()->layerPort()->identifier();
    struct FontCase {
        std::string name;
        QString family;
    };
    const FontCase cases[] = {
        {"No Such Typeface Anywhere", kelvo::quiltwork::QWQtFont(KEFonts::oveCanvasOverlayFont()).family()},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        editor_->setValue(KEValue::valueWithString(c.name), fontName);
        syncView();
        clickAt(atScreen(kTitleMiddle));
        ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{title});
        // Apart from the click before, or the two would make a double click of their own.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseDClick(window_, Qt::LeftButton, {}, atScreen(kTitleMiddle));
        syncView();
        ASSERT_EQ(canvas_->editingTextLayer(), title);
        QLineEdit* field = view_->screenForState(0)->textEditor();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->font().family(), c.family);
        EXPECT_EQ(field->palette().color(QPalette::Base),
                  KEColors::oveCanvasTextEditingBackgroundColor().qColor());
        EXPECT_EQ(field->palette().color(QPalette::Text),
                  KEColors::oveCanvasTextEditingForegroundColor().qColor());
        QTest::keyClick(field, Qt::Key_Escape);
        syncView();
    }
}

// A pinch on a touchpad magnifies the canvas live; the zoom readout stays shown while it lasts.
TEST_F(CanvasViewTest, APinchMagnifiesLiveAndTheZoomReadoutStaysMeanwhile) {
    openView("layer_geometry");
    QWidget* viewport = view_->scrollView()->viewport();
    const QPointF middle(viewport->width() / 2.0, viewport->height() / 2.0);
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, middle,
                                  viewport->mapTo(viewport->window(), middle), viewport->mapToGlobal(middle),
                                  value, {}, 0);
        QApplication::sendEvent(viewport, &event);
    };
    const auto readoutStays = [&] {
        bool stays = false;
        KELayoutQuery(view_->overlayHostView()->currentLayout(), KELayoutQueryDirection::Forward,
                      [&](const kelvo::quiltwork::QWComponentLayout& child, kelvo::quiltwork::QWRect) {
                          if (dynamic_cast<const KECanvasInfoOverlayComponent*>(child.component().get())) {
                              stays = view_->overlayHostView()->inputs().inScaleGesture;
                              return KELayoutQueryAnswer::Stop;
                          }
                          return KELayoutQueryAnswer::Enter;
                      });
        return stays;
    };
    EXPECT_FALSE(readoutStays());
    send(Qt::BeginNativeGesture, 0.0);
    EXPECT_TRUE(readoutStays());
    send(Qt::ZoomNativeGesture, 0.5);
    EXPECT_DOUBLE_EQ(view_->magnification(), 1.5);
    EXPECT_TRUE(readoutStays());
    send(Qt::EndNativeGesture, 0.0);
    EXPECT_FALSE(readoutStays());
    EXPECT_DOUBLE_EQ(view_->magnification(), 1.5);
}

// A position bound axis by axis (through a vector patch, each axis with a combiner chain of its own) is
// moved in a state where one axis or neither has a combiner for the state: each axis without one gets
// one, in the same undo step, and the start state keeps its place.
TEST_F(CanvasViewTest, APositionBoundAxisByAxisMovesInAStateWithoutItsOwnCombiners) {
    openView("layer_geometry");
    // Three screens in view.
    view_->zoomOut();
    const std::uint64_t first = addSecondStateWithRenderer();
    ASSERT_NE(first, 0u);
    canvas_->selectCanvasState(0);
    syncView();
    canvas_->canvasAddState();
    syncView();
    ASSERT_EQ(canvas_->stateIdentifiers().size(), 3u);
    const std::uint64_t second = canvas_->stateIdentifiers()[2];
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return canvas_->rendererForState(second) != nullptr; }));
    const std::uint64_t topLeft = layerNamed("Top left");
    // X alone is bound in the first state, through the layer's vector patch.
    const KEPatchModelRef layer = editor_->root()->findPatchWithIdentifier(topLeft);
    const KECanvasLayerModelRef plain = layerModel(topLeft);
    const KEPortModelRef position = plain->positionProperty()->layerPort();
    const KEInsertionModelRef bound = editor_->currentPatchInsertionModel()->addLayerVecBindingForPort(
        position, 0, 16.0, 16.0, editor_->valueForPort(position->identifier()), layer, first, nullptr,
        {0.0, 0.0}, editor_->patchLibrary());
    ASSERT_TRUE(bound);
    editor_->insertInsertionModel(bound);
    syncView();
    drawFrames();
    ASSERT_FALSE(layerModel(topLeft)->positionProperty()->isBoundToEntirePort());

    const auto axisIn = [&](KECanvasPropertyAxis axis, std::uint64_t state) {
        return canvas_->portValueForAxis(axis, layerModel(topLeft)->positionProperty(), -1.0, state);
    };
    const auto hasCombiner = [&](KECanvasPropertyAxis axis, std::uint64_t state) {
        const KECombinerStackRef stack = layerModel(topLeft)->positionProperty()->combinerStackForAxis(axis);
        return stack && stack->hasCombinerForState(state);
    };
    for (const std::uint64_t state : {first, second}) {
        SCOPED_TRACE(state == first ? "X has a combiner in the state" : "neither axis has one");
        canvas_->selectCanvasState(state);
        syncView();
        drawFrames();
        clickAt(atState(state, kTopLeftMiddle));
        ASSERT_EQ(canvas_->selectedLayerPatchIdentifiers(), KEIdentifierList{topLeft});
        const std::size_t before = editor_->root()->subpatches().size();
        dragWindow(atState(state, kTopLeftMiddle),
                   atState(state, {kTopLeftMiddle.x + 20.0, kTopLeftMiddle.y + 10.0}));
        EXPECT_TRUE(hasCombiner(KECanvasPropertyAxis::Horizontal, state));
        EXPECT_TRUE(hasCombiner(KECanvasPropertyAxis::Vertical, state));
        EXPECT_NEAR(axisIn(KECanvasPropertyAxis::Horizontal, state), 36.0, 3.0);
        EXPECT_NEAR(axisIn(KECanvasPropertyAxis::Vertical, state), 26.0, 3.0);
        EXPECT_DOUBLE_EQ(axisIn(KECanvasPropertyAxis::Horizontal, 0), 16.0);
        EXPECT_DOUBLE_EQ(axisIn(KECanvasPropertyAxis::Vertical, 0), 16.0);
        // The new combiners and the move are one step.
        editor_->undo();
        syncView();
        EXPECT_EQ(editor_->root()->subpatches().size(), before);
        editor_->redo();
        syncView();
    }
}

} // namespace
