// Helpers for the views that stand in for layers.
//
// Qt widgets never animate a change of their properties by themselves, so switching implicit animations
// off has nothing to do; the call stays where a view must follow its model at once, to say so.
// affineTransformToLayer maps the unit square of one view into another as a translation plus a scale.

#pragma once

#include <QTransform>

class QWidget;

inline void ke_disableActions(QWidget&) {}

// The transform that takes the unit square (0, 0, 1, 1) of `layer` to where it lies in `other` (null: the
// top-level window of `layer`): a translation to the square's origin there, scaled by its width and height.
// Views in different windows are related through their screen positions.
QTransform affineTransformToLayer(const QWidget& layer, const QWidget* other);
