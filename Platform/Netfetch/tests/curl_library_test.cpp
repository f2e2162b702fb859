#include "Netfetch/curl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::netfetch::detail {
namespace {

struct UnusableRow {
    const char* name;
    const char* fileName;
    const char* reason; // part of what the loader says
};

TEST(CurlLibrary, AnUnusableLibraryGivesNoFunctionsAndNamesItselfWithTheLoadersReason) {
    const UnusableRow rows[] = {
        {"no such file", "libkelvo-absent-curl.so.4", "cannot open shared object file"},
        {"a library without curl's functions", "libm.so.6", "undefined symbol: curl_global_init"},
    };
    for (const UnusableRow& row : rows) {
        SCOPED_TRACE(row.name);
        CurlLibrary library(row.fileName);
        EXPECT_EQ(library.api(), nullptr);
        const std::string error = library.error();
        const std::string start =
            std::string("Web transfers need ") + row.fileName + ", which could not be loaded: ";
        EXPECT_EQ(error.rfind(start, 0), 0u) << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_EQ(library.api(), nullptr) << "a second use tries no more";
        EXPECT_EQ(library.error(), error);
    }
}

TEST(CurlLibrary, TheProcessLibcurlOpensOnceWithEveryFunction) {
    const CurlApi* api = CurlLibrary::process().api();
    ASSERT_NE(api, nullptr) << CurlLibrary::process().error();
    EXPECT_EQ(CurlLibrary::process().api(), api);
    EXPECT_EQ(CurlLibrary::process().error(), "");
    EXPECT_STREQ(api->easyStrerror(CURLE_OK), "No error");
}

} // namespace
} // namespace kelvo::netfetch::detail
