// Font names: how a font name as prototypes and documents carry it ("HelveticaNeue-Bold", "Georgia",
// "DejaVuSans-Oblique") becomes a face that the text stack can look up: a family, a weight, a slant and
// a width.
//
// Documents name fonts by PostScript-style names made on another platform, so most names are not
// installed here. A name is taken, in this order, as the PostScript name of an installed font, as the
// family name of an installed font, as "Family-Style" with a style we can read ("Bold", "LightItalic",
// "CondensedBlack"), and finally as a family name as written. Whatever the name, the family list ends
// with the generic sans-serif family, so an unknown name still resolves to a usable face and never to
// nothing. Text measurement and drawing both go through this, so they agree on the face.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::letterset {

enum class KTFontSlant { Upright, Italic };

// Widths as the CSS and OpenType scales number them, 100 = normal.
inline constexpr int KTFontStretchCondensed = 75;
inline constexpr int KTFontStretchNormal = 100;
inline constexpr int KTFontStretchExpanded = 125;

struct KTFontFace {
    // Comma-separated family names, most wanted first; the last is always "sans-serif".
    std::string families = "sans-serif";
    int weight = 400; // OpenType scale: 100 thin to 900 black, 400 regular, 700 bold
    KTFontSlant slant = KTFontSlant::Upright;
    int stretch = KTFontStretchNormal;

    bool operator==(const KTFontFace&) const = default;
};

// The face a font name stands for. An absent or empty name gives the system face (sans-serif, regular).
// Consults the installed fonts of the current font configuration; never fails.
KTFontFace KTResolveFontName(std::optional<std::string_view> name);

// The style part of a "Family-Style" name read into `face` (weight, slant, stretch): true when every word
// of it is a known style word ("Bold", "Italic", "Ultra", "Light", ...), and false, leaving `face` as it
// was, otherwise.
bool KTParseFontStyle(std::string_view style, KTFontFace& face);

} // namespace kelvo::letterset
