#include "Waitpane/OVProgressController.h"

#include "Dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using kelvo::dispatch::mainQueue;

// Applies the reports queued so far.
void runMainQueue() {
    mainQueue().drain();
}

// The bar's fraction, or -1 for the indeterminate bar.
double barFraction(const OVProgressController& controller) {
    const QProgressBar* bar = controller.progressView()->progressBar();
    return bar->maximum() == 0 ? -1 : double(bar->value()) / bar->maximum();
}

class RecordingDelegate : public OVProgressControllerDelegate {
  public:
    void ovProgressControllerShouldCancel(OVProgressController& controller) override {
        ++cancels;
        sheetShownWhenTold = controller.progressWindow() != nullptr;
        expectedWhenTold = controller.expectedProgressCount();
    }
    int cancels = 0;
    bool sheetShownWhenTold = true;
    std::uint64_t expectedWhenTold = 0;
};

TEST(OVProgressController, ReportsBeforeAStepStartsShowAndCountNothing) {
    const auto controller = OVProgressController::create();
    EXPECT_EQ(controller->expectedProgressCount(), 1u);
    controller->updateProgress(0.3, "Uploading");
    controller->updateProgress(0.6, "Uploading");
    controller->updateProgress(0.6, std::nullopt);
    EXPECT_EQ(controller->progressWindow(), nullptr) << "reports wait for the main queue";
    runMainQueue();
    EXPECT_EQ(controller->progressWindow(), nullptr);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->seenProgressCount(), 0u);
    EXPECT_EQ(controller->progress(), 0.0);
    EXPECT_FALSE(controller->progressMessage().has_value());
}

TEST(OVProgressController, StepsFillTheBarInTurnAndTheLastOneClosesTheSheet) {
    const auto controller = OVProgressController::create();
    controller->setExpectedProgressCount(3);

    controller->updateProgress(0, "Uploading 1 of 3");
    runMainQueue();
    ASSERT_NE(controller->progressWindow(), nullptr);
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(controller->progressWindow()->isVisible());
    EXPECT_EQ(controller->progressView()->messageLabel()->text(), QStringLiteral("Uploading 1 of 3"));

    controller->updateProgress(0.5, "Uploading 1 of 3");
    runMainQueue();
    EXPECT_NEAR(barFraction(*controller), 0.5 / 3, 1e-4);

    controller->updateProgress(0.5, std::nullopt); // the first step is done
    runMainQueue();
    EXPECT_EQ(controller->seenProgressCount(), 1u);
    EXPECT_EQ(controller->progressView()->messageLabel()->text(), QString()) << "no message shows empty";
    ASSERT_NE(controller->progressWindow(), nullptr);

    controller->updateProgress(0.25, "Uploading 2 of 3");
    runMainQueue();
    EXPECT_NEAR(barFraction(*controller), 1.25 / 3, 1e-4);

    controller->updateProgress(0.25, std::nullopt);
    runMainQueue();
    EXPECT_EQ(controller->seenProgressCount(), 2u);
    EXPECT_NE(controller->progressWindow(), nullptr);

    controller->updateProgress(0.25, std::nullopt);
    runMainQueue();
    EXPECT_EQ(controller->progressWindow(), nullptr);
    EXPECT_EQ(controller->expectedProgressCount(), 1u);
    EXPECT_EQ(controller->seenProgressCount(), 0u);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(controller->progress(), 0.25) << "the last progress and message stay";
}

TEST(OVProgressController, AProgressOfExactlyOneShowsTheBusyBar) {
    const auto controller = OVProgressController::create();
    controller->updateProgress(0, "Processing");
    controller->updateProgress(1.0, "Processing");
    runMainQueue();
    ASSERT_NE(controller->progressView(), nullptr);
    EXPECT_EQ(barFraction(*controller), -1);
}

TEST(OVProgressController, ANewSheetShowsTheLastReportAsReported) {
    const auto controller = OVProgressController::create();
    controller->setExpectedProgressCount(2);
    controller->updateProgress(0, std::nullopt);    // active, one step done, nothing shown
    controller->updateProgress(0.4, "Second file"); // shows the sheet with 0.4 itself, not (1 + 0.4) / 2
    runMainQueue();
    ASSERT_NE(controller->progressView(), nullptr);
    EXPECT_NEAR(barFraction(*controller), 0.4, 1e-4);
    EXPECT_EQ(controller->progressView()->messageLabel()->text(), QStringLiteral("Second file"));
}

