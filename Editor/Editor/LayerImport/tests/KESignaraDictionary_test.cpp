#include "LayerImport/KESignaraDictionary.h"
#include "LayerImport/KESignaraPortConfig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using json = nlohmann::json;

std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(KESignaraDictionary, ListsWhatWasNeverRead) {
    const KESignaraDictionaryRef record = KESignaraDictionary::convertDictionaryRecursive(
        {{"fill", {{"color", {{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}}}, {"type", "color"}}}, {"name", "A"}});
    ASSERT_TRUE(record->valueForKeyPath("fill.color"));
    EXPECT_EQ(sorted(record->unusedKeysRecursive()),
              (std::vector<std::string>{"fill.color.a", "fill.color.b", "fill.color.g", "fill.color.r", "fill.type",
                                        "name"}));
    record->valueForKeyPath("fill.color.r");
    EXPECT_EQ(record->count(), 2u);
    EXPECT_EQ(sorted(record->unusedKeysRecursive()),
              (std::vector<std::string>{"fill.color.a", "fill.color.b", "fill.color.g", "fill.type", "name"}));
}

TEST(KESignaraDictionary, IgnoringMarksEverythingBelow) {
    const KESignaraDictionaryRef record = KESignaraDictionary::convertDictionaryRecursive(
        {{"metadata", {{"a", {{"b", {{"c", 1}}}}}}}, {"layers", json::array({{{"hidden", 1}}})}});
    KESignaraIgnoreProperty(record.get(), "metadata");
    // Keys inside array elements are never listed.
    EXPECT_EQ(record->unusedKeysRecursive(), (std::vector<std::string>{"layers"}));
    KESignaraIgnoreProperty(nullptr, "metadata"); // a plain record is left alone
}

TEST(KESignaraDictionary, StoringAndCountingDoNotMark) {
    const KESignaraDictionaryRef record = KESignaraDictionary::convertDictionaryRecursive({{"frame", 1}});
    record->setObject("extra", {{"x", 1}});
    EXPECT_EQ(record->keys(), (std::vector<std::string>{"extra", "frame"}));
    EXPECT_TRUE(record->valueWithoutMarkingAsAccessed("extra")->isDictionary());
    EXPECT_EQ(sorted(record->unusedKeysRecursive()), (std::vector<std::string>{"extra", "frame"}));
    // Moving a frame replaces it without marking it read.
    keSignaraDataAdjustPositionByPoint(*record, {1, 2});
    EXPECT_EQ(sorted(record->unusedKeysRecursive()), (std::vector<std::string>{"extra", "frame"}));
}

TEST(KESignaraDictionary, IgnoreIfNumberMarksOnlyThatNumber) {
    const KESignaraDictionaryRef record =
        KESignaraDictionary::convertDictionaryRecursive({{"zero", 0}, {"text", "0"}, {"one", 1}});
    for (const char* key : {"zero", "text", "one"}) {
        KESignaraIgnorePropertyIf(record.get(), key, KESignaraIgnorePropertyIfNumber(0));
    }
    EXPECT_EQ(sorted(record->unusedKeysRecursive()), (std::vector<std::string>{"one", "text"}));
}

TEST(KESignaraDictionary, ReadsNumbersAsFloatsAndNumericTextInTheCLocale) {
    const KESignaraValue number{json(0.1), nullptr};
    EXPECT_EQ(*KESignaraNumber(&number), static_cast<double>(0.1f));
    const KESignaraValue text{json("2.5"), nullptr};
    EXPECT_EQ(*KESignaraNumber(&text), 2.5);
    const KESignaraValue word{json("wide"), nullptr};
    EXPECT_FALSE(KESignaraNumber(&word));
    const KESignaraValue array{json::array({1}), nullptr};
    EXPECT_FALSE(KESignaraNumber(&array));
    // No layer value can be these.
    for (const json& refused :
         {json("nan"), json("NaN"), json("inf"), json("-infinity"), json(1e39), json("-1e39")}) {
        const KESignaraValue value{refused, nullptr};
        EXPECT_FALSE(KESignaraNumber(&value)) << refused.dump();
    }
    const KESignaraValue largest{json(3.0e38), nullptr};
    EXPECT_TRUE(KESignaraNumber(&largest));
    EXPECT_EQ(KESignaraDecimalText(json(11)), "11");
    EXPECT_EQ(KESignaraDecimalText(json(11.0)), "11");
    EXPECT_EQ(KESignaraDecimalText(json(10.5)), "10.5");
}

} // namespace
