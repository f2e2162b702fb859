// bundleImageNamed: an image of a library's own resources, by name.
//
// A library keeps its images in its Qt resources under ":/<bundle>/", as "<name>.png" and, for screens of
// twice the density, "<name>@2x.png". The 2x image is preferred and comes with a device pixel ratio of 2,
// so both have the same size in points. Images are loaded once and then shared; any thread.

#pragma once

#include <QImage>
#include <QString>

namespace kelvo::toolbin {

// A null image when the bundle has no image of that name.
QImage bundleImageNamed(const QString& bundle, const QString& name);

} // namespace kelvo::toolbin
