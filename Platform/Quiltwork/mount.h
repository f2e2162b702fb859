// Mounting: showing a laid-out component tree as widgets.
//
// QWMountComponentLayout walks a layout and gives every component that has a view a widget, inside the
// widget of the nearest enclosing component that has one (or the inner widget that component keeps its
// content in, see QWComponent::childMountView), or in the widget it is given, for the rest:
//
// - Widgets are reused: inside each widget, the n-th component of a view class mounted there gets the
//   widget that the n-th component of that view class had in the previous mount. Other widgets are made
//   (by the view class's factory, or the stock view of a stock leaf) and those no longer used are
//   destroyed (later, once control returns to the event loop). Widgets are stacked in mounting order:
//   a background under its component, an overlay over it.
// - A widget's frame is its component's frame in the layout (y down), moved by the layout's edge insets
//   (negative insets place it outside the frame), with its edges rounded to whole points, so neighbours
//   that touch in the layout touch on screen.
// - View attributes are applied when their value differs from the one applied to that widget last; an
//   attribute a reused widget no longer gets is taken off (a setter's view's own value is put back, a
//   custom attribute's unapplicator runs). Stock views get their component's typed fields.
// - Controllers hear of it in the order QWComponentController gives; components mounted before that are
//   not in the new layout are unmounted, and their controllers told, after the new ones are mounted and
//   before unused widgets go.
//
// `previouslyMounted` is what the previous mount into the same widget answered. `supercomponent` is the
// component that the root component's actions travel to next (a controller that mounts a tree of its own
// inside its component's view passes its component); without one, the root's next responder is `view`.
//
// QWMountComponentLayoutBeside mounts one more subtree into a widget, at `origin` (the widget's coordinates),
// leaving what earlier mounts put there as it is: nothing is reused, released or restacked; its widgets go
// on top and join the widget's pool, so that the next QWMountComponentLayout into it finds and reuses them
// when it is told of the answered components among the previously mounted ones. For a host that mounts the
// parts of a large tree that come into view one by one between passes over the whole tree.
//
// QWUnmountComponents unmounts components without mounting others: their controllers are told, and their
// widgets are hidden but kept for a later mount into the same place.
//
// Main thread only.

#pragma once

#include "Quiltwork/component_layout.h"
#include "Quiltwork/view_configuration.h"

#include <memory>
#include <unordered_set>

class QWidget;

namespace kelvo::quiltwork {

using QWMountedComponents = std::unordered_set<QWComponentRef>;

QWMountedComponents QWMountComponentLayout(const QWComponentLayout& layout, QWidget* view,
                                           const QWMountedComponents& previouslyMounted,
                                           const QWComponentRef& supercomponent);

QWMountedComponents QWMountComponentLayoutBeside(const QWComponentLayout& layout, QWPoint origin,
                                                 QWidget* view, const QWComponentRef& supercomponent);

void QWUnmountComponents(const QWMountedComponents& components);

// Applies one attribute to the view `component` is mounted on now, as a mount would (only when the value
// differs from the one applied there last), and records it as applied, so that the next mount of a newer
// version of the component compares with what the view shows. For a controller that shows a change in
// place instead of building and mounting a new tree of the same shape; the component keeps its own
// attributes. False when the component has no mounted view.
bool QWApplyMountedViewAttribute(const QWComponent& component, const QWViewAttribute& attribute,
                                 const QWAttributeValue& value);

// The component mounted on a widget now, or null.
QWComponentRef qw_component(const QWidget* view);

// The process-wide debug mode of component views: while it is on, mounting names every widget it mounts
// after its component's class (QObject::objectName), so tools that show the widget tree show components.
class QWComponentDebugController {
  public:
    static bool debugMode();
    static void setDebugMode(bool debugMode);
};

} // namespace kelvo::quiltwork
