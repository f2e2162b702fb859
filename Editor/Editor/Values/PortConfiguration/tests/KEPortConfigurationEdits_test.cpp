#include "Values/PortConfiguration/KEPortConfigurationEdits.h"
#include "Values/PortConfiguration/KEPortConfigurationRows.h"

#include "KEPortConfigurationTestSupport.h"

#include "Model/KEPortEditorData.h"
#include "Operations/KEInsertionModel.h"

#include <gtest/gtest.h>

using namespace portconfigtest;
namespace edits = KEPortConfigurationEdits;

namespace {

// A group with `inputs` inputs and `outputs` outputs, each published by a group patch inside.
KEPatchModelRef publishedGroup(std::size_t inputs, std::size_t outputs) {
    KEPatchModelRef patch = group({}, {});
    for (std::size_t i = 0; i < inputs; ++i) {
        patch = edits::addPort(*patch, true).patch;
    }
    for (std::size_t j = 0; j < outputs; ++j) {
        patch = edits::addPort(*patch, false).patch;
    }
    return patch;
}

KEPatchModelRef rootHolding(const KEPatchModelRef& child) {
    return KEPatchModel::modelWithIdentifier(1, 0, "root", KEPatchType::Patch, "Root", {}, {}, {child}, nullptr,
                                             {}, nullptr);
}

TEST(KEPortConfigurationEdits, AddingAnInputPublishesItInside) {
    const KEPatchModelRef before = publishedGroup(3, 0);
    const KEPortConfigurationCommit added = edits::addPort(*before, true);
    ASSERT_EQ(added.patch->inputs().size(), 4u);
    const KEPortModelRef& port = added.patch->inputs().back();
    EXPECT_EQ(port, added.port);
    EXPECT_EQ(port->name(), "Input");
    EXPECT_EQ(port->tag(), 0u);
    EXPECT_EQ(port->type(), KEValueType::Float);
    EXPECT_EQ(port->hint(), 0);
    // A new Float port's default is the Integer 0.
    ASSERT_TRUE(port->defaultValue());
    EXPECT_EQ(port->defaultValue()->type(), KEValueType::Integer);
    EXPECT_EQ(port->defaultValue()->integerValue(), 0);
    EXPECT_TRUE(port->editorData());
    const KEPatchModelRef inside = added.patch->publishedPortPatchForPortModel(*port);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->prototype(), "builtin.group.input");
    EXPECT_EQ(inside->name(), "Input");
    EXPECT_EQ(inside->position(), (KEPoint{-20, 15}));
    // Once the new patch arrives, the port is the table's row 4.
    EXPECT_EQ(KEPortConfigurationState::stateForCommit(port, *added.patch).selectedRow, 4u);
}

TEST(KEPortConfigurationEdits, AddingTheFirstOutputPublishesItAtTheOrigin) {
    const KEPortConfigurationCommit added = edits::addPort(*group({}, {}), false);
    ASSERT_EQ(added.patch->outputs().size(), 1u);
    EXPECT_EQ(added.port->name(), "Output");
    const KEPatchModelRef inside = added.patch->publishedPortPatchForPortModel(*added.port);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->prototype(), "builtin.group.output");
    EXPECT_EQ(inside->position(), (KEPoint{20, 0}));
    ASSERT_EQ(added.patch->connections().size(), 1u);
    EXPECT_EQ(added.patch->connections()[0].toPatch(), added.patch->identifier());
    EXPECT_EQ(added.patch->connections()[0].toPort(), added.port->identifier());
}

TEST(KEPortConfigurationEdits, TwoAddedInputsAreBothNamedInput) {
    const KEPatchModelRef patch = publishedGroup(2, 0);
    EXPECT_EQ(names(patch->inputs()), (std::vector<std::string>{"Input", "Input"}));
    EXPECT_NE(patch->inputs()[0]->identifier(), patch->inputs()[1]->identifier());
}

