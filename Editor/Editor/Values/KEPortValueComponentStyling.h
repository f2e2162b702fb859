// The styling of port value editors: where a value is shown (KEPortValueLocation), the font, colours and
// sizing mode every editor takes from its host (KEPortValueComponentStyling::Attributes, one set for values
// that nothing drives and one for layer inputs driven by a binding or combiner), and getStyling, which gives
// the styling of each place.
//
// Colours are the theme's named colours, held by address: a copy of a styling shows the very same colour
// objects, and an empty field is a null colour. Main thread only, like the theme's fonts.

#pragma once

#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include "Quiltwork/drawing_values.h"

#include <cstdint>
#include <optional>

// Where a port value is shown.
enum class KEPortValueLocation : std::uint8_t {
    PatchNode = 0,
    LayerInspector = 1,
    CanvasOverlay = 2,
    CombinerPopover = 3,
    LoopValuesInspector = 4,
};

struct KEPortValueComponentStyling {
    struct Attributes {
        std::optional<kelvo::quiltwork::QWFont> font{};
        const KEThemeColor* mainColor = nullptr;
        const KEThemeColor* parentBackground = nullptr;
        const KEThemeColor* fieldColor = nullptr;
        const KEThemeColor* accentColor = nullptr;
        const KEThemeColor* hoverForeground = nullptr;
        const KEThemeColor* hoverBackground = nullptr;
        // 0 in patch nodes, 1 everywhere else; each editor says what the two mean for it.
        std::uint64_t sizing = 0;

        // Same font, the very same colour objects, same sizing.
        bool operator==(const Attributes&) const = default;
    };

    // Values that no binding or combiner drives.
    Attributes normal{};
    // Layer inputs driven by a combiner or a binding patch.
    Attributes bound{};

    bool operator==(const KEPortValueComponentStyling&) const = default;
};

// The styling of a place. `selected` is true for the ports of a selected layer row; `isInput` changes
// nothing; `patchColor` matters only in patch nodes. A location outside 1 to 4 styles like a patch node.
KEPortValueComponentStyling getStyling(bool selected, bool isInput, KEPortValueLocation location,
                                       KEPatchColor patchColor);

// The platform's plain black and white, which the loop values inspector uses.
const KEThemeColor& KESystemBlackColor();
const KEThemeColor& KESystemWhiteColor();
