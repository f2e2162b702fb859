// The graph surface's mouse and keys: selection, rubber band, dragging the selection, wires dragged from
// dot to dot (or picked up off an input), two dot clicks, nudges, cancelling.

#include "Graph/KEPatchEditorViewController.h"

#include "GraphCore/KEGraphHitTesting.h"
#include "Graph/KEGraphWireDrags.h"
#include "Graph/KEPatchComponent.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Operations/KEInsertionModel.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRubberBand>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

// Within this many points of the visible area's edge a drag scrolls the graph.
constexpr double kAutoscrollMargin = 24;
constexpr int kAutoscrollInterval = 30; // milliseconds
// Shift with an arrow nudges by this many cells.
constexpr double kLargeNudge = 10;

KESelectionModifiers modifiersOf(Qt::KeyboardModifiers modifiers) {
    return {(modifiers & Qt::ShiftModifier) != 0, (modifiers & Qt::ControlModifier) != 0};
}

// The mounted views of the patches' nodes.
std::map<std::uint64_t, QWidget*> nodeViews(const QWComponentLayout& root, const KEIdentifierList& patches) {
    std::map<std::uint64_t, QWidget*> views;
    std::function<void(const QWComponentLayout&)> walk = [&](const QWComponentLayout& layout) {
        if (const auto* node = dynamic_cast<const KEPatchComponent*>(layout.component().get())) {
            if (std::ranges::find(patches, node->identifier()) != patches.end() && node->viewContext().view) {
                views[node->identifier()] = node->viewContext().view;
            }
            return;
        }
        for (const QWComponentLayoutChild& child : layout.children()) {
            walk(child.layout);
        }
    };
    walk(root);
    return views;
}

KEIdentifierList keysOf(const std::map<std::uint64_t, QPoint>& map) {
    KEIdentifierList keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

// How near a dot a press or a drop must come to reach it, in dot diameters.
constexpr double kDotReach = 1.0;

} // namespace

// The wire being dragged and the dot it would land on, over the nodes; it takes no mouse input.
class KEGraphWireOverlay final : public QWidget {
  public:
    explicit KEGraphWireOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setWire(KEPoint output, KEPoint input, std::optional<KEPoint> landing) {
        output_ = output;
        input_ = input;
        landing_ = landing;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KEWireCurve curve = KEWireCurve::between(output_, input_);
        QPainterPath path({curve.from.x, curve.from.y});
        path.cubicTo({curve.fromHandle.x, curve.fromHandle.y}, {curve.toHandle.x, curve.toHandle.y},
                     {curve.to.x, curve.to.y});
        const QColor colour = KEColors::oveConnectionSelected().qColor();
        painter.setPen(QPen(colour, KEStyle::connectionLineWidth(), Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
        if (landing_) {
            const double radius = KEPatchPortDotComponent::diameter();
            painter.setPen(QPen(colour, 2));
            painter.drawEllipse(QPointF(landing_->x, landing_->y), radius, radius);
        }
    }

  private:
    KEPoint output_{};
    KEPoint input_{};
    std::optional<KEPoint> landing_;
};

KEPatchModelRef KEPatchByMovingSubpatches(const KEPatchModelRef& patch, const KEIdentifierList& subpatches,
                                          KEPoint cells) {
    if (!patch || (cells.x == 0 && cells.y == 0)) {
        return patch;
    }
    KEPatchList moved = patch->subpatches();
    bool changed = false;
    for (KEPatchModelRef& subpatch : moved) {
        if (std::ranges::find(subpatches, subpatch->identifier()) == subpatches.end()) {
            continue;
        }
        const KEPoint position = subpatch->position();
        subpatch = subpatch->modelWithPosition({position.x + cells.x, position.y + cells.y});
        changed = true;
    }
    return changed ? patch->modelWithSubpatches(std::move(moved)) : patch;
}

KEPatchModelRef KEPatchEditorViewController::hoveredPatch() const {
    const QPointF point = view_->canvas()->mapFromGlobal(QCursor::pos());
    if (!view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(QCursor::pos())) || !currentPatch()) {
        return nullptr;
    }
    const auto hit = KEHitTestNode({point.x(), point.y()}, view_->hostView()->snapshot()->frames());
    return hit ? currentPatch()->findPatchWithIdentifier(*hit) : nullptr;
}

KEConnectionDraggingTargetRef KEPatchEditorViewController::draggingTargetAtPoint(QPointF point) const {
    const QWidget* window = this->window();
    const QPointF inCanvas = view_->canvas()->mapFrom(window, point);
    const KEGraphPortDot* dot = KEHitTestDot({inCanvas.x(), inCanvas.y()}, view_->hostView()->snapshot()->dots(),
                                             KEPatchPortDotComponent::diameter() * kDotReach);
    return dot ? KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, dot->port, dot->patch,
                                                                 KENotFound)
               : nullptr;
}

