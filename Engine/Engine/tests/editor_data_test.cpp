#include "Engine/editor_data.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::engine {
namespace {

Unstructured strings(std::initializer_list<const char*> items) {
    Unstructured::Array array;
    for (const char* item : items) {
        array.emplace_back(item);
    }
    return Unstructured(array);
}

Unstructured count(long long min, long long max) {
    return Unstructured(Unstructured::Map{{"min", Unstructured(min)}, {"max", Unstructured(max)}});
}

struct PatchCase {
    const char* name;
    PatchEditorData data;
    Unstructured::Map expected;
};

class PatchEditorDataMap : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchEditorDataMap, HoldsOnlyTheKeysThatDifferFromTheDefaults) {
    EXPECT_EQ(static_cast<Unstructured::Map>(GetParam().data), GetParam().expected);
}

PatchEditorData withInputCount(std::int64_t min, std::int64_t max) {
    PatchEditorData data;
    data.inputCount = {min, max};
    return data;
}

PatchEditorData withTags() {
    PatchEditorData data;
    data.libraryInfo.tags = {kEditorDataLibraryInfoTagHidden, kEditorDataLibraryInfoTagImportant};
    return data;
}

PatchEditorData full() {
    PatchEditorData data;
    data.hidePrototypeName = true;
    data.libraryInfo = {{kEditorDataLibraryInfoAliasMath, "Add"}, {"+"}, {}};
    data.inputCount = {2, 32};
    data.outputCount = {1, 0};
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PatchEditorDataMap,
    ::testing::Values(
        PatchCase{"Default", PatchEditorData{}, {}},
        PatchCase{"InputCount", withInputCount(0, 5), {{"inputCount", count(0, 5)}}},
        PatchCase{"FixedInputCount", withInputCount(0, 0), {}},
        PatchCase{
            "OnlyTags",
            withTags(),
            {{"libraryInfo", Unstructured(Unstructured::Map{{"tags", strings({"hidden", "important"})}})}}},
        PatchCase{"Everything",
                  full(),
                  {{"hidePrototypeName", Unstructured(1LL)},
                   {"libraryInfo", Unstructured(Unstructured::Map{{"aliases", strings({"Math", "Add"})},
                                                                  {"hotkeys", strings({"+"})}})},
                   {"inputCount", count(2, 32)},
                   {"outputCount", count(1, 0)}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PortCase {
    const char* name;
    PortEditorData data;
    Unstructured::Map expected;
};

class PortEditorDataMap : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortEditorDataMap, HoldsOnlyTheKeysThatDifferFromTheDefaults) {
    EXPECT_EQ(static_cast<Unstructured::Map>(GetParam().data), GetParam().expected);
}

PortEditorData portWith(bool hidden, bool hiddenValue, bool isVariant, std::string category,
                        std::uint64_t passthrough, std::vector<std::string> options) {
    PortEditorData data;
    data.hidden = hidden;
    data.hiddenValue = hiddenValue;
    data.isVariant = isVariant;
    data.category = std::move(category);
    data.passthroughForPortTag = passthrough;
    data.enumOptions = std::move(options);
    return data;
}

INSTANTIATE_TEST_SUITE_P(Rows, PortEditorDataMap,
                         ::testing::Values(PortCase{"Default", PortEditorData{}, {}},
                                           PortCase{"Options",
                                                    portWith(false, false, false, "", 0, {"A", "B"}),
                                                    {{"enumOptions", strings({"A", "B"})}}},
                                           PortCase{"Flags",
                                                    portWith(true, true, true, "", 0, {}),
                                                    {{"hidden", Unstructured(1LL)},
                                                     {"hiddenValue", Unstructured(1LL)},
                                                     {"isVariant", Unstructured(1LL)}}},
                                           PortCase{"CategoryAndPassthrough",
                                                    portWith(false, false, false, "Shadow", 100, {}),
                                                    {{"category", Unstructured("Shadow")},
                                                     {"passthroughForPortTag", Unstructured(100LL)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PatchEditorData, BooleansAreIntegersNotAnyOtherKind) {
    PatchEditorData data;
    data.hidePrototypeName = true;
    const auto map = static_cast<Unstructured::Map>(data);
    EXPECT_EQ(map.at("hidePrototypeName").type(), Unstructured::Type::INTEGER);
}

TEST(PatchEditorData, EmptyLibraryListsAndFixedCountsConvertToEmptyMaps) {
    EXPECT_EQ(static_cast<Unstructured>(PatchEditorDataLibraryInfo{}), Unstructured(Unstructured::Map{}));
    EXPECT_EQ(static_cast<Unstructured>(PatchEditorDataVariablePortCount{}),
              Unstructured(Unstructured::Map{}));
}

} // namespace
} // namespace kelvo::engine
