#include "GraphCore/KEGraphProps.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

KEGraphProps::Fields baseFields() {
    KEGraphProps::Fields fields;
    fields.focus = KEEditorFocus::graph();
    fields.portValues = std::make_shared<const KEPortValues>(KEValuesMap{{7, KEValue::valueWithFloat(1.5)}});
    fields.connectedPorts = std::make_shared<const KEIdentifierSet>(KEIdentifierSet{7, 8});
    fields.loopCounts = std::make_shared<const std::map<std::uint64_t, std::int64_t>>(
        std::map<std::uint64_t, std::int64_t>{{7, 3}});
    fields.selectedLoopIndex = 1;
    fields.hoveredLayer = 4;
    fields.executionOrder = std::make_shared<const KEIdentifierList>(KEIdentifierList{2, 3});
    fields.backwardsEdges = std::make_shared<const std::vector<KEConnectionModel>>();
    return fields;
}

TEST(KEGraphProps, EqualArgumentsMakeEqualPropsAndEachFieldMatters) {
    const KEGraphPropsRef base = KEGraphProps::make(baseFields());
    EXPECT_TRUE(KEGraphProps::isEqual(base, base));
    // Equal values in other objects.
    EXPECT_TRUE(base->isEqualToGraphProps(*KEGraphProps::make(baseFields())));

    struct Change {
        const char* name;
        std::function<void(KEGraphProps::Fields&)> apply;
    };
    const Change changes[] = {
        {"focus", [](auto& f) { f.focus = KEEditorFocus::viewer(); }},
        {"port value",
         [](auto& f) {
             f.portValues = std::make_shared<const KEPortValues>(KEValuesMap{{7, KEValue::valueWithFloat(2)}});
         }},
        {"port values absent", [](auto& f) { f.portValues = nullptr; }},
        {"connected ports", [](auto& f) { f.connectedPorts = std::make_shared<const KEIdentifierSet>(); }},
        {"loop counts", [](auto& f) { f.loopCounts = nullptr; }},
        {"selected loop index", [](auto& f) { f.selectedLoopIndex = 2; }},
        {"hovered layer", [](auto& f) { f.hoveredLayer = 0; }},
        {"execution order",
         [](auto& f) {
             f.executionOrder = std::make_shared<const KEIdentifierList>(KEIdentifierList{3, 2});
         }},
        {"backwards edges", [](auto& f) { f.backwardsEdges = nullptr; }},
        {"drag target on one side",
         [](auto& f) {
             f.dragTarget =
                 KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, 1, 2, 0);
         }},
        {"show execution order", [](auto& f) { f.debugShowExecutionOrder = true; }},
        {"show hidden", [](auto& f) { f.debugShowHiddenPatchesAndPorts = true; }},
        {"highlight backwards", [](auto& f) { f.debugHighlightBackwardsConnections = true; }},
    };
    for (const Change& change : changes) {
        KEGraphProps::Fields fields = baseFields();
        change.apply(fields);
        const KEGraphPropsRef changed = KEGraphProps::make(fields);
        EXPECT_FALSE(base->isEqualToGraphProps(*changed)) << change.name;
        EXPECT_FALSE(changed->isEqualToGraphProps(*base)) << change.name;
    }
}

TEST(KEGraphProps, AbsentOnBothSidesIsEqualAndDragTargetsCompareByValue) {
    KEGraphProps::Fields empty;
    EXPECT_TRUE(KEGraphProps::make(empty)->isEqualToGraphProps(*KEGraphProps::make(empty)));

    KEGraphProps::Fields a = baseFields();
    KEGraphProps::Fields b = baseFields();
    a.dragTarget = KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, 1, 2, 0);
    b.dragTarget = KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, 1, 2, 0);
    EXPECT_TRUE(KEGraphProps::make(a)->isEqualToGraphProps(*KEGraphProps::make(b)));
    EXPECT_FALSE(KEGraphProps::isEqual(KEGraphProps::make(a), nullptr));
    EXPECT_TRUE(KEGraphProps::isEqual(nullptr, nullptr));
}

TEST(KEGraphProps, DescriptionNamesItsKeys) {
    const std::string description = KEGraphProps::make(baseFields())->description();
    for (const char* key : {"focus", "portValues", "connectedPorts", "loopCounts", "selectedLoopIndex",
                            "hoveredLayer", "layerRowModels", "backwardsEdges", "executionOrder",
                            "dragTarget", "showExecOrder", "showHidden", "showBackwards"}) {
        EXPECT_NE(description.find(key), std::string::npos) << key;
    }
    EXPECT_NE(description.find("executionOrder = (2, 3)"), std::string::npos) << description;
}

} // namespace
