// The layer reference editor: which ports it shows, the menu it makes from the value and the layer rows
// (separators, selection, "Invalid Layer", template icons), its size by place, when it is enabled, and what
// a pick writes.

#include "Values/KELayerIDValueComponent.h"

#include "Model/KEPatchModel.h"
#include "SharedViews/KEEditableLabelButton.h"

#include "KEMenuAndMediaTestSupport.h"

#include "Base/unstructured.h"
#include "Preferences/size_multiplier.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

using namespace kelvo::quiltwork;
using kelvo::testing::ValuesTestBench;
using kelvo::testing::valuesTestPort;
using kelvo::testing::ValuesTestSurface;

namespace {

constexpr std::uint64_t kPort = 9;

KELayerRowModelRef row(std::uint64_t identifier, std::string name, std::int64_t indent) {
    KEPatchModelRef patch =
        identifier == 0
            ? nullptr
            : KEPatchModel::modelWithIdentifier(identifier, 0, "layer.text", KEPatchType::Patch,
                                                std::move(name), {}, {}, {}, nullptr, {}, nullptr);
    return KELayerRowModel::modelWithPatch(std::move(patch), false, false, indent, 0);
}

KEValueRef reference(std::uint64_t identifier) {
    return KEValue::valueWithUnstructured(
        kelvo::engine::Unstructured(static_cast<unsigned long long>(identifier)));
}

// "-" for a separator, else the title.
std::vector<std::string> titles(const KELayerIDValueComponent::Menu& menu) {
    std::vector<std::string> result;
    for (const KEDropdownComponentItem& item : menu.items) {
        result.push_back(item.isSeparator() ? "-" : item.title.value_or("?"));
    }
    return result;
}

TEST(KELayerIDValueComponent, ShowsUnstructuredPortsOfTheLayerSubtypeOnly) {
    EXPECT_TRUE(KELayerIDValueComponent::canDisplayPort(*valuesTestPort(1, KEValueType::Unstructured, 1)));
    EXPECT_FALSE(KELayerIDValueComponent::canDisplayPort(*valuesTestPort(1, KEValueType::Unstructured, 0)));
    EXPECT_FALSE(KELayerIDValueComponent::canDisplayPort(*valuesTestPort(1, KEValueType::Integer, 1)));
}

TEST(KELayerIDValueComponent, MenuFromValueAndRows) {
    const KELayerRowModelRef root = row(0, "", 0);
    const KELayerRowModelRef a = row(11, "A", 1);
    const KELayerRowModelRef b = row(12, "B", 2);
    const KELayerRowModelRef gap = row(0, "", 1);
    const struct {
        const char* name;
        KEValueRef value;
        std::vector<KELayerRowModelRef> rows;
        std::vector<std::string> titles;
        std::uint64_t selection;
    } cases[] = {
        {"a reference to B", reference(12), {root, a, b}, {"None", "-", "A", "B"}, 3},
        {"identifier 0", reference(0), {root, a, b}, {"None", "-", "A", "B"}, 0},
        {"no value", nullptr, {root, a}, {"None", "-", "A"}, 0},
        {"an object that is not a number",
         KEValue::valueWithUnstructured(kelvo::engine::Unstructured(std::string("12"))),
         {root, a, b},
         {"None", "-", "A", "B"},
         0},
        {"rows without a layer in a run: one separator",
         reference(11),
         {root, gap, a},
         {"None", "-", "A"},
         2},
        {"a row without a layer at the end: none", reference(11), {root, a, gap}, {"None", "-", "A"}, 2},
        {"an unlisted layer", reference(99), {root, a}, {"None", "-", "A", "-", "Invalid Layer"}, 4},
        {"no rows", nullptr, {}, {"None"}, 0},
        {"no rows and a reference", reference(99), {}, {"None", "-", "Invalid Layer"}, 2},
    };
    for (const auto& c : cases) {
        const KELayerIDValueComponent::Menu menu = KELayerIDValueComponent::menuForValue(c.value, c.rows);
        EXPECT_EQ(titles(menu), c.titles) << c.name;
        EXPECT_EQ(menu.selectionIndex, c.selection) << c.name;
    }
}

TEST(KELayerIDValueComponent, ItemsCarryIdentifiersIndentsAndTemplateIcons) {
    kelvo::letterset::testing::useTestFonts();
    const KELayerIDValueComponent::Menu menu = KELayerIDValueComponent::menuForValue(
        reference(99), {row(0, "", 0), row(11, "A", 1), row(12, "B", 2)});
    ASSERT_EQ(menu.items.size(), 6u);
    EXPECT_FALSE(menu.items[0].representedObject.has_value());
    EXPECT_EQ(menu.items[0].indentationLevel, 1);
    EXPECT_EQ(std::any_cast<std::uint64_t>(menu.items[2].representedObject), 11u);
    EXPECT_EQ(menu.items[2].indentationLevel, 1);
    EXPECT_EQ(menu.items[3].indentationLevel, 2);
    EXPECT_FALSE(menu.items[2].image.isNull());
    EXPECT_TRUE(menu.items[2].imageIsTemplate);
    // "Invalid Layer" writes the same reference back.
    EXPECT_EQ(std::any_cast<std::uint64_t>(menu.items[5].representedObject), 99u);
    EXPECT_EQ(menu.items[5].indentationLevel, 1);
    EXPECT_TRUE(menu.items[5].image.isNull());
}

class LayerIDEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }

    KEPortValueEditorArguments arguments(KEValueRef value, bool isInput = true,
                                         KEPortValueLocation location = KEPortValueLocation::LayerInspector) {
        styling_ = getStyling(false, isInput, location, KEPatchColorDefault).normal;
        KEPortValueEditorArguments made;
        made.port = valuesTestPort(kPort, KEValueType::Unstructured, 1);
        made.location = location;
        made.isInput = isInput;
        made.styling = &styling_;
        made.value = std::move(value);
        made.layerRowModels = {row(0, "", 0), row(11, "Title", 1), row(12, "Photo", 2)};
        return made;
    }
    std::shared_ptr<const KELayerIDValueComponent> show(const KEPortValueEditorArguments& given) {
        return std::dynamic_pointer_cast<const KELayerIDValueComponent>(
            bench_.show(&KELayerIDValueComponent::make, given));
    }

    KEPortValueComponentStyling::Attributes styling_;
    ValuesTestSurface surface_;
    ValuesTestBench bench_{surface_};
};

