// KEDesktopNotifications: notifications through the desktop's notification service (the
// org.freedesktop.Notifications D-Bus interface). A notification may carry a URL: activating it opens the
// URL with the desktop's handler. Without a session bus or a service, nothing is shown and nothing fails.
//
// Main thread only.

#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <string>

class KEDesktopNotifications final : public QObject {
    Q_OBJECT

  public:
    static KEDesktopNotifications& shared();

    // The title, then the subtitle and the text as the body; `url` may be empty.
    void deliver(const std::string& title, const std::string& subtitle, const std::string& informative,
                 const std::string& url);

  private slots:
    void actionInvoked(uint id, const QString& action);

  private:
    KEDesktopNotifications();

    std::map<std::uint32_t, std::string> urls_;
    bool connected_ = false;
};
