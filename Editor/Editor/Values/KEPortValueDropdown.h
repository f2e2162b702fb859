// What the port value editors built on a dropdown (enum, layer reference) share: the label's look from the
// host's styling, and when such an editor reacts at all.
//
// Main thread only.

#pragma once

#include "Values/KEDropdownComponent.h"
#include "Values/KEPortValueDynamicComponent.h"

struct KEPortValueDropdownLook {
    kelvo::quiltwork::QWMTextLabelComponentAttrs textAttributes;
    KEEditableTextComponentStyle style;
};

// No text of its own; the styling's font and field colour; left-aligned on an input, right-aligned on an
// output; hover colours from the styling, black on white while editing or scrubbing.
KEPortValueDropdownLook KEPortValueDropdownLookFor(const KEPortValueComponentStyling::Attributes& styling,
                                                   bool isInput);

// An input that its binding does not drive as a whole (no binding model counts as not bound).
bool KEPortValueEditorIsEnabled(const KEPortValueEditorArguments& arguments);

// The styling the host passed, or an empty one.
const KEPortValueComponentStyling::Attributes&
KEPortValueEditorStyling(const KEPortValueEditorArguments& arguments);
