// KEEnumValueComponent: the editor of enumerated ports (Integer, subtype Enumeration). It shows the name of
// the current option in a dropdown; a click opens the menu of every option name, and a press held and then
// dragged sideways scrubs through the options (once a scrub has begun, the click does not fire). Each pick
// and each scrub step is sent up the responder chain as a new Integer value.
//
// The names are the port's editor data's enumOptions, the option at index i standing for the value i; a
// port without names shows and scrubs its integer as a plain number. The scope (of this class, no
// identifier) holds whether a scrub is under way, which gives the label its editing look.
//
// Main thread only.

#pragma once

#include "Values/KEDropdownComponent.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the scrub gesture of the enum's label sends.
class KEEnumValueScrubActions {
  public:
    virtual ~KEEnumValueScrubActions() = default;
    virtual void mouseScrubbed(const kelvo::quiltwork::QWComponent& sender,
                               kelvo::quiltwork::QWGestureRecognizer& gesture) const = 0;
};

class KEEnumValueComponent final : public KEPortValueDynamicComponent,
                                   public KEDropdownMenuResponder,
                                   public KEEnumValueScrubActions {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    // None without a port.
    static std::shared_ptr<KEPortValueDynamicComponent> make(const KEPortValueEditorArguments& arguments);

    // The option names of the port, in their stored order (empty when it has none).
    static std::vector<std::string> optionNames(const KEPortModel& port);
    // The value a scrub of `distance` points reaches from `start` (none reads as 0): one option per 20
    // points without modifiers (0.5 per point with Shift, 0.005 with Option), truncated toward zero and
    // kept within the options when there are any.
    static KEValueRef valueForScrubbing(const KEPortModel& port, const KEValueRef& start, double distance,
                                        std::uint32_t modifierFlags);

    bool enabled() const { return enabled_; }
    // The dropdown inside.
    std::shared_ptr<const KEDropdownComponent> dropdown() const;

    // The dropdown's pick: the object is the Integer value of the picked option, sent even when current.
    void menuPickedObject(const kelvo::quiltwork::QWComponent& menu, const std::any& object) const override;
    void mouseScrubbed(const kelvo::quiltwork::QWComponent& sender,
                       kelvo::quiltwork::QWGestureRecognizer& gesture) const override;
    // The scope's scrubbing flag, at once.
    void beginScrubbing() const;
    void endScrubbing() const;

    KEEnumValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                         kelvo::quiltwork::QWComponentRef component, bool enabled);

  private:
    void send(const KEValueRef& value) const;

    bool enabled_;
};
