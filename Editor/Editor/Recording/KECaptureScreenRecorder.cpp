#include "Recording/KECaptureScreenRecorder.h"

#include "Viewer/KEViewerView.h"

#include "Outcome/KELog.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include <QEnterEvent>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

KEError recorderError(const std::string& message) {
    return {"com.orvanta.kelvo", -1, message, {}};
}

} // namespace

std::unique_ptr<KECaptureScreenRecorder> KECaptureScreenRecorder::create(KEViewerView* view,
                                                                         RendererSource renderer,
                                                                         const KEDeviceInfoRef& device,
                                                                         KERecordSourceConfig config) {
    if (view == nullptr || device == nullptr) {
        KELog("Failed to setup capture session for screen recording.");
        return nullptr;
    }
    const KERect screen = view->screenRect();
    const KERect visible{{0.0, 0.0}, {double(view->width()), double(view->height())}};
    const KERect crop =
        KERecordCropRect(config, screen, visible, device->screenSize(), device->deviceInsets());
    const KERecordPixelSize size = KERecordOutputSize(crop.size, device->screenScale());
    if (size.width <= 0 || size.height <= 0) {
        KELog("Failed to setup capture session for screen recording.");
        return nullptr;
    }
    return std::unique_ptr<KECaptureScreenRecorder>(new KECaptureScreenRecorder(
        view, std::move(renderer), config,
        QRectF(crop.origin.x, crop.origin.y, crop.size.width, crop.size.height), size, device->mouseInput()));
}

KECaptureScreenRecorder::KECaptureScreenRecorder(KEViewerView* view, RendererSource renderer,
                                                 KERecordSourceConfig config, QRectF cropRect,
                                                 KERecordPixelSize size, bool recordsCursor)
    : view_(view), renderer_(std::move(renderer)), config_(config), cropRect_(cropRect), outputSize_(size),
      recordsCursor_(recordsCursor) {
    view->installEventFilter(this);
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(1000 / KEMovieSettings().framesPerSecond);
    connect(&ticker_, &QTimer::timeout, this, &KECaptureScreenRecorder::captureFrame);
}

KECaptureScreenRecorder::~KECaptureScreenRecorder() {
    if (view_) {
        view_->removeEventFilter(this);
    }
}

void KECaptureScreenRecorder::startCaptureToURL(const std::filesystem::path& file) {
    if (writer_ || completed_) {
        return;
    }
    KEMovieSettings settings;
    settings.width = outputSize_.width;
    settings.height = outputSize_.height;
    KEResult<std::unique_ptr<KEMovieWriter>> writer = KEMovieWriter::create(file, settings);
    if (!writer) {
        KELog("Failed to start capture session for screen recording.");
        startError_ = writer.error();
        return;
    }
    writer_ = std::move(writer).value();
    // The movie's time is the time recorded: its first frame is taken now, and one each sixtieth of a
    // second after, whether the view paints or not.
    clock_.start();
    captureFrame();
    ticker_.start();
}

std::int64_t KECaptureScreenRecorder::framesWritten() const {
    return writer_ ? writer_->framesEncoded() : 0;
}

std::int64_t KECaptureScreenRecorder::frameNumberNow() const {
    return clock_.isValid() ? clock_.nsecsElapsed() * KEMovieSettings().framesPerSecond / 1'000'000'000 : 0;
}

void KECaptureScreenRecorder::completeCaptureWithCompletion(Completion completion) {
    if (completed_) {
        return;
    }
    if (writer_) {
        // The picture shown at the end lasts until the stop.
        captureFrame();
        completed_ = true;
        ticker_.stop();
        writer_->finish(std::move(completion), frameNumberNow());
        return;
    }
    completed_ = true;
    // Nothing was written: the recording ends with the reason instead of waiting for a movie forever.
    if (completion) {
        completion(startError_.value_or(recorderError("The recording had not started.")), {});
    }
}

