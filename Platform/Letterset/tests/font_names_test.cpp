#include "Letterset/font_names.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kelvo::letterset {
namespace {

TEST(KTParseFontStyle, ReadsStyleWords) {
    struct Row {
        const char* style;
        int weight;
        KTFontSlant slant;
        int stretch;
    };
    const KTFontSlant up = KTFontSlant::Upright;
    const KTFontSlant it = KTFontSlant::Italic;
    const Row rows[] = {
        {"Regular", 400, up, 100},        {"Bold", 700, up, 100},       {"BoldItalic", 700, it, 100},
        {"Italic", 400, it, 100},         {"Oblique", 400, it, 100},    {"Thin", 100, up, 100},
        {"UltraLight", 200, up, 100},     {"ExtraLight", 200, up, 100}, {"Light", 300, up, 100},
        {"LightItalic", 300, it, 100},    {"Medium", 500, up, 100},     {"SemiBold", 600, up, 100},
        {"Semibold", 600, up, 100},       {"DemiBold", 600, up, 100},   {"ExtraBold", 800, up, 100},
        {"Heavy", 800, up, 100},          {"Black", 900, up, 100},      {"CondensedBold", 700, up, 75},
        {"Condensed Black", 900, up, 75}, {"Expanded", 400, up, 125},   {"bold_italic", 700, it, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        KTFontFace face;
        ASSERT_TRUE(KTParseFontStyle(row.style, face));
        EXPECT_EQ(face.weight, row.weight);
        EXPECT_EQ(face.slant, row.slant);
        EXPECT_EQ(face.stretch, row.stretch);
    }
}

TEST(KTParseFontStyle, RefusesUnknownWordsAndLeavesTheFaceAlone) {
    for (const char* style : {"", "Bar", "Ultra", "Bold2", "BoldFoo"}) {
        SCOPED_TRACE(style);
        KTFontFace face;
        face.weight = 123;
        EXPECT_FALSE(KTParseFontStyle(style, face));
        EXPECT_EQ(face.weight, 123);
    }
}

TEST(KTResolveFontName, ResolvesNamesInstalledOrNot) {
    testing::useTestFonts();
    struct Row {
        std::optional<std::string_view> name;
        KTFontFace face;
    };
    const KTFontSlant up = KTFontSlant::Upright;
    const Row rows[] = {
        // The system face.
        {std::nullopt, {"sans-serif", 400, up, 100}},
        {"", {"sans-serif", 400, up, 100}},
        // PostScript and family names of installed fonts.
        {"DejaVuSans-Bold", {"DejaVu Sans,sans-serif", 700, up, 100}},
        {"DejaVuSans", {"DejaVu Sans,sans-serif", 400, up, 100}},
        {"DejaVu Sans", {"DejaVu Sans,sans-serif", 400, up, 100}},
        // An installed family with a style read from the name.
        {"DejaVuSans-LightItalic", {"DejaVu Sans,sans-serif", 300, KTFontSlant::Italic, 100}},
        // Names made elsewhere: the family split into words, then as written.
        {"HelveticaNeue-Bold", {"Helvetica Neue,HelveticaNeue,sans-serif", 700, up, 100}},
        {"Georgia", {"Georgia,sans-serif", 400, up, 100}},
        // A dash that starts no style belongs to the family.
        {"Foo-Bar", {"Foo-Bar,sans-serif", 400, up, 100}},
        // A comma would start another family of the list.
        {"A,B", {"A B,sans-serif", 400, up, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name ? std::string(*row.name) : "absent");
        EXPECT_EQ(KTResolveFontName(row.name), row.face);
    }
}

} // namespace
} // namespace kelvo::letterset
