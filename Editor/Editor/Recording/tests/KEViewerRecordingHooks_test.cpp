#include "Recording/KEViewerRecordingHooks.h"

#include "KERecordingTestSupport.h"
#include "Viewer/KEViewerView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

using State = KERecordControllerState;

struct FakeHost final : KERecordingViewerHost {
    QWidget window;
    KEViewerView* view = nullptr;
    std::vector<bool> modes;
    std::string title = "Demo.lattix";

    FakeHost() {
        window.resize(900, 800);
        view = new KEViewerView(&window);
        view->setGeometry(window.rect());
        view->setDevice(testDevice());
        view->finishAnimations();
    }
    KEViewerView* recordingViewerView() override { return view; }
    kelvo::viewforge::KRRenderer* recordingRenderer() override { return nullptr; }
    KEDeviceInfoRef recordingDevice() override { return testDevice(); }
    QWidget* recordingContentWidget() override { return &window; }
    std::string recordingDocumentTitle() override { return title; }
    void recordingModeDidChange(bool recording) override { modes.push_back(recording); }
};

struct Fixture {
    FakeHost host;
    std::vector<std::string> events;
    std::vector<KEError> alerts;
    std::unique_ptr<KEViewerRecordingHooks> hooks;

    Fixture() {
        KERecordController::Services services;
        services.track = [this](const std::string& event, const nlohmann::json&) { events.push_back(event); };
        services.showAlert = [this](const KEError& error, QWidget*) { alerts.push_back(error); };
        hooks = std::make_unique<KEViewerRecordingHooks>(host, services);
    }
};

TEST(KEViewerRecordingHooks, OpeningTwiceMakesOneSessionAndOneEvent) {
    Fixture fixture;
    fixture.hooks->setRecordingMode(true);
    KERecordController* first = fixture.hooks->recordController();
    fixture.hooks->setRecordingMode(true);
    EXPECT_EQ(fixture.hooks->recordController(), first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state(), State::Settings);
    EXPECT_EQ(fixture.events, std::vector<std::string>{"RecordingWindowOpened"});
    EXPECT_EQ(fixture.host.modes, std::vector<bool>{true});
    EXPECT_TRUE(KERecordController::isInRecordMode());
}

TEST(KEViewerRecordingHooks, ClosingDuringARecordingDropsTheSession) {
    Fixture fixture;
    fixture.hooks->setRecordingMode(true);
    fixture.hooks->recordController()->setState(State::Countdown);
    EXPECT_NE(fixture.hooks->recorder(), nullptr);
    fixture.hooks->setRecordingMode(false);
    EXPECT_EQ(fixture.hooks->recordController(), nullptr);
    EXPECT_EQ(fixture.host.modes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(KERecordController::isInRecordMode());
    // The recorder stops with the session.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.hooks->recorder() == nullptr; }, 5000));
    fixture.hooks->recordStopOrCancelRequested(); // nothing to stop
}

TEST(KEViewerRecordingHooks, ProcessingOverlayComesOnceAndGoes) {
    Fixture fixture;
    fixture.hooks->setProcessingRecording(true);
    QWidget* overlay = fixture.hooks->processingView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), fixture.host.window.rect());
    fixture.hooks->setProcessingRecording(true);
    EXPECT_EQ(fixture.hooks->processingView(), overlay);
    fixture.host.window.resize(700, 600);
    QCoreApplication::processEvents();
    fixture.hooks->setProcessingRecording(false);
    EXPECT_EQ(fixture.hooks->processingView(), nullptr);
}

TEST(KEViewerRecordingHooks, DefaultVideoFileNameDropsTheExtension) {
    EXPECT_EQ(KEViewerRecordingHooks::defaultVideoFileName("Demo.lattix"), "Demo.mov");
    EXPECT_EQ(KEViewerRecordingHooks::defaultVideoFileName("Demo"), "Demo.mov");
    EXPECT_EQ(KEViewerRecordingHooks::defaultVideoFileName("Trip Planner.kelvo"), "Trip Planner.mov");
}

// The stop command as the editor's window receives it.
// Whether the stop key was taken from the menus.
bool pressStop(QWidget* target) {
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    override.ignore();
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    QCoreApplication::sendEvent(target, &press);
    return override.isAccepted();
}

TEST(KEViewerRecordingHooks, TheStopKeyOfAnotherWindowIsLeftAlone) {
    Fixture fixture;
    QWidget other;
    fixture.hooks->setRecordingMode(true);
    fixture.hooks->recordController()->setState(State::Countdown);
    EXPECT_FALSE(pressStop(&other));
    EXPECT_EQ(fixture.hooks->recordController()->state(), State::Countdown);
    EXPECT_TRUE(pressStop(fixture.host.view));
    EXPECT_EQ(fixture.hooks->recordController()->state(), State::Recording);
}

TEST(KEViewerRecordingHooks, ARecordingGoesToTheReviewAndBack) {
    Fixture fixture;
    fixture.host.window.show();
    fixture.hooks->setRecordingMode(true);
    KERecordController* controller = fixture.hooks->recordController();
    controller->setState(State::Countdown);
    pressStop(fixture.host.view); // the countdown ends
    EXPECT_EQ(controller->state(), State::Recording);
    // The recorder starts writing a moment after the countdown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.hooks->recorder()->isWriting(); }, 2000));
    for (int i = 0; i < 5; ++i) {
        fixture.hooks->recorder()->captureFrame();
        QTest::qWait(5);
    }
    pressStop(fixture.host.view);
    EXPECT_EQ(controller->state(), State::Processing);
    EXPECT_NE(fixture.hooks->processingView(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state() == State::Review; }, 10000));
    EXPECT_EQ(fixture.hooks->processingView(), nullptr);
    KERecordReviewView* review = controller->recordReviewView();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->parentWidget(), &fixture.host.window);
    EXPECT_EQ(review->geometry(), fixture.host.window.rect());
    EXPECT_FALSE(fixture.host.view->isVisible());
    const std::filesystem::path movie = review->videoURL();
    EXPECT_TRUE(std::filesystem::exists(movie));
    review->cancelButtonClicked();
    EXPECT_EQ(controller->state(), State::Settings);
    EXPECT_TRUE(fixture.host.view->isVisible());
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_EQ(fixture.events,
              (std::vector<std::string>{"RecordingWindowOpened", "RecordingRecordSucceeded"}));
    // Done in the settings ends record mode.
    pressStop(fixture.host.view);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.hooks->recordController(), nullptr);
}

TEST(KEViewerRecordingHooks, AStopBeforeTheRecorderStartedFailsBackToTheSettings) {
    Fixture fixture;
    fixture.hooks->setRecordingMode(true);
    KERecordController* controller = fixture.hooks->recordController();
    controller->setState(State::Countdown);
    controller->stopOrCancelRequested();
    controller->stopOrCancelRequested(); // before the 0.1 s start
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state() == State::Settings; }, 5000));
    EXPECT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.hooks->processingView(), nullptr);
}

} // namespace
