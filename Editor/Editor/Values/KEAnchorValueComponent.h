// KEAnchorValueComponent: the editor of anchor ports (Vec2 and Vec3 ports of the anchor subtype), a
// KEAnchorView. A pick on the grid sends valueComponentChanged with the new anchor as a value of the port's
// own type (a Vec3 keeps its z); the grid's begin and end of a pick become valueDidBeginEditing and
// valueShouldEndEditing. So a click sends begin, change and end at once, and a drag the begin when it
// starts, a change for every movement and the end when it stops.
//
// Outputs and bound inputs show the anchor in a disabled grid, the marks of a bound input more strongly.
//
// Main thread only.

#pragma once

#include "Values/KEAnchorView.h"
#include "Values/KEPortValueDynamicComponent.h"

// `anchor` as a value of the port's type: a Vec3 port keeps the z of `current`.
KEValueRef KEAnchorValueForPort(const KEPortModel& port, KEFloatVec2 anchor, const KEValueRef& current);

class KEAnchorValueComponent final : public KEPortValueDynamicComponent, public KEAnchorViewDelegate {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithArguments(const KEPortValueEditorArguments& arguments);

    // The view's action: a new anchor was picked.
    void changeAnchor(const kelvo::quiltwork::QWComponent& sender) const;
    void anchorViewDidBeginEditing(KEAnchorView& view) const override;
    void anchorViewDidEndEditing(KEAnchorView& view) const override;

    KEAnchorValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                           kelvo::quiltwork::QWComponentRef component);

  protected:
    // The mounted grid shows the new anchor.
    bool applyLiveValueInPlace(const KEValueRef& value) const override;
};
