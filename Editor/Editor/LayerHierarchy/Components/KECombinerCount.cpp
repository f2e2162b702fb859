// The combiner count badge.

#include "LayerHierarchy/Components/KECombinerCount.h"

#include "Quiltwork/qt_values.h"

#include <QFontMetricsF>
#include <QPainter>

#include <charconv>
#include <cmath>

using namespace kelvo::quiltwork;

namespace {

double capHeight(const QWFont& font) {
    return QFontMetricsF(QWQtFont(font)).capHeight();
}

// A custom attribute of the badge's view: `apply` gets the badge and the value when the value has the
// type the badge expects.
template <class Value>
QWViewAttribute badgeAttribute(const char* identifier, void (KECombinerCountButton::*setter)(const Value&)) {
    return QWViewAttribute(identifier, [setter](QWidget* view, const QWAttributeValue& value) {
        auto* badge = dynamic_cast<KECombinerCountButton*>(view);
        const auto* given = std::get_if<Value>(&value);
        if (badge != nullptr && given != nullptr) {
            (badge->*setter)(*given);
        }
    });
}

const QWViewAttribute& countAttribute() {
    static const QWViewAttribute attribute("setCombinerCount:", [](QWidget* view, const QWAttributeValue& value) {
        auto* badge = dynamic_cast<KECombinerCountButton*>(view);
        const auto* given = std::get_if<std::int64_t>(&value);
        if (badge != nullptr && given != nullptr) {
            badge->setCombinerCount(*given);
        }
    });
    return attribute;
}

} // namespace

// ======== View

KECombinerCountButton::KECombinerCountButton(QWidget* parent) : KEView(parent) {}

const QWViewClass& KECombinerCountButton::viewClass() {
    static const QWViewClass viewClass("KECombinerCountButton", [] { return new KECombinerCountButton; });
    return viewClass;
}

std::string KECombinerCountButton::stringForCount(std::int64_t count) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), count);
    return std::string(buffer, result.ptr);
}

QRectF KECombinerCountButton::frameForCount(std::int64_t /*count*/, const QWFont& font) {
    const double side = std::ceil(capHeight(font) + 6);
    return QRectF(-3, -3, side, side);
}

void KECombinerCountButton::redisplay() {
    ++redisplayCount_;
    update();
}

void KECombinerCountButton::setCombinerCount(std::int64_t count) {
    assignAndRedisplay(combinerCount_, count);
}

void KECombinerCountButton::setFont(const QWFont& font) {
    font_ = font;
}

void KECombinerCountButton::setForegroundColor(const QWColor& color) {
    assignAndRedisplay(foregroundColor_, color);
}

void KECombinerCountButton::setBackgroundColor(const QWColor& color) {
    assignAndRedisplay(backgroundColor_, color);
}

void KECombinerCountButton::setHoverForegroundColor(const QWColor& color) {
    assignAndRedisplay(hoverForegroundColor_, color);
}

void KECombinerCountButton::setHoverBackgroundColor(const QWColor& color) {
    assignAndRedisplay(hoverBackgroundColor_, color);
}

void KECombinerCountButton::setHovered(bool hovered) {
    assignAndRedisplay(hovered_, hovered);
}

void KECombinerCountButton::mouseEntered(QEvent*) {
    setHovered(true);
}

void KECombinerCountButton::mouseExited(QEvent*) {
    setHovered(false);
}

QRectF KECombinerCountButton::circleRect() const {
    const double diameter = 2 * capHeight(font_);
    const QRectF bounds(rect());
    return QRectF(bounds.center().x() - diameter / 2, bounds.center().y() - diameter / 2, diameter, diameter);
}

void KECombinerCountButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QWQtColor(drawnCircleColor()));
    painter.drawEllipse(circleRect());
    // One line of the font's height in the vertical middle, centred across.
    const QFont font = QWQtFont(font_);
    const double line = QFontMetricsF(font).height();
    const QRectF bounds(rect());
    const QRectF text(bounds.x(), bounds.y() + (bounds.height() - line) / 2, bounds.width(), line);
    painter.setFont(font);
    painter.setPen(QWQtColor(drawnTextColor()));
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(stringForCount(combinerCount_)));
}

// ======== Component

KECombinerCountComponent::KECombinerCountComponent(QWComponentViewConfiguration view, QWComponentSize size,
                                                   KECombinerStackRef stack, std::int64_t count, QWFont font)
    : QWComponent(std::move(view), size), stack_(std::move(stack)), count_(count), font_(std::move(font)) {}

std::shared_ptr<const KECombinerCountComponent>
KECombinerCountComponent::newWithView(QWViewAttributeValueMap view, const KECombinerStackRef& stack,
                                      bool hasCurrentStateCombiner, const KEPortValueComponentStyling& styling,
                                      QWComponentSize size) {
    const auto count = static_cast<std::int64_t>(stack ? stack->orderedCombiners().size() : 0);
    if (count == 0) {
        return nullptr;
    }
    QWFont font = styling.normal.font.value_or(QWFont{});
    font.pointSize = font.pointSize * 2 / 3;
    const KEThemeColor* key = hasCurrentStateCombiner ? styling.bound.fieldColor : styling.normal.fieldColor;
    const QWColor color = key != nullptr ? key->color : QWColor{0, 0, 0, 1};
    const QWColor white{1, 1, 1, 1};

    static const QWViewAttribute background =
        badgeAttribute<QWColor>("setBackgroundColor:", &KECombinerCountButton::setBackgroundColor);
    static const QWViewAttribute foreground =
        badgeAttribute<QWColor>("setForegroundColor:", &KECombinerCountButton::setForegroundColor);
    static const QWViewAttribute hoverBackground =
        badgeAttribute<QWColor>("setHoverBackgroundColor:", &KECombinerCountButton::setHoverBackgroundColor);
    static const QWViewAttribute hoverForeground =
        badgeAttribute<QWColor>("setHoverForegroundColor:", &KECombinerCountButton::setHoverForegroundColor);
    static const QWViewAttribute fontAttribute = badgeAttribute<QWFont>("setFont:", &KECombinerCountButton::setFont);
    view.setIfAbsent(background, color);
    view.setIfAbsent(foreground, white);
    view.setIfAbsent(hoverBackground, white);
    view.setIfAbsent(hoverForeground, color);
    view.setIfAbsent(fontAttribute, font);
    view.setIfAbsent(countAttribute(), count);
    return std::make_shared<const KECombinerCountComponent>(
        QWComponentViewConfiguration{KECombinerCountButton::viewClass(), std::move(view)}, size, stack, count,
        std::move(font));
}

QWComponentLayout KECombinerCountComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const QRectF frame = KECombinerCountButton::frameForCount(count_, font_);
    return QWComponentLayout(self(), constrainedSize.clamp({frame.width(), frame.height()}));
}

QWComponentRef KEMakeCombinerCountBadge(QWViewAttributeValueMap viewAttributes, const KECombinerStackRef& stack,
                                        bool hasCurrentStateCombiner, const KEPortValueComponentStyling& styling) {
    return KECombinerCountComponent::newWithView(std::move(viewAttributes), stack, hasCurrentStateCombiner, styling,
                                                 {});
}
