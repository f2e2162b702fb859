// KECaptureScreenRecorder: records what the viewer shows into a .mov movie of H.264 video.
//
// Frames come from our own renderer, never from a grab of the screen (which Wayland does not allow): the
// device's screen is the renderer's own picture, and the device with its frame, or the whole viewer, is the
// viewer view drawn into an image. The recording has a clock of its own: from startCaptureToURL() to
// completeCaptureWithCompletion() a frame is taken every sixtieth of a second, numbered by the time since
// the start, whether the prototype moves or stands still, so the movie lasts as long as the recording
// and runs at 60 frames a second. A picture already sent (the same renderer picture, or a view that has not
// painted since) is not sent again: the writer is told to hold it. The encoder runs on a thread of its
// own (KEMovieWriter). A device used with a mouse records the pointer too, drawn where the view last saw it;
// a touch device does not.
//
// Main thread; the completion runs on the encoder's thread.

#pragma once

#include "Recording/KEMovieFile.h"
#include "Recording/KERecordingGeometry.h"
#include "Viewer/KEDeviceInfo.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class KEViewerView;
class QImage;

// Draws the arrow pointer with its tip at `tip` (pixels), `scale` pixels per point.
void KERecordDrawCursor(QImage& image, QPointF tip, double scale);

namespace kelvo::viewforge {
class KRRenderer;
}

class KECaptureScreenRecorder final : public QObject {
  public:
    using Completion = std::function<void(std::optional<KEError> error, std::filesystem::path file)>;
    // The viewer's renderer now (the viewer may replace it); null or none: the view's pictures are then
    // numbered as they come.
    using RendererSource = std::function<kelvo::viewforge::KRRenderer*()>;

    // None when there is nothing to record (no view or device, or a crop without pixels); logs
    // "Failed to setup capture session for screen recording." then.
    static std::unique_ptr<KECaptureScreenRecorder> create(KEViewerView* view, RendererSource renderer,
                                                           const KEDeviceInfoRef& device,
                                                           KERecordSourceConfig config);
    ~KECaptureScreenRecorder() override;

    // Starts writing into `file` with the picture shown now as the movie's first frame. A writer that
    // cannot be made logs "Failed to start capture session for screen recording." and the completion later
    // reports it.
    void startCaptureToURL(const std::filesystem::path& file);
    // Finishes the movie, which lasts until now: (none, the file) or (the error, empty). Always called
    // once, with or without a movie being written.
    void completeCaptureWithCompletion(Completion completion);
    // Takes the picture the viewer shows now as the current frame, unless that frame is taken already (the
    // recorder's clock does this sixty times a second).
    void captureFrame();

    // In the view's points.
    const QRectF& cropRect() const { return cropRect_; }
    KERecordPixelSize outputSize() const { return outputSize_; }
    bool isWriting() const { return writer_ != nullptr && !completed_; }
    bool recordsCursor() const { return recordsCursor_; }
    // The frames in the movie so far, held pictures included.
    std::int64_t framesWritten() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    KECaptureScreenRecorder(KEViewerView* view, RendererSource renderer, KERecordSourceConfig config,
                            QRectF cropRect, KERecordPixelSize size, bool recordsCursor);
    // The pointer drawn into a copy of the picture, when it is over the part recorded; `origin` is the
    // picture's top-left corner in the view, `scale` its pixels per view point.
    std::shared_ptr<QImage> withCursor(const QImage& picture, QPointF origin, double scale) const;
    kelvo::viewforge::KRRenderer* renderer() const { return renderer_ ? renderer_() : nullptr; }
    // False when the writer dropped the picture.
    bool append(std::shared_ptr<QImage> image, std::int64_t frameNumber);
    // Sixtieths of a second since the start.
    std::int64_t frameNumberNow() const;

    QPointer<KEViewerView> view_;
    RendererSource renderer_;
    KERecordSourceConfig config_;
    QRectF cropRect_;
    KERecordPixelSize outputSize_;
    std::unique_ptr<KEMovieWriter> writer_;
    std::optional<KEError> startError_;
    bool recordsCursor_ = false;
    std::optional<QPointF> cursor_;
    bool completed_ = false;
    QElapsedTimer clock_;
    QTimer ticker_;
    std::optional<std::int64_t> lastFrameNumber_;
    // What was last handed to the writer: the renderer's picture, or a drawing of the view (sent while the
    // view has not painted since), and where the pointer was drawn on it.
    std::optional<std::uint64_t> sentPicture_;
    bool sentGrab_ = false;
    bool viewPainted_ = false;
    bool grabbing_ = false;
    std::optional<QPointF> sentCursor_;
};
