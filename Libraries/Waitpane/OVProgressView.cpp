#include "Waitpane/OVProgressView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

OVProgressViewDelegate::~OVProgressViewDelegate() = default;

namespace {

constexpr int kHeight = 100;

// The layout is given with y growing upwards from the bottom edge; widgets measure from the top.
QRect fromBottom(int x, int y, int width, int height) {
    return {x, kHeight - y - height, width, height};
}

} // namespace

OVProgressView::OVProgressView(QWidget* parent)
    : QWidget(parent), progressBar_(new QProgressBar(this)), messageLabel_(new QLabel(this)),
      cancelButton_(new QPushButton(this)) {
    resize(preferredFrame().size());

    progressBar_->setGeometry(fromBottom(20, 68, 346, 18));
    progressBar_->setRange(0, kBarSteps);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    // A graphite bar.
    QPalette barPalette = progressBar_->palette();
    barPalette.setColor(QPalette::Highlight, QColor(0x8C, 0x8C, 0x91));
    progressBar_->setPalette(barPalette);

    messageLabel_->setGeometry(fromBottom(20, 24, 260, 18));
    messageLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    messageLabel_->setAutoFillBackground(false);
    QFont font = messageLabel_->font();
    font.setPixelSize(13);
    messageLabel_->setFont(font);

    cancelButton_->setGeometry(fromBottom(286, 22, 80, 22));
    cancelButton_->setText(QCoreApplication::translate("OVProgressView", "Cancel"));
    cancelButton_->setAutoDefault(false);
    QObject::connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
}

OVProgressView::~OVProgressView() = default;

QRect OVProgressView::preferredFrame() {
    return {0, 0, 386, kHeight};
}

void OVProgressView::setMessage(const QString& message) {
    messageLabel_->setText(message);
}

void OVProgressView::setProgress(double progress) {
    if (progress == 1.0) {
        // A range of 0 to 0 is Qt's busy bar, animated by the style.
        progressBar_->setRange(0, 0);
        return;
    }
    progressBar_->setRange(0, kBarSteps);
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    progressBar_->setValue(static_cast<int>(std::lround(clamped * kBarSteps)));
}

void OVProgressView::cancel() {
    if (OVProgressViewDelegate* delegate = delegate_.get()) {
        delegate->progressViewShouldCancel(*this);
    }
}
