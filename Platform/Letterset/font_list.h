// Font lists: the installed font families and their faces, for the font menus of the editor, and the
// names under which the system font is offered.
//
// Faces are named by their PostScript names, the names documents carry and KTResolveFontName reads back.
// The system font has no file of its own: it is offered as KTFontSystemName with one face per option
// ("System-Bold"), which the resolver reads as the generic sans-serif family at that style.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::letterset {

// The family name of the system font.
inline constexpr std::string_view KTFontSystemName = "System";

// The system font's face options, in menu order (light to heavy); each is a style KTParseFontStyle reads.
const std::vector<std::string>& KTSystemFontGetOptions();

// One face of an installed family.
struct KTFontFamilyMember {
    std::string postScriptName;
    std::string displayName; // the face's style name ("Bold", "Condensed Oblique")

    bool operator==(const KTFontFamilyMember&) const = default;
};

// The families of the current font configuration that have at least one face with a PostScript name,
// each once, sorted without regard to case.
std::vector<std::string> KTAvailableFontFamilies();

// The faces of a family (its primary family name, as KTAvailableFontFamilies lists it), each PostScript
// name once, from light to heavy, upright before slanted, narrow before wide; none for an unknown family.
std::vector<KTFontFamilyMember> KTAvailableMembersOfFontFamily(std::string_view family);

} // namespace kelvo::letterset
