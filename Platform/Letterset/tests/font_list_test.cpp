#include "Letterset/font_list.h"
#include "Letterset/font_names.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::letterset {
namespace {

TEST(KTAvailableFontFamilies, ListsEachInstalledFamilyOnce) {
    testing::useTestFonts();
    EXPECT_EQ(KTAvailableFontFamilies(), std::vector<std::string>{"DejaVu Sans"});
}

TEST(KTAvailableMembersOfFontFamily, ListsFacesByPostScriptNameFromLightToHeavy) {
    testing::useTestFonts();
    const std::vector<KTFontFamilyMember> expected{{"DejaVuSans", "Book"}, {"DejaVuSans-Bold", "Bold"}};
    EXPECT_EQ(KTAvailableMembersOfFontFamily("DejaVu Sans"), expected);
    EXPECT_TRUE(KTAvailableMembersOfFontFamily("Helvetica Neue").empty());
    EXPECT_TRUE(KTAvailableMembersOfFontFamily("").empty());
}

TEST(KTSystemFontGetOptions, EveryOptionNamesAFaceTheResolverReads) {
    const std::vector<std::string>& options = KTSystemFontGetOptions();
    ASSERT_FALSE(options.empty());
    for (const std::string& option : options) {
        SCOPED_TRACE(option);
        KTFontFace face;
        EXPECT_TRUE(KTParseFontStyle(option, face));
    }
    // "System-Bold" is the sans-serif family in bold, whatever is installed.
    testing::useTestFonts();
    const KTFontFace bold = KTResolveFontName(std::string(KTFontSystemName) + "-Bold");
    EXPECT_EQ(bold.weight, 700);
    EXPECT_EQ(bold.families.substr(bold.families.rfind(',') + 1), "sans-serif");
}

} // namespace
} // namespace kelvo::letterset
