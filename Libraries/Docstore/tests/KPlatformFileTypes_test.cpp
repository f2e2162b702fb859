// KPlatformFileTypes: the accepted extensions of each kind and the platform names.

#include "Docstore/KPlatformFileTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

TEST(KPlatformFileTypes, ListsInTheirOrderBuiltOnce) {
    EXPECT_EQ(KPlatformFileTypes::imageTypes(), (Strings{"png", "jpg", "jpeg", "psd", "tiff", "tif"}));
    EXPECT_EQ(KPlatformFileTypes::videoTypes(), (Strings{"mp4", "mov"}));
    EXPECT_EQ(KPlatformFileTypes::audioTypes(), (Strings{"mp3", "aif", "aiff", "wav", "m4a"}));
    EXPECT_EQ(KPlatformFileTypes::modelTypes(), (Strings{"dae"}));
    EXPECT_EQ(KPlatformFileTypes::dataTypes(), (Strings{"json"}));
    EXPECT_EQ(&KPlatformFileTypes::imageTypes(), &KPlatformFileTypes::imageTypes());
}

TEST(KPlatformFileTypes, ExtensionsOutsideTheTablesAreInNoList) {
    for (const char* extension : {"gif", "PNG", "MOV", ""}) {
        for (const Strings* list : {&KPlatformFileTypes::imageTypes(), &KPlatformFileTypes::videoTypes(),
                                    &KPlatformFileTypes::audioTypes(), &KPlatformFileTypes::modelTypes(),
                                    &KPlatformFileTypes::dataTypes()}) {
            EXPECT_EQ(std::find(list->begin(), list->end(), extension), list->end()) << extension;
        }
    }
}

TEST(KPlatformFileTypes, PlatformNames) {
    Strings first = KAllPlatforms();
    EXPECT_EQ(first, (Strings{"Android", "iOS", "OSX", "watchOS"}));
    first.clear();
    EXPECT_EQ(KAllPlatforms().size(), 4u);
    EXPECT_EQ(KNativePlatform(), "OSX");
}

} // namespace
