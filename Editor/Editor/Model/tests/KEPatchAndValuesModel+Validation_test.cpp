#include "Model/KEPatchAndValuesModel.h"

#include "Model/KEPatchAndValuesModelValidator.h"
#include "Model/KEPatchModel.h"
#include "Model/KEResourceInfo.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

KEPatchAndValuesModelRef modelOf(KEPatchModelRef patch, KEValuesMap values = {}) {
    return KEPatchAndValuesModel::modelWithPatch(std::move(patch), std::move(values));
}

TEST(KEPatchAndValuesModelValidation, EmptyDocument) {
    const KEPatchAndValuesModelRef first = KEPatchAndValuesModel::emptyDocument();
    const KEPatchAndValuesModelRef second = KEPatchAndValuesModel::emptyDocument();
    KEIdentifierList a;
    KEIdentifierList b;
    first->patch()->collectIdentifiersRecursively(a);
    second->patch()->collectIdentifiersRecursively(b);
    for (std::uint64_t identifier : a) {
        EXPECT_EQ(std::find(b.begin(), b.end(), identifier), b.end());
    }

    const KEPatchModelRef root = first->patch();
    EXPECT_EQ(root->name(), "root");
    ASSERT_EQ(root->subpatches().size(), 1u);
    const KEPatchModelRef fill = root->subpatches()[0];
    EXPECT_EQ(fill->builtin(), 7004u);
    EXPECT_EQ(fill->prototype(), "builtin.layer.fill");
    EXPECT_TRUE(fill->isLayer());
    EXPECT_EQ(fill->name(), "Color Fill");
    EXPECT_FALSE(fill->layerHierarchy()->hasSublayerList());
    ASSERT_EQ(fill->inputs().size(), 3u);
    const KEPortModelRef opacity = fill->inputs()[1];
    EXPECT_EQ(opacity->name(), "Opacity");
    EXPECT_EQ(opacity->tag(), 7u);
    EXPECT_EQ(opacity->typeInfo()->minimumValue()->floatValue(), 0.0);
    EXPECT_EQ(opacity->typeInfo()->maximumValue()->floatValue(), 1.0);
    const KEPortModelRef color = fill->inputs()[2];
    EXPECT_EQ(color->hint(), 0u);
    EXPECT_TRUE(KEValue::isEqual(color->defaultValue(), KEValue::valueWithFloatVec4({0.5, 0.5, 0.5, 1.0})));
    ASSERT_EQ(first->values().size(), 1u);
    EXPECT_TRUE(
        KEValue::isEqual(first->values().at(color->identifier()), KEValue::valueWithFloatVec4({0, 0, 0, 1})));
    EXPECT_EQ(root->layerHierarchy()->sublayers()[0]->identifier(), fill->identifier());

    std::vector<KEError> errors{KEError{}};
    EXPECT_EQ(first->validatedModelWithErrors(&errors), first);
    EXPECT_TRUE(errors.empty());
}

TEST(KEPatchAndValuesModelValidation, AddingValuesAndResettingPorts) {
    const auto resources = std::make_shared<const std::vector<KEResourceInfoRef>>();
    const KEPatchAndValuesModelRef model = KEPatchAndValuesModel::modelWithPatch(
        makePatch({.identifier = 1}), {{5, KEValue::valueWithFloat(1)}}, resources);
    const KEPatchAndValuesModelRef added =
        model->modelByAddingValues({{5, KEValue::valueWithFloat(2)}, {6, nullptr}});
    EXPECT_EQ(added->patch(), model->patch());
    EXPECT_EQ(added->values().at(5)->floatValue(), 2.0);
    EXPECT_TRUE(added->values().contains(6));
    EXPECT_EQ(added->resources(), nullptr);

    const KEPatchModelRef current = makePatch(
        {.identifier = 1,
         .subpatches = {makePatch({.identifier = 10, .outputs = {makePort({.identifier = 11})}}),
                        makePatch({.identifier = 20,
                                   .inputs = {makePort({.identifier = 21}), makePort({.identifier = 22})}}),
                        makePatch({.identifier = 30, .inputs = {makePort({.identifier = 31})}}),
                        makePatch({.identifier = 40, .inputs = {makePort({.identifier = 41})}})},
         .connections = {connect(11, 10, 21, 20), connect(11, 10, 31, 30), connect(11, 10, 41, 40)}});
    const KEPatchAndValuesModelRef unconnected =
        KEPatchAndValuesModel::currentPatchByResettingPort(22, current);
    EXPECT_EQ(unconnected->patch(), current);
    ASSERT_TRUE(unconnected->values().contains(22));
    EXPECT_EQ(unconnected->values().at(22), nullptr);
    const KEPatchAndValuesModelRef connected =
        KEPatchAndValuesModel::currentPatchByResettingPort(21, current);
    EXPECT_EQ(connected->patch()->connections().size(), 2u);
    EXPECT_TRUE(connected->values().empty());
    EXPECT_TRUE(
        KEPatchAndValuesModel::currentPatchByResettingPort(11, current)->patch()->connections().empty());
    EXPECT_EQ(KEPatchAndValuesModel::currentPatchByResettingPort(99, current)->patch(), current);
}

