#include "Recording/KEDesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

KEDesktopNotifications& KEDesktopNotifications::shared() {
    static auto* notifications = new KEDesktopNotifications;
    return *notifications;
}

KEDesktopNotifications::KEDesktopNotifications() = default;

void KEDesktopNotifications::deliver(const std::string& title, const std::string& subtitle,
                                     const std::string& informative, const std::string& url) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (!connected_) {
        connected_ = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                 SLOT(actionInvoked(uint, QString)));
    }
    const QString body =
        QString::fromStdString(subtitle) + QLatin1Char('\n') + QString::fromStdString(informative);
    const QStringList actions =
        url.empty() ? QStringList() : QStringList{QStringLiteral("default"), tr("Open")};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QStringLiteral("Lattix Loft") << 0u << QString() << QString::fromStdString(title) << body
         << actions << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, url] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError() && !url.empty()) {
            urls_[reply.value()] = url;
        }
        watcher->deleteLater();
    });
}

void KEDesktopNotifications::actionInvoked(uint id, const QString&) {
    const auto found = urls_.find(id);
    if (found != urls_.end()) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(found->second)));
        urls_.erase(found);
    }
}
