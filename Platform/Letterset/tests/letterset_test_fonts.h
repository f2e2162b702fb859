// The fonts the Letterset tests measure with: DejaVu Sans and DejaVu Sans Bold from fonts-dejavu-core,
// and nothing else, whatever the machine has installed.

#pragma once

#include "Letterset/font_files.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::letterset::testing {

inline void useTestFonts() {
    static const bool installed =
        KTUseOnlyFontFiles({std::string(KELVO_TEST_FONT_DIR) + "/DejaVuSans.ttf",
                            std::string(KELVO_TEST_FONT_DIR) + "/DejaVuSans-Bold.ttf"});
    ASSERT_TRUE(installed) << "the fonts-dejavu-core package provides the test fonts";
}

} // namespace kelvo::letterset::testing
