// The viewer window's chrome: the viewer toolbar's controls, menu and keys and its Record switch; the
// browser toolbar's address and buttons; the dock hint's texts and fade; and drops of images, videos and
// image data on the viewer view.

#include "Viewer/KEViewerDragInformationView.h"
#include "Viewer/KEViewerView.h"
#include "Viewer/KEViewerWindowToolbar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <string>
#include <vector>

namespace {

class Responder final : public KEViewerWindowToolbarControllerResponder {
  public:
    void viewerRestart() override { calls.push_back("restart"); }
    void viewerRecordScreen() override { calls.push_back("record"); }
    void viewerToggleDeviceFrame() override { calls.push_back("frame"); }
    void viewerToggleDeviceHand() override { calls.push_back("hand"); }
    void viewerMinimizeViewer() override { calls.push_back("mini"); }
    void viewerFullscreenViewer() override { calls.push_back("fullscreen"); }
    void viewerToggleOneToOneViewer() override { calls.push_back("1:1"); }
    std::vector<std::string> calls;
};

} // namespace

TEST(KEViewerWindowToolbarController, RestartRecordAndSettingsAtTheTrailingEdge) {
    Responder responder;
    KEViewerWindowToolbarController toolbar(responder);
    EXPECT_EQ(toolbar.toolbar()->objectName(), QStringLiteral("KEViewerToolbar"));
    const QList<QAction*> actions = toolbar.toolbar()->actions();
    ASSERT_EQ(actions.size(), 4);
    // A flexible space pushes the three controls to the trailing edge.
    QWidget* space = toolbar.toolbar()->widgetForAction(actions[0]);
    EXPECT_EQ(space->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(toolbar.toolbar()->widgetForAction(actions[1]), toolbar.restartButton());
    EXPECT_EQ(toolbar.toolbar()->widgetForAction(actions[2]), toolbar.recordButton());
    EXPECT_EQ(toolbar.toolbar()->widgetForAction(actions[3]), toolbar.settingsButton());
    EXPECT_EQ(toolbar.restartButton()->size(), QSize(34, 27));
    EXPECT_EQ(toolbar.recordButton()->size(), QSize(34, 27));
    EXPECT_EQ(toolbar.settingsButton()->size(), QSize(42, 27));
    EXPECT_EQ(toolbar.restartButton()->toolTip(), QStringLiteral("Restart Prototype"));
    EXPECT_EQ(toolbar.recordButton()->toolTip(), QStringLiteral("Record Prototype"));

    QTest::mouseClick(toolbar.restartButton(), Qt::LeftButton);
    QTest::mouseClick(toolbar.recordButton(), Qt::LeftButton);
    EXPECT_EQ(responder.calls, (std::vector<std::string>{"restart", "record"}));
}

TEST(KEViewerWindowToolbarController, TheSettingsMenuWithItsKeys) {
    Responder responder;
    KEViewerWindowToolbarController toolbar(responder);
    const struct {
        const char* title;
        QKeySequence keys;
        const char* call;
    } items[] = {
        {"Toggle Frame", QKeySequence(Qt::ALT | Qt::Key_D), "frame"},
        {"Toggle Hand", QKeySequence(Qt::ALT | Qt::Key_H), "hand"},
        {"", QKeySequence(), ""}, // the separator
        {"Mini Viewer", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), "mini"},
        {"Fullscreen Viewer", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), "fullscreen"},
        {"1:1 Viewer", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0), "1:1"},
    };
    const QList<QAction*> actions = toolbar.settingsMenu()->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    std::vector<std::string> expected;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto& item = items[i];
        EXPECT_EQ(actions[i]->text(), QString::fromUtf8(item.title)) << i;
        EXPECT_EQ(actions[i]->shortcut(), item.keys) << i;
        if (!actions[i]->isSeparator()) {
            actions[i]->trigger();
            expected.emplace_back(item.call);
        }
    }
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(responder.calls, expected);
}

TEST(KEViewerWindowToolbarController, RecordIsOffWhileRecording) {
    Responder responder;
    KEViewerWindowToolbarController toolbar(responder);
    EXPECT_FALSE(toolbar.recordingMode());
    EXPECT_TRUE(toolbar.recordButton()->isEnabled());
    toolbar.setRecordingMode(true);
    EXPECT_FALSE(toolbar.recordButton()->isEnabled());
    // The same value again leaves the button alone.
    toolbar.recordButton()->setEnabled(true);
    toolbar.setRecordingMode(true);
    EXPECT_TRUE(toolbar.recordButton()->isEnabled());
    toolbar.setRecordingMode(false);
    EXPECT_TRUE(toolbar.recordButton()->isEnabled());
}

