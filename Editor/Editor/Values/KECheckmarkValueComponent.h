// The editors of Bool ports: KEPulseValueComponent (Bool subtype 1) shows a KEPulseButton, which makes the
// port true while pressed and false at the release; KECheckmarkValueComponent (every other Bool) shows a
// KECheckmarkButton, which flips the value at each click. The control mirrors the port's value, so a live
// value ticks the box or lights and fades the dot as a click does; outputs and bound inputs show it in a
// disabled control.
//
// Both turn the control's action into valueComponentChanged with the control's new state. On a patch node
// the control sits 2 points (times the size multiplier) lower than elsewhere, on the row's text.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"

#include "Quiltwork/component.h"

#include <utility>

// The control action the Bool editors hear.
class KEBooleanControlActions {
  public:
    virtual ~KEBooleanControlActions() = default;
    // The control's `checked` changed by a press; `sender` is the control's view component.
    virtual void booleanControlChanged(const kelvo::quiltwork::QWComponent& sender) const = 0;
};

class KEBooleanValueComponent : public KEPortValueDynamicComponent, public KEBooleanControlActions {
  public:
    KEBooleanValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                            kelvo::quiltwork::QWComponentRef component,
                            kelvo::quiltwork::QWComponentRef control);

    void booleanControlChanged(const kelvo::quiltwork::QWComponent& sender) const override;

    // The control's view component.
    const kelvo::quiltwork::QWComponentRef& control() const { return control_; }

  protected:
    // The control of view class `viewClass` for the arguments, inside its inset: {inset, control}.
    static std::pair<kelvo::quiltwork::QWComponentRef, kelvo::quiltwork::QWComponentRef>
    buildControl(const KEPortValueEditorArguments& arguments, const kelvo::quiltwork::QWViewClass& viewClass,
                 bool pulse);

    // The mounted control shows the new value's state.
    bool applyLiveValueInPlace(const KEValueRef& value) const override;

  private:
    kelvo::quiltwork::QWComponentRef control_;
};

class KECheckmarkValueComponent final : public KEBooleanValueComponent {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithArguments(const KEPortValueEditorArguments& arguments);

    using KEBooleanValueComponent::KEBooleanValueComponent;
};

class KEPulseValueComponent final : public KEBooleanValueComponent {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithArguments(const KEPortValueEditorArguments& arguments);

    using KEBooleanValueComponent::KEBooleanValueComponent;
};
