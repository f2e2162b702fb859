#include "Viewer/KEViewerDragInformationView.h"

#include "SharedViews/KEColors.h"

#include <QLabel>
#include <QPainter>

namespace {

constexpr int kInset = 10;

} // namespace

KEViewerDragInformationView::KEViewerDragInformationView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dragInformation"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    infoLabel_ = new QLabel(this);
    infoLabel_->setWordWrap(true);
    infoLabel_->setAlignment(Qt::AlignCenter);
    infoLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont font = infoLabel_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    infoLabel_->setFont(font);
    infoLabel_->hide();
    fadeTimer_.setInterval(16);
    connect(&fadeTimer_, &QTimer::timeout, this, [this] {
        fade_.advance(static_cast<double>(fadeClock_.restart()) / 1000.0);
        if (!fade_.isMoving()) {
            fadeTimer_.stop();
        }
        infoLabel_->setVisible(fade_.value > 0.0);
        update();
    });
    updateContextLabel();
}

void KEViewerDragInformationView::setContext(std::uint64_t context) {
    if (context != context_) {
        context_ = context;
        updateContextLabel();
    }
}

QString KEViewerDragInformationView::text() const {
    return infoLabel_->text();
}

void KEViewerDragInformationView::setHintVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    fade_.fadeTo(visible ? 1.0 : 0.0); // a reversal turns around from the current alpha
    fadeClock_.start();
    fadeTimer_.start();
}

void KEViewerDragInformationView::finishFade() {
    fade_.advance(fade_.duration);
    fadeTimer_.stop();
    infoLabel_->setVisible(fade_.value > 0.0);
    update();
}

void KEViewerDragInformationView::updateContextLabel() {
    infoLabel_->setText(context_ == kDock ? tr("Release to dock in editor.") : tr("Release to undock from editor."));
    layoutLabel();
}

void KEViewerDragInformationView::layoutLabel() {
    const QRect inner = rect().adjusted(kInset, kInset, -kInset, -kInset);
    const int height = std::min(inner.height(), infoLabel_->heightForWidth(inner.width()));
    // Centred, its bottom edge 10 points above the overlay's.
    infoLabel_->setGeometry(inner.x(), rect().bottom() + 1 - kInset - height, inner.width(), height);
}

void KEViewerDragInformationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLabel();
}

void KEViewerDragInformationView::paintEvent(QPaintEvent*) {
    if (fade_.value <= 0.0) {
        return;
    }
    QPainter painter(this);
    QColor accent = KEColors::oveAccentColor().qColor();
    accent.setAlphaF(static_cast<float>(0.7 * fade_.value));
    painter.fillRect(rect(), accent);
}
