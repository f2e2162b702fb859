#include "LayerHierarchy/Components/KELayerRowDropComponent.h"

#include "LayerHierarchy/Components/KELayerRowComponent.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include "Quiltwork/inset_component.h"

#include <QPainter>

#include <algorithm>

using namespace kelvo::quiltwork;

KELayerRowDropView::KELayerRowDropView(QWidget* parent) : KEView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF KELayerRowDropView::ringRect() const {
    return QRectF(rect()).adjusted(2, 2, -2, -2);
}

void KELayerRowDropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(KEColors::oveSidebarAccentColor().qColor(), kRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path: half of it inside the ring's rectangle, as a layer border lies.
    const double half = kRingWidth / 2;
    painter.drawRoundedRect(ringRect().adjusted(half, half, -half, -half), kRingRadius - half, kRingRadius - half);
}

KELayerRowDropComponent::KELayerRowDropComponent(QWComponentRef child, const KELayerDropInfo& dropInfo)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)), dropInfo_(dropInfo) {}

std::shared_ptr<const KELayerRowDropComponent> KELayerRowDropComponent::newWithDropInfo(const KELayerDropInfo& dropInfo) {
    static const QWViewClass viewClass("KELayerRowDropView", [] { return new KELayerRowDropView; });
    const double left = KELayerRowComponent::spacingForIndentLevel(std::max<std::int64_t>(dropInfo.indent, 1));
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    size.height = QWRelativeDimension::points(KEStyle::layerRowHeight() + 2);
    return std::make_shared<KELayerRowDropComponent>(
        QWInsetComponent::newWithInsets({0, left, 0, 0}, QWComponent::newWithView({viewClass, {}}, size)), dropInfo);
}
