#include "Model/KEPortModel.h"

#include "Model/KEJSON.h"
#include "Model/KELocalization.h"
#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using kelvo::engine::Unstructured;
using Options = std::vector<std::string>;

Unstructured dictionary(KEDictionary entries) {
    return Unstructured(std::move(entries));
}

TEST(KEPortEditorData, DictionaryFormWritesOnlyWhatDiffersFromTheDefault) {
    const struct {
        const char* name;
        KEPortEditorDataRef editorData;
        KEDictionary expected;
    } cases[] = {
        {"default", KEPortEditorData::defaultEditorData(), {}},
        {"hidden value", KEPortEditorData::hideValue(), {{"hiddenValue", Unstructured(1LL)}}},
        {"hidden port", KEPortEditorData::hidePort(), {{"hidden", Unstructured(1LL)}}},
        {"passthrough 0", KEPortEditorData::editorDataWithHidden(false, false, {}, {}, false, 0), {}},
        {"passthrough 7",
         KEPortEditorData::editorDataWithHidden(false, false, {}, {}, false, 7),
         {{"passthroughForPortTag", Unstructured(7ULL)}}},
        {"empty options",
         KEPortEditorData::editorDataWithHidden(false, false, Options{}, {}, false, 0),
         {{"enumOptions", Unstructured(Unstructured::Array{})}}},
        {"options",
         KEPortEditorData::defaultEditorData()->withEnumOptions(Options{"A", "B"}),
         {{"enumOptions", Unstructured(Unstructured::Array{Unstructured("A"), Unstructured("B")})}}},
        {"empty category", KEPortEditorData::defaultEditorData()->withCategory(""), {}},
        {"category",
         KEPortEditorData::defaultEditorData()->withCategory("Style"),
         {{"category", Unstructured("Style")}}},
        {"variant",
         KEPortEditorData::editorDataWithHidden(false, false, {}, {}, true, 0),
         {{"isVariant", Unstructured(1LL)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Unstructured written = c.editorData->dictionaryRepresentation();
        EXPECT_EQ(written, dictionary(c.expected)) << KEJSONDescription(written);
        const KEPortEditorDataRef read = KEPortEditorData::initWithDictionaryRepresentation(written);
        // Everything reads back equal, except that an empty category comes back as none.
        const bool emptyCategory = c.editorData->category() && c.editorData->category()->empty();
        EXPECT_EQ(read->isEqualToEditorData(*c.editorData), !emptyCategory);
    }
}

TEST(KEPortEditorData, DictionaryFormReadsLeniently) {
    const struct {
        const char* name;
        KEDictionary stored;
        KEPortEditorDataRef expected;
        std::size_t loggedLines;
    } cases[] = {
        {"missing keys", {}, KEPortEditorData::defaultEditorData(), 0},
        {"truth of numbers",
         {{"hidden", Unstructured(2.5)}, {"hiddenValue", Unstructured(0LL)}},
         KEPortEditorData::hidePort(),
         0},
        {"large tag",
         {{"passthroughForPortTag", Unstructured(-1LL)}},
         KEPortEditorData::editorDataWithHidden(false, false, {}, {}, false, ~0ULL),
         0},
        {"flag of the wrong kind",
         {{"hidden", Unstructured("yes")}},
         KEPortEditorData::defaultEditorData(),
         1},
        {"options of the wrong kind",
         {{"enumOptions", Unstructured("A")}},
         KEPortEditorData::defaultEditorData(),
         1},
        {"options holding numbers",
         {{"enumOptions", Unstructured(Unstructured::Array{Unstructured("A"), Unstructured(1LL)})}},
         KEPortEditorData::defaultEditorData(),
         1},
        {"category of the wrong kind",
         {{"category", Unstructured(3LL)}},
         KEPortEditorData::defaultEditorData(),
         1},
        {"tag of the wrong kind",
         {{"passthroughForPortTag", Unstructured("7")}},
         KEPortEditorData::defaultEditorData(),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KELogCapture log;
        const auto read = KEPortEditorData::initWithDictionaryRepresentation(dictionary(c.stored));
        EXPECT_TRUE(read->isEqualToEditorData(*c.expected));
        EXPECT_EQ(log.lines().size(), c.loggedLines);
    }
    KELogCapture log;
    EXPECT_TRUE(KEPortEditorData::initWithDictionaryRepresentation(Unstructured(3LL))
                    ->isEqualToEditorData(*KEPortEditorData::defaultEditorData()));
    EXPECT_EQ(log.count("not a dictionary"), 1u);
}

TEST(KEPortEditorData, EqualityTellsAbsentFromEmpty) {
    const auto base = KEPortEditorData::defaultEditorData();
    EXPECT_TRUE(base->isEqualToEditorData(*KEPortEditorData::defaultEditorData()));
    EXPECT_FALSE(base->withCategory("")->isEqualToEditorData(*base));
    EXPECT_FALSE(base->withEnumOptions(Options{})->isEqualToEditorData(*base));
    EXPECT_TRUE(
        base->withEnumOptions(Options{"A"})->isEqualToEditorData(*base->withEnumOptions(Options{"A"})));
    EXPECT_FALSE(base->withHidden(true)->isEqualToEditorData(*base));
    EXPECT_FALSE(base->withHiddenValue(true)->isEqualToEditorData(*base));
}

KEPortModelRef port(std::string name, std::uint64_t identifier = 1) {
    return KEPortModel::modelWithName(std::move(name), identifier, 3,
                                      KETypeInfo::typeInfoWithType(KEValueType::Float),
                                      KEValue::valueWithFloat(1), KEPortEditorData::hideValue());
}

TEST(KEPortModel, EqualityComparesEveryField) {
    const KEPortModelRef original = port("In");
    EXPECT_TRUE(original->isEqualToPort(*port("In")));
    const struct {
        const char* name;
        KEPortModelRef other;
    } different[] = {
        {"identifier", original->modelWithIdentifier(2)},
        {"tag", original->modelWithTag(4)},
        {"name", original->modelWithName("Out")},
        {"type", original->modelWithTypeInfo(KETypeInfo::typeInfoWithType(KEValueType::Float, 6))},
        {"default value", original->modelWithDefaultValue(KEValue::valueWithFloat(2))},
        {"absent default value", original->modelWithDefaultValue(nullptr)},
        {"editor data", original->modelByApplyingEditorData(KEPortEditorData::hidePort())},
        {"absent editor data", original->modelByApplyingEditorData(nullptr)},
    };
    for (const auto& d : different) {
        EXPECT_FALSE(original->isEqualToPort(*d.other)) << d.name;
        EXPECT_FALSE(KEPortModel::isEqual(d.other, original)) << d.name;
    }
}

TEST(KEPortModel, DefaultNamesForBlankPorts) {
    const KEPortModelRef named = port("Value");
    EXPECT_EQ(named->modelWithDefaultInputNameIfBlank(), named);
    EXPECT_EQ(named->modelWithDefaultOutputNameIfBlank(), named);

    const KEPortModelRef blank = port("");
    EXPECT_EQ(blank->modelWithDefaultInputNameIfBlank()->name(), "Input");
    EXPECT_EQ(blank->modelWithDefaultOutputNameIfBlank()->name(), "Output");
    EXPECT_EQ(blank->modelWithDefaultInputNameIfBlank()->identifier(), blank->identifier());

    const KELocalizer previous = KESetLocalizer(
        [](std::string_view key) { return key == "Input" ? std::string("Eingang") : std::string(); });
    EXPECT_EQ(blank->modelWithDefaultInputNameIfBlank()->name(), "Eingang");
    EXPECT_EQ(blank->modelWithDefaultOutputNameIfBlank()->name(), "Output");
    KESetLocalizer(previous);
}

TEST(KEPortModel, TypeAndHintComeFromTheTypeInfo) {
    const auto colour = KEPortModel::modelWithName(
        "C", 1, 0, KETypeInfo::typeInfoWithType(KEValueType::Vec4, 4), nullptr, nullptr);
    EXPECT_EQ(colour->type(), KEValueType::Vec4);
    EXPECT_EQ(colour->hint(), 4);
    EXPECT_FALSE(colour->isHidden());
    const auto untyped = KEPortModel::modelWithName("U", 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(untyped->type(), KEValueType::Float);
    const std::string description = colour->description();
    EXPECT_NE(description.find(" #1 name:C type:Color default:(null)> editorData:(null)"), std::string::npos)
        << description;
}

} // namespace
