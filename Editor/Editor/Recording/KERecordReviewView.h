// KERecordReviewView: the review of a finished recording, in place of the viewer: the movie playing in a
// player, and "Discard", "Trim" and "Save...". Trimming opens the player's trim bar; its "Trim" copies the
// chosen part into a new temporary movie by stream copy (nothing is encoded again), which then becomes the
// movie that "Save..." saves. KEMoviePlayerView plays a movie with ffmpeg's decoder and carries the trim bar.
//
// Main thread only; the trim runs on a worker thread and reports back on the main thread.

#pragma once

#include "Recording/KERecordingGeometry.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QPushButton;
class QSlider;

namespace kelvo::viewforge {
class KRVideoDecoder;
}

class KEMoviePlayerView final : public QWidget {
  public:
    explicit KEMoviePlayerView(QWidget* parent = nullptr);
    ~KEMoviePlayerView() override;

    // Loads the movie and plays it from the start, once; false when it does not decode.
    bool playMovie(const std::filesystem::path& file);
    double duration() const { return duration_; }
    double currentTime() const { return currentTime_; }
    void seek(double seconds);
    bool isPlaying() const { return tick_.isActive(); }

    // The trim bar: two handles over the movie's time. `done` hears true for its "Trim", false for "Cancel".
    void beginTrimming(std::function<void(bool accepted)> done);
    bool isTrimming() const { return trimming_; }
    // The part the handles keep, in seconds (the whole movie when not trimmed).
    double reversePlaybackEndTime() const { return trimStart_; }
    double forwardPlaybackEndTime() const { return trimEnd_; }
    void setTrimRange(double start, double end);
    // The trim bar's buttons, as the user presses them.
    void finishTrimming(bool accepted);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showFrameAt(double seconds);
    void layoutTrimBar();

    std::unique_ptr<kelvo::viewforge::KRVideoDecoder> decoder_;
    QImage frame_;
    double duration_ = 0.0;
    double currentTime_ = 0.0;
    double trimStart_ = 0.0;
    double trimEnd_ = 0.0;
    bool trimming_ = false;
    QTimer tick_;
    QElapsedTimer clock_;
    double clockStart_ = 0.0;
    QWidget* trimBar_ = nullptr;
    QSlider* startHandle_ = nullptr;
    QSlider* endHandle_ = nullptr;
    std::function<void(bool)> trimDone_;
};

class KERecordReviewView;
class KERecordReviewViewDelegate {
  public:
    virtual void recordReviewViewShouldCancel(KERecordReviewView& view) = 0;
    virtual void recordReviewViewShouldSaveVideoURL(KERecordReviewView& view,
                                                    const std::filesystem::path& file) = 0;
    // The review has no control that asks for it.
    virtual void recordReviewViewShouldPostToImagoraVideoURL(KERecordReviewView& view,
                                                             const std::filesystem::path& file) = 0;

  protected:
    ~KERecordReviewViewDelegate() = default;
};

class KERecordReviewView final : public QWidget {
  public:
    // `makeTemporaryFile` gives the trimmed copy's location; `track` sends the trim's usage events;
    // `showAlert` shows "Trimming Failed" (a modal alert by default).
    struct Services {
        std::function<std::filesystem::path()> makeTemporaryFile;
        std::function<void(const std::string& event)> track;
        std::function<void(const QString& message, const QString& informative)> showAlert;
    };

    KERecordReviewView(std::filesystem::path videoURL, Services services, QWidget* parent = nullptr);
    // Removes the trimmed copy, if any (a saved movie is a copy of its own).
    ~KERecordReviewView() override;

    void setDelegate(KERecordReviewViewDelegate* delegate) { delegate_ = delegate; }
    // The movie shown, or the trimmed copy after a trim.
    const std::filesystem::path& videoURL() const { return videoURL_; }
    KESize videoNaturalSize() const { return naturalSize_; }
    QRect videoFrame() const;
    KEMoviePlayerView* playerView() const { return player_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* trimButton() const { return trimButton_; }
    QPushButton* saveButton() const { return saveButton_; }

    void buttonsEnabled(bool enabled);
    void cancelButtonClicked();
    void saveButtonClicked();
    void trimButtonClicked();
    // Copies the player's trim range into a new movie (on a worker thread); `finished` hears whether it did.
    void trimVideo(std::function<void(bool)> finished = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutContents();
    void removeTrimmedCopy();

    const std::filesystem::path originalURL_;
    std::filesystem::path videoURL_;
    Services services_;
    KERecordReviewViewDelegate* delegate_ = nullptr;
    KESize naturalSize_;
    KEMoviePlayerView* player_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* trimButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};
