// KETerminationSignal: SIGTERM (the session ending, `kill`, a service manager) as an event of the main loop.
// A signal handler may do next to nothing, so it only writes a byte to a pipe; the loop reads it and calls
// the program's termination there, where windows and documents may be touched.

#pragma once

#include <QObject>

#include <csignal>
#include <functional>

#include <signal.h>

class QSocketNotifier;

class KETerminationSignal final : public QObject {
  public:
    // Takes SIGTERM over for as long as the object lives; `terminate` runs on the main thread each time one
    // comes. One object at a time.
    explicit KETerminationSignal(std::function<void()> terminate, QObject* parent = nullptr);
    ~KETerminationSignal() override;
    KETerminationSignal(const KETerminationSignal&) = delete;
    KETerminationSignal& operator=(const KETerminationSignal&) = delete;

    // Whether SIGTERM reaches the object (the pipe and the handler could be made).
    bool isInstalled() const { return notifier_ != nullptr; }

  private:
    std::function<void()> terminate_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_ {};
};
