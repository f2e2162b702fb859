// Merging observed values into held ones: media values take their previews, unchanged values and
// dictionaries keep their objects, unmentioned ports keep their values, and local changes newer than the
// observation win.

#include "ModelController/KEExecutionMerge.h"

#include "ModelController/tests/KEModelControllerTestSupport.h"

#include "Model/KEImage.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEResourceManager.h"

#include "Dispatch/serial_queue.h"
#include "Engine/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace {

using namespace kecontrollertest;

KEImageRef image() {
    return KEImage::imageWithEncodedData(nullptr, 1, 1, 1);
}

constexpr std::uint64_t kKnown = 7;   // a resource with a preview
constexpr std::uint64_t kUnknown = 8; // a resource without one

struct ValueCase {
    const char* name;
    // Made per run, with the preview of kKnown.
    KEValueRef (*observed)(const KEImageRef& preview);
    KEValueRef (*current)(const KEImageRef& preview);
    enum { Observed, Current, NewWithPreview, NewWithoutImage } expected;
};

const ValueCase kValueCases[] = {
    {"OtherTypesAreTakenAsObserved", [](const KEImageRef&) { return KEValue::valueWithFloat(2); },
     [](const KEImageRef&) { return KEValue::valueWithFloat(1); }, ValueCase::Observed},
    {"AnImageTakesItsPreview", [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kKnown); },
     [](const KEImageRef&) { return KEValueRef(); }, ValueCase::NewWithPreview},
    {"AVideoTakesItsPreview",
     [](const KEImageRef&) { return KEValue::valueWithVideoPreviewImage(nullptr, kKnown); },
     [](const KEImageRef&) { return KEValueRef(); }, ValueCase::NewWithPreview},
    {"AnImageAlreadyShowingThePreviewKeepsTheCurrentValue",
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kKnown); },
     [](const KEImageRef& preview) { return KEValue::valueWithImage(preview, kKnown); }, ValueCase::Current},
    {"AnUnknownResourceWithNoCurrentValueComesWithoutImage",
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kUnknown); },
     [](const KEImageRef&) { return KEValueRef(); }, ValueCase::NewWithoutImage},
    {"AnUnknownResourceKeepsACurrentValueOfItWithoutImage",
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kUnknown); },
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kUnknown); }, ValueCase::Current},
    {"AnotherResourceReplacesTheCurrentValue",
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kUnknown); },
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kKnown); }, ValueCase::NewWithoutImage},
    {"AnotherTypeReplacesTheCurrentValue",
     [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kUnknown); },
     [](const KEImageRef&) { return KEValue::valueWithFloat(0); }, ValueCase::NewWithoutImage},
    {"AStalePreviewIsReplaced", [](const KEImageRef&) { return KEValue::valueWithImage(nullptr, kKnown); },
     [](const KEImageRef&) { return KEValue::valueWithImage(image(), kKnown); }, ValueCase::NewWithPreview},
};

class KEExecutionMergeValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(KEExecutionMergeValue, MergesAsExpected) {
    const ValueCase& row = GetParam();
    FakeResourceManager resources;
    const KEImageRef preview = image();
    resources.setPreview(kKnown, preview);
    const KEValueRef observed = row.observed(preview);
    const KEValueRef current = row.current(preview);

    const KEValueRef merged = KEMergeObservedValue(observed, current, &resources);
    ASSERT_TRUE(merged);
    switch (row.expected) {
    case ValueCase::Observed:
        EXPECT_EQ(merged, observed);
        break;
    case ValueCase::Current:
        EXPECT_EQ(merged, current);
        break;
    case ValueCase::NewWithPreview:
    case ValueCase::NewWithoutImage:
        EXPECT_NE(merged, observed);
        EXPECT_NE(merged, current);
        EXPECT_EQ(merged->type(), observed->type());
        EXPECT_EQ(merged->opaqueValue(), observed->opaqueValue());
        EXPECT_EQ(merged->imageValue(), row.expected == ValueCase::NewWithPreview ? preview : nullptr);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, KEExecutionMergeValue, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KEExecutionMerge, WithoutAResourceManagerNoResourceIsKnown) {
    const KEValueRef observed = KEValue::valueWithImage(nullptr, kKnown);
    const KEValueRef merged = KEMergeObservedValue(observed, nullptr, nullptr);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->imageValue(), nullptr);
    EXPECT_EQ(merged->opaqueValue(), kKnown);
    const KEValueRef current = KEValue::valueWithImage(nullptr, kKnown);
    EXPECT_EQ(KEMergeObservedValue(observed, current, nullptr), current);
}