KEIdentifierList KEPatchEditorViewController::selectedPatches() const {
    return focus() ? focus()->selectedPatches() : KEIdentifierList{};
}

void KEPatchEditorViewController::selectPatches(const KEIdentifierList& patches) {
    if (KEEditorControllerInterface* editor = this->editor()) {
        if (patches.empty()) {
            editor->focusGraph();
        } else {
            editor->focusGraphPatches(patches);
        }
    }
}

void KEPatchEditorViewController::moveSelectionBy(const KEIdentifierList& patches, KEPoint cells) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor || patches.empty()) {
        return;
    }
    const KEInsertionModelRef model = editor->currentPatchInsertionModel();
    if (!model || !model->patch()) {
        return;
    }
    const KEPatchModelRef moved = KEPatchByMovingSubpatches(model->patch(), patches, cells);
    if (moved != model->patch()) {
        editor->insertInsertionModel(model->insertionModelWithPatch(moved));
    }
}

bool KEPatchEditorViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::FocusOut && gesture_.kind != Gesture::None) {
            cancelGesture();
        }
        return KEEditorSurfaceViewController::eventFilter(watched, event);
    }
    if (watched != view_->canvas() || view_->isSpacePanning()) {
        return KEEditorSurfaceViewController::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return mousePress(*mouse, mouse->position());
    }
    case QEvent::MouseMove:
        return mouseMove(static_cast<QMouseEvent*>(event)->globalPosition());
    case QEvent::MouseButtonRelease: return mouseRelease(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF point = mouse->position();
        if (mouse->button() == Qt::LeftButton) {
            if (const auto hit = KEHitTestNode({point.x(), point.y()}, view_->hostView()->snapshot()->frames())) {
                cancelGesture();
                nodeDoubleClicked(*hit);
                return true;
            }
            // On empty space: the patch picker, for a new patch where the user clicked.
            cancelGesture();
            auto* canvas = static_cast<QWidget*>(watched);
            showPatchPicker(QPointF(view_->hostView()->mapFrom(canvas, point.toPoint())));
            return true;
        }
        break;
    }
    default: break;
    }
    return KEEditorSurfaceViewController::eventFilter(watched, event);
}

bool KEPatchEditorViewController::mousePress(QMouseEvent& event, QPointF point) {
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    cancelGesture();
    view_->setFocus(Qt::MouseFocusReason);
    const auto& snapshot = *view_->hostView()->snapshot();
    const std::optional<std::uint64_t> hit = KEHitTestNode({point.x(), point.y()}, snapshot.frames());
    gesture_.pressPoint = point;
    gesture_.lastGlobal = event.globalPosition();
    gesture_.modifiers = modifiersOf(event.modifiers());
    gesture_.selectionAtPress = selectedPatches();
    if (const KEGraphPortDot* dot = KEHitTestDot({point.x(), point.y()}, snapshot.dots(),
                                                 KEPatchPortDotComponent::diameter() * kDotReach)) {
        gesture_.kind = Gesture::PressedOnDot;
        gesture_.source = *dot;
    } else if (hit) {
        gesture_.kind = Gesture::PressedOnNode;
        gesture_.pressedPatch = *hit;
        // Control toggles on release, for Control with a drag duplicates instead.
        if (!gesture_.modifiers.command) {
            const KEIdentifierList selection = KEModifiedUnorderedSelection(
                gesture_.selectionAtPress, *hit, gesture_.selectionAtPress, false, gesture_.modifiers, true);
            if (selection != gesture_.selectionAtPress) {
                selectPatches(selection);
            }
        }
    } else {
        gesture_.kind = Gesture::RubberBand;
        // A plain press on empty space also ends a value or title edit (the editor ignores an equal focus).
        if (!gesture_.modifiers.shift && !gesture_.modifiers.command) {
            selectPatches({});
        }
    }
    event.accept();
    return true;
}

