#include "Quiltwork/stock_views.h"

#include "Quiltwork/button_component.h"
#include "Quiltwork/image_button_component.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/label_button_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/table_component.h"
#include "Quiltwork/text_drawing.h"
#include "Quiltwork/text_measurement.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include <algorithm>

namespace kelvo::quiltwork {

namespace {

void drawImage(QPainter& painter, const QRect& bounds, const QWImageRef& image) {
    const QImage qimage = QWQImageOf(image);
    if (qimage.isNull() || bounds.isEmpty()) {
        return;
    }
    const QSizeF natural = qimage.deviceIndependentSize();
    QSizeF size = natural;
    if (size.width() > bounds.width() || size.height() > bounds.height()) {
        size = natural.scaled(QSizeF(bounds.size()), Qt::KeepAspectRatio);
    }
    const QPointF origin(bounds.x() + (bounds.width() - size.width()) / 2.0,
                         bounds.y() + (bounds.height() - size.height()) / 2.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, size), qimage);
}

} // namespace

QWMTextLabelView::QWMTextLabelView(QWidget* parent) : QWidget(parent) {}

void QWMTextLabelView::setAttrs(const QWMTextLabelComponentAttrs& attrs) {
    if (attrs == attrs_) {
        return;
    }
    attrs_ = attrs;
    update();
}

void QWMTextLabelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (attrs_.backgroundColor) {
        painter.fillRect(rect(), QWQtColor(*attrs_.backgroundColor));
    }
    if (attrs_.text) {
        const QColor color = attrs_.color ? QWQtColor(*attrs_.color) : palette().color(QPalette::WindowText);
        detail::drawLabelText(painter, QRectF(rect()), *attrs_.text, attrs_.font.value_or(QWFont{}), color,
                              attrs_.alignment, attrs_.lineBreakMode);
    }
}

QWImageView::QWImageView(QWidget* parent) : QWidget(parent) {}

void QWImageView::setImage(const QWImageRef& image) {
    if (image != image_) {
        image_ = image;
        update();
    }
}

void QWImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawImage(painter, rect(), image_);
}

QWMLabelButtonView::QWMLabelButtonView(QWidget* parent) : QAbstractButton(parent) {}

void QWMLabelButtonView::setTitle(const std::string& title, const QWFont& font, const std::optional<QWColor>& color) {
    if (title == title_ && font == font_ && color == color_) {
        return;
    }
    title_ = title;
    font_ = font;
    color_ = color;
    setText(QString::fromStdString(title));
    update();
}

void QWMLabelButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isDown() || !isEnabled()) {
        painter.setOpacity(0.5);
    }
    const QWSize text = qwm_boundingRectWithSize(title_, {kQWInfinity, kQWInfinity}, 0, font_,
                                                 QWLineBreakMode::Clipping)
                            .size;
    const double top = std::max(0.0, (height() - text.height) / 2.0);
    const QColor color = color_ ? QWQtColor(*color_) : palette().color(QPalette::ButtonText);
    detail::drawLabelText(painter, QRectF(0.0, top, width(), height() - top), title_, font_, color,
                          QWTextAlignment::Center, QWLineBreakMode::Clipping);
}

QWMImageButtonView::QWMImageButtonView(QWidget* parent) : QAbstractButton(parent) {}

void QWMImageButtonView::setImage(const QWImageRef& image) {
    if (image != image_) {
        image_ = image;
        update();
    }
}

void QWMImageButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isDown() || !isEnabled()) {
        painter.setOpacity(0.5);
    }
    drawImage(painter, rect(), image_);
}

namespace detail {

namespace {

bool isCheckable(QWMButtonType type) {
    return type == QWMButtonType::PushOnPushOff || type == QWMButtonType::Toggle || type == QWMButtonType::OnOff;
}

} // namespace

StockView stockViewFor(const QWComponent& component) {
    const std::string& identifier = component.viewConfiguration().viewClass.identifier();
    if (identifier == kQWMTextLabelViewClassIdentifier) {
        return {identifier, [] { return new QWMTextLabelView; }};
    }
    if (identifier == kQWImageViewClassIdentifier) {
        return {identifier, [] { return new QWImageView; }};
    }
    if (identifier == kQWMLabelButtonViewClassIdentifier) {
        return {identifier, [] { return new QWMLabelButtonView; }};
    }
    if (identifier == kQWMImageButtonViewClassIdentifier) {
        return {identifier, [] { return new QWMImageButtonView; }};
    }
    if (identifier == kQWMScrollViewClassIdentifier) {
        return {identifier, [] {
                    auto* area = new QScrollArea;
                    area->setFrameShape(QFrame::NoFrame);
                    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    return static_cast<QWidget*>(area);
                }};
    }
    if (identifier == kQWMButtonViewClassIdentifier) {
        const auto* button = dynamic_cast<const QWMButtonComponent*>(&component);
        const QWMButtonType type = button != nullptr ? button->buttonType() : QWMButtonType::MomentaryPushIn;
        if (type == QWMButtonType::Switch) {
            return {identifier + ".checkBox", [] { return new QCheckBox; }};
        }
        if (type == QWMButtonType::Radio) {
            return {identifier + ".radio", [] { return new QRadioButton; }};
        }
        return {identifier + ".push", [] { return new QPushButton; }};
    }
    return {identifier, {}};
}

void configureStockView(QWidget* view, const QWComponent& component) {
    if (auto* label = dynamic_cast<QWMTextLabelView*>(view)) {
        if (const auto* text = dynamic_cast<const QWMTextLabelComponent*>(&component)) {
            label->setAttrs(text->attrs());
        }
    } else if (auto* image = dynamic_cast<QWImageView*>(view)) {
        if (const auto* source = dynamic_cast<const QWImageComponent*>(&component)) {
            image->setImage(source->image());
        }
    } else if (auto* labelButton = dynamic_cast<QWMLabelButtonView*>(view)) {
        if (const auto* source = dynamic_cast<const QWMLabelButtonComponent*>(&component)) {
            labelButton->setTitle(source->title(), source->font(), source->titleColor());
        }
    } else if (auto* imageButton = dynamic_cast<QWMImageButtonView*>(view)) {
        if (const auto* source = dynamic_cast<const QWMImageButtonComponent*>(&component)) {
            imageButton->setImage(source->image());
        }
    } else if (auto* button = dynamic_cast<QAbstractButton*>(view)) {
        if (const auto* source = dynamic_cast<const QWMButtonComponent*>(&component)) {
            const QString title = QString::fromStdString(source->title());
            if (button->text() != title) {
                button->setText(title);
            }
            button->setCheckable(isCheckable(source->buttonType()) || dynamic_cast<QCheckBox*>(button) != nullptr ||
                                 dynamic_cast<QRadioButton*>(button) != nullptr);
        }
    }
}

} // namespace detail

} // namespace kelvo::quiltwork
