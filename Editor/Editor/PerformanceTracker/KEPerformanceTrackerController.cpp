#include "PerformanceTracker/KEPerformanceTrackerController.h"

#include "PerformanceTracker/KEPerformanceChartView.h"

KEPerformanceTrackerController::KEPerformanceTrackerController() = default;

KEPerformanceTrackerController::~KEPerformanceTrackerController() {
    delete view_.data();
}

QWidget* KEPerformanceTrackerController::view() {
    if (view_.isNull()) {
        view_ = new KEPerformanceChartView(series_);
    }
    return view_.data();
}

void KEPerformanceTrackerController::showInTopRightCornerOf(QWidget* surface) {
    view();
    view_->pinToTopRightCornerOf(surface);
}

void KEPerformanceTrackerController::updateWithValue(double value, KEPerformanceCategory category) {
    const auto index = static_cast<std::size_t>(category);
    if (index >= series_.size()) {
        return;
    }
    series_[index].append(value);
    if (!view_.isNull()) {
        view_->update();
    }
}

const KEPerformanceSeries*
KEPerformanceTrackerController::seriesForCategory(KEPerformanceCategory category) const {
    const auto index = static_cast<std::size_t>(category);
    return index < series_.size() ? &series_[index] : nullptr;
}