TEST(KEPatchAndValuesModelValidation, RefusesRepairsAndDrops) {
    const KEPatchModelRef repeatedPatch = makePatch(
        {.identifier = 1, .name = "Root", .subpatches = {makePatch({.identifier = 1, .name = "Child"})}});
    const KEPatchModelRef repeatedPorts = makePatch(
        {.identifier = 1,
         .name = "Root",
         .subpatches = {
             makePatch({.identifier = 10, .name = "A", .inputs = {makePort({.identifier = 5, .name = "x"})}}),
             makePatch(
                 {.identifier = 20, .name = "B", .inputs = {makePort({.identifier = 5, .name = "y"})}})}});
    const KEPatchModelRef connectedRepeat =
        makePatch({.identifier = 1,
                   .name = "Root",
                   .subpatches = {makePatch({.identifier = 10, .outputs = {makePort({.identifier = 11})}}),
                                  makePatch({.identifier = 20, .inputs = {makePort({.identifier = 5})}}),
                                  makePatch({.identifier = 30, .inputs = {makePort({.identifier = 5})}})},
                   .connections = {connect(11, 10, 5, 30)}});
    const KEPatchModelRef rootPorts = makePatch(
        {.identifier = 1,
         .name = "Root",
         .inputs = {makePort({.identifier = 7, .name = "p"}), makePort({.identifier = 7, .name = "q"})}});

    std::vector<KEError> errors;
    EXPECT_EQ(modelOf(repeatedPatch)->validatedModelWithErrors(&errors), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].domain, "PatchValidationErrorDomain");
    EXPECT_EQ(errors[0].code, 0);
    EXPECT_EQ(
        errors[0].message,
        "Identifier 1 was used twice. Once on a Patch named Root (Patch? ) and again on a Patch named Child  "
        "(on patch Root)");

    const KEPatchAndValuesModelRef withValues = modelOf(repeatedPorts, {{5, KEValue::valueWithFloat(3)}});
    const KEPatchAndValuesModelRef repaired = withValues->validatedModelWithErrors(&errors);
    ASSERT_TRUE(repaired);
    EXPECT_NE(repaired, withValues);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0].message,
        "Identifier 5 was used twice. Once on a Port named x (Patch? Root) and again on a Port named y  "
        "(on patch Root)");
    EXPECT_EQ(repaired->patch()->subpatches()[0], repeatedPorts->subpatches()[0]);
    EXPECT_NE(repaired->patch()->subpatches()[1]->inputs()[0]->identifier(), 5u);
    EXPECT_EQ(repaired->values().at(5)->floatValue(), 3.0) << "the value stays with the first owner";

    EXPECT_EQ(modelOf(connectedRepeat)->validatedModelWithErrors(&errors), nullptr);
    EXPECT_EQ(errors.size(), 1u);

    ASSERT_TRUE(modelOf(rootPorts)->validatedModelWithErrors(&errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message,
              "Identifier 7 was used twice. Once on a Port named p (Patch? ) and again on a Port named q ");
}