bool KEPatchEditorViewController::mouseMove(QPointF global) {
    if (gesture_.kind == Gesture::None) {
        return false;
    }
    gesture_.lastGlobal = global;
    const QPointF point = view_->canvas()->mapFromGlobal(global);
    if (gesture_.kind == Gesture::PressedOnNode || gesture_.kind == Gesture::PressedOnDot) {
        if ((point - gesture_.pressPoint).manhattanLength() < QApplication::startDragDistance()) {
            return true;
        }
        if (gesture_.kind == Gesture::PressedOnNode) {
            beginNodeDrag();
        } else {
            beginWireDrag();
        }
    }
    if (gesture_.kind == Gesture::DraggingWire) {
        updateWireDrag(point);
    } else if (gesture_.kind == Gesture::DraggingNodes) {
        updateNodeDrag(point);
    } else if (gesture_.kind == Gesture::RubberBand) {
        updateRubberBand(point);
    }
    const QPointF inView = view_->viewport()->mapFromGlobal(global);
    const QRectF area = QRectF(view_->viewport()->rect()).adjusted(kAutoscrollMargin, kAutoscrollMargin,
                                                                    -kAutoscrollMargin, -kAutoscrollMargin);
    if (!area.contains(inView) && !wireIsOverAnotherSurface()) {
        if (!autoscrollTimer_.isActive()) {
            autoscrollTimer_.start(kAutoscrollInterval);
        }
    } else {
        autoscrollTimer_.stop();
    }
    return true;
}

bool KEPatchEditorViewController::mouseRelease(QMouseEvent& event) {
    if (gesture_.kind == Gesture::None || event.button() != Qt::LeftButton) {
        return false;
    }
    const GestureState ended = gesture_;
    const KEPoint delta = gesture_.delta;
    const bool dragged = gesture_.kind == Gesture::DraggingNodes;
    cancelGesture();
    if (ended.kind == Gesture::PressedOnDot) {
        dotClicked(*ended.source);
    } else if (ended.kind == Gesture::DraggingWire) {
        if (ended.landing) {
            connectDots(*ended.source, *ended.landing, ended.detached);
        } else if (ended.target && ended.target->responder() == KEEditorResponder::LayerHierarchy) {
            if (ended.target->port() != 0) {
                connectToLayerPort(*ended.source, *ended.target, ended.detached);
            }
        } else if (ended.detached && editor()) {
            // A wire picked up off its input and dropped on nothing is gone.
            editor()->removeConnection(*ended.detached, false);
        } else if (!ended.detached) {
            wireDroppedOnEmptySpace(*ended.source, view_->canvas()->mapFromGlobal(event.globalPosition()));
        }
    } else if (ended.kind == Gesture::PressedOnNode && ended.modifiers.command) {
        selectPatches(KEModifiedUnorderedSelection(ended.selectionAtPress, ended.pressedPatch, ended.selectionAtPress,
                                                   false, ended.modifiers, false));
    } else if (dragged) {
        const KESize grid = coordinator_.geometry().grid;
        const KEPoint cells = roundPatchPosition({delta.x / grid.width, delta.y / grid.height});
        if (!ended.modifiers.command) {
            moveSelectionBy(selectedPatches(), cells);
        } else if (editor() && (cells.x != 0 || cells.y != 0)) {
            // Control-drag leaves the selection where it was and drops copies.
            editor()->duplicatePatches(selectedPatches(), cells);
        }
    }
    event.accept();
    return true;
}

void KEPatchEditorViewController::beginNodeDrag() {
    gesture_.kind = Gesture::DraggingNodes;
    KEIdentifierList dragged = selectedPatches();
    if (std::ranges::find(dragged, gesture_.pressedPatch) == dragged.end()) {
        // A Control press did not select yet: the press's node joins the drag.
        dragged.push_back(gesture_.pressedPatch);
        selectPatches(dragged);
    }
    for (const auto& [patch, view] : nodeViews(view_->hostView()->currentLayout(), dragged)) {
        gesture_.viewOrigins[patch] = view->pos();
    }
    gesture_.wiresAtPress = view_->connectionLayer()->wires();
}

