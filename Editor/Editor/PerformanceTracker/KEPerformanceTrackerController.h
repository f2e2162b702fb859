// KEPerformanceTrackerController: collects timing samples per category and shows them in a chart panel
// that the editor adds to the patch graph surface while timings are wanted. Main thread only.

#pragma once

#include "PerformanceTracker/KEPerformanceSeries.h"

#include <QPointer>

#include <array>

class QWidget;
class KEPerformanceChartView;

class KEPerformanceTrackerController final {
  public:
    // No samples.
    KEPerformanceTrackerController();
    // Deletes the chart panel, wherever it was added.
    ~KEPerformanceTrackerController();
    KEPerformanceTrackerController(const KEPerformanceTrackerController&) = delete;
    KEPerformanceTrackerController& operator=(const KEPerformanceTrackerController&) = delete;

    // The chart panel, made on first request without a parent.
    QWidget* view();
    // Shows the chart panel in the top right corner of `surface`, at its size hint, kept there on resize.
    void showInTopRightCornerOf(QWidget* surface);

    // Appends a sample (in seconds) to the category's history; an unknown category is ignored.
    void updateWithValue(double value, KEPerformanceCategory category);

    // Null for an unknown category.
    const KEPerformanceSeries* seriesForCategory(KEPerformanceCategory category) const;

  private:
    std::array<KEPerformanceSeries, KEPerformanceCategoryCount> series_;
    QPointer<KEPerformanceChartView> view_;
};
