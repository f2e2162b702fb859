#include "PatchPicker/KEPatchInfoMediaPreview.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>

namespace {

// The pattern behind a preview, so that transparent parts of an image show as such.
QBrush checkeredBrush() {
    constexpr int kSquare = 8;
    QPixmap tile(2 * kSquare, 2 * kSquare);
    tile.fill(QColor(255, 255, 255));
    QPainter painter(&tile);
    const QColor grey(214, 214, 214);
    painter.fillRect(0, 0, kSquare, kSquare, grey);
    painter.fillRect(kSquare, kSquare, kSquare, kSquare, grey);
    return QBrush(tile);
}

} // namespace

KEPatchInfoMediaPreview::KEPatchInfoMediaPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("media-preview"));
}

KEPatchInfoMediaPreview* KEPatchInfoMediaPreview::imagePreview(QImage image, QWidget* parent) {
    auto* preview = new KEPatchInfoMediaPreview(parent);
    preview->image_ = std::move(image);
    if (preview->image_.isNull()) {
        preview->showNoInformation();
    }
    return preview;
}

KEPatchInfoMediaPreview* KEPatchInfoMediaPreview::videoPreview(const std::optional<std::string>& file, QWidget* parent) {
    auto* preview = new KEPatchInfoMediaPreview(parent);
    if (!file || file->empty()) {
        preview->showNoInformation();
        return preview;
    }
    auto* layout = new QVBoxLayout(preview);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    preview->video_ = new QVideoWidget(preview);
    layout->addWidget(preview->video_);
    // No audio output is set: the preview is silent and needs no sound device.
    preview->player_ = new QMediaPlayer(preview);
    preview->player_->setVideoOutput(preview->video_);
    preview->player_->setLoops(QMediaPlayer::Infinite);
    preview->player_->setSource(QUrl::fromLocalFile(QString::fromStdString(*file)));
    preview->player_->play();
    return preview;
}

void KEPatchInfoMediaPreview::showNoInformation() {
    auto* layout = new QVBoxLayout(this);
    auto* none = new QLabel(tr("This patch doesn't currently have documentation"), this);
    none->setObjectName(QStringLiteral("no-documentation"));
    none->setAlignment(Qt::AlignCenter);
    none->setEnabled(false);
    layout->addWidget(none);
}

QRectF KEPatchInfoMediaPreview::imageRect(QSizeF imageSize, const QRectF& area) {
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0) || area.isEmpty()) {
        return {area.center(), QSizeF(0, 0)};
    }
    const double scale = std::min({1.0, area.width() / imageSize.width(), area.height() / imageSize.height()});
    const QSizeF size = imageSize * scale;
    return {area.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void KEPatchInfoMediaPreview::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    painter.fillRect(area, checkeredBrush());
    // Device-independent size: a 2x image takes half its pixels in points.
    painter.drawImage(imageRect(image_.deviceIndependentSize(), area), image_);
}
