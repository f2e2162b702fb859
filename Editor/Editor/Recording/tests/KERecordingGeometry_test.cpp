#include "Recording/KERecordingGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(KERecordingGeometry, CropOfEachSource) {
    const KERect screen{{100, 50}, {375, 667}};
    const KERect visible{{0, 24}, {1440, 876}};
    const KEEdgeInsets insets{30, 20, 30, 20};
    const KESize device{375, 667};
    struct Row {
        std::int64_t source;
        KERect expected;
    };
    const Row rows[] = {
        {0, screen}, {1, {{70, 10}, {435, 747}}}, {2, {{0, 0}, {1440, 876}}}, {3, {}}, {-1, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KERecordCropRect({row.source}, screen, visible, device, insets), row.expected)
            << row.source;
    }
}

TEST(KERecordingGeometry, DeviceFrameScalesInsetsByTheViewScale) {
    // The viewer shows the device at half size: insets count half as much.
    const KERect crop = KERecordCropRect({1}, {{0, 0}, {187.5, 333.5}}, {}, {375, 667}, {30, 20, 30, 20});
    EXPECT_EQ(crop, (KERect{{-20, -25}, {187.5 + 20 + 20, 333.5 + 20 + 30}}));
}

TEST(KERecordingGeometry, OutputSizeWithinThePixelBudget) {
    struct Row {
        KESize crop;
        double scale;
        KERecordPixelSize expected;
    };
    const Row rows[] = {
        {{320, 568}, 2.0, {640, 1136}},
        {{375, 667}, 2.0, {728, 1294}},
        {{1440, 900}, 1.0, {1228, 768}},
        {{375, 667}, 3.0, {728, 1294}},
        {{101, 51}, 1.0, {100, 50}},
        {{0, 0}, 2.0, {0, 0}},
        {{-10, 20}, 2.0, {0, 40}},
        {{std::numeric_limits<double>::quiet_NaN(), 100}, 1.0, {0, 100}},
        // A stored scale of 2.2 is the single-precision number widened.
        {{100, 100}, static_cast<double>(2.2f), {220, 220}},
    };
    for (const Row& row : rows) {
        const KERecordPixelSize size = KERecordOutputSize(row.crop, row.scale);
        EXPECT_EQ(size, row.expected) << row.crop.width << " x " << row.crop.height << " @" << row.scale;
        EXPECT_LE(60.0 * size.width * size.height, 56623104.0);
    }
}

TEST(KERecordingGeometry, AnalyticsTextOfEachSource) {
    EXPECT_EQ(KERecordSourceToAnalyticsString({0}), "deviceScreenOnly");
    EXPECT_EQ(KERecordSourceToAnalyticsString({1}), "deviceAndScreen");
    EXPECT_EQ(KERecordSourceToAnalyticsString({2}), "fullScreen");
    EXPECT_EQ(KERecordSourceToAnalyticsString({7}), "");
}

TEST(KERecordingGeometry, ReviewPlacesATallMovieAndItsButtons) {
    const KERect video = KERecordReviewVideoFrame({1000, 800}, {750, 1334});
    EXPECT_EQ(video, (KERect{{331, 100}, {337, 600}}));
    const KERecordReviewButtonFrames buttons = KERecordReviewButtonLayout(video);
    EXPECT_EQ(buttons.discard, (KERect{{294, 717}, {79, 32}}));
    EXPECT_EQ(buttons.trim, (KERect{{550, 717}, {80, 32}}));
    EXPECT_EQ(buttons.save, (KERect{{625, 717}, {80, 32}}));
}

TEST(KERecordingGeometry, ReviewFitsAWideMovieByItsWidth) {
    // A quarter-turned movie arrives with its sides exchanged.
    const KERect video = KERecordReviewVideoFrame({1000, 800}, {1334, 750});
    EXPECT_EQ(video.size, (KESize{800, 449}));
    EXPECT_EQ(video.origin, (KEPoint{100, 175}));
    const KERecordReviewButtonFrames buttons = KERecordReviewButtonLayout(video);
    EXPECT_EQ(buttons.discard.origin, (KEPoint{94, 641}));
    EXPECT_EQ(buttons.save.origin.x, 100 + 800 + 144 - 219);
}

TEST(KERecordingGeometry, ReviewOfAMovieWithoutPicturesHasNoArea) {
    const KERect video = KERecordReviewVideoFrame({1000, 800}, {0, 0});
    EXPECT_EQ(video.size, (KESize{0, 0}));
    EXPECT_EQ(video.origin, (KEPoint{500, 400}));
}

TEST(KERecordingGeometry, RecordWindowSitsFortyPointsAboveTheBottom) {
    EXPECT_EQ(KERecordWindowOrigin({{0, 0}, {1000, 800}}, {324, 114}), (KEPoint{338, 800 - 114 - 40}));
}

TEST(KERecordingGeometry, CountdownGrowsUpwardsAndStaysBelowTheTop) {
    const KERect parent{{0, 0}, {1000, 800}};
    EXPECT_EQ(KERecordCountdownFrame({{338, 646}, {324, 114}}, {324, 280}, parent),
              (KERect{{338, 480}, {324, 280}}));
    // Its top would come within 8 points of the parent's top: pushed down.
    EXPECT_EQ(KERecordCountdownFrame({{338, 100}, {324, 114}}, {324, 280}, parent),
              (KERect{{338, 8}, {324, 280}}));
}

} // namespace
