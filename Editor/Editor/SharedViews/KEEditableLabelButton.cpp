#include "KEEditableLabelButton.h"

#include "KEFirstResponder.h"

#include "Preferences/size_multiplier.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

KEEditableLabelButton::KEEditableLabelButton(QWidget* parent) : KETextField(parent) {
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    // The label paints its background only through its own rounded rectangle.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setAutoFillBackground(false);
}

void KEEditableLabelButton::setForegroundColor(const QColor& color) {
    if (color != foregroundColor_) {
        foregroundColor_ = color;
        setNeedsLayout();
    }
}

void KEEditableLabelButton::setBackgroundColor(const QColor& color) {
    if (color != backgroundColor_) {
        backgroundColor_ = color;
        setNeedsLayout();
    }
}

void KEEditableLabelButton::setEditingAppearance(bool editingAppearance) {
    if (editingAppearance != editingAppearance_) {
        editingAppearance_ = editingAppearance;
        setNeedsLayout();
    }
}

void KEEditableLabelButton::setLabelCursor(std::optional<QCursor> cursor) {
    if (cursor) {
        setCursor(*cursor);
    } else {
        unsetCursor();
    }
}

bool KEEditableLabelButton::isEditing() const { return ke_isFirstResponder(this); }

QColor KEEditableLabelButton::chosen(const QColor& editing, const QColor& hover, const QColor& normal) const {
    if (isShownAsEditing()) {
        return editing.isValid() ? editing : normal;
    }
    if (hover_ && isEnabled() && hover.isValid()) {
        return hover;
    }
    return normal;
}

QColor KEEditableLabelButton::currentForegroundColor() const {
    return chosen(editingForegroundColor_, hoverForegroundColor_, foregroundColor_);
}

QColor KEEditableLabelButton::currentBackgroundColor() const {
    return chosen(editingBackgroundColor_, hoverBackgroundColor_, backgroundColor_);
}

void KEEditableLabelButton::mouseEntered() {
    hover_ = true;
    setNeedsLayout();
}

void KEEditableLabelButton::mouseExited() {
    hover_ = false;
    setNeedsLayout();
}

void KEEditableLabelButton::setNeedsLayout() {
    needsLayout_ = true;
    update();
}

void KEEditableLabelButton::layoutPass() {
    needsLayout_ = false;
    const QColor text = currentForegroundColor();
    QPalette palette = this->palette();
    const QColor shownText = text.isValid() ? text : QColor(Qt::black);
    if (palette.color(QPalette::Text) != shownText) {
        palette.setColor(QPalette::Text, shownText);
        setPalette(palette);
    }
    // Insets are top, left, bottom, right; the adjustment applies after the edge insets.
    const double width = this->width();
    const double height = this->height();
    const double top = edgeInsets_.top() + adjustForText_.top();
    const double left = edgeInsets_.left() + adjustForText_.left();
    const double bottom = edgeInsets_.bottom() + adjustForText_.bottom();
    const double right = edgeInsets_.right() + adjustForText_.right();
    backgroundRect_ = QRectF(left, top, width - left - right, height - top - bottom);
    backgroundOpacity_ = 1;
    shownBackgroundColor_ = currentBackgroundColor();
}

bool KEEditableLabelButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter: mouseEntered(); break;
    case QEvent::HoverLeave: mouseExited(); break;
    case QEvent::EnabledChange:
        // A disabled label lets clicks through to what lies behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        setNeedsLayout();
        break;
    default: break;
    }
    return KETextField::event(event);
}

void KEEditableLabelButton::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    setNeedsLayout();
}

void KEEditableLabelButton::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    setNeedsLayout();
}

void KEEditableLabelButton::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    setNeedsLayout();
}

void KEEditableLabelButton::paintEvent(QPaintEvent* event) {
    if (needsLayout_) {
        layoutPass();
    }
    if (backgroundOpacity_ > 0 && shownBackgroundColor_.isValid() && shownBackgroundColor_.alpha() > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = 4 * kelvo::preferences::KESizeMultiplier();
        QPainterPath path;
        path.addRoundedRect(backgroundRect_, radius, radius);
        painter.fillPath(path, shownBackgroundColor_);
    }
    QLineEdit::paintEvent(event);
}
