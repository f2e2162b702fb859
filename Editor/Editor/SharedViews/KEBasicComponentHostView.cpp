#include "SharedViews/KEBasicComponentHostView.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component.h"

#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

using namespace kelvo::quiltwork;

namespace {

const char* const kEnteredAssertion =
    "Views cannot call [super mouseEntered:] if they want simple mouse events to avoid event bubbling back up.";
const char* const kExitedAssertion =
    "Views cannot call [super mouseExited:] if they want simple mouse events to avoid event bubbling back up.";

KEBasicComponentHostView* enclosingHostView(QWidget* view) {
    for (QWidget* ancestor = view; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* host = dynamic_cast<KEBasicComponentHostView*>(ancestor)) {
            return host;
        }
    }
    return nullptr;
}

QWSize sizeOf(const QWidget& view) {
    return {static_cast<double>(view.width()), static_cast<double>(view.height())};
}

} // namespace

KEBasicComponentHostViewDelegate::~KEBasicComponentHostViewDelegate() = default;
KEComponentUpdateActions::~KEComponentUpdateActions() = default;
KELightweightMouseEnteredExited::~KELightweightMouseEnteredExited() = default;

bool KELightweightMouseEnteredExited::wantsLightweightMouseEnteredExitedEvents() const {
    return true;
}

void KELightweightMouseEnteredExited::mouseEntered(QEvent* event) {
    if (KEBasicComponentHostView* host = enclosingHostView(dynamic_cast<QWidget*>(this))) {
        host->mouseEntered(event);
    }
}

void KELightweightMouseEnteredExited::mouseExited(QEvent* event) {
    if (KEBasicComponentHostView* host = enclosingHostView(dynamic_cast<QWidget*>(this))) {
        host->mouseExited(event);
    }
}

bool ke_wantsLightweightMouseEnteredExitedEvents(const QWidget* view) {
    const auto* lightweight = dynamic_cast<const KELightweightMouseEnteredExited*>(view);
    return lightweight != nullptr && lightweight->wantsLightweightMouseEnteredExitedEvents();
}

KEBasicComponentHostView::KEBasicComponentHostView(QWidget* parent)
    : KEView(parent), scopeRoot_(QWComponentScopeRoot::rootWithListener(this)), root_(new KEView(rect(), this)) {
    // The tracking area that the hover pass listens to.
    setWantsMouseMovedEvents(true);
}

KEBasicComponentHostView::~KEBasicComponentHostView() {
    if (!KEAssert(kelvo::dispatch::isMainThread(), "This method must be called on the main thread")) {
        return;
    }
    QWUnmountComponents(mountedComponents_);
}

void KEBasicComponentHostView::setNeedsComponentUpdate() {
    needsComponentUpdate_ = true;
    setNeedsLayout();
}

void KEBasicComponentHostView::setNeedsComponentLayoutUpdate() {
    needsComponentLayoutUpdate_ = true;
    setNeedsLayout();
}

void KEBasicComponentHostView::forceComponentUpdateIfNeeded() {
    updateComponentsIfNeeded();
}

void KEBasicComponentHostView::layoutPass() {
    KEView::layoutPass();
    dirtySizeIfChanged();
    updateComponentsIfNeeded();
}

QWidget* KEBasicComponentHostView::hitTest(QPoint point) const {
    QWidget* hit = KEView::hitTest(point);
    return hit == root_ ? nullptr : hit;
}

void KEBasicComponentHostView::mouseEntered(QEvent* event) {
    if (processingHover_) {
        // A notified view passed its notice back up: report it, and do not start a pass inside the pass.
        (void)KEAssert(false, kEnteredAssertion);
        return;
    }
    processHover(event, true);
}

void KEBasicComponentHostView::mouseMoved(QSinglePointEvent* event) {
    if (!processingHover_) {
        processHover(event, true);
    }
}

void KEBasicComponentHostView::mouseExited(QEvent* event) {
    if (processingHover_) {
        (void)KEAssert(false, kExitedAssertion);
        return;
    }
    processHover(event, false);
}

void KEBasicComponentHostView::componentScopeHandleWithIdentifier(QWComponentScopeHandleIdentifier handleIdentifier,
                                                                  QWComponentScopeRootIdentifier,
                                                                  QWComponentStateUpdate update, QWStateUpdateMode) {
    // Whatever mode is asked for, the update waits for the next layout pass (or a forced update).
    pendingStateUpdates_.emplace(handleIdentifier, std::move(update));
    setNeedsComponentUpdate();
}

