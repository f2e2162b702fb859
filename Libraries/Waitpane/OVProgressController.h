// OVProgressController: shows the progress of a long operation made of steps (uploads, for one) in a
// window-modal sheet on its parent window, or in a window of its own centred on the screen, with a
// message, a progress bar and a Cancel button.
//
// Reports come from any thread and are applied on the main queue, in order; a controller gone by then
// ignores them. Applying a report (progress, message):
// 1. While inactive, a progress of exactly 0 makes the controller active; a progress above 0 is ignored
//    with its message. Other reports go on.
// 2. A progress that differs from the last one (NaN always does) is kept, and a shown bar gets
//    (finished steps + progress) / expected steps; 1 exactly shows the animated busy bar.
// 3. A message that differs from the last one is kept and shown.
// 4. A message shows the sheet (with the last message and progress). No message finishes a step: after
//    the expected number of finished steps the sheet closes and the controller resets (1 expected step,
//    none finished, inactive; the last progress and message stay).
// Cancel (the button, Escape, or closing the window) closes the sheet, resets the controller, and then
// tells the delegate, all on the main queue.
//
// The step counts are kept under a lock: setExpectedProgressCount may be called on any thread, at any
// time, and takes effect at once (it also sets the finished steps to 0). Set it before the first report
// of an operation.
//
// Made with create() and held by shared_ptr, so that queued work can hold it weakly. The delegate and the
// parent window are set and read on the main thread, and held weakly.

#pragma once

#include "Toolbin/weak_delegate.h"
#include "Waitpane/OVProgressView.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class OVProgressController;

// Held weakly (see Toolbin/weak_delegate.h).
class OVProgressControllerDelegate {
  public:
    virtual ~OVProgressControllerDelegate();
    // The user cancelled: the sheet is closed and the controller reset already. Main thread.
    virtual void ovProgressControllerShouldCancel(OVProgressController& controller) = 0;
};

class OVProgressController final : public OVProgressViewDelegate,
                                   public std::enable_shared_from_this<OVProgressController> {
  public:
    static std::shared_ptr<OVProgressController> create();
    // The sheet, when shown, goes on the main thread.
    ~OVProgressController() override;

    OVProgressController(const OVProgressController&) = delete;
    OVProgressController& operator=(const OVProgressController&) = delete;

    OVProgressControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(OVProgressControllerDelegate* delegate) { delegate_.set(delegate); }
    QWidget* parentWindow() const { return parentWindow_; }
    void setParentWindow(QWidget* window) { parentWindow_ = window; }

    // Any thread.
    std::uint64_t expectedProgressCount() const;
    void setExpectedProgressCount(std::uint64_t count);
    // Any thread: queued onto the main queue (see above). No message finishes a step.
    void updateProgress(double progress, std::optional<std::string> message);
    // Any thread: closes the sheet on the main queue; the counts stay.
    void hideProgress();

    // The sheet's Cancel: handled on the main queue.
    void progressViewShouldCancel(OVProgressView& view) override;

    // The state, on the main thread.
    std::uint64_t seenProgressCount() const;
    bool isActive() const { return active_; }
    double progress() const { return progress_; }
    const std::optional<std::string>& progressMessage() const { return message_; }
    // The sheet's window and view while shown, else null.
    QDialog* progressWindow() const { return window_; }
    OVProgressView* progressView() const { return view_; }

  private:
    OVProgressController();

    // Main thread only; each stops the process elsewhere.
    void applyProgress(double progress, const std::optional<std::string>& message);
    void showProgress();
    void hideProgressNow();
    void cancel();
    void reset();

    mutable std::mutex countMutex_;
    std::uint64_t expectedProgressCount_ = 1; // guarded by countMutex_
    std::uint64_t seenProgressCount_ = 0;     // guarded by countMutex_

    bool active_ = false;
    double progress_ = 0;
    std::optional<std::string> message_;
    kelvo::toolbin::WeakDelegate<OVProgressControllerDelegate> delegate_;
    QPointer<QWidget> parentWindow_;
    QPointer<QDialog> window_;
    QPointer<OVProgressView> view_;
};
