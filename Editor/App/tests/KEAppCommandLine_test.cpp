#include "KEAppCommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(KEAppCommandLine, FileURLsBecomePathsAndOtherArgumentsStay) {
    struct Case {
        const char* argument;
        const char* expected;
    };
    const Case cases[] = {
        {"file:///home/ann/Proto%20One.lattix", "/home/ann/Proto One.lattix"},
        {"/home/ann/Proto.lattix", "/home/ann/Proto.lattix"},
        {"relative/Proto.kelvo", "relative/Proto.kelvo"},
        {"lattix-docs:///documentation/", "lattix-docs:///documentation/"},
        {"lattix-legal://licenses", "lattix-legal://licenses"},
        {"file://otherhost/share/x.lattix", "file://otherhost/share/x.lattix"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEAppCommandLine::documentOrURL(QString::fromUtf8(c.argument)), c.expected) << c.argument;
    }
}

} // namespace