QWComponentRef KEBasicComponentHostView::buildComponentFromInputs() {
    return nullptr;
}

bool KEBasicComponentHostView::updateMountedViewsInPlace() {
    return false;
}

void KEBasicComponentHostView::updateOutputsFromLayout(QWComponentLayout&, const QWMountedComponents&) {}

void KEBasicComponentHostView::resizeEvent(QResizeEvent* event) {
    root_->setGeometry(rect());
    KEView::resizeEvent(event);
}

void KEBasicComponentHostView::dirtySizeIfChanged() {
    const QWSize bounds = sizeOf(*this);
    if (bounds.width != boundsSizeForCurrentLayout_.width || bounds.height != boundsSizeForCurrentLayout_.height) {
        needsComponentLayoutUpdate_ = true;
    }
}

void KEBasicComponentHostView::updateComponentsIfNeeded() {
    if (!needsComponentUpdate_ && !needsComponentLayoutUpdate_) {
        return;
    }
    if (needsComponentUpdate_ && !needsComponentLayoutUpdate_ && pendingStateUpdates_.empty() &&
        currentComponent_ && (!mountedBesideTree_ || updatedInPlace_) && updateMountedViewsInPlace()) {
        needsComponentUpdate_ = false;
        // A layout of the last build's tree would undo what was changed in place.
        mountedBesideTree_ = true;
        updatedInPlace_ = true;
        if (KEBasicComponentHostViewDelegate* delegate = this->delegate()) {
            delegate->componentHostViewDidUpdate(*this);
        }
        return;
    }
    QWComponentMemoizer memoizer(memoizerState_);
    if (mountedBesideTree_) {
        // A layout of the last build's tree would unmount what was mounted beside it.
        needsComponentUpdate_ = true;
    }
    const bool builds = needsComponentUpdate_;
    if (needsComponentUpdate_) {
        // Taken before building, so that updates sent during the build wait for the next one.
        const QWPendingStateUpdates updates = std::exchange(pendingStateUpdates_, {});
        needsComponentUpdate_ = false;
        mountedBesideTree_ = false;
        updatedInPlace_ = false;
        QWBuildComponentResult result =
            QWBuildComponent(scopeRoot_, updates, [this] { return buildComponentFromInputs(); });
        needsComponentLayoutUpdate_ = true;
        currentComponent_ = std::move(result.component);
        scopeRoot_ = std::move(result.scopeRoot);
    }
    if (needsComponentLayoutUpdate_) {
        needsComponentLayoutUpdate_ = false;
        // A hidden widget hears of its resizes only when shown; the root follows the bounds here too.
        if (root_->geometry() != rect()) {
            root_->setGeometry(rect());
        }
        const QWSize bounds = sizeOf(*this);
        QWSizeRange sizeRange = QWSizeRange::exact(bounds);
        QWSize parentSize = bounds;
        if (KEBasicComponentHostViewDelegate* delegate = this->delegate()) {
            delegate->getSizeRange(sizeRange, parentSize, *this);
        }
        boundsSizeForCurrentLayout_ = parentSize;
        QWComponentLayout layout =
            currentComponent_ ? currentComponent_->layoutThatFits(sizeRange, parentSize) : QWComponentLayout();
        mountedComponents_ = QWMountComponentLayout(layout, root_, mountedComponents_, nullptr);
        updateOutputsFromLayout(layout, mountedComponents_);
        // A pass that built nothing made no components: it keeps the last build's, so that the next build
        // can still reuse them.
        if (builds) {
            memoizerState_ = memoizer.nextMemoizerState();
        }
        currentLayout_ = std::move(layout);
    }
    if (KEBasicComponentHostViewDelegate* delegate = this->delegate()) {
        delegate->componentHostViewDidUpdate(*this);
    }
}

QWMountedComponents KEBasicComponentHostView::mountBesideCurrentLayout(const QWComponentLayout& layout,
                                                                       QWPoint origin,
                                                                       const QWComponentRef& supercomponent) {
    QWMountedComponents mounted = QWMountComponentLayoutBeside(layout, origin, root_, supercomponent);
    mountedComponents_.insert(mounted.begin(), mounted.end());
    mountedBesideTree_ = true;
    updatedInPlace_ = false;
    return mounted;
}

