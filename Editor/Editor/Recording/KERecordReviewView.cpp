#include "Recording/KERecordReviewView.h"

#include "Recording/KEMovieFile.h"
#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"
#include "Viewforge/image.h"
#include "Viewforge/video_decoder.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// A recording is at most a few minutes of screen; a file beyond this is not played.
constexpr std::uintmax_t kMaxPlayedMovieBytes = std::uintmax_t{1} << 31;
constexpr int kTrimSteps = 1000;

} // namespace

// ======== KEMoviePlayerView

KEMoviePlayerView::KEMoviePlayerView(QWidget* parent) : QWidget(parent) {
    tick_.setInterval(16);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, [this] {
        const double now = clockStart_ + clock_.elapsed() / 1000.0;
        if (now >= trimEnd_) {
            tick_.stop();
            showFrameAt(trimEnd_);
            return;
        }
        showFrameAt(now);
    });

    trimBar_ = new QWidget(this);
    trimBar_->setAutoFillBackground(true);
    QPalette palette = trimBar_->palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 40, 230));
    palette.setColor(QPalette::WindowText, Qt::white);
    trimBar_->setPalette(palette);
    auto* row = new QHBoxLayout(trimBar_);
    row->setContentsMargins(8, 4, 8, 4);
    startHandle_ = new QSlider(Qt::Horizontal, trimBar_);
    endHandle_ = new QSlider(Qt::Horizontal, trimBar_);
    for (QSlider* handle : {startHandle_, endHandle_}) {
        handle->setRange(0, kTrimSteps);
    }
    auto* cancel = new QPushButton(tr("Cancel"), trimBar_);
    auto* accept = new QPushButton(tr("Trim"), trimBar_);
    row->addWidget(new QLabel(tr("Start"), trimBar_));
    row->addWidget(startHandle_, 1);
    row->addWidget(new QLabel(tr("End"), trimBar_));
    row->addWidget(endHandle_, 1);
    row->addWidget(cancel);
    row->addWidget(accept);
    connect(startHandle_, &QSlider::valueChanged, this, [this](int value) {
        const double start = duration_ * value / kTrimSteps;
        setTrimRange(start, std::max(trimEnd_, start));
        seek(trimStart_);
    });
    connect(endHandle_, &QSlider::valueChanged, this, [this](int value) {
        const double end = duration_ * value / kTrimSteps;
        setTrimRange(std::min(trimStart_, end), end);
        seek(trimEnd_);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { finishTrimming(false); });
    connect(accept, &QPushButton::clicked, this, [this] { finishTrimming(true); });
    trimBar_->hide();
}

KEMoviePlayerView::~KEMoviePlayerView() = default;

bool KEMoviePlayerView::playMovie(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > kMaxPlayedMovieBytes) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return false;
    }
    decoder_ = kelvo::viewforge::KRVideoDecoder::open(std::move(bytes));
    if (!decoder_) {
        return false;
    }
    duration_ = std::max(decoder_->duration(), 0.0);
    trimStart_ = 0.0;
    trimEnd_ = duration_;
    showFrameAt(0.0);
    clockStart_ = 0.0;
    clock_.start();
    tick_.start();
    return true;
}

void KEMoviePlayerView::seek(double seconds) {
    tick_.stop();
    showFrameAt(std::clamp(seconds, 0.0, duration_));
}

void KEMoviePlayerView::showFrameAt(double seconds) {
    currentTime_ = seconds;
    if (!decoder_) {
        return;
    }
    if (const kelvo::viewforge::KRImage* image = decoder_->frameAt(seconds);
        image != nullptr && !image->empty()) {
        frame_ = QImage(image->data(), image->width(), image->height(), image->stride(),
                        QImage::Format_ARGB32_Premultiplied)
                     .copy();
    }
    update();
}

void KEMoviePlayerView::beginTrimming(std::function<void(bool)> done) {
    trimDone_ = std::move(done);
    trimming_ = true;
    tick_.stop();
    const QSignalBlocker blockStart(startHandle_);
    const QSignalBlocker blockEnd(endHandle_);
    startHandle_->setValue(
        duration_ > 0.0 ? static_cast<int>(std::lround(trimStart_ / duration_ * kTrimSteps)) : 0);
    endHandle_->setValue(duration_ > 0.0 ? static_cast<int>(std::lround(trimEnd_ / duration_ * kTrimSteps))
                                         : kTrimSteps);
    layoutTrimBar();
    trimBar_->show();
    trimBar_->raise();
}

void KEMoviePlayerView::setTrimRange(double start, double end) {
    trimStart_ = std::clamp(start, 0.0, duration_);
    trimEnd_ = std::clamp(end, trimStart_, duration_);
}

void KEMoviePlayerView::finishTrimming(bool accepted) {
    if (!trimming_) {
        return;
    }
    trimming_ = false;
    trimBar_->hide();
    if (!accepted) {
        setTrimRange(0.0, duration_);
    }
    if (auto done = std::move(trimDone_)) {
        done(accepted);
    }
}

void KEMoviePlayerView::layoutTrimBar() {
    trimBar_->setGeometry(0, std::max(0, height() - 40), width(), 40);
}

void KEMoviePlayerView::resizeEvent(QResizeEvent*) {
    layoutTrimBar();
}

void KEMoviePlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!frame_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), frame_);
    }
}

// ======== KERecordReviewView