TEST(KEExecutionMerge, PortValuesKeepTheirObjectUnlessAValueChanged) {
    const KEValueRef one = KEValue::valueWithFloat(1);
    const KEValueRef two = KEValue::valueWithFloat(2);
    const auto current = std::make_shared<const KEPortValues>(KEValuesMap{{1, one}, {2, two}});

    // Equal values: the very same dictionary.
    EXPECT_EQ(KEMergeObservedPortValues({{1, KEValue::valueWithFloat(1)}}, current, nullptr, {}, 0), current);
    EXPECT_EQ(KEMergeObservedPortValues({}, current, nullptr, {}, 0), current);

    // A change: a new dictionary, the unmentioned port kept as it was.
    const KEPortValuesRef changed =
        KEMergeObservedPortValues({{1, KEValue::valueWithFloat(5)}}, current, nullptr, {}, 0);
    ASSERT_NE(changed, current);
    EXPECT_EQ(valueOf(changed, 1)->floatValue(), 5.0);
    EXPECT_EQ(valueOf(changed, 2), two);
    EXPECT_EQ(valueOf(current, 1), one) << "the held dictionary is never changed";

    // A new port is added.
    const KEPortValuesRef added = KEMergeObservedPortValues({{3, two}}, current, nullptr, {}, 0);
    EXPECT_EQ(valueOf(added, 3), two);
}

