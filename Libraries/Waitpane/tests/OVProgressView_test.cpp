#include "Waitpane/OVProgressView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <limits>

namespace {

class CountingDelegate : public OVProgressViewDelegate {
  public:
    void progressViewShouldCancel(OVProgressView&) override { ++cancels; }
    int cancels = 0;
};

TEST(OVProgressView, ItLaysOutTheBarTheMessageAndCancel) {
    OVProgressView view;
    EXPECT_EQ(OVProgressView::preferredFrame(), QRect(0, 0, 386, 100));
    EXPECT_EQ(view.size(), QSize(386, 100));
    // Measured from the top: the bar 68 points up from the bottom edge is 14 from the top.
    EXPECT_EQ(view.progressBar()->geometry(), QRect(20, 14, 346, 18));
    EXPECT_EQ(view.messageLabel()->geometry(), QRect(20, 58, 260, 18));
    EXPECT_EQ(view.cancelButton()->geometry(), QRect(286, 56, 80, 22));
    EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(view.messageLabel()->font().pixelSize(), 13);
    EXPECT_EQ(view.progressBar()->value(), 0);

    view.setMessage(QStringLiteral("Uploading"));
    EXPECT_EQ(view.messageLabel()->text(), QStringLiteral("Uploading"));
}

TEST(OVProgressView, ExactlyOneMakesTheBarIndeterminate) {
    OVProgressView view;
    struct Row {
        double progress;
        int maximum;
        int value;
    };
    const Row rows[] = {
        {0.5, OVProgressView::kBarSteps, OVProgressView::kBarSteps / 2},
        {1.0, 0, 0},
        {0.25, OVProgressView::kBarSteps, OVProgressView::kBarSteps / 4},
        {0.9999999, OVProgressView::kBarSteps, OVProgressView::kBarSteps},
        {2.0, OVProgressView::kBarSteps, OVProgressView::kBarSteps},
        {std::numeric_limits<double>::quiet_NaN(), OVProgressView::kBarSteps, 0},
    };
    for (const Row& row : rows) {
        view.setProgress(row.progress);
        EXPECT_EQ(view.progressBar()->maximum(), row.maximum) << row.progress;
        if (row.maximum != 0) {
            EXPECT_EQ(view.progressBar()->value(), row.value) << row.progress;
        }
    }
}

TEST(OVProgressView, CancelTellsTheDelegate) {
    OVProgressView view;
    CountingDelegate delegate;
    view.cancelButton()->click();
    view.setDelegate(&delegate);
    view.cancelButton()->click();
    EXPECT_EQ(delegate.cancels, 1);
}

} // namespace
