// KEPerformanceChartView: one row per timing category: its name, the average, minimum and maximum of the
// samples kept, and a line of the samples, oldest at the left. It reads the series it is given on every
// paint; the owner calls update() when they change.

#pragma once

#include "PerformanceTracker/KEPerformanceSeries.h"

#include <QWidget>

#include <array>

class KEPerformanceChartView final : public QWidget {
  public:
    using Series = std::array<KEPerformanceSeries, KEPerformanceCategoryCount>;

    // `series` must outlive the view.
    explicit KEPerformanceChartView(const Series& series, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // "Engine: avg 1.20 ms  min 0.80 ms  max 2.10 ms": the text shown for the category's row.
    static QString summaryForCategory(KEPerformanceCategory category, const KEPerformanceSeries& series);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const Series& series_;
};
