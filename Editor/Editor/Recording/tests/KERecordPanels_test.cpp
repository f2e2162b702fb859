#include "Recording/KERecordPanels.h"
#include "Recording/KERecordReviewView.h"

#include "KERecordingTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace {

struct SettingsDelegate final : KERecordSettingsViewDelegate {
    std::vector<std::string> calls;
    void recordSettingsViewShouldCancel(KERecordSettingsView&) override { calls.push_back("cancel"); }
    void recordSettingsViewShouldRecord(KERecordSettingsView&, KERecordSourceConfig config) override {
        calls.push_back("record " + std::to_string(config.source));
    }
};

struct CountdownDelegate final : KERecordCountdownViewDelegate {
    int ended = 0;
    void recordCountdownViewDidEnd(KERecordCountdownView&) override { ++ended; }
};

TEST(KERecordSettingsView, OffersTheDevicesSourcesAndFullScreen) {
    KERecordSettingsView view({0, 0, 324, 114}, testDevice(), {0});
    QComboBox* sources = view.sourceButton();
    ASSERT_EQ(sources->count(), 3);
    EXPECT_EQ(sources->itemText(0), QStringLiteral("Phone Screen Only"));
    EXPECT_EQ(sources->itemText(1), QStringLiteral("Phone Device and Screen"));
    EXPECT_EQ(sources->itemText(2), QStringLiteral("Full Screen"));
    EXPECT_EQ(view.doneButton()->geometry(), QRect(6, 78, 75, 28));
    EXPECT_EQ(view.recordButton()->geometry(), QRect(140, 70, 38, 38));
}

TEST(KERecordSettingsView, ReportsTheChosenSourceAndCancel) {
    QWidget window;
    auto* view = new KERecordSettingsView({0, 0, 324, 114}, testDevice(), {2}, &window);
    SettingsDelegate delegate;
    view->setDelegate(&delegate);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    EXPECT_EQ(view->sourceButton()->currentText(), QStringLiteral("Full Screen"));
    view->recordButton()->click();
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Escape);
    view->selectSource(1);
    view->recordButtonClicked();
    view->doneButton()->click();
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"record 2", "record 2", "cancel", "record 1", "cancel"}));
}

// Which of "1", "2", "3" is lit (white).
std::string lit(const KERecordCountdownView& view) {
    std::string result;
    for (QLabel* label : view.countdownNumbers()) {
        result += label->palette().color(QPalette::WindowText) == QColor(Qt::white)
                      ? label->text().toStdString()
                      : "";
    }
    return result;
}

TEST(KERecordCountdownView, CountsThreeTwoOneThenEndsOnce) {
    KERecordCountdownView view({0, 0, 324, 280});
    CountdownDelegate delegate;
    view.setDelegate(&delegate);
    EXPECT_TRUE(view.isCounting());
    EXPECT_EQ(view.secondsLeft(), 3u);
    EXPECT_EQ(lit(view), "3");
    EXPECT_EQ(view.countdownNumbers()[2]->geometry(), QRect(58, 82, 68, 80));
    view.updateCountdown();
    EXPECT_EQ(lit(view), "2");
    view.updateCountdown();
    EXPECT_EQ(lit(view), "1");
    EXPECT_EQ(delegate.ended, 0);
    view.updateCountdown();
    EXPECT_EQ(delegate.ended, 1);
    EXPECT_FALSE(view.isCounting());
    view.updateCountdown();
    view.completeCountdown();
    EXPECT_EQ(delegate.ended, 1);
}

TEST(KERecordCountdownView, AClickEndsItAtOnce) {
    KERecordCountdownView view({0, 0, 324, 280});
    CountdownDelegate delegate;
    view.setDelegate(&delegate);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(delegate.ended, 1);
    EXPECT_FALSE(view.isCounting());
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(delegate.ended, 1);
}

TEST(KERecordWindow, CarriesOnePanelAndSitsAboveTheBottom) {
    QWidget parent;
    parent.resize(1000, 800);
    auto* window = new KERecordWindow(&parent);
    auto* first = new QWidget;
    first->resize(324, 114);
    window->setContentView(first);
    QPointer<QWidget> firstGuard(first);
    EXPECT_EQ(window->size(), QSize(324, 114));
    window->repositionInScreenRect(QRect(0, 0, 1000, 800));
    EXPECT_EQ(window->pos(), QPoint(338, 646));
    auto* second = new QWidget;
    second->resize(324, 280);
    window->setContentView(second);
    EXPECT_EQ(firstGuard, nullptr);
    EXPECT_EQ(window->contentView(), second);
    EXPECT_EQ(window->size(), QSize(324, 280));
}

