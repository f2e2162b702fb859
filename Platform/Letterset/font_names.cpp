#include "Letterset/font_names.h"

#include "Letterset/fontconfig_handles.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::letterset {

namespace {

constexpr char kGenericFamily[] = "sans-serif";

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Commas separate the names of a family list, so a name must not bring its own.
std::string withoutCommas(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        if (c == ',') {
            c = ' ';
        }
    }
    return text;
}

// "HelveticaNeue" -> "Helvetica Neue": a word starts at a capital that follows a small letter.
std::string spacedCamelCase(std::string_view name) {
    std::string spaced;
    spaced.reserve(name.size() + 4);
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (at > 0 && isUpper(name[at]) && isLower(name[at - 1])) {
            spaced.push_back(' ');
        }
        spaced.push_back(name[at]);
    }
    return spaced;
}

// "BoldItalic" -> {"bold", "italic"}; blanks, underscores and hyphens separate words too.
std::vector<std::string> styleWords(std::string_view style) {
    std::vector<std::string> words;
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    };
    for (std::size_t at = 0; at < style.size(); ++at) {
        const char c = style[at];
        if (c == ' ' || c == '_' || c == '-') {
            flush();
            continue;
        }
        if (at > 0 && isUpper(c) && isLower(style[at - 1])) {
            flush();
        }
        word.push_back(lower(c));
    }
    flush();
    return words;
}

int openTypeWeight(int fcWeight) {
    const int weight = FcWeightToOpenType(fcWeight);
    return weight < 1 ? 400 : weight;
}

// The first font of the current configuration whose `object` (a string property) is `value`, as a face.
std::optional<KTFontFace> installedFace(const char* object, const std::string& value) {
    const FcPatternPtr pattern(FcPatternCreate());
    if (!pattern ||
        !FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str()))) {
        return std::nullopt;
    }
    const FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr));
    if (!objects) {
        return std::nullopt;
    }
    const FcFontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts || fonts->nfont < 1) {
        return std::nullopt;
    }
    FcPattern* font = fonts->fonts[0];
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) {
        return std::nullopt;
    }
    KTFontFace face;
    face.families = withoutCommas(reinterpret_cast<const char*>(family)) + "," + kGenericFamily;
    int number = 0;
    if (FcPatternGetInteger(font, FC_WEIGHT, 0, &number) == FcResultMatch) {
        face.weight = openTypeWeight(number);
    }
    if (FcPatternGetInteger(font, FC_SLANT, 0, &number) == FcResultMatch) {
        face.slant = number == FC_SLANT_ROMAN ? KTFontSlant::Upright : KTFontSlant::Italic;
    }
    if (FcPatternGetInteger(font, FC_WIDTH, 0, &number) == FcResultMatch && number > 0) {
        face.stretch = number;
    }
    return face;
}

} // namespace

bool KTParseFontStyle(std::string_view style, KTFontFace& face) {
    const std::vector<std::string> words = styleWords(style);
    if (words.empty()) {
        return false;
    }
    KTFontFace parsed = face;
    enum class Modifier { None, More, Semi } modifier = Modifier::None;
    for (const std::string& word : words) {
        const Modifier pending = modifier;
        modifier = Modifier::None;
        if (word == "ultra" || word == "extra") {
            modifier = Modifier::More;
        } else if (word == "semi" || word == "demi") {
            modifier = Modifier::Semi;
        } else if (word == "thin" || word == "hairline") {
            parsed.weight = 100;
        } else if (word == "light") {
            parsed.weight = pending == Modifier::More ? 200 : pending == Modifier::Semi ? 350 : 300;
        } else if (word == "ultralight" || word == "extralight") {
            parsed.weight = 200;
        } else if (word == "regular" || word == "roman" || word == "book" || word == "normal" ||
                   word == "plain") {
            parsed.weight = 400;
        } else if (word == "medium") {
            parsed.weight = 500;
        } else if (word == "semibold" || word == "demibold") {
            parsed.weight = 600;
        } else if (word == "bold") {
            parsed.weight = pending == Modifier::More ? 800 : pending == Modifier::Semi ? 600 : 700;
        } else if (word == "extrabold" || word == "ultrabold" || word == "heavy") {
            parsed.weight = 800;
        } else if (word == "black") {
            parsed.weight = pending == Modifier::More ? 950 : 900;
        } else if (word == "italic" || word == "oblique" || word == "it" || word == "slanted") {
            parsed.slant = KTFontSlant::Italic;
        } else if (word == "condensed" || word == "cond" || word == "narrow" || word == "compressed") {
            parsed.stretch = pending == Modifier::More   ? 62
                             : pending == Modifier::Semi ? 87
                                                         : KTFontStretchCondensed;
        } else if (word == "expanded" || word == "extended" || word == "wide") {
            parsed.stretch = pending == Modifier::More   ? 150
                             : pending == Modifier::Semi ? 112
                                                         : KTFontStretchExpanded;
        } else {
            return false;
        }
    }
    if (modifier != Modifier::None) {
        return false; // "Ultra" with nothing after it
    }
    face = parsed;
    return true;
}

KTFontFace KTResolveFontName(std::optional<std::string_view> name) {
    if (!name || name->empty()) {
        return KTFontFace{};
    }
    const std::string text(*name);
    if (std::optional<KTFontFace> face = installedFace(FC_POSTSCRIPT_NAME, text)) {
        return *face;
    }
    if (std::optional<KTFontFace> face = installedFace(FC_FAMILY, text)) {
        face->weight = 400;
        face->slant = KTFontSlant::Upright;
        face->stretch = KTFontStretchNormal;
        return *face;
    }

    KTFontFace face;
    std::string family = text;
    if (const std::size_t dash = text.rfind('-'); dash != std::string::npos && dash > 0) {
        KTFontFace styled;
        if (KTParseFontStyle(std::string_view(text).substr(dash + 1), styled)) {
            face = styled;
            family = text.substr(0, dash);
        }
    }
    // The family as installed when fontconfig knows it (it compares names ignoring case and blanks),
    // else the name split into words and the name as written, both of which fontconfig may alias.
    if (std::optional<KTFontFace> installed = installedFace(FC_FAMILY, family)) {
        face.families = installed->families;
        return face;
    }
    const std::string spaced = withoutCommas(spacedCamelCase(family));
    const std::string plain = withoutCommas(family);
    face.families = spaced == plain ? plain : spaced + "," + plain;
    face.families += ",";
    face.families += kGenericFamily;
    return face;
}

} // namespace kelvo::letterset
