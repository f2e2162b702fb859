// KETextFieldValueComponent: the port value editor that shows a value as one line of text, for numbers,
// integers and strings, and for one component of a vector port (edited as a number). An input's text is
// clicked to begin editing, typed into (with arithmetic), stepped with the arrow keys and scrubbed with the
// mouse; an output's text is only shown.
//
// The editor keeps no value: each change goes up the responder chain at once (KEPortValueComponentResponder)
// and the host rebuilds it with the value and editing flag that result. While editing, the text as typed
// stays on screen (the state's text); once editing ends the formatted value shows again. Text that does
// not read as a value sends nothing, and Escape puts back the value from the start of editing.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"
#include "Values/KEValueFieldSupport.h"

#include <optional>
#include <string>

// The editor's transient state: the text as typed (none shows the formatted value) and whether a mouse
// scrub is under way.
struct KETextFieldValueComponentState {
    std::optional<std::string> text;
    bool scrubbing = false;

    static KETextFieldValueComponentState stateWithText(std::optional<std::string> text, bool scrubbing) {
        return {std::move(text), scrubbing};
    }
};

class KETextFieldValueComponent final : public KEPortValueDynamicComponent {
  public:
    // Float, Vec2, Vec3, Vec4, Integer, Bool or String (the host's order gives most of these to others).
    static bool canDisplayPort(const KEPortModel& port);
    // The editor of a whole port, formatted with the port's type info.
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithPort(const KEPortValueEditorArguments& arguments);
    // The editor of component `subport` (0 to 3) of a vector port: that number as a Float, formatted as a
    // Float of the port's subtype, always an input. None for another subport.
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithSubport(std::uint64_t subport, const KEPortModelRef& port, KEPortValueLocation location,
                   const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value,
                   bool editing);
    // The editor showing `value` as `formatValueAs` formats it; none without a port.
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithPort(const KEPortModelRef& port, const KETypeInfoRef& formatValueAs, bool isInput,
                const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value,
                bool editing);

    // The type the value is formatted and read as.
    const KETypeInfoRef& typeInfo() const { return typeInfo_; }
    // The text the field shows.
    const std::string& text() const { return text_; }

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KETextFieldValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                              kelvo::quiltwork::QWComponentRef component, KETypeInfoRef typeInfo,
                              std::string text);

  protected:
    bool applyLiveValueInPlace(const KEValueRef& value) const override;

  private:
    KETypeInfoRef typeInfo_;
    mutable std::string text_; // replaced only with a live value shown in place
};

class KETextFieldValueComponentController final : public KEPortValueDynamicComponentController,
                                                  public KEValueFieldActions,
                                                  public KEValueScrubGestureDelegate {
  public:
    std::shared_ptr<const KETextFieldValueComponent> textFieldValueComponent() const;

    void fieldTextChanged(const kelvo::quiltwork::QWComponent& sender, const std::string& text) override;
    bool fieldCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command) override;
    void fieldClicked(const kelvo::quiltwork::QWComponent& sender,
                      kelvo::quiltwork::QWGestureRecognizer& gesture) override;
    void fieldScrubbed(const kelvo::quiltwork::QWComponent& sender,
                       kelvo::quiltwork::QWGestureRecognizer& gesture) override;
    void labelClicked(const kelvo::quiltwork::QWComponent&, kelvo::quiltwork::QWGestureRecognizer&) override {
    }

    void didUpdateComponent() override;
    void willUnmount() override;

  private:
    // Keeps the text shown while editing (and the scrubbing flag).
    void updateText(std::optional<std::string> text, kelvo::quiltwork::QWStateUpdateMode mode);
    void setScrubbing(bool scrubbing);
    // Ends the scrub begun here: the state, the cursor and the end action.
    void endScrubbing();
    void sendUpdateValue(const KEValueRef& value);
    // Arrow-key stepping; true when the command stepped the value.
    bool keyboardScrubWithCommand(KETextCommand command);

    bool scrubbing_ = false; // a scrub began here and has not ended
};
