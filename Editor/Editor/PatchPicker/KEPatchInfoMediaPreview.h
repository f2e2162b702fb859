// KEPatchInfoMediaPreview: the read-only information of an image or video patch: the image, scaled down to
// fit (never up) over a checkered background, or the video playing as soon as it is shown, muted (the
// preview has no audio output). Without an image or a video file it says there is no information.
//
// Main thread only.

#pragma once

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

class QMediaPlayer;
class QVideoWidget;

class KEPatchInfoMediaPreview final : public QWidget {
  public:
    static constexpr int kInset = 10;

    // A null image shows the no-information text.
    static KEPatchInfoMediaPreview* imagePreview(QImage image, QWidget* parent = nullptr);
    // No file shows the no-information text.
    static KEPatchInfoMediaPreview* videoPreview(const std::optional<std::string>& file, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    QMediaPlayer* player() const { return player_; }
    QVideoWidget* videoView() const { return video_; }
    bool showsNoInformation() const { return !video_ && image_.isNull(); }

    // Where an image of `imageSize` is drawn in `area`: scaled down proportionally when it does not fit,
    // never up, and centred.
    static QRectF imageRect(QSizeF imageSize, const QRectF& area);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    explicit KEPatchInfoMediaPreview(QWidget* parent);
    void showNoInformation();

    QImage image_;
    QMediaPlayer* player_ = nullptr;
    QVideoWidget* video_ = nullptr;
};
