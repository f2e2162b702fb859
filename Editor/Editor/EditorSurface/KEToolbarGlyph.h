// KEToolbarGlyph: the small monochrome pictures of the editor's and the viewer's toolbar buttons, drawn
// rather than loaded, in the toolbar's foreground colour: "toolbar_export", "toolbar_share",
// "toolbar_help", "LayerPickerPlus", "toolbar_reload", "toolbar_record" and "toolbar_options", in the given
// colour (the toolbar's text colour). An unknown name gives an empty icon.

#pragma once

#include <QColor>
#include <QIcon>

#include <string_view>

QIcon KEToolbarGlyph(std::string_view name, const QColor& colour);
