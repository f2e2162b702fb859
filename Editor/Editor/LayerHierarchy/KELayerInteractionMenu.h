// The layer interaction menu: what the "Touch" button of a layer row offers. First the interactions the
// editor can attach to the layer (tap, scroll, swipe, double tap, long press, hover), then one entry per
// output port of the layer, grouped by port category, that shows that output in the graph.
//
// Pure: the items are built from the layer patch and whether the previewed device takes mouse input; each
// item's action hands its request to the target given, which the panel controller turns into one editor
// call (one undo step). The actions are fixed when the menu is built, so later changes to the layer do not
// change an open menu.

#pragma once

#include "Model/KEPatchModel.h"
#include "SharedViews/KEPopoverMenuController.h"

#include <cstdint>
#include <string>
#include <vector>

// The interaction prototypes the menu adds.
inline constexpr const char* kKETapInteractionPrototype = "builtin.layer.interaction";
inline constexpr const char* kKEScrollInteractionPrototype = "lattix.scroll";
inline constexpr const char* kKESwipeInteractionPrototype = "lattix.kineticSwitch";
inline constexpr const char* kKEDoubleTapInteractionPrototype = "lattix.doubleTap";
inline constexpr const char* kKELongPressInteractionPrototype = "lattix.longPress";
inline constexpr const char* kKEHoverInteractionPrototype = "builtin.layer.hover";

// Where the menu's picks go. `component` is -1 for none, 0 or 1 for the X or Y of the layer's position
// that a scroll or swipe drives.
class KELayerInteractionMenuTarget {
  public:
    virtual ~KELayerInteractionMenuTarget() = default;
    virtual void addLayerInteraction(std::uint64_t layer, const std::string& prototype, std::int64_t component) = 0;
    virtual void addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) = 0;
};

// The items for `layerPatch`: eight interactions (scrolls and swipes only with a Position input, tag 2;
// hover only when the device takes mouse input), then the outputs: the uncategorized ones first under
// "Outputs", then each named category in case-insensitive order under its own name, each group after a
// separator. `target` must outlive the items' actions.
std::vector<KEMenuItem> KEInteractionInsertionMenuItemsForPatch(const KEPatchModelRef& layerPatch,
                                                                bool deviceTakesMouseInput,
                                                                KELayerInteractionMenuTarget& target);
