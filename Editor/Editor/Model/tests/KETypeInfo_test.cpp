#include "Model/KETypeInfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

KEValueRef number(double value) {
    return KEValue::valueWithFloat(value);
}

KETypeInfoRef floatType(KEValueRef minimum, KEValueRef maximum, KEValueRef sentinel = nullptr) {
    return KETypeInfo::typeInfoWithType(KEValueType::Float, 0, std::move(minimum), std::move(maximum),
                                        std::move(sentinel));
}

TEST(KETypeInfo, ClampingFloats) {
    const struct {
        const char* name;
        KETypeInfoRef typeInfo;
        double in;
        double out;
    } cases[] = {
        {"sentinel is never clamped", floatType(number(1), nullptr, number(0)), 0, 0},
        {"below the minimum with a sentinel", floatType(number(1), nullptr, number(0)), -5, 1},
        {"without the sentinel", floatType(number(1), nullptr), 0, 1},
        {"maximum applied last", floatType(number(10), number(5)), 7, 5},
        {"minimum alone", floatType(number(10), nullptr), 1000, 1000},
        {"maximum alone", floatType(nullptr, number(5)), 1000, 5},
        {"inside", floatType(number(0), number(10)), 3, 3},
        {"bounds of other types read as floats",
         floatType(KEValue::valueWithInteger(2), KEValue::valueWithBool(true)), 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.typeInfo->constrainFloatValue(c.in), c.out) << c.name;
    }
}

TEST(KETypeInfo, ClampingIntegers) {
    const auto typeInfo =
        KETypeInfo::typeInfoWithType(KEValueType::Integer, 0, KEValue::valueWithFloat(1.9),
                                     KEValue::valueWithInteger(5), KEValue::valueWithInteger(-1));
    EXPECT_EQ(typeInfo->constrainIntegerValue(-1), -1);
    EXPECT_EQ(typeInfo->constrainIntegerValue(-7), 1); // 1.9 reads as the integer 1
    EXPECT_EQ(typeInfo->constrainIntegerValue(9), 5);
    EXPECT_EQ(typeInfo->constrainIntegerValue(std::numeric_limits<std::int64_t>::min()), 1);
}

