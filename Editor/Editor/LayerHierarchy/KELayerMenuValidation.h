// Which layer commands the menus offer, and how their items read, from what the panel knows about the
// selection. Pure: the panel gathers the facts from the focus, the current patch and its rows; toolbar
// items take only `enabled`, menu items also the title and the check mark when given.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum class KELayerCommand : std::uint8_t {
    ShowPatchInfo,
    BringToFront,
    BringForward,
    SendBackward,
    SendToBack,
    CreatePatchGroup,
    UngroupPatches,
    CreateComponent,
    CreateLayerMask,
    AddToLayerMask,
    ToggleLayerEnabled,
    Other,
};

// What the current patch's selection is made of.
enum class KESelectionType : std::uint8_t { Nothing = 0, Patches = 1, Layers = 2, Mixed = 3 };

struct KELayerMenuFacts {
    KESelectionType selectionType = KESelectionType::Nothing;
    std::size_t selectedCount = 0;
    std::uint64_t selectedPatch = 0; // the first selected, 0 for none
    // Every selected patch can be grouped in the current patch.
    bool selectionGroupable = false;
    // Only group layers are selected.
    bool selectionIsGroupLayers = false;
    bool selectedIsMask = false;   // the first selected layer masks others
    bool selectedIsMasked = false; // the first selected layer is masked
    bool someLayerHasEnable = false;
    bool toggleWouldShow = false; // some selected layer is hidden now
};

struct KELayerMenuValidation {
    bool enabled = true;
    std::optional<std::string> title;
    std::optional<bool> checked;
};

KELayerMenuValidation KEValidateLayerCommand(KELayerCommand command, const KELayerMenuFacts& facts);
