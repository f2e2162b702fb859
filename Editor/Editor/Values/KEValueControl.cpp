#include "Values/KEValueControl.h"

#include "SharedViews/KEGestureRecognizers.h"

using namespace kelvo::quiltwork;

KEValueControl::KEValueControl(QWidget* parent) : KEView(parent) {}

KEValueControl::~KEValueControl() {
    // The recognizers are the control's children and outlive this part of it.
    for (const QPointer<QWGestureRecognizer>& recognizer : recognizers_) {
        if (recognizer) {
            recognizer->setDelegate(nullptr);
        }
    }
}

void KEValueControl::addOwnRecognizer(QWGestureRecognizer* recognizer) {
    recognizer->setDelegate(this);
    QWAddGestureRecognizer(this, recognizer);
    recognizers_.emplace_back(recognizer);
}

QMetaObject::Connection KEValueControl::connectControlAction(std::function<void()> handler) {
    return connect(this, &KEValueControl::actionSent, this, std::move(handler));
}

void KEValueControl::mouseEntered(QEvent*) {
    setHovered(true);
}

void KEValueControl::mouseExited(QEvent*) {
    setHovered(false);
}

void KEValueControl::enterEvent(QEnterEvent* event) {
    KEView::enterEvent(event);
    setHovered(true);
}

void KEValueControl::leaveEvent(QEvent* event) {
    KEView::leaveEvent(event);
    setHovered(false);
}

void KEValueControl::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hoverChanged();
}

void KEValueControl::hoverChanged() {
    setNeedsLayout();
}

bool KEValueControl::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(QWGestureRecognizer&,
                                                                                QWGestureRecognizer& other) {
    return dynamic_cast<KESimpleMouseDownGestureRecognizer*>(&other) != nullptr;
}

void KEValueControl::changeEvent(QEvent* event) {
    KEView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled control answers no hit test.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        setNeedsLayout();
    }
}