void KEPatchEditorViewController::updateNodeDrag(QPointF point) {
    const QPointF delta = point - gesture_.pressPoint;
    gesture_.delta = {delta.x(), delta.y()};
    for (const auto& [patch, view] : nodeViews(view_->hostView()->currentLayout(), keysOf(gesture_.viewOrigins))) {
        view->move(gesture_.viewOrigins[patch] + delta.toPoint());
        view->raise();
    }
    // The wires follow the views, which move by whole points.
    const QPoint moved = delta.toPoint();
    view_->connectionLayer()->setWires(KEGraphWiresByMovingPatches(
        gesture_.wiresAtPress, keysOf(gesture_.viewOrigins), {static_cast<double>(moved.x()), static_cast<double>(moved.y())}));
}

void KEPatchEditorViewController::updateRubberBand(QPointF point) {
    if (!band_) {
        band_ = new QRubberBand(QRubberBand::Rectangle, view_->canvas());
    }
    const QRectF rect = QRectF(gesture_.pressPoint, point).normalized();
    band_->setGeometry(rect.toAlignedRect());
    band_->show();
    band_->raise();
    const KERect bandRect{{rect.x(), rect.y()}, {rect.width(), rect.height()}};
    KEIdentifierList under;
    for (const KEPatchNodeFrame& frame : view_->hostView()->snapshot()->frames()) {
        if (KERectsIntersect(frame.frame, bandRect)) {
            under.push_back(frame.patch);
        }
    }
    const bool modified = gesture_.modifiers.shift || gesture_.modifiers.command;
    const KEIdentifierList selection = KEModifiedSelectionWithInitialSelection(
        under, modified ? std::optional(gesture_.selectionAtPress) : std::nullopt, gesture_.modifiers.command,
        gesture_.modifiers.shift);
    if (selection != selectedPatches()) {
        selectPatches(selection);
    }
}

std::optional<KEConnectionModel> KEPatchEditorViewController::connectionIntoInput(std::uint64_t port) const {
    if (const KEPatchModelRef& patch = currentPatch()) {
        for (const KEConnectionModel& connection : patch->connections()) {
            if (connection.toPort() == port) {
                return connection;
            }
        }
    }
    return std::nullopt;
}

void KEPatchEditorViewController::beginWireDrag() {
    gesture_.kind = Gesture::DraggingWire;
    clickedDot_.reset();
    const KEGraphPortDot pressed = *gesture_.source;
    if (pressed.isInput) {
        // Dragging a fed input picks its wire up, which then leaves from the output feeding it.
        if (const auto connection = connectionIntoInput(pressed.port)) {
            if (const KEGraphPortDot* output = view_->hostView()->snapshot()->dotForPort(connection->fromPort(), false)) {
                gesture_.detached = connection;
                gesture_.source = *output;
            }
        }
    }
    wireOverlay_ = new KEGraphWireOverlay(view_->canvas());
    wireOverlay_->resize(view_->canvas()->size());
    wireOverlay_->show();
    wireOverlay_->raise();
}

std::optional<KEGraphPortDot> KEPatchEditorViewController::landingDot(QPointF point,
                                                                      const KEGraphPortDot& source) const {
    std::vector<KEGraphPortDot> candidates;
    for (const KEGraphPortDot& dot : view_->hostView()->snapshot()->dots()) {
        if (dot.isInput != source.isInput && dot.patch != source.patch) {
            candidates.push_back(dot);
        }
    }
    const KEGraphPortDot* found =
        KEHitTestDot({point.x(), point.y()}, candidates, KEPatchPortDotComponent::diameter() * kDotReach);
    return found ? std::optional(*found) : std::nullopt;
}

void KEPatchEditorViewController::updateWireDrag(QPointF point) {
    const KEGraphPortDot& source = *gesture_.source;
    gesture_.landing = landingDot(point, source);
    setDragTarget(gesture_.landing ? KEConnectionDraggingTarget::targetWithResponder(
                                         KEEditorResponder::Graph, gesture_.landing->port, gesture_.landing->patch,
                                         KENotFound)
                                   : layerTargetAt(view_->canvas()->mapToGlobal(point)));
    const KEPoint end = gesture_.landing ? gesture_.landing->centre : KEPoint{point.x(), point.y()};
    if (wireOverlay_) {
        if (source.isInput) {
            wireOverlay_->setWire(end, source.centre, gesture_.landing ? std::optional(end) : std::nullopt);
        } else {
            wireOverlay_->setWire(source.centre, end, gesture_.landing ? std::optional(end) : std::nullopt);
        }
    }
}