TEST(OVProgressController, CancelClosesResetsAndThenTellsTheDelegate) {
    const auto controller = OVProgressController::create();
    RecordingDelegate delegate;
    controller->setDelegate(&delegate);
    controller->setExpectedProgressCount(4);
    controller->updateProgress(0, "Uploading");
    controller->updateProgress(0, std::nullopt);
    controller->updateProgress(0, "Uploading");
    runMainQueue();
    ASSERT_NE(controller->progressView(), nullptr);

    controller->progressView()->cancelButton()->click();
    EXPECT_EQ(delegate.cancels, 0) << "handled on the main queue";
    runMainQueue();
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_FALSE(delegate.sheetShownWhenTold);
    EXPECT_EQ(delegate.expectedWhenTold, 1u);
    EXPECT_EQ(controller->seenProgressCount(), 0u);
    EXPECT_FALSE(controller->isActive());
}

TEST(OVProgressController, EscapeIsCancel) {
    const auto controller = OVProgressController::create();
    RecordingDelegate delegate;
    controller->setDelegate(&delegate);
    controller->updateProgress(0, "Uploading");
    runMainQueue();
    ASSERT_NE(controller->progressWindow(), nullptr);
    controller->progressWindow()->reject();
    runMainQueue();
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(controller->progressWindow(), nullptr);
}

TEST(OVProgressController, TheSheetIsWindowModalOnItsParentOrCentredWithout) {
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    const auto onParent = OVProgressController::create();
    onParent->setParentWindow(&parent);
    onParent->updateProgress(0, "Uploading");
    runMainQueue();
    ASSERT_NE(onParent->progressWindow(), nullptr);
    EXPECT_EQ(onParent->progressWindow()->parentWidget(), &parent);
    EXPECT_EQ(onParent->progressWindow()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(onParent->progressWindow()->size(), QSize(386, 100));

    const auto alone = OVProgressController::create();
    alone->updateProgress(0, "Uploading");
    runMainQueue();
    ASSERT_NE(alone->progressWindow(), nullptr);
    EXPECT_EQ(alone->progressWindow()->parentWidget(), nullptr);
    EXPECT_TRUE(alone->progressWindow()->isVisible());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((alone->progressWindow()->frameGeometry().center() - centre).manhattanLength(), 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(alone->progressWindow())) << "it opens as the key window";

    alone->hideProgress();
    runMainQueue();
    EXPECT_EQ(alone->progressWindow(), nullptr);
    EXPECT_TRUE(alone->isActive()) << "hiding keeps the counts";
}

TEST(OVProgressController, ReportsFromOtherThreadsArriveInOrderAndAGoneControllerIgnoresThem) {
    auto controller = OVProgressController::create();
    std::thread worker([controller] {
        controller->setExpectedProgressCount(2);
        controller->updateProgress(0, "One");
        controller->updateProgress(0.5, "One");
        controller->updateProgress(0.5, std::nullopt);
    });
    worker.join();
    runMainQueue();
    EXPECT_EQ(controller->seenProgressCount(), 1u);
    EXPECT_EQ(controller->expectedProgressCount(), 2u);
    ASSERT_NE(controller->progressView(), nullptr);

    controller->updateProgress(0.5, std::nullopt);
    controller.reset();
    runMainQueue(); // the queued report finds no controller
}

TEST(OVProgressController, TheExpectedCountMayBeSetOnAnotherThreadWhileReportsApply) {
    const auto controller = OVProgressController::create();
    controller->setExpectedProgressCount(1000);
    controller->updateProgress(0, "Uploading");
    runMainQueue();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        // Each set starts the count again, so no number of finished steps reaches it.
        while (!done) {
            controller->setExpectedProgressCount(1000);
            EXPECT_EQ(controller->expectedProgressCount(), 1000u);
        }
    });
    for (int step = 0; step < 200; ++step) {
        controller->updateProgress(0.5, "Uploading");
        controller->updateProgress(0.5, std::nullopt);
        runMainQueue();
        EXPECT_LE(controller->seenProgressCount(), 200u);
    }
    done = true;
    worker.join();
    EXPECT_NE(controller->progressWindow(), nullptr);
    EXPECT_EQ(controller->expectedProgressCount(), 1000u);
}

} // namespace
