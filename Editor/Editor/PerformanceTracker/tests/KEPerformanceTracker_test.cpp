#include "PerformanceTracker/KEPerformanceChartView.h"
#include "PerformanceTracker/KEPerformanceTrackerController.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>

namespace {

TEST(KEPerformanceSeries, KeepsTheLatest300Samples) {
    struct Row {
        const char* name;
        int appended;
        std::size_t kept;
        double first;
        double last;
    };
    const Row rows[] = {
        {"none", 0, 0, 0, 0},
        {"one", 1, 1, 1, 1},
        {"exactly the cap", 300, 300, 1, 300},
        {"one over drops the oldest", 301, 300, 2, 301},
        {"many over", 1000, 300, 701, 1000},
    };
    for (const Row& row : rows) {
        KEPerformanceSeries series;
        for (int sample = 1; sample <= row.appended; ++sample) {
            series.append(sample);
        }
        EXPECT_EQ(series.samples().size(), row.kept) << row.name;
        if (row.kept > 0) {
            EXPECT_EQ(series.samples().front(), row.first) << row.name;
            EXPECT_EQ(series.samples().back(), row.last) << row.name;
            EXPECT_EQ(series.minimum(), row.first) << row.name;
            EXPECT_EQ(series.maximum(), row.last) << row.name;
            EXPECT_DOUBLE_EQ(series.average(), (row.first + row.last) / 2) << row.name;
        }
    }
}

TEST(KEPerformanceSeries, StatisticsIgnoreSamplesThatAreNoNumbers) {
    KEPerformanceSeries series;
    EXPECT_EQ(series.average(), 0);
    EXPECT_EQ(series.minimum(), 0);
    EXPECT_EQ(series.maximum(), 0);
    series.append(0.004);
    series.append(std::nan(""));
    series.append(std::numeric_limits<double>::infinity());
    series.append(0.002);
    EXPECT_EQ(series.samples().size(), 2u);
    EXPECT_DOUBLE_EQ(series.average(), 0.003);
    EXPECT_EQ(series.minimum(), 0.002);
    EXPECT_EQ(series.maximum(), 0.004);
}

TEST(KEPerformanceTrackerController, FeedsEachCategoryItsOwnHistory) {
    struct Row {
        KEPerformanceCategory category;
        const char* name;
    };
    const Row rows[] = {
        {KEPerformanceCategory::EditorToEngine, "Editor -> Engine"},
        {KEPerformanceCategory::EngineToEditor, "Engine -> Editor"},
        {KEPerformanceCategory::Engine, "Engine"},
        {KEPerformanceCategory::Renderer, "Renderer"},
        {KEPerformanceCategory::Editor, "Editor"},
    };
    KEPerformanceTrackerController controller;
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        EXPECT_EQ(KEPerformanceCategoryName(rows[index].category), rows[index].name);
        for (std::size_t sample = 0; sample <= index; ++sample) {
            controller.updateWithValue(0.001 * static_cast<double>(index + 1), rows[index].category);
        }
    }
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const KEPerformanceSeries* series = controller.seriesForCategory(rows[index].category);
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->samples().size(), index + 1) << rows[index].name;
    }
    // Numbers that name no category change nothing.
    controller.updateWithValue(1, static_cast<KEPerformanceCategory>(5));
    controller.updateWithValue(1, static_cast<KEPerformanceCategory>(-1));
    EXPECT_EQ(controller.seriesForCategory(static_cast<KEPerformanceCategory>(5)), nullptr);
    EXPECT_EQ(KEPerformanceCategoryName(static_cast<KEPerformanceCategory>(5)), std::nullopt);
}

TEST(KEPerformanceTrackerController, ChartsTheSummaryOfEachCategory) {
    auto controller = std::make_unique<KEPerformanceTrackerController>();
    controller->updateWithValue(0.0012, KEPerformanceCategory::Engine);
    controller->updateWithValue(0.0008, KEPerformanceCategory::Engine);
    EXPECT_EQ(
        KEPerformanceChartView::summaryForCategory(
            KEPerformanceCategory::Engine, *controller->seriesForCategory(KEPerformanceCategory::Engine)),
        QStringLiteral("Engine: avg 1.00 ms  min 0.80 ms  max 1.20 ms"));

    QWidget surface;
    QWidget* view = controller->view();
    EXPECT_EQ(controller->view(), view);
    view->setParent(&surface);
    view->resize(view->sizeHint());
    QImage image(view->size(), QImage::Format_ARGB32);
    view->render(&image); // paints with samples and without
    // The controller takes its view with it, even once added to a surface.
    controller.reset();
    EXPECT_TRUE(surface.findChildren<QWidget*>().isEmpty());
}

TEST(KEPerformanceTrackerController, TheChartStaysInTheSurfacesTopRightCornerAtItsSize) {
    KEPerformanceTrackerController controller;
    QWidget surface;
    surface.resize(1100, 700);
    surface.show();
    controller.showInTopRightCornerOf(&surface);
    QWidget* chart = controller.view();
    const QSize hint = chart->sizeHint();
    ASSERT_EQ(chart->parentWidget(), &surface);
    EXPECT_TRUE(chart->isVisibleTo(&surface));
    struct Width {
        int surface;
        int chartLeft;
    };
    // Wider, narrower, and narrower than the chart itself (its left edge, where the texts are, stays).
    const Width widths[] = {{1100, 1100 - hint.width()}, {1400, 1400 - hint.width()},
                            {600, 600 - hint.width()}, {hint.width() - 40, 0}};
    for (const Width& width : widths) {
        surface.resize(width.surface, 500);
        EXPECT_EQ(chart->geometry(), QRect(QPoint(width.chartLeft, 0), hint)) << width.surface;
    }
    // Shown again elsewhere, it follows the new surface alone.
    QWidget other;
    other.resize(900, 400);
    other.show();
    controller.showInTopRightCornerOf(&other);
    surface.resize(1300, 500);
    EXPECT_EQ(chart->geometry(), QRect(QPoint(900 - hint.width(), 0), hint));
    other.resize(1000, 400);
    EXPECT_EQ(chart->geometry(), QRect(QPoint(1000 - hint.width(), 0), hint));
}

} // namespace