std::vector<QWidget*> KEBasicComponentHostView::ancestorSet(QWidget* view) const {
    std::vector<QWidget*> views;
    for (QWidget* ancestor = view; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ke_wantsLightweightMouseEnteredExitedEvents(ancestor)) {
            views.push_back(ancestor);
        }
        if (ancestor == this) {
            break;
        }
    }
    return views;
}

void KEBasicComponentHostView::processHover(QEvent* event, bool inside) {
    QWidget* hit = nullptr;
    if (inside) {
        // Enter and hover events carry the pointer in the host's coordinates.
        const QPoint point = event != nullptr && event->isSinglePointEvent()
                                 ? static_cast<const QSinglePointEvent*>(event)->position().toPoint()
                                 : mapFromGlobal(QCursor::pos());
        hit = hitTest(point);
    }
    if (hit != nullptr && hit == hoverHitView_ && qw_component(hit) != hoverHitComponent_) {
        // The view was reused for another component: it counts as left, then entered again.
        for (QWidget* view : ancestorSet(hoverHitView_)) {
            if (auto* lightweight = dynamic_cast<KELightweightMouseEnteredExited*>(view)) {
                processingHover_ = true;
                lightweight->mouseExited(event);
                processingHover_ = false;
            }
        }
        hoverHitView_ = nullptr;
        hoverHitComponent_ = nullptr;
    }
    if (hit == hoverHitView_.data()) {
        if (hit == nullptr) {
            hoverHitComponent_ = nullptr;
        }
        return;
    }
    processingHover_ = true;
    const std::vector<QWidget*> now = ancestorSet(hit);
    const std::vector<QWidget*> before = ancestorSet(hoverHitView_);
    const auto contains = [](const std::vector<QWidget*>& views, QWidget* view) {
        return std::find(views.begin(), views.end(), view) != views.end();
    };
    for (QWidget* view : before) {
        if (!contains(now, view)) {
            dynamic_cast<KELightweightMouseEnteredExited*>(view)->mouseExited(event);
        }
    }
    for (QWidget* view : now) {
        if (!contains(before, view)) {
            dynamic_cast<KELightweightMouseEnteredExited*>(view)->mouseEntered(event);
        }
    }
    hoverHitView_ = hit;
    hoverHitComponent_ = hit != nullptr ? qw_component(hit) : nullptr;
    processingHover_ = false;
}

QWidget* KEBasicComponentHostView::widgetBehind(QPoint point) const {
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    const QPoint inParent = mapToParent(point);
    const QObjectList& siblings = parent->children();
    const auto self = std::find(siblings.begin(), siblings.end(), static_cast<const QObject*>(this));
    // Siblings below the host, nearest first.
    for (auto sibling = std::make_reverse_iterator(self); sibling != siblings.rend(); ++sibling) {
        auto* widget = qobject_cast<QWidget*>(*sibling);
        if (widget == nullptr || widget->isHidden() || widget->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            !widget->geometry().contains(inParent)) {
            continue;
        }
        QWidget* deepest = widget->childAt(widget->mapFromParent(inParent));
        return deepest != nullptr ? deepest : widget;
    }
    return nullptr;
}

bool KEBasicComponentHostView::passToWidgetBehind(QMouseEvent* event) {
    QWidget* target = pressTarget_;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        target = hitTest(event->position().toPoint()) == nullptr ? widgetBehind(event->position().toPoint()) : nullptr;
        pressTarget_ = target;
    }
    if (target == nullptr) {
        return false;
    }
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(target, &copy);
    if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
        pressTarget_ = nullptr;
    }
    event->accept();
    return true;
}

void KEBasicComponentHostView::mousePressEvent(QMouseEvent* event) {
    if (!passToWidgetBehind(event)) {
        event->ignore();
    }
}

void KEBasicComponentHostView::mouseMoveEvent(QMouseEvent* event) {
    if (!passToWidgetBehind(event)) {
        event->ignore();
    }
}

void KEBasicComponentHostView::mouseReleaseEvent(QMouseEvent* event) {
    if (!passToWidgetBehind(event)) {
        event->ignore();
    }
}

void KEBasicComponentHostView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!passToWidgetBehind(event)) {
        event->ignore();
    }
}
