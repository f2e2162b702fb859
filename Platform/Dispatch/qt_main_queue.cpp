#include "Dispatch/qt_main_queue.h"

#include "Dispatch/current_work.h"
#include "Dispatch/main_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <mutex>

namespace kelvo::dispatch {

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the application's thread, as a child of the application, and drains the main queue when its
// event arrives.
class DrainReceiver final : public QObject {
  public:
    explicit DrainReceiver(QObject* application);
    ~DrainReceiver() override;

    bool event(QEvent* event) override {
        if (event->type() != kDrainEvent) {
            return QObject::event(event);
        }
        mainQueue().drain();
        return true;
    }
};

// The receiver of the current application; guarded so that a request from another thread never posts to
// one that is being destroyed.
std::mutex gReceiverMutex;
DrainReceiver* gReceiver = nullptr;

DrainReceiver::DrainReceiver(QObject* application) : QObject(application) {
    std::lock_guard lock(gReceiverMutex);
    gReceiver = this;
}

DrainReceiver::~DrainReceiver() {
    std::lock_guard lock(gReceiverMutex);
    if (gReceiver == this) {
        gReceiver = nullptr;
    }
}

void requestDrain() {
    std::lock_guard lock(gReceiverMutex);
    if (gReceiver != nullptr) {
        QCoreApplication::postEvent(gReceiver, new QEvent(kDrainEvent));
    }
}

// Runs in every QCoreApplication's constructor (and at once for one that exists already).
void attachToApplication() {
    if (!isMainThread()) {
        detail::fail("The Qt application must be created on the process's main thread");
    }
    new DrainReceiver(QCoreApplication::instance());
    // A request made to an earlier application may have gone with it: ask again for what is pending.
    mainQueue().setDrainRequest(requestDrain);
}

} // namespace

void bindMainQueueToQt() {
    static std::once_flag bound;
    bool first = false;
    std::call_once(bound, [&first] {
        first = true;
        qAddPreRoutine(attachToApplication);
    });
    // Bound already: the queue asks Qt to drain it again, should another drain request have been set since.
    if (!first && QCoreApplication::instance() != nullptr) {
        mainQueue().setDrainRequest(requestDrain);
    }
}

} // namespace kelvo::dispatch