namespace {

QPushButton* reviewButton(QWidget* parent, const QString& title) {
    auto* button = new QPushButton(title, parent);
    button->setFont(kelvo::quiltwork::QWQtFont(KEFonts::oveRecordingReviewButtonFont()));
    return button;
}

void addKey(QWidget* view, Qt::Key key, const std::function<void()>& action) {
    auto* shortcut = new QShortcut(QKeySequence(key), view);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, view, action);
}

} // namespace

KERecordReviewView::KERecordReviewView(std::filesystem::path videoURL, Services services, QWidget* parent)
    : QWidget(parent), originalURL_(videoURL), videoURL_(std::move(videoURL)),
      services_(std::move(services)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(76 / 255.0, 76 / 255.0, 76 / 255.0));
    setPalette(palette);

    cancelButton_ = reviewButton(this, tr("Discard"));
    trimButton_ = reviewButton(this, tr("Trim"));
    saveButton_ = reviewButton(this, tr("Save..."));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
    connect(trimButton_, &QPushButton::clicked, this, [this] { trimButtonClicked(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveButtonClicked(); });
    addKey(this, Qt::Key_Escape, [this] {
        if (cancelButton_->isEnabled()) {
            cancelButtonClicked();
        }
    });
    addKey(this, Qt::Key_Return, [this] {
        if (saveButton_->isEnabled()) {
            saveButtonClicked();
        }
    });

    player_ = new KEMoviePlayerView(this);
    // The movie's displayed size; a movie without a video stream has none, so its frame has no area.
    if (KEResult<KEMovieInfo> info = KEMovieInfoOfFile(videoURL_)) {
        naturalSize_ = {std::fabs(info.value().displayWidth), std::fabs(info.value().displayHeight)};
    }
    player_->playMovie(videoURL_);
    layoutContents();
}

KERecordReviewView::~KERecordReviewView() {
    removeTrimmedCopy();
}

void KERecordReviewView::removeTrimmedCopy() {
    // The recorded movie is the controller's to remove; a trimmed copy is this view's.
    if (videoURL_ != originalURL_) {
        std::error_code ignored;
        std::filesystem::remove(videoURL_, ignored);
        videoURL_ = originalURL_;
    }
}

QRect KERecordReviewView::videoFrame() const {
    const KERect frame = KERecordReviewVideoFrame({double(width()), double(height())}, naturalSize_);
    return QRect(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                 static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
}

void KERecordReviewView::layoutContents() {
    const QRect video = videoFrame();
    player_->setGeometry(video);
    const KERecordReviewButtonFrames buttons = KERecordReviewButtonLayout(
        {{double(video.x()), double(video.y())}, {double(video.width()), double(video.height())}});
    const auto place = [](QPushButton* button, const KERect& frame) {
        button->setGeometry(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                            static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    };
    place(cancelButton_, buttons.discard);
    place(trimButton_, buttons.trim);
    place(saveButton_, buttons.save);
}

void KERecordReviewView::resizeEvent(QResizeEvent*) {
    layoutContents();
}

void KERecordReviewView::buttonsEnabled(bool enabled) {
    for (QPushButton* button : {cancelButton_, trimButton_, saveButton_}) {
        button->setEnabled(enabled);
    }
}

void KERecordReviewView::cancelButtonClicked() {
    if (delegate_ != nullptr) {
        delegate_->recordReviewViewShouldCancel(*this);
    }
}

void KERecordReviewView::saveButtonClicked() {
    if (delegate_ != nullptr) {
        delegate_->recordReviewViewShouldSaveVideoURL(*this, videoURL_);
    }
}

void KERecordReviewView::trimButtonClicked() {
    buttonsEnabled(false);
    player_->beginTrimming([this](bool accepted) {
        if (accepted) {
            trimVideo();
        } else if (services_.track) {
            services_.track("RecordingTrimCancelled");
        }
        buttonsEnabled(true);
    });
}

void KERecordReviewView::trimVideo(std::function<void(bool)> finished) {
    // The player shows the recorded movie whatever was trimmed before; the range is of that movie.
    const std::filesystem::path input = originalURL_;
    const std::filesystem::path output =
        services_.makeTemporaryFile ? services_.makeTemporaryFile() : std::filesystem::path();
    const double start = player_->reversePlaybackEndTime();
    const double end = player_->forwardPlaybackEndTime();
    QPointer<KERecordReviewView> self(this);
    QThreadPool::globalInstance()->start([self, input, output, start, end, finished = std::move(finished)] {
        const bool ok = !output.empty() && KEMovieTrim(input, output, start, end).ok();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, output, ok, finished] {
                if (self == nullptr) {
                    std::error_code ignored;
                    std::filesystem::remove(output, ignored);
                    return;
                }
                if (ok) {
                    self->removeTrimmedCopy();
                    self->videoURL_ = output;
                    if (self->services_.track) {
                        self->services_.track("RecordingTrimSucceeded");
                    }
                } else {
                    if (self->services_.showAlert) {
                        self->services_.showAlert(tr("Trimming Failed"), tr("Please try again."));
                    } else {
                        QMessageBox alert(QMessageBox::Warning, QString(), tr("Trimming Failed"),
                                          QMessageBox::Ok, self->window());
                        alert.setInformativeText(tr("Please try again."));
                        alert.exec();
                    }
                    if (self->services_.track) {
                        self->services_.track("RecordingTrimFailed");
                    }
                }
                if (finished) {
                    finished(ok);
                }
            },
            Qt::QueuedConnection);
    });
}