// Observed and held ports interleave in every way: before, between and after the held ones, equal,
// changed, new, and held ports the observation leaves out, with a local edit among them.
TEST(KEExecutionMerge, InterleavedPortsMergeInOrder) {
    const KEValueRef held20 = KEValue::valueWithFloat(20);
    const KEValueRef held40 = KEValue::valueWithFloat(40);
    const KEValueRef held60 = KEValue::valueWithFloat(60);
    const KEValueRef held80 = KEValue::valueWithFloat(80);
    const auto current = std::make_shared<const KEPortValues>(
        KEValuesMap{{20, held20}, {40, held40}, {60, held60}, {80, held80}});
    const std::map<std::uint64_t, std::uint64_t> edits = {{80, 5}};
    const struct {
        const char* name;
        KEValuesMap observed;
        std::map<std::uint64_t, double> expected;
        std::vector<std::uint64_t> keptObjects; // held ports whose very object stays
    } rows[] = {
        {"new ports before, between and after",
         {{10, KEValue::valueWithFloat(1)},
          {50, KEValue::valueWithFloat(5)},
          {90, KEValue::valueWithFloat(9)}},
         {{10, 1}, {20, 20}, {40, 40}, {50, 5}, {60, 60}, {80, 80}, {90, 9}},
         {20, 40, 60, 80}},
        {"changes at the first and last held ports",
         {{20, KEValue::valueWithFloat(2)},
          {60, KEValue::valueWithFloat(60)},
          {80, KEValue::valueWithFloat(8)}},
         {{20, 2}, {40, 40}, {60, 60}, {80, 80}},
         {40, 60, 80}},
        {"a change between equal values, a new port past the end",
         {{20, KEValue::valueWithFloat(20)},
          {40, KEValue::valueWithFloat(4)},
          {100, KEValue::valueWithFloat(10)}},
         {{20, 20}, {40, 4}, {60, 60}, {80, 80}, {100, 10}},
         {20, 60, 80}},
        {"only ports past the end",
         {{81, KEValue::valueWithFloat(1)}, {82, KEValue::valueWithFloat(2)}},
         {{20, 20}, {40, 40}, {60, 60}, {80, 80}, {81, 1}, {82, 2}},
         {20, 40, 60, 80}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPortValuesRef merged = KEMergeObservedPortValues(row.observed, current, nullptr, edits, 1);
        std::map<std::uint64_t, double> floats;
        for (const auto& [port, value] : *merged) {
            floats[port] = value->floatValue();
        }
        EXPECT_EQ(floats, row.expected);
        for (const std::uint64_t port : row.keptObjects) {
            EXPECT_EQ(valueOf(merged, port), valueOf(current, port)) << port;
        }
        EXPECT_EQ(current->size(), 4u) << "the held dictionary is never changed";
    }
}

TEST(KEExecutionMerge, ALocalChangeNewerThanTheRequestWins) {
    const auto current = std::make_shared<const KEPortValues>(KEValuesMap{{1, KEValue::valueWithFloat(10)}});
    const KEValuesMap observed = {{1, KEValue::valueWithFloat(1)}, {2, KEValue::valueWithFloat(2)}};
    const std::map<std::uint64_t, std::uint64_t> edits = {{1, 4}};
    const struct {
        std::uint64_t requestGeneration;
        double port1;
    } rows[] = {{3, 10.0}, {4, 1.0}, {9, 1.0}};
    for (const auto& row : rows) {
        const KEPortValuesRef merged =
            KEMergeObservedPortValues(observed, current, nullptr, edits, row.requestGeneration);
        EXPECT_EQ(valueOf(merged, 1)->floatValue(), row.port1) << row.requestGeneration;
        EXPECT_EQ(valueOf(merged, 2)->floatValue(), 2.0) << "other ports merge as usual";
    }
}

TEST(KEExecutionMerge, FullLoopSlicesMergeByIndex) {
    FakeResourceManager resources;
    const KEImageRef preview = image();
    resources.setPreview(kKnown, preview);
    const KEValueRef shown = KEValue::valueWithImage(preview, kKnown);
    const auto current = std::make_shared<const KEFullLoopValues>(KEFullLoopValues{{1, {shown}}});

    // A longer array: slice 0 keeps the held value, the extra slice merges with nothing.
    const KEFullLoopValues longer = {
        {1, {KEValue::valueWithImage(nullptr, kKnown), KEValue::valueWithImage(nullptr, kKnown)}}};
    const KEFullLoopValuesRef merged = KEMergeObservedFullLoopValues(longer, current, &resources);
    ASSERT_NE(merged, current);
    ASSERT_EQ(merged->at(1).size(), 2u);
    EXPECT_EQ(merged->at(1)[0], shown);
    EXPECT_EQ(merged->at(1)[1]->imageValue(), preview);

    // Equal content: the held object.
    const KEFullLoopValues same = {{1, {KEValue::valueWithImage(nullptr, kKnown)}}};
    EXPECT_EQ(KEMergeObservedFullLoopValues(same, current, &resources), current);
    // A port no longer observed goes.
    EXPECT_TRUE(KEMergeObservedFullLoopValues({}, current, &resources)->empty());
}

// Observed images take their previews from the document's resource manager on every update. A file that
// does not decode is read and decoded once (the decoder's complaint said once, not every frame), and a
// large image's preview holds no more than a preview's pixels.
TEST(KEExecutionMerge, ObservedImagesReadTheirFilesOnceAndKeepSmallPreviews) {
    const kelvo::engine::testing::TempFolder folder("kelvo-merge-test");
    const auto encoded = [](const QImage& image) {
        const KEData png = KEPNGDataOfImage(image);
        return std::string(png.begin(), png.end());
    };
    const std::string broken = folder.file("1.png", std::string("\x89PNG\r\n\x1a\n\x01\x02\x03", 11));
    QImage large(2048, 1024, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    const std::string big = folder.file("2.png", encoded(large));
    kelvo::dispatch::SerialQueue queue{"com.orvanta.Kelvo.ModelSync"};
    const std::shared_ptr<KEResourceManager> manager = KEResourceManager::create(queue, nullptr);
    const auto info = [](std::uint64_t opaque, const std::string& path) {
        return KEResourceInfo::newWithOpaque(opaque, KEResourceType::Image, 3, {1, 1}, 1, 0, "image.png",
                                             std::nullopt, {{KEResourceURLType::File, path}});
    };
    manager->addResourcesAlreadyInEngine({info(1, broken), info(2, big)});
    const KEValuesMap observed{{10, KEValue::valueWithImage(nullptr, 1)}, {11, KEValue::valueWithImage(nullptr, 2)}};
    KEPortValuesRef values = std::make_shared<const KEPortValues>();
    const auto update = [&] {
        // Merged on the sync queue, which is the manager's, as the observation loop does.
        queue.sync([&] { values = KEMergeObservedPortValues(observed, values, manager.get(), {}, 0); });
    };

    ::testing::internal::CaptureStderr();
    update();
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "") << "the decoder says why, once";
    EXPECT_EQ(valueOf(values, 10)->imageValue(), nullptr);
    const KEImageRef preview = valueOf(values, 11)->imageValue();
    ASSERT_NE(preview, nullptr);
    EXPECT_LE(preview->width() * preview->height(), static_cast<double>(kKEPreviewMaxPixels));
    EXPECT_EQ(preview->width(), 2 * preview->height());

    // Were the file read again, it would now decode.
    folder.file("1.png", encoded(QImage(2, 2, QImage::Format_RGB32)));
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 5; ++frame) {
        update();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(valueOf(values, 10)->imageValue(), nullptr);
    EXPECT_EQ(valueOf(values, 11)->imageValue(), preview);
}

} // namespace