void KEPatchEditorViewController::connectDots(const KEGraphPortDot& a, const KEGraphPortDot& b,
                                              const std::optional<KEConnectionModel>& detached) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor || a.isInput == b.isInput) {
        return;
    }
    const KEGraphPortDot& output = a.isInput ? b : a;
    const KEGraphPortDot& input = a.isInput ? a : b;
    KEInsertionModelRef model = editor->currentPatchInsertionModel();
    if (!model || !model->patch()) {
        return;
    }
    if (detached && detached->toPort() != input.port) {
        model = model->insertionModelWithPatch(model->patch()->modelByDeletingConnection(*detached));
    }
    if (const KEInsertionModelRef connected = model->addConnectionToPort(input.port, output.port)) {
        editor->insertInsertionModel(connected);
        if (KEEditorUsageEvents* events = editor->usageEvents()) {
            events->track("connectionCreated");
        }
    }
}

void KEPatchEditorViewController::wireDroppedOnEmptySpace(const KEGraphPortDot& source, QPointF point) {
    const KEPatchModelRef& patch = currentPatch();
    if (!patch || KEHitTestNode({point.x(), point.y()}, view_->hostView()->snapshot()->frames())) {
        return;
    }
    KEPortModelRef port;
    patch->findPortIdentifier(source.port, [&](const KEPortModelRef& found, const KEPatchModelRef&, bool, std::size_t) {
        port = found;
    });
    if (port) {
        showPatchPicker(QPointF(view_->hostView()->mapFrom(view_->canvas(), point.toPoint())), port);
    }
}

void KEPatchEditorViewController::dotClicked(const KEGraphPortDot& dot) {
    if (clickedDot_ && clickedDot_->isInput != dot.isInput && clickedDot_->patch != dot.patch) {
        const KEGraphPortDot first = *clickedDot_;
        clickedDot_.reset();
        connectDots(first, dot, std::nullopt);
        return;
    }
    clickedDot_ = dot;
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->focusGraphPort(dot.port, dot.isInput);
    }
}

void KEPatchEditorViewController::autoscroll() {
    if (gesture_.kind != Gesture::DraggingNodes && gesture_.kind != Gesture::RubberBand &&
        gesture_.kind != Gesture::DraggingWire) {
        autoscrollTimer_.stop();
        return;
    }
    const QPointF inView = view_->viewport()->mapFromGlobal(gesture_.lastGlobal);
    const QRect area = view_->viewport()->rect();
    const auto step = [](double position, double low, double high) {
        if (position < low + kAutoscrollMargin) {
            return position - (low + kAutoscrollMargin);
        }
        if (position > high - kAutoscrollMargin) {
            return position - (high - kAutoscrollMargin);
        }
        return 0.0;
    };
    const QPointF delta(step(inView.x(), area.left(), area.right()), step(inView.y(), area.top(), area.bottom()));
    if (delta.isNull() || wireIsOverAnotherSurface()) {
        autoscrollTimer_.stop();
        return;
    }
    view_->panBy(delta / 2);
    mouseMove(gesture_.lastGlobal);
}

void KEPatchEditorViewController::restoreNodeViews() {
    for (const auto& [patch, view] : nodeViews(view_->hostView()->currentLayout(), keysOf(gesture_.viewOrigins))) {
        view->move(gesture_.viewOrigins[patch]);
    }
    if (gesture_.kind == Gesture::DraggingNodes) {
        view_->connectionLayer()->setWires(gesture_.wiresAtPress);
    }
}

void KEPatchEditorViewController::cancelGesture() {
    autoscrollTimer_.stop();
    restoreNodeViews();
    delete band_;
    band_ = nullptr;
    delete wireOverlay_;
    wireOverlay_ = nullptr;
    const GestureState ended = std::exchange(gesture_, {});
    endLayerTarget(ended);
}

bool KEPatchEditorViewController::handleSpecialHotkeyWithEvent(const QKeyEvent&) {
    return false;
}