void KECaptureScreenRecorder::captureFrame() {
    if (!isWriting() || !view_) {
        return;
    }
    const std::int64_t frameNumber = frameNumberNow();
    if (lastFrameNumber_ && frameNumber <= *lastFrameNumber_) {
        return; // this frame is taken already
    }
    lastFrameNumber_ = frameNumber;
    kelvo::viewforge::KRRenderer* const renderer = this->renderer();
    if (config_.source == KERecordSourceDeviceScreenOnly && renderer != nullptr) {
        // The device's screen is the renderer's own picture, handed over without a copy.
        kelvo::viewforge::KRRendererPicture shown = renderer->outputPicture();
        if (shown.image != nullptr && !shown.image->empty()) {
            // One already sent is held rather than sent again.
            if (sentPicture_ && *sentPicture_ == shown.number && sentCursor_ == cursor_) {
                writer_->hold(frameNumber);
                return;
            }
            const kelvo::viewforge::KRImage& image = *shown.image;
            const QImage pixels(image.data(), image.width(), image.height(), image.stride(),
                                QImage::Format_ARGB32_Premultiplied);
            bool sent = false;
            if (std::shared_ptr<QImage> drawn =
                    withCursor(pixels, cropRect_.topLeft(), image.width() / cropRect_.width())) {
                sent = append(std::move(drawn), frameNumber);
            } else {
                KEMoviePicture picture;
                picture.pixels = image.data();
                picture.width = image.width();
                picture.height = image.height();
                picture.stride = image.stride();
                picture.frameNumber = frameNumber;
                picture.owner = std::move(shown.image);
                sent = writer_->append(std::move(picture));
            }
            if (sent) {
                sentPicture_ = shown.number;
                sentCursor_ = cursor_;
                sentGrab_ = false;
            }
            return;
        }
        // Nothing drawn yet: what the view shows there.
    }
    // The device with its frame, or the whole viewer: the view drawn into an image (never a screen grab).
    // A view that has not painted since shows what was sent last.
    if (sentGrab_ && !viewPainted_ && sentCursor_ == cursor_) {
        writer_->hold(frameNumber);
        return;
    }
    const QRect region = cropRect_.toAlignedRect().intersected(view_->rect());
    if (region.isEmpty()) {
        return;
    }
    viewPainted_ = false;
    grabbing_ = true;
    auto image = std::make_shared<QImage>(
        view_->grab(region).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    grabbing_ = false;
    if (image->isNull()) {
        return;
    }
    if (std::shared_ptr<QImage> drawn =
            withCursor(*image, region.topLeft(), double(image->width()) / region.width())) {
        image = std::move(drawn);
    }
    sentPicture_.reset();
    sentGrab_ = append(std::move(image), frameNumber);
    sentCursor_ = cursor_;
}

bool KECaptureScreenRecorder::append(std::shared_ptr<QImage> image, std::int64_t frameNumber) {
    KEMoviePicture picture;
    picture.pixels = image->constBits();
    picture.width = image->width();
    picture.height = image->height();
    picture.stride = static_cast<int>(image->bytesPerLine());
    picture.frameNumber = frameNumber;
    picture.owner = std::move(image);
    return writer_->append(std::move(picture));
}

std::shared_ptr<QImage> KECaptureScreenRecorder::withCursor(const QImage& picture, QPointF origin,
                                                            double scale) const {
    if (!recordsCursor_ || !cursor_ || !cropRect_.contains(*cursor_) || !(scale > 0.0)) {
        return nullptr;
    }
    auto drawn = std::make_shared<QImage>(picture.copy());
    KERecordDrawCursor(*drawn, (*cursor_ - origin) * scale, scale);
    return drawn;
}

void KERecordDrawCursor(QImage& image, QPointF tip, double scale) {
    static const QPointF arrow[] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
    QPolygonF shape;
    for (const QPointF& point : arrow) {
        shape << tip + point * scale;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, std::max(1.0, scale)));
    painter.setBrush(Qt::black);
    painter.drawPolygon(shape);
}

bool KECaptureScreenRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && recordsCursor_) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Enter:
            cursor_ = static_cast<QSinglePointEvent*>(event)->position();
            break;
        case QEvent::Leave:
            cursor_.reset();
            break;
        default:
            break;
        }
    }
    if (watched == view_ && event->type() == QEvent::Paint && !grabbing_) {
        viewPainted_ = true;
    }
    return QObject::eventFilter(watched, event);
}