struct ReviewFixture {
    QTemporaryDir folder;
    std::filesystem::path movie;
    std::vector<std::string> events;
    std::vector<QString> alerts;
    int temporaries = 0;

    ReviewFixture() : movie(folder.filePath(QStringLiteral("movie.mov")).toStdString()) {
        EXPECT_TRUE(writeTestMovie(movie, 120, 64, 96));
    }

    KERecordReviewView::Services services() {
        KERecordReviewView::Services services;
        services.makeTemporaryFile = [this] {
            return std::filesystem::path(
                folder.filePath(QStringLiteral("trim%1.mov").arg(temporaries++)).toStdString());
        };
        services.track = [this](const std::string& event) { events.push_back(event); };
        services.showAlert = [this](const QString& message, const QString& informative) {
            alerts.push_back(message + QLatin1Char('|') + informative);
        };
        return services;
    }
};

bool trimAndWait(KERecordReviewView& view) {
    bool done = false;
    bool result = false;
    view.trimVideo([&](bool ok) {
        done = true;
        result = ok;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return result;
}

TEST(KERecordReviewView, PlacesTheMovieAndItsButtons) {
    ReviewFixture fixture;
    KERecordReviewView view(fixture.movie, fixture.services());
    view.resize(1000, 800);
    view.show();
    EXPECT_EQ(view.videoNaturalSize(), (KESize{64, 96}));
    EXPECT_EQ(view.videoFrame(), QRect(468, 352, 64, 96));
    EXPECT_EQ(view.playerView()->geometry(), view.videoFrame());
    EXPECT_NEAR(view.playerView()->duration(), 2.0, 0.05);
    // The row is 400 wide, centred under the narrow movie.
    EXPECT_EQ(view.cancelButton()->geometry(), QRect(300 - 6, 465, 79, 32));
    EXPECT_EQ(view.trimButton()->geometry(), QRect(300 + 400 + 144 - 294, 465, 80, 32));
    EXPECT_EQ(view.saveButton()->geometry(), QRect(300 + 400 + 144 - 219, 465, 80, 32));
}

TEST(KERecordReviewView, CancelledTrimKeepsTheMovie) {
    ReviewFixture fixture;
    KERecordReviewView view(fixture.movie, fixture.services());
    view.trimButtonClicked();
    EXPECT_FALSE(view.saveButton()->isEnabled());
    EXPECT_TRUE(view.playerView()->isTrimming());
    view.playerView()->setTrimRange(0.5, 1.0);
    view.playerView()->finishTrimming(false);
    EXPECT_TRUE(view.saveButton()->isEnabled());
    EXPECT_EQ(view.videoURL(), fixture.movie);
    EXPECT_EQ(fixture.events, std::vector<std::string>{"RecordingTrimCancelled"});
}

TEST(KERecordReviewView, TrimCopiesThePartAndSavesTheCopy) {
    ReviewFixture fixture;
    std::filesystem::path trimmed;
    {
        KERecordReviewView view(fixture.movie, fixture.services());
        view.playerView()->setTrimRange(0.5, 1.5);
        ASSERT_TRUE(trimAndWait(view));
        trimmed = view.videoURL();
        EXPECT_NE(trimmed, fixture.movie);
        KEResult<KEMovieInfo> info = KEMovieInfoOfFile(trimmed);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info.value().frameCount, 60);
        EXPECT_EQ(fixture.events, std::vector<std::string>{"RecordingTrimSucceeded"});
        // A second trim is of the recorded movie again, and replaces the first copy.
        view.playerView()->setTrimRange(0.0, 0.5);
        ASSERT_TRUE(trimAndWait(view));
        EXPECT_FALSE(std::filesystem::exists(trimmed));
        trimmed = view.videoURL();
        EXPECT_EQ(KEMovieInfoOfFile(trimmed).value().frameCount, 30);
    }
    EXPECT_FALSE(std::filesystem::exists(trimmed));
    EXPECT_TRUE(std::filesystem::exists(fixture.movie));
}

TEST(KERecordReviewView, AFailedTrimAlertsAndKeepsTheMovie) {
    ReviewFixture fixture;
    KERecordReviewView view(fixture.movie, fixture.services());
    view.playerView()->setTrimRange(1.0, 1.0);
    EXPECT_FALSE(trimAndWait(view));
    EXPECT_EQ(view.videoURL(), fixture.movie);
    EXPECT_EQ(fixture.alerts, std::vector<QString>{QStringLiteral("Trimming Failed|Please try again.")});
    EXPECT_EQ(fixture.events, std::vector<std::string>{"RecordingTrimFailed"});
}

} // namespace