TEST(KESafariToolbarController, TheAddressAndTheButtons) {
    KESafariToolbarController toolbar;
    EXPECT_EQ(toolbar.toolbar()->objectName(), QStringLiteral("KESafariToolbar"));
    EXPECT_EQ(toolbar.addressTextField()->text(), QString::fromLatin1(KESafariToolbarController::kDefaultAddress));
    EXPECT_TRUE(toolbar.enableBackButton());
    EXPECT_TRUE(toolbar.enableForwardButton());

    toolbar.setAddressBarText(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(toolbar.addressTextField()->text(), QStringLiteral("https://example.com/a"));
    // The same text again does not touch the field (what the user typed stays).
    toolbar.addressTextField()->setText(QStringLiteral("typed"));
    toolbar.setAddressBarText(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(toolbar.addressTextField()->text(), QStringLiteral("typed"));
    toolbar.setAddressBarText(QString());
    EXPECT_TRUE(toolbar.addressTextField()->text().isEmpty());

    // Back and forward are switched each on its own.
    toolbar.setEnableBackButton(false);
    EXPECT_FALSE(toolbar.backButton()->isEnabled());
    EXPECT_TRUE(toolbar.forwardButton()->isEnabled());
    toolbar.setEnableForwardButton(false);
    toolbar.setEnableBackButton(true);
    EXPECT_TRUE(toolbar.backButton()->isEnabled());
    EXPECT_FALSE(toolbar.forwardButton()->isEnabled());

    std::vector<int> segments;
    toolbar.setBackForwardAction([&](int segment) { segments.push_back(segment); });
    toolbar.setEnableForwardButton(true);
    QTest::mouseClick(toolbar.backButton(), Qt::LeftButton);
    QTest::mouseClick(toolbar.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(segments, (std::vector<int>{0, 1}));
}

TEST(KEViewerDragInformationView, SaysWhatReleasingDoesAndFades) {
    KEViewerDragInformationView hint;
    hint.resize(300, 500);
    EXPECT_EQ(hint.text(), QStringLiteral("Release to undock from editor."));
    hint.setContext(KEViewerDragInformationView::kDock);
    EXPECT_EQ(hint.text(), QStringLiteral("Release to dock in editor."));
    hint.setContext(7); // any other context undocks
    EXPECT_EQ(hint.text(), QStringLiteral("Release to undock from editor."));
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents));

    EXPECT_FALSE(hint.hintVisible());
    EXPECT_EQ(hint.opacity(), 0.0);
    hint.setHintVisible(true);
    hint.finishFade();
    EXPECT_EQ(hint.opacity(), 1.0);
    hint.setHintVisible(false);
    hint.finishFade();
    EXPECT_EQ(hint.opacity(), 0.0);
    // Showing the overlay widget is not showing the hint.
    hint.show();
    EXPECT_FALSE(hint.hintVisible());
}

namespace {

class DropDelegate final : public KEViewerViewInteractionDelegate {
  public:
    void viewerReceivedMouseDownAtPoint(KEViewerView&, KRPoint) override {}
    void viewerReceivedMouseDraggedAtPoint(KEViewerView&, KRPoint) override {}
    void viewerReceivedMouseUpAtPoint(KEViewerView&, KRPoint) override {}
    void viewerRecievedMouseMoveAtPoint(KEViewerView&, KRPoint) override {}
    void viewerReceivedPressureUpdate(KEViewerView&, double, KRPoint, bool, std::uint64_t) override {}
    void viewerRecievedKeyDown(KEViewerView&, const std::string&, std::uint64_t) override {}
    void viewerRecievedKeyUp(KEViewerView&, const std::string&, std::uint64_t) override {}
    void viewerUpdatedTrackpadTouches(KEViewerView&, const std::vector<KETrackpadTouch>&) override {}
    void viewerReceivedDraggedFiles(KEViewerView&, const std::vector<std::string>& paths, std::uint8_t type,
                                    KRPoint point) override {
        drops.push_back({paths, type, point});
    }
    void viewerReceivedPasteboardData(KEViewerView&, const QMimeData*, KRPoint point) override {
        pasted.push_back(point);
    }
    struct Drop {
        std::vector<std::string> paths;
        std::uint8_t type;
        KRPoint point;
    };
    std::vector<Drop> drops;
    std::vector<KRPoint> pasted;
};

bool drop(QWidget& view, QMimeData& data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QDropEvent dropped(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &dropped);
    return dropped.isAccepted();
}

} // namespace

TEST(KEViewerView, ImagesVideosAndImageDataAreDroppedAtTheirRendererPoint) {
    KEViewerView view;
    view.resize(420, 720);
    view.setDevice(KEDeviceInfo::genericDeviceWithName("test", 2, {375, 667}));
    view.setExpanded(true);
    view.finishAnimations();
    DropDelegate delegate;
    view.setDelegate(&delegate);
    const QPoint at = view.rect().center();
    const KEViewerView::KRPoint expected = view.convertViewPointToRendererPoint(at);

    QMimeData images;
    images.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
    EXPECT_TRUE(drop(view, images, at));
    QMimeData video;
    video.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mov"))});
    EXPECT_TRUE(drop(view, video, at));
    QMimeData sound;
    sound.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/beep.wav"))});
    EXPECT_FALSE(drop(view, sound, at));

    ASSERT_EQ(delegate.drops.size(), 2u);
    EXPECT_EQ(delegate.drops[0].paths, std::vector<std::string>{"/tmp/a.png"});
    EXPECT_EQ(delegate.drops[0].type, KEViewerView::kImageResourceType);
    EXPECT_EQ(delegate.drops[0].point.x, expected.x);
    EXPECT_EQ(delegate.drops[0].point.y, expected.y);
    EXPECT_EQ(delegate.drops[1].paths, std::vector<std::string>{"/tmp/clip.mov"});
    EXPECT_EQ(delegate.drops[1].type, KEViewerView::kVideoResourceType);

    QMimeData data;
    data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    EXPECT_TRUE(drop(view, data, at));
    ASSERT_EQ(delegate.pasted.size(), 1u);
    EXPECT_EQ(delegate.pasted[0].x, expected.x);
    view.setDelegate(nullptr);
}
