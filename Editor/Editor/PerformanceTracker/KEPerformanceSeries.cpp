#include "PerformanceTracker/KEPerformanceSeries.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::optional<std::string_view> KEPerformanceCategoryName(KEPerformanceCategory category) {
    switch (category) {
    case KEPerformanceCategory::EditorToEngine:
        return "Editor -> Engine";
    case KEPerformanceCategory::EngineToEditor:
        return "Engine -> Editor";
    case KEPerformanceCategory::Engine:
        return "Engine";
    case KEPerformanceCategory::Renderer:
        return "Renderer";
    case KEPerformanceCategory::Editor:
        return "Editor";
    }
    return std::nullopt;
}

void KEPerformanceSeries::append(double sample) {
    if (!std::isfinite(sample)) {
        return;
    }
    samples_.push_back(sample);
    if (samples_.size() > KEPerformanceSampleLimit) {
        samples_.pop_front();
    }
}

double KEPerformanceSeries::average() const {
    if (samples_.empty()) {
        return 0.0;
    }
    return std::accumulate(samples_.begin(), samples_.end(), 0.0) / static_cast<double>(samples_.size());
}

double KEPerformanceSeries::minimum() const {
    return samples_.empty() ? 0.0 : *std::ranges::min_element(samples_);
}

double KEPerformanceSeries::maximum() const {
    return samples_.empty() ? 0.0 : *std::ranges::max_element(samples_);
}
