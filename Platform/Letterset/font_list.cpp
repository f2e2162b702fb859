#include "Letterset/font_list.h"

#include "Letterset/fontconfig_handles.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <tuple>

namespace kelvo::letterset {

namespace {

// The fonts of the current configuration that match `pattern`, with the listed objects.
FcFontSetPtr listFonts(FcPattern* pattern) {
    const FcObjectSetPtr objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr));
    if (!objects) {
        return nullptr;
    }
    return FcFontSetPtr(FcFontList(nullptr, pattern, objects.get()));
}

std::string stringOf(FcPattern* font, const char* object) {
    FcChar8* text = nullptr;
    if (FcPatternGetString(font, object, 0, &text) != FcResultMatch || text == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(text);
}

int integerOf(FcPattern* font, const char* object, int fallback) {
    int number = 0;
    return FcPatternGetInteger(font, object, 0, &number) == FcResultMatch ? number : fallback;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    const auto lower = [](const std::string& text) {
        std::string folded = text;
        for (char& c : folded) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return folded;
    };
    const std::string la = lower(a);
    const std::string lb = lower(b);
    return la != lb ? la < lb : a < b;
}

} // namespace

const std::vector<std::string>& KTSystemFontGetOptions() {
    static const std::vector<std::string> options{"UltraLight", "Thin", "Light", "Regular", "Medium",
                                                  "Semibold",   "Bold", "Heavy", "Black"};
    return options;
}

std::vector<std::string> KTAvailableFontFamilies() {
    const FcPatternPtr pattern(FcPatternCreate());
    const FcFontSetPtr fonts = pattern ? listFonts(pattern.get()) : nullptr;
    std::set<std::string> unique;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        const std::string family = stringOf(font, FC_FAMILY);
        if (!family.empty() && !stringOf(font, FC_POSTSCRIPT_NAME).empty()) {
            unique.insert(family);
        }
    }
    std::vector<std::string> families(unique.begin(), unique.end());
    std::sort(families.begin(), families.end(), lessIgnoringCase);
    return families;
}

std::vector<KTFontFamilyMember> KTAvailableMembersOfFontFamily(std::string_view family) {
    const std::string name(family);
    const FcPatternPtr pattern(FcPatternCreate());
    if (name.empty() || !pattern ||
        !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()))) {
        return {};
    }
    const FcFontSetPtr fonts = listFonts(pattern.get());
    struct Face {
        int weight;
        int slant;
        int width;
        KTFontFamilyMember member;
    };
    std::vector<Face> faces;
    std::set<std::string> seen;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        // A font lists every family it belongs to; it is a member of the first one only, as the family list
        // names it.
        std::string postScriptName = stringOf(font, FC_POSTSCRIPT_NAME);
        if (stringOf(font, FC_FAMILY) != name || postScriptName.empty() ||
            !seen.insert(postScriptName).second) {
            continue;
        }
        std::string style = stringOf(font, FC_STYLE);
        faces.push_back({integerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR),
                         integerOf(font, FC_SLANT, FC_SLANT_ROMAN),
                         integerOf(font, FC_WIDTH, FC_WIDTH_NORMAL),
                         {postScriptName, style.empty() ? postScriptName : std::move(style)}});
    }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
        return std::tie(a.weight, a.slant, a.width, a.member.postScriptName) <
               std::tie(b.weight, b.slant, b.width, b.member.postScriptName);
    });
    std::vector<KTFontFamilyMember> members;
    members.reserve(faces.size());
    for (Face& face : faces) {
        members.push_back(std::move(face.member));
    }
    return members;
}

} // namespace kelvo::letterset
