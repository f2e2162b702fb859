#include "Sharing/KEImagoraUpload.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QTest>

namespace {

// The desktop's notification service, as far as the announcement of a post uses it.
class FakeNotificationService final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Notify")) {
            return false;
        }
        calls << message.arguments();
        connection.send(message.createReply(QVariant::fromValue(7u)));
        return true;
    }
    QList<QVariantList> calls;
};

TEST(KEImagoraUpload, ANewPostsLinkGoesToTheClipboardAndIsAnnounced) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotificationService service;
    const bool announced = bus.isConnected();
    if (announced) {
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    }

    KEImagoraUpload::announcePost("https://i.example/p/1234");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://i.example/p/1234"));
    if (!announced) {
        GTEST_SKIP() << "no session bus for the notification (CTest runs this under dbus-run-session)";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.isEmpty(); }, 5000));
    ASSERT_EQ(service.calls.size(), 1);
    const QVariantList& call = service.calls.front();
    ASSERT_EQ(call.size(), 8);
    EXPECT_EQ(call[3].toString(), QStringLiteral("Uploaded"));
    EXPECT_EQ(call[4].toString(), QStringLiteral("i.example/p/1234\nLink has been copied to the clipboard."));
    // Activating the notification opens the post.
    EXPECT_EQ(call[5].toStringList(), (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

} // namespace
