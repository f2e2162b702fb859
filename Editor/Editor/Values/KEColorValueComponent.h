// KEColorValueComponent: the editor of colour ports (every Vec4 port, and Vec3 ports of the colour
// subtype), a KERoundColorWell as large as the row's font. Its controller gives the well three ways of
// changing the colour:
//
// - a click asks for editing (valueDidBeginEditing); once the host rebuilds the editor as editing, the
//   controller activates the well, which opens the shared picker, and every colour picked there is sent;
//   closing the picker asks for the end of editing; an editor rebuilt without editing deactivates the well;
// - a drag held still for a moment and then moved sideways scrubs the brightness, from the colour at the
//   start of the scrub, by the port's scrub multiplier per point (kept within 0 to 1);
// - a scrub while the picker is open moves the picker to the scrubbed colour.
//
// Every colour is sent as a value of the port's own type: a Vec4 keeps its alpha, a Vec3 gets red, green
// and blue only (its picker offers no alpha).
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"

#include "Model/KEValue.h"

#include "Quiltwork/gesture_recognizer.h"
#include "Toolbin/notification_center.h"

// A colour as hue, saturation and brightness (HSV, each 0 to 1 for colours within the unit cube) and alpha.
struct KEHSBColor {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double alpha = 1;
};

KEHSBColor KEHSBColorOf(const KEColor& color);
KEColor KEColorWithHSB(const KEHSBColor& color);
// The colour of `initial`'s hue, saturation and alpha at its brightness plus `delta`, kept within 0 to 1.
KEColor KEColorByScrubbingBrightness(const KEColor& initial, double delta);
// `color` as a value of the port's type: a Vec3 of red, green and blue for a Vec3 port, else a Vec4 (with
// the colour hint for a colour port).
KEValueRef KEColorValueForPort(const KEPortModel& port, const KEColor& color);

class KEColorValueComponent final : public KEPortValueDynamicComponent {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithArguments(const KEPortValueEditorArguments& arguments);

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KEColorValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                          kelvo::quiltwork::QWComponentRef component);

  protected:
    // The mounted well shows the new colour.
    bool applyLiveValueInPlace(const KEValueRef& value) const override;
};

class KERoundColorWell;

class KEColorValueComponentController final : public KEPortValueDynamicComponentController,
                                              public kelvo::quiltwork::QWGestureRecognizerDelegate {
  public:
    ~KEColorValueComponentController() override;

    std::shared_ptr<const KEColorValueComponent> colorComponent() const;
    KERoundColorWell* well() const;

    // The well's action: the user picked a colour.
    void pickedColor(const kelvo::quiltwork::QWComponent& sender);
    // A click on the well (asks for editing when it ends).
    void clicked(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);
    // The scrubbing recognizer's action; reads its translation, and its initial value it sets at the begin.
    void mouseScrubbed(const kelvo::quiltwork::QWComponent& sender,
                       kelvo::quiltwork::QWGestureRecognizer& gesture);
    // The picker closed: asks for the end of editing.
    void colorPanelClosed();

    // A scrub does not run beside a drag (pan) of the surroundings; every other pair may.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        kelvo::quiltwork::QWGestureRecognizer& recognizer,
        kelvo::quiltwork::QWGestureRecognizer& other) override;

    // Activates or deactivates the well as the component is editing or not.
    void didUpdateComponent() override;

  private:
    void stopObserving();

    kelvo::toolbin::NotificationToken pickerClosed_;
    bool cursorPushed_ = false;
};