// Patch and port identifiers are apart in the engine, one space in the editor: a port that bears a patch's
// identifier, before or after that patch in the walk and connected or not, takes a fresh identifier; the
// connections in and around its patch and its stored value follow it.
TEST(KEPatchAndValuesModelValidation, APortBearingAPatchsIdentifierIsRenamedWithItsConnections) {
    for (const bool portFirst : {false, true}) {
        SCOPED_TRACE(portFirst ? "the port met first" : "the patch met first");
        // A's output 30 feeds B, and 30 is B's own identifier; A's input 40 is C's identifier, and A's group
        // wiring (its input to its inner patch) names it too.
        const KEPatchModelRef a = makePatch(
            {.identifier = 10,
             .name = "A",
             .inputs = {makePort({.identifier = 40, .name = "in"})},
             .outputs = {makePort({.identifier = 30, .name = "out"})},
             .subpatches = {makePatch({.identifier = 11, .inputs = {makePort({.identifier = 12})}})},
             .connections = {connect(40, 10, 12, 11)}});
        const KEPatchModelRef b =
            makePatch({.identifier = 30, .name = "B", .inputs = {makePort({.identifier = 31})}});
        const KEPatchModelRef c = makePatch({.identifier = 40, .name = "C"});
        const KEPatchModelRef root =
            makePatch({.identifier = 1,
                       .name = "Root",
                       .subpatches = portFirst ? KEPatchList{a, b, c} : KEPatchList{b, c, a},
                       .connections = {connect(30, 10, 31, 30)}});
        std::vector<KEError> errors;
        const KEPatchAndValuesModelRef validated =
            modelOf(root, {{40, KEValue::valueWithFloat(2)}})->validatedModelWithErrors(&errors);
        ASSERT_TRUE(validated);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].message,
                  "Identifier 40 was used twice. Once on a Patch named C (Patch? Root) and again on a Port "
                  "named in  (on patch Root)");
        const KEPatchModelRef renamed = validated->patch()->subpatches()[portFirst ? 0 : 2];
        const std::uint64_t in = renamed->inputs()[0]->identifier();
        const std::uint64_t out = renamed->outputs()[0]->identifier();
        EXPECT_NE(in, 40u);
        EXPECT_NE(out, 30u);
        EXPECT_EQ(validated->patch()->connections(), (KEConnectionList{connect(out, 10, 31, 30)}));
        EXPECT_EQ(renamed->connections(), (KEConnectionList{connect(in, 10, 12, 11)}));
        EXPECT_EQ(validated->values().at(in)->floatValue(), 2.0) << "the value moves with the port";
        EXPECT_EQ(validated->patch()->subpatches()[portFirst ? 1 : 0]->identifier(), 30u);
    }
}

TEST(KEPatchAndValuesModelValidation, StrayLayerNodesAndDanglingConnectionsGoSilently) {
    const KEPatchModelRef patch =
        makePatch({.identifier = 1,
                   .inputs = {makePort({.identifier = 2})},
                   .subpatches = {makePatch({.identifier = 10,
                                             .type = KEPatchType::Layer,
                                             .inputs = {makePort({.identifier = 11})}}),
                                  makePatch({.identifier = 20, .outputs = {makePort({.identifier = 21})}})},
                   .connections = {connect(21, 20, 11, 10), connect(2, 1, 11, 10), connect(98, 99, 11, 10),
                                   connect(97, 20, 11, 10), connect(21, 20, 96, 10)},
                   .layerHierarchy = layer(0, {layer(10, {layer(55)}), layer(10), layer(77, {layer(20)})})});
    std::vector<KEError> errors;
    KELogCapture log;
    const KEPatchAndValuesModelRef validated = modelOf(patch)->validatedModelWithErrors(&errors);
    ASSERT_TRUE(validated);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(
        KELayerHierarchyModel::isEqual(validated->patch()->layerHierarchy(), layer(0, {layer(10, {})})));
    EXPECT_EQ(validated->patch()->connections(),
              (KEConnectionList{connect(21, 20, 11, 10), connect(2, 1, 11, 10)}));
    EXPECT_EQ(log.count("Validation dropped a connection whose end no longer exists"), 3u);
}

TEST(KEPatchAndValuesModelValidation, RepairedPortsBeforeARefusalStayInTheErrors) {
    const KEPatchModelRef patch =
        makePatch({.identifier = 1,
                   .inputs = {makePort({.identifier = 3}), makePort({.identifier = 3})},
                   .subpatches = {makePatch({.identifier = 1})}});
    std::vector<KEError> errors;
    EXPECT_EQ(modelOf(patch)->validatedModelWithErrors(&errors), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].message.find("on a Patch named"), std::string::npos) << "the refusal comes last";

    KEPatchAndValuesModelValidator validator;
    EXPECT_FALSE(validator.useIdentifier(4, KEIdentifierUsage::Port, "a", ""));
    EXPECT_TRUE(validator.useIdentifier(4, KEIdentifierUsage::Patch, "b", "c"));
    EXPECT_EQ(KEIdentifierUsageText(KEIdentifierUsage::LayerHierarchy), "Layer Hierarchy");
}

} // namespace
