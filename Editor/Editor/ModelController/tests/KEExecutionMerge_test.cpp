// Merging observed values into held ones: media values take their previews, unchanged values and
// dictionaries keep their objects, unmentioned ports keep their values, and local changes newer than the
// observation win.

#include "ModelController/KEExecutionMerge.h"

#include "ModelController/tests/KEModelControllerTestSupport.h"

#include "Model/KEImage.h"

#include <gtest/gtest.h>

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
    const auto current = std::make_shared<const KEValuesMap>(KEValuesMap{{1, one}, {2, two}});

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

TEST(KEExecutionMerge, ALocalChangeNewerThanTheRequestWins) {
    const auto current = std::make_shared<const KEValuesMap>(KEValuesMap{{1, KEValue::valueWithFloat(10)}});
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

} // namespace