TEST_F(LayerIDEditorTest, PicksWriteTheLayerOrNothingEvenWhenCurrent) {
    const auto editor = show(arguments(reference(12)));
    ASSERT_NE(editor, nullptr);
    auto* label = surface_.findChild<KEEditableLabelButton*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Photo");
    const auto& items = editor->dropdown()->items();
    editor->menuPickedObject(*editor->dropdown(), items[0].representedObject); // None
    editor->menuPickedObject(*editor->dropdown(), items[2].representedObject); // Title
    editor->menuPickedObject(*editor->dropdown(), items[3].representedObject); // Photo, the current one
    ASSERT_EQ(surface_.sent.size(), 3u);
    EXPECT_EQ(surface_.sent[0]->type(), KEValueType::Unstructured);
    EXPECT_EQ(surface_.sent[0]->unstructured(), nullptr);
    EXPECT_EQ(surface_.sent[0]->identifierValue(), 0u);
    EXPECT_EQ(surface_.sent[1]->identifierValue(), 11u);
    EXPECT_EQ(surface_.sent[2]->identifierValue(), 12u);
    EXPECT_EQ(surface_.sent[2]->hint(), 0u);
}

TEST_F(LayerIDEditorTest, SizeByPlaceAndEnabledForFreeInputs) {
    const double limit = 40 * kelvo::preferences::KESizeMultiplier();
    const QWSizeRange open = QWSizeRange::make({0, 0}, {300, 20});
    // The label fills what the stack gives it, which measures its titles: in a patch node up to a limit.
    auto longNames = arguments(reference(12), true, KEPortValueLocation::PatchNode);
    longNames.layerRowModels.push_back(row(13, "A layer with a rather long name", 1));
    EXPECT_EQ(KELayerIDValueComponent::make(longNames)->layoutThatFits(open, {300, 20}).size().width, limit);
    longNames.location = KEPortValueLocation::LayerInspector;
    EXPECT_GT(KELayerIDValueComponent::make(longNames)->layoutThatFits(open, {300, 20}).size().width, limit);
    EXPECT_EQ(KELayerIDValueComponent::make(arguments(nullptr, true, KEPortValueLocation::PatchNode)) !=
                  nullptr,
              true);

    show(arguments(reference(12), false));
    auto* label = surface_.findChild<KEEditableLabelButton*>();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isEnabled());
    auto bound = arguments(reference(12));
    bound.bindingModel = KEPortBindingModel::modelWithLayerPort(bound.port, nullptr);
    show(bound);
    EXPECT_FALSE(surface_.findChild<KEEditableLabelButton*>()->isEnabled());
    auto noPort = arguments(reference(12));
    noPort.port = nullptr;
    EXPECT_EQ(KELayerIDValueComponent::make(noPort), nullptr);
}

} // namespace