TEST(KEPortConfigurationEdits, ANameReachesThePublishedPatch) {
    const KEPatchModelRef patch = publishedGroup(1, 0);
    const std::uint64_t id = patch->inputs()[0]->identifier();
    const auto renamed = edits::setName(*patch, id, "Speed");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->port->name(), "Speed");
    EXPECT_EQ(renamed->patch->inputs()[0]->name(), "Speed");
    EXPECT_EQ(renamed->patch->publishedPortPatchForPortModel(*renamed->port)->name(), "Speed");
    // A port without a published patch changes only its own name.
    const KEPatchModelRef plain = group({"a"}, {});
    const auto plainRenamed = edits::setName(*plain, 100, "b");
    ASSERT_TRUE(plainRenamed);
    EXPECT_EQ(names(plainRenamed->patch->inputs()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(plainRenamed->patch->subpatches().size(), 0u);
}

TEST(KEPortConfigurationEdits, ATypeResetsTheDefaultOnThePortAndInside) {
    const KEPatchModelRef patch = publishedGroup(1, 0);
    const std::uint64_t id = patch->inputs()[0]->identifier();
    const auto withDefault = edits::setDefaultValue(*patch, id, KEValue::valueWithFloat(4));
    ASSERT_TRUE(withDefault);
    // A default, minimum or maximum leaves the published patch alone.
    const KEPatchModelRef insideBefore = withDefault->patch->publishedPortPatchForPortModel(*withDefault->port);
    EXPECT_EQ(insideBefore->inputs()[0]->defaultValue()->floatValue(), 0.0);

    const auto retyped = edits::setType(*withDefault->patch, id, KEValueType::Vec2, KEFloatSubtype::Position);
    ASSERT_TRUE(retyped);
    EXPECT_EQ(retyped->port->type(), KEValueType::Vec2);
    EXPECT_TRUE(KEValue::isEqual(retyped->port->defaultValue(),
                                 KEValue::defaultValueWithType(KEValueType::Vec2, KEFloatSubtype::Position)));
    const KEPatchModelRef inside = retyped->patch->publishedPortPatchForPortModel(*retyped->port);
    ASSERT_TRUE(inside);
    for (const KEPortList* ports : {&inside->inputs(), &inside->outputs()}) {
        ASSERT_EQ(ports->size(), 1u);
        EXPECT_EQ((*ports)[0]->type(), KEValueType::Vec2);
        EXPECT_EQ((*ports)[0]->hint(), KEFloatSubtype::Position);
        EXPECT_TRUE(KEValue::isEqual((*ports)[0]->defaultValue(), retyped->port->defaultValue()));
    }
}

TEST(KEPortConfigurationEdits, EachEditChangesItsOneField) {
    const KEPatchModelRef patch = group({"a"}, {});
    const auto category = edits::setCategory(*patch, 100, "Layout");
    EXPECT_EQ(category->port->editorData()->category(), std::optional<std::string>("Layout"));
    const auto tag = edits::setTag(*patch, 100, 12);
    EXPECT_EQ(tag->port->tag(), 12u);
    const auto hidden = edits::setHiddenValue(*patch, 100, true);
    EXPECT_TRUE(hidden->port->editorData()->hiddenValue());
    const auto minimum = edits::setMinimumValue(*patch, 100, KEValue::valueWithFloat(-1));
    EXPECT_EQ(minimum->port->typeInfo()->minimumValue()->floatValue(), -1.0);
    const auto maximum = edits::setMaximumValue(*minimum->patch, 100, KEValue::valueWithFloat(9));
    EXPECT_EQ(maximum->port->typeInfo()->maximumValue()->floatValue(), 9.0);
    EXPECT_EQ(maximum->port->typeInfo()->minimumValue()->floatValue(), -1.0);
    // No value clears a bound.
    const auto cleared = edits::setMinimumValue(*maximum->patch, 100, nullptr);
    EXPECT_FALSE(cleared->port->typeInfo()->minimumValue());
    EXPECT_TRUE(cleared->port->typeInfo()->maximumValue());
    const auto options = edits::setEnumOptions(*patch, 100, {"x", "y"});
    EXPECT_EQ(options->port->editorData()->enumOptions(), (std::optional<std::vector<std::string>>{{"x", "y"}}));
    const auto noMedia = edits::setDefaultValue(*patch, 100, nullptr);
    EXPECT_FALSE(noMedia->port->defaultValue());
}

TEST(KEPortConfigurationEdits, AnEditKeepsChangesMadeSinceTheSelection) {
    const KEPatchModelRef patch = group({"a"}, {});
    const KEPortModelRef selected = patch->inputs()[0];
    // Another edit renamed the port after the page selected it.
    const KEPatchModelRef changed = edits::setName(*patch, selected->identifier(), "renamed")->patch;
    const auto tagged = edits::setTag(*changed, selected->identifier(), 5);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->port->name(), "renamed");
    EXPECT_EQ(tagged->port->tag(), 5u);
}