TEST(KETypeInfo, Equality) {
    const struct {
        const char* name;
        KETypeInfoRef a;
        KETypeInfoRef b;
        bool equal;
    } cases[] = {
        {"absent versus zero maximum", floatType(nullptr, nullptr), floatType(nullptr, number(0)), false},
        {"equal bounds in different objects", floatType(number(1), number(2), number(0)),
         floatType(number(1), number(2), number(0)), true},
        {"different sentinels", floatType(nullptr, nullptr, number(0)),
         floatType(nullptr, nullptr, number(1)), false},
        {"subtypes", KETypeInfo::typeInfoWithType(KEValueType::Vec4, 4),
         KETypeInfo::typeInfoWithType(KEValueType::Vec4), false},
        {"types", KETypeInfo::typeInfoWithType(KEValueType::Vec2),
         KETypeInfo::typeInfoWithType(KEValueType::Vec3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->isEqualToTypeInfo(*c.b), c.equal) << c.name;
        EXPECT_EQ(KETypeInfo::isEqual(c.b, c.a), c.equal) << c.name;
    }
}

TEST(KETypeInfo, MutationsKeepTheOtherFields) {
    const auto original =
        KETypeInfo::typeInfoWithType(KEValueType::Float, 3, number(1), number(2), number(3));
    const auto retyped = original->byChangingType(KEValueType::Vec2);
    EXPECT_EQ(retyped->type(), KEValueType::Vec2);
    EXPECT_EQ(retyped->subtype(), 3);
    EXPECT_EQ(retyped->minimumValue(), original->minimumValue());
    EXPECT_EQ(retyped->autoSentinelValue(), original->autoSentinelValue());

    const auto both = original->byChangingType(KEValueType::Vec3, 8);
    EXPECT_EQ(both->type(), KEValueType::Vec3);
    EXPECT_EQ(both->subtype(), 8);
    EXPECT_EQ(original->byChangingSubtype(4)->subtype(), 4);
    EXPECT_EQ(original->byChangingMinimumValue(nullptr)->minimumValue(), nullptr);
    EXPECT_EQ(original->byChangingMinimumValue(nullptr)->maximumValue(), original->maximumValue());
    EXPECT_EQ(original->byChangingMaximumValue(nullptr)->maximumValue(), nullptr);
    const auto bounds = original->byChangingMinimumValue(number(5), number(6));
    EXPECT_EQ(bounds->minimumValue()->floatValue(), 5);
    EXPECT_EQ(bounds->maximumValue()->floatValue(), 6);
    EXPECT_EQ(bounds->autoSentinelValue(), original->autoSentinelValue());
    EXPECT_EQ(original->byChangingAutoSentinelValue(nullptr)->autoSentinelValue(), nullptr);
}

TEST(KETypeInfo, SortingByRankOfTheFirstExactRow) {
    const auto typeInfo = [](KEValueType type, KEValueSubtype subtype) {
        return KETypeInfo::typeInfoWithType(type, subtype);
    };
    const auto sorted = KEValueSortTypeInfosByRank(
        {typeInfo(KEValueType::Bool, 0), typeInfo(KEValueType::Vec4, 0), typeInfo(KEValueType::Float, 7),
         typeInfo(KEValueType::Float, 3), typeInfo(KEValueType::Float, 0), typeInfo(KEValueType::Vec2, 1)});
    const std::pair<KEValueType, KEValueSubtype> expected[] = {
        {KEValueType::Float, 3}, {KEValueType::Float, 0}, {KEValueType::Float, 7},
        {KEValueType::Vec2, 1},  {KEValueType::Bool, 0},  {KEValueType::Vec4, 0},
    };
    ASSERT_EQ(sorted.size(), std::size(expected));
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i]->type(), expected[i].first) << i;
        EXPECT_EQ(sorted[i]->subtype(), expected[i].second) << i;
    }
}

TEST(KETypeInfo, AllValueTypesByName) {
    const auto byName = KEAllValueTypesByName();
    EXPECT_EQ(byName.size(), 25u);
    const struct {
        const char* name;
        KEValueType type;
        KEValueSubtype subtype;
    } cases[] = {
        {"Color", KEValueType::Vec4, 4},         {"Number", KEValueType::Float, 0},
        {"Rotation", KEValueType::Float, 3},     {"Position", KEValueType::Vec2, 1},
        {"Point 3D", KEValueType::Vec3, 1},      {"Rotation 3D", KEValueType::Vec3, 3},
        {"Layer", KEValueType::Unstructured, 1}, {"3D Model", KEValueType::Model, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(byName.contains(c.name)) << c.name;
        const KETypeInfoRef& typeInfo = byName.at(c.name);
        EXPECT_EQ(typeInfo->type(), c.type) << c.name;
        EXPECT_EQ(typeInfo->subtype(), c.subtype) << c.name;
        EXPECT_EQ(typeInfo->minimumValue(), nullptr);
    }
}

TEST(KETypeInfo, DebugDescription) {
    EXPECT_EQ(KETypeInfo::typeInfoWithType(KEValueType::Float)->debugDescription(), "<TypeInfo \"Number\" >");
    const std::string bounded = floatType(number(1), nullptr)->debugDescription();
    EXPECT_EQ(bounded.rfind("<TypeInfo \"Number\" min:<KEValue ", 0), 0u) << bounded;
    EXPECT_NE(bounded.find(" max:(null)>"), std::string::npos) << bounded;
    EXPECT_EQ(KETypeInfo::typeInfoWithType(KEValueType::Vec4)->debugDescription(), "<TypeInfo \"(null)\" >");
}

} // namespace