bool KEPatchEditorViewController::handleHotkey(std::string_view characters, bool isARepeat) {
    KEEditorControllerInterface* editor = this->editor();
    if (isARepeat || !editor || !currentPatch() || !isVisible()) {
        return false;
    }
    // The focused port of a direct subpatch, which the new patch is spliced into.
    KEPortModelRef port;
    if (focus() && focus()->selectedPort() != 0) {
        for (const KEPatchModelRef& subpatch : currentPatch()->subpatches()) {
            for (const KEPortList* ports : {&subpatch->inputs(), &subpatch->outputs()}) {
                for (const KEPortModelRef& candidate : *ports) {
                    if (candidate->identifier() == focus()->selectedPort()) {
                        port = candidate;
                    }
                }
            }
        }
    }
    return editor->insertPatchForHotkey(characters, port);
}

void KEPatchEditorViewController::nodeDoubleClicked(std::uint64_t identifier) {
    KEEditorControllerInterface* editor = this->editor();
    const KEPatchModelRef patch = currentPatch() ? currentPatch()->findPatchWithIdentifier(identifier) : nullptr;
    if (!editor || !patch) {
        return;
    }
    if (editor->canEnterPatchGroup(*patch)) {
        editor->enterPatchGroup(patch);
        return;
    }
    renamePatch(identifier);
}

void KEPatchEditorViewController::renamePatch(std::uint64_t identifier) {
    const KEPatchModelRef patch = currentPatch() ? currentPatch()->findPatchWithIdentifier(identifier) : nullptr;
    if (!editor() || !patch) {
        return;
    }
    bool renamable = false;
    beginEdit([&](KEEditorControllerInterface& e) { renamable = e.focusPatchTitleIfPatchCanBeRenamed(identifier); });
    const auto frame = view_->hostView()->snapshot()->frameOfPatch(identifier);
    if (!renamable || !frame) {
        return;
    }
    endTitleEdit(false);
    titlePatch_ = identifier;
    titleEditor_ = new QLineEdit(QString::fromStdString(patch->name()), view_->canvas());
    titleEditor_->setGeometry(static_cast<int>(frame->origin.x), static_cast<int>(frame->origin.y),
                              static_cast<int>(frame->size.width), titleEditor_->sizeHint().height());
    titleEditor_->selectAll();
    titleEditor_->show();
    titleEditor_->raise();
    titleEditor_->setFocus(Qt::OtherFocusReason);
    QObject::connect(titleEditor_, &QLineEdit::editingFinished, this, [this] { endTitleEdit(true); });
}

void KEPatchEditorViewController::endTitleEdit(bool commit) {
    if (!titleEditor_) {
        return;
    }
    const std::string name = titleEditor_->text().trimmed().toStdString();
    const std::uint64_t identifier = std::exchange(titlePatch_, 0);
    // Hidden now and deleted later: this may run inside the field's own signal.
    QLineEdit* field = std::exchange(titleEditor_, nullptr);
    field->hide();
    field->deleteLater();
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    const KEInsertionModelRef model = editor->currentPatchInsertionModel();
    const KEPatchModelRef patch = model && model->patch() ? model->patch()->findPatchWithIdentifier(identifier) : nullptr;
    if (commit && patch && !name.empty() && name != patch->name()) {
        KEPatchList subpatches = model->patch()->subpatches();
        for (KEPatchModelRef& subpatch : subpatches) {
            if (subpatch->identifier() == identifier) {
                subpatch = subpatch->modelByChangingName(name);
            }
        }
        editor->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithSubpatches(subpatches)));
    }
    // Leaving the title closes the edit's undo group.
    editor->focusGraphPatch(identifier);
}

void KEPatchEditorViewController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (titleEditor_) {
            endTitleEdit(false);
        } else if (gesture_.kind != Gesture::None) {
            cancelGesture();
        } else {
            selectPatches({});
        }
        event->accept();
        return;
    }
    const double step = (event->modifiers() & Qt::ShiftModifier) ? kLargeNudge : 1;
    KEPoint cells{};
    switch (event->key()) {
    case Qt::Key_Left: cells = {-step, 0}; break;
    case Qt::Key_Right: cells = {step, 0}; break;
    case Qt::Key_Up: cells = {0, -step}; break;
    case Qt::Key_Down: cells = {0, step}; break;
    default: KEEditorSurfaceViewController::keyPressEvent(event); return;
    }
    if (gesture_.kind == Gesture::None) {
        moveSelectionBy(selectedPatches(), cells);
    }
    event->accept();
}

void KEPatchEditorViewController::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && gesture_.kind != Gesture::None) {
        cancelGesture();
    }
    KEEditorSurfaceViewController::changeEvent(event);
}
