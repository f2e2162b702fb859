#include "Recording/KEDesktopNotifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

namespace {

// The desktop's notification service, as far as a notification of a saved movie uses it.
class FakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    QStringList summaries;
    QStringList bodies;
    QList<QStringList> actions;

  public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actionList, const QVariantMap&, int) {
        summaries << summary;
        bodies << body;
        actions << actionList;
        return 7;
    }
};

class UrlCatcher final : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(KEDesktopNotifications, SavedMovieNotificationOpensItsFile) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus (CTest runs this under dbus-run-session)";
    }
    FakeNotificationService service;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    KEDesktopNotifications::shared().deliver("Saved", "Demo.mov", "Video has been saved to Movies.",
                                             "file:///home/user/Movies/Demo.mov");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.summaries.isEmpty(); }, 5000));
    EXPECT_EQ(service.summaries, QStringList{QStringLiteral("Saved")});
    EXPECT_EQ(service.bodies, QStringList{QStringLiteral("Demo.mov\nVideo has been saved to Movies.")});
    ASSERT_EQ(service.actions.size(), 1);
    EXPECT_EQ(service.actions[0].value(0), QStringLiteral("default"));
    QTest::qWait(100); // the service's answer (the notification's number) comes back

    // Another notification's activation opens nothing; this one's opens the movie, once.
    for (const uint id : {3u, 7u, 7u}) {
        QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                          QStringLiteral("org.freedesktop.Notifications"),
                                                          QStringLiteral("ActionInvoked"));
        invoked << id << QStringLiteral("default");
        bus.send(invoked);
    }
    QTest::qWait(300);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("file:///home/user/Movies/Demo.mov"))});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

} // namespace

#include "KEDesktopNotifications_test.moc"
