#include "Values/KELayerPortConnectionDraggingTargetView.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include <QPainter>

#include <algorithm>
#include <memory>

using namespace kelvo::quiltwork;

KELayerPortConnectionDraggingTargetView::KELayerPortConnectionDraggingTargetView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void KELayerPortConnectionDraggingTargetView::setIsConnectionDraggingTarget(bool isTarget) {
    if (isTarget_ != isTarget) {
        isTarget_ = isTarget;
        KEPlainBackdrop::backdropChanged(*this);
        update();
    }
}

void KELayerPortConnectionDraggingTargetView::setEdgeInsets(QWEdgeInsets insets) {
    if (!(insets_ == insets)) {
        insets_ = insets;
        update();
    }
}

void KELayerPortConnectionDraggingTargetView::paintEvent(QPaintEvent*) {
    if (!isTarget_) {
        return;
    }
    const double width = KEStyle::layerConnectionReticleBorderWidth();
    QRectF mark(std::max(0.0, insets_.left), std::max(0.0, insets_.top),
                this->width() - std::max(0.0, insets_.left) - std::max(0.0, insets_.right),
                height() - std::max(0.0, insets_.top) - std::max(0.0, insets_.bottom));
    mark.adjust(width / 2, width / 2, -width / 2, -width / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KEColors::oveAccentColor().qColor(), width));
    const double radius = KEStyle::layerConnectionReticleCornerRadius();
    painter.drawRoundedRect(mark, radius, radius);
}

const QWViewClass& KELayerPortConnectionDraggingTargetView::viewClass() {
    static const QWViewClass viewClass("KELayerPortConnectionDraggingTargetView",
                                       [] { return new KELayerPortConnectionDraggingTargetView; });
    return viewClass;
}

QWViewAttributeValueMap::Entry
KELayerPortConnectionDraggingTargetView::isConnectionDraggingTargetAttribute(bool isTarget) {
    static const QWViewAttribute attribute(
        "setIsConnectionDraggingTarget:",
        [](QWidget* view, const QWAttributeValue& value) {
            if (auto* target = qobject_cast<KELayerPortConnectionDraggingTargetView*>(view)) {
                const bool* given = std::get_if<bool>(&value);
                target->setIsConnectionDraggingTarget(given != nullptr && *given);
            }
        },
        [](QWidget* view, const QWAttributeValue&) {
            if (auto* target = qobject_cast<KELayerPortConnectionDraggingTargetView*>(view)) {
                target->setIsConnectionDraggingTarget(false);
            }
        });
    return {attribute, isTarget};
}

QWViewAttributeValueMap::Entry
KELayerPortConnectionDraggingTargetView::edgeInsetsAttribute(QWEdgeInsets insets) {
    static const QWViewAttribute attribute(
        "setEdgeInsets:",
        [](QWidget* view, const QWAttributeValue& value) {
            auto* target = qobject_cast<KELayerPortConnectionDraggingTargetView*>(view);
            const auto* given = std::get_if<QWOpaqueValue>(&value);
            if (target != nullptr && given != nullptr && *given) {
                target->setEdgeInsets(*static_cast<const QWEdgeInsets*>(given->get()));
            }
        },
        [](QWidget* view, const QWAttributeValue&) {
            if (auto* target = qobject_cast<KELayerPortConnectionDraggingTargetView*>(view)) {
                target->setEdgeInsets({});
            }
        });
    // Opaque values compare by identity: the insets last asked for are kept, so that a rebuild with the
    // same insets leaves the attribute equal.
    static std::shared_ptr<const QWEdgeInsets> last;
    if (!last || !(*last == insets)) {
        last = std::make_shared<const QWEdgeInsets>(insets);
    }
    return {attribute, QWOpaqueValue(last)};
}
