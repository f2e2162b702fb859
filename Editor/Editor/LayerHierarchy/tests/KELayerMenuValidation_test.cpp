// The layer commands' menu items: enabled, title and check mark for each kind of selection.

#include "LayerHierarchy/KELayerMenuValidation.h"

#include <gtest/gtest.h>

namespace {

using C = KELayerCommand;
using S = KESelectionType;

KELayerMenuFacts oneLayer() {
    KELayerMenuFacts facts;
    facts.selectionType = S::Layers;
    facts.selectedCount = 1;
    facts.selectedPatch = 7;
    facts.selectionGroupable = true;
    facts.someLayerHasEnable = true;
    return facts;
}

struct Case {
    const char* what;
    KELayerMenuFacts facts;
    C command;
    bool enabled;
    std::optional<std::string> title;
    std::optional<bool> checked;
};

TEST(KELayerMenuValidation, ItemsFollowTheSelection) {
    KELayerMenuFacts mask = oneLayer();
    mask.selectedIsMask = true;
    KELayerMenuFacts masked = oneLayer();
    masked.selectedIsMasked = true;
    KELayerMenuFacts two = oneLayer();
    two.selectedCount = 2;
    KELayerMenuFacts mixed = two;
    mixed.selectionType = S::Mixed;
    KELayerMenuFacts mixedUngroupable = mixed;
    mixedUngroupable.selectionGroupable = false;
    KELayerMenuFacts group = oneLayer();
    group.selectionIsGroupLayers = true;
    KELayerMenuFacts twoGroups = group;
    twoGroups.selectedCount = 2;
    KELayerMenuFacts hidden = oneLayer();
    hidden.toggleWouldShow = true;
    KELayerMenuFacts noEnable = oneLayer();
    noEnable.someLayerHasEnable = false;
    KELayerMenuFacts patches = oneLayer();
    patches.selectionType = S::Patches;
    const KELayerMenuFacts nothing;

    const std::vector<Case> cases{
        {"a mask", mask, C::CreateLayerMask, true, "Remove as Mask", true},
        {"a masked layer", masked, C::CreateLayerMask, false, "Use as Mask", false},
        {"two layers", two, C::CreateLayerMask, false, "Use as Mask", false},
        {"a plain layer", oneLayer(), C::CreateLayerMask, true, "Use as Mask", false},
        {"patches", patches, C::CreateLayerMask, false, "Use as Mask", false},
        {"a masked layer", masked, C::AddToLayerMask, true, "Remove from Mask", std::nullopt},
        {"a plain layer", oneLayer(), C::AddToLayerMask, true, "Add to Mask", std::nullopt},
        {"mixed", mixed, C::AddToLayerMask, false, "Add to Mask", std::nullopt},
        {"visible layers", oneLayer(), C::ToggleLayerEnabled, true, "Hide Layers", std::nullopt},
        {"a hidden layer", hidden, C::ToggleLayerEnabled, true, "Show Layers", std::nullopt},
        {"no Enable", noEnable, C::ToggleLayerEnabled, false, "Hide Layers", std::nullopt},
        {"one group", group, C::UngroupPatches, true, "Ungroup Layers", std::nullopt},
        {"two groups", twoGroups, C::UngroupPatches, false, "Ungroup Layers", std::nullopt},
        {"a plain layer", oneLayer(), C::UngroupPatches, false, "Ungroup Layers", std::nullopt},
        {"two layers", two, C::CreatePatchGroup, true, "Group Layers", std::nullopt},
        {"mixed", mixed, C::CreatePatchGroup, false, "Group Layers", std::nullopt},
        {"mixed", mixed, C::CreateComponent, true, std::nullopt, std::nullopt},
        {"mixed, not groupable", mixedUngroupable, C::CreateComponent, false, std::nullopt, std::nullopt},
        {"patches", patches, C::CreateComponent, false, std::nullopt, std::nullopt},
        {"mixed", mixed, C::BringForward, true, std::nullopt, std::nullopt},
        {"mixed", mixed, C::SendToBack, true, std::nullopt, std::nullopt},
        {"patches", patches, C::BringToFront, false, std::nullopt, std::nullopt},
        {"nothing", nothing, C::SendBackward, false, std::nullopt, std::nullopt},
        {"a layer", oneLayer(), C::ShowPatchInfo, true, std::nullopt, std::nullopt},
        {"mixed", mixed, C::ShowPatchInfo, false, std::nullopt, std::nullopt},
        {"nothing", nothing, C::Other, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const KELayerMenuValidation v = KEValidateLayerCommand(c.command, c.facts);
        EXPECT_EQ(v.enabled, c.enabled) << c.what << " " << static_cast<int>(c.command);
        EXPECT_EQ(v.title, c.title) << c.what << " " << static_cast<int>(c.command);
        EXPECT_EQ(v.checked, c.checked) << c.what << " " << static_cast<int>(c.command);
    }
}

} // namespace