TEST(KEPortConfigurationEdits, APortThePatchNoLongerHoldsIsNotEdited) {
    const KEPatchModelRef patch = group({"a"}, {});
    EXPECT_FALSE(edits::setName(*patch, 999, "x"));
    EXPECT_FALSE(edits::setTag(*patch, 999, 1));
    EXPECT_FALSE(edits::removePort(*patch, 999));
}

TEST(KEPortConfigurationEdits, RemovingAPortRemovesItsPublishedPatch) {
    const KEPatchModelRef patch = publishedGroup(2, 1);
    const KEPortModelRef first = patch->inputs()[0];
    const KEPatchModelRef inside = patch->publishedPortPatchForPortModel(*first);
    const auto removed = edits::removePort(*patch, first->identifier());
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->port);
    EXPECT_EQ(removed->patch->inputs().size(), 1u);
    EXPECT_FALSE(removed->patch->findPatchWithIdentifier(inside->identifier()));
    EXPECT_EQ(removed->patch->subpatches().size(), 2u);
    EXPECT_FALSE(KEPortConfigurationState::stateForCommit(removed->port, *removed->patch).selectedPort);
}

TEST(KEPortConfigurationEdits, InsertionModelsMergeTheAuthoredPatch) {
    const KEPatchModelRef authored = publishedGroup(1, 0);
    const std::uint64_t port = authored->inputs()[0]->identifier();
    // Outside, something feeds the group's input.
    const KEPatchModelRef feeder = KEPatchModel::modelWithIdentifier(
        20, 0, "test.source", KEPatchType::Patch, "Source", {}, {portconfigtest::port(300, "out")}, {}, nullptr,
        {}, nullptr);
    const KEPatchModelRef root =
        rootHolding(authored)
            ->modelByAddingPatch(feeder)
            ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(300, 20, port, 10));

    const auto renamed = edits::setName(*authored, port, "Speed");
    const KEInsertionModelRef renaming = edits::insertionModel(root, renamed->patch);
    ASSERT_TRUE(renaming);
    EXPECT_EQ(renaming->patch()->findPatchWithIdentifier(10)->inputs()[0]->name(), "Speed");
    EXPECT_EQ(renaming->patch()->connections().size(), 1u);

    // Removing the port drops the outer connection to it.
    const auto removed = edits::removePort(*authored, port);
    const KEInsertionModelRef removing = edits::insertionModel(root, removed->patch);
    ASSERT_TRUE(removing);
    EXPECT_TRUE(removing->patch()->findPatchWithIdentifier(10)->inputs().empty());
    EXPECT_TRUE(removing->patch()->connections().empty());

    // The authored patch may be the current patch itself; a patch the root does not hold gives nothing.
    EXPECT_EQ(edits::insertionModel(authored, renamed->patch)->patch()->inputs()[0]->name(), "Speed");
    EXPECT_FALSE(edits::insertionModel(root, group({}, {}, 77)));
}

} // namespace
