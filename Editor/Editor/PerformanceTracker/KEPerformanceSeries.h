// Timing samples of the editor and engine, by category, as the performance tracker charts them: the
// latest 300 of each category, with their average, minimum and maximum.

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

enum class KEPerformanceCategory : std::int64_t {
    EditorToEngine = 0,
    EngineToEditor = 1,
    Engine = 2,
    Renderer = 3,
    Editor = 4,
};

inline constexpr std::size_t KEPerformanceCategoryCount = 5;
inline constexpr std::size_t KEPerformanceSampleLimit = 300;

// "Editor -> Engine", "Engine -> Editor", "Engine", "Renderer", "Editor"; none for any other number.
std::optional<std::string_view> KEPerformanceCategoryName(KEPerformanceCategory category);

class KEPerformanceSeries final {
  public:
    // Keeps the latest KEPerformanceSampleLimit samples. A sample that is not a finite number has no place
    // on a chart and is dropped.
    void append(double sample);

    // Oldest first.
    const std::deque<double>& samples() const { return samples_; }
    // Of the samples kept; 0 when there are none.
    double average() const;
    double minimum() const;
    double maximum() const;

  private:
    std::deque<double> samples_;
};
