#include "Waitpane/OVProgressController.h"

#include "Dispatch/main_queue.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

OVProgressControllerDelegate::~OVProgressControllerDelegate() = default;

namespace {

void requireMainThread() {
    if (!kelvo::dispatch::isMainThread()) {
        std::fputs("Must be called on the main thread!\n", stderr);
        std::abort();
    }
}

// Passes the view's Cancel on to the controller while it exists; lives in the sheet's window, so a
// controller released meanwhile is never called.
class CancelBridge final : public QObject, public OVProgressViewDelegate {
  public:
    CancelBridge(std::weak_ptr<OVProgressController> controller, QObject* parent)
        : QObject(parent), controller_(std::move(controller)) {}

    void progressViewShouldCancel(OVProgressView& view) override {
        if (const auto controller = controller_.lock()) {
            controller->progressViewShouldCancel(view);
        }
    }

  private:
    std::weak_ptr<OVProgressController> controller_;
};

// The sheet's window: Escape and the window's close button press Cancel instead of closing it, so the
// controller always hears the user leave.
class ProgressWindow final : public QDialog {
  public:
    using QDialog::QDialog;
    void setView(OVProgressView* view) { view_ = view; }

    void reject() override {
        if (view_ != nullptr) {
            view_->cancel();
        }
    }

  private:
    QPointer<OVProgressView> view_;
};

} // namespace

std::shared_ptr<OVProgressController> OVProgressController::create() {
    return std::shared_ptr<OVProgressController>(new OVProgressController());
}

OVProgressController::OVProgressController() {
    reset();
}

OVProgressController::~OVProgressController() {
    if (window_ == nullptr) {
        return;
    }
    auto close = [window = window_] {
        if (window != nullptr) {
            window->hide();
            window->deleteLater();
        }
    };
    if (kelvo::dispatch::isMainThread()) {
        close();
    } else {
        kelvo::dispatch::mainQueue().async(close);
    }
}

std::uint64_t OVProgressController::expectedProgressCount() const {
    std::lock_guard lock(countMutex_);
    return expectedProgressCount_;
}

void OVProgressController::setExpectedProgressCount(std::uint64_t count) {
    std::lock_guard lock(countMutex_);
    expectedProgressCount_ = count;
    seenProgressCount_ = 0;
}

std::uint64_t OVProgressController::seenProgressCount() const {
    std::lock_guard lock(countMutex_);
    return seenProgressCount_;
}

void OVProgressController::updateProgress(double progress, std::optional<std::string> message) {
    kelvo::dispatch::mainQueue().async([weak = weak_from_this(), progress, message = std::move(message)] {
        if (const auto self = weak.lock()) {
            self->applyProgress(progress, message);
        }
    });
}

void OVProgressController::hideProgress() {
    kelvo::dispatch::mainQueue().async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->hideProgressNow();
        }
    });
}

void OVProgressController::progressViewShouldCancel(OVProgressView&) {
    kelvo::dispatch::mainQueue().async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->cancel();
        }
    });
}

void OVProgressController::applyProgress(double progress, const std::optional<std::string>& message) {
    requireMainThread();
    if (!active_) {
        if (progress == 0.0) {
            active_ = true;
        } else if (progress > 0.0) {
            return;
        }
    }
    if (progress != progress_) {
        progress_ = progress;
        if (view_ != nullptr) {
            std::lock_guard lock(countMutex_);
            view_->setProgress((static_cast<double>(seenProgressCount_) + progress_) /
                               static_cast<double>(expectedProgressCount_));
        }
    }
    if (message != message_) {
        message_ = message;
        if (view_ != nullptr) {
            view_->setMessage(QString::fromStdString(message_.value_or(std::string())));
        }
    }
    if (message) {
        showProgress();
        return;
    }
    bool finished = false;
    {
        std::lock_guard lock(countMutex_);
        seenProgressCount_ += 1;
        finished = seenProgressCount_ == expectedProgressCount_;
    }
    if (finished) {
        hideProgressNow();
        reset();
    }
}

void OVProgressController::showProgress() {
    requireMainThread();
    if (window_ != nullptr) {
        return;
    }
    QWidget* parent = parentWindow_ != nullptr ? parentWindow_->window() : nullptr;
    auto* window = new ProgressWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QString());
    window->setFixedSize(OVProgressView::preferredFrame().size());
    auto* view = new OVProgressView(window);
    view->setGeometry(OVProgressView::preferredFrame());
    view->setDelegate(new CancelBridge(weak_from_this(), window));
    view->setMessage(QString::fromStdString(message_.value_or(std::string())));
    view->setProgress(progress_);
    window->setView(view);
    window_ = window;
    view_ = view;
    if (parent != nullptr) {
        window->setWindowModality(Qt::WindowModal);
        window->show();
        return;
    }
    window->show();
    // Centred with its frame, which is known once shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->raise();
    window->activateWindow();
}

void OVProgressController::hideProgressNow() {
    requireMainThread();
    if (window_ == nullptr) {
        return;
    }
    window_->hide();
    window_->deleteLater();
    window_ = nullptr;
    view_ = nullptr;
}

void OVProgressController::cancel() {
    requireMainThread();
    hideProgressNow();
    reset();
    if (OVProgressControllerDelegate* delegate = delegate_.get()) {
        delegate->ovProgressControllerShouldCancel(*this);
    }
}

void OVProgressController::reset() {
    {
        std::lock_guard lock(countMutex_);
        expectedProgressCount_ = 1;
        seenProgressCount_ = 0;
    }
    active_ = false;
}
