// The small panels of a recording: the record window that carries them, the settings panel (the source and
// the record button), the 3-2-1 countdown with the hint how to end the recording, and the translucent
// overlay with a spinner shown while the movie is finished.
//
// The record window is a child widget raised over the viewer's window, not a window of its own: top-level
// windows cannot be placed on Wayland. Main thread only.

#pragma once

#include "Recording/KERecordingGeometry.h"
#include "Viewer/KEDeviceInfo.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

class KERecordWindow final : public QWidget {
  public:
    explicit KERecordWindow(QWidget* parentWindow);

    // The panel goes into a rounded container of grey 72/255 that becomes the window's only content; the
    // window takes the panel's size. The previous panel is deleted.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // Centred horizontally in `area` (parent coordinates), its bottom 40 points above the area's bottom.
    void repositionInScreenRect(const QRect& area);

    bool canBecomeKeyWindow() const { return canBecomeKey_; }
    void setCanBecomeKeyWindow(bool canBecomeKey);
    void setMovableByWindowBackground(bool movable) { movable_ = movable; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QWidget* container_ = nullptr;
    QPointer<QWidget> content_;
    bool canBecomeKey_ = false;
    bool movable_ = false;
    QPoint dragOffset_;
};

class KERecordSettingsView;
class KERecordSettingsViewDelegate {
  public:
    virtual void recordSettingsViewShouldCancel(KERecordSettingsView& view) = 0;
    virtual void recordSettingsViewShouldRecord(KERecordSettingsView& view, KERecordSourceConfig config) = 0;

  protected:
    ~KERecordSettingsViewDelegate() = default;
};

class KERecordSettingsView final : public QWidget {
  public:
    KERecordSettingsView(QRect frame, const KEDeviceInfoRef& device, KERecordSourceConfig config,
                         QWidget* parent = nullptr);

    void setDelegate(KERecordSettingsViewDelegate* delegate) { delegate_ = delegate; }
    KERecordSourceConfig sourceConfig() const { return config_; }
    // The menu item of that tag (0, 1 or 2) is chosen.
    void selectSource(std::int64_t tag);
    void cancelButtonClicked();
    void recordButtonClicked();

    QComboBox* sourceButton() const { return sourceButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* recordButton() const { return recordButton_; }

  private:
    KERecordSettingsViewDelegate* delegate_ = nullptr;
    KERecordSourceConfig config_;
    QComboBox* sourceButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* recordButton_ = nullptr;
};

class KERecordCountdownView;
class KERecordCountdownViewDelegate {
  public:
    virtual void recordCountdownViewDidEnd(KERecordCountdownView& view) = 0;

  protected:
    ~KERecordCountdownViewDelegate() = default;
};

// Counts down from its creation: "3" is lit first, "2" after a second, "1" after two, and the countdown
// ends after three seconds, or at once on a click. It ends once.
class KERecordCountdownView final : public QWidget {
  public:
    explicit KERecordCountdownView(QRect frame, QWidget* parent = nullptr);

    void setDelegate(KERecordCountdownViewDelegate* delegate) { delegate_ = delegate; }
    std::uint64_t secondsLeft() const { return secondsLeft_; }
    bool isCounting() const { return timer_.isActive(); }
    // The labels "1", "2", "3" in that order.
    const std::array<QLabel*, 3>& countdownNumbers() const { return numbers_; }
    // One second passed.
    void updateCountdown();
    void completeCountdown();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void updateCountdownNumbers();
    QLabel* keyboardKeyViewWithCharacter(const QString& text);

    KERecordCountdownViewDelegate* delegate_ = nullptr;
    std::array<QLabel*, 3> numbers_{};
    std::uint64_t secondsLeft_ = 3;
    QTimer timer_;
};

// Grey at 60 % over the viewer, with a spinner filling it, turning from the start.
class KERecordProcessingView final : public QWidget {
  public:
    explicit KERecordProcessingView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer spin_;
    int step_ = 0;
};

// The record button's picture: a red disc in a light ring.
QIcon KERecordButtonIcon(int side);
