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
    // Becomes a child of `surface` at its size hint, against the surface's top and right edges, and stays
    // there as the surface is resized.
    void pinToTopRightCornerOf(QWidget* surface);
    // "Engine: avg 1.20 ms  min 0.80 ms  max 2.10 ms": the text shown for the category's row.
    static QString summaryForCategory(KEPerformanceCategory category, const KEPerformanceSeries& series);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void moveToTopRightCorner();

    const Series& series_;
};
