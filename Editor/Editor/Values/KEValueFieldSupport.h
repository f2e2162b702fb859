// What the text field and vector editors share: the actions their fields and gestures send to the editor's
// controller, the look of a value field, the click and scrub gestures, and the resize cursor of a scrub.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueComponentStyling.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "SharedViews/KEEditableTextComponent.h"

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>
#include <string>

// What a value editor's fields send to its controller; `sender` is the field (or label) that sent it.
class KEValueFieldActions {
  public:
    virtual ~KEValueFieldActions() = default;
    // Every change of the text typed into a field.
    virtual void fieldTextChanged(const kelvo::quiltwork::QWComponent& sender, const std::string& text) = 0;
    // An editing command of a field; true when the editor performed it, so the field does not.
    virtual bool fieldCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command) = 0;
    virtual void fieldClicked(const kelvo::quiltwork::QWComponent& sender,
                              kelvo::quiltwork::QWGestureRecognizer& gesture) = 0;
    virtual void fieldScrubbed(const kelvo::quiltwork::QWComponent& sender,
                               kelvo::quiltwork::QWGestureRecognizer& gesture) = 0;
    // A click on a component's label (the vector editor in the layer inspector).
    virtual void labelClicked(const kelvo::quiltwork::QWComponent& sender,
                              kelvo::quiltwork::QWGestureRecognizer& gesture) = 0;
};

// The scrub gesture recognizes together with the click beside it: a press held still and released both
// scrubs (nothing) and clicks. The fields carry no pan recognizer, the one kind a scrub must not share with.
class KEValueScrubGestureDelegate : public kelvo::quiltwork::QWGestureRecognizerDelegate {
  public:
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        kelvo::quiltwork::QWGestureRecognizer& recognizer,
        kelvo::quiltwork::QWGestureRecognizer& other) override;
};

// The text attributes of a value field or label: the styling's font, left for inputs and right for
// outputs, no background, truncated at the tail (or `lineBreakMode`).
kelvo::quiltwork::QWMTextLabelComponentAttrs KEValueFieldTextAttributes(
    std::string text, const KEPortValueComponentStyling::Attributes& styling, const KEThemeColor* color,
    bool isInput,
    kelvo::quiltwork::QWLineBreakMode lineBreakMode = kelvo::quiltwork::QWLineBreakMode::TruncatingTail);
// The hover colours of the styling and the given editing colours.
KEEditableTextComponentStyle KEValueFieldStyle(const KEPortValueComponentStyling::Attributes& styling,
                                               kelvo::quiltwork::QWColor editingForeground,
                                               kelvo::quiltwork::QWColor editingBackground);
// The styling's font size in points (the system size without a font).
double KEValueFieldFontSize(const KEPortValueComponentStyling::Attributes& styling);
// A width of `multiple` times the font size: fixed in patch nodes (sizing 0), a minimum elsewhere; and at
// least a line of the font high, whatever the text.
kelvo::quiltwork::QWComponentSize KEValueFieldSize(const KEPortValueComponentStyling::Attributes& styling,
                                                    double multiple);

// The field's gestures: a click, and a scrub unless `scrubs` is false.
void KEAddValueFieldGestures(kelvo::quiltwork::QWViewAttributeValueMap& attributes, bool scrubs);
// A click gesture that sends labelClicked.
void KEAddValueLabelGesture(kelvo::quiltwork::QWViewAttributeValueMap& attributes);

// A scrub of `editor` begins: the surface hears of it, and the left-right resize cursor shows while it lasts
// (the receivers push their own as well).
void KEBeginScrub(const kelvo::quiltwork::QWResponderRef& from, const KEPortValueDynamicComponent& editor);
// The scrub ends: the cursor goes and the surface hears of it (when the editor still has its path).
void KEEndScrub(const kelvo::quiltwork::QWResponderRef& from, const KEPortValueDynamicComponent* editor);

// Return asks the surface to end editing and Escape cancels it (putting back the value from its start);
// true when the command was one of the two.
bool KEEndEditingWithCommand(KEPortValueDynamicComponentController& controller, KETextCommand command);

// The modifier flags of the gesture's last event.
std::uint32_t KEScrubModifierFlags(const kelvo::quiltwork::QWGestureRecognizer& gesture);

// The horizontal movement of the gesture's last event in whole points (rounded down).
double KEScrubLastMovement(const kelvo::quiltwork::QWGestureRecognizer& gesture);
