#include "Base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvo::engine::isValidUtf8;
using kelvo::engine::makeValidUtf8;
using kelvo::engine::validUtf8;

struct Utf8Case {
    const char* name;
    std::string text;
    std::string valid;
};

const Utf8Case kCases[] = {
    {"ascii", "plain text", "plain text"},
    {"two three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
    {"byte that starts nothing", "\xFF\xC0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    // A cut sequence is one ill-formed part, followed by what comes after it.
    {"cut three-byte sequence", "\xE2\x82z", "\xEF\xBF\xBDz"},
    {"cut at the end", "ok\xF0\x9F\x98", "ok\xEF\xBF\xBD"},
    {"Latin-1 text", "caf\xE9", "caf\xEF\xBF\xBD"},
    {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
};

TEST(Utf8, ReplacesEachIllFormedPartWithOneReplacementCharacter) {
    for (const Utf8Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.text), c.text == c.valid);
        EXPECT_EQ(validUtf8(c.text), c.valid);
        EXPECT_TRUE(isValidUtf8(c.valid));
        std::string inPlace = c.text;
        EXPECT_EQ(makeValidUtf8(inPlace), c.text != c.valid);
        EXPECT_EQ(inPlace, c.valid);
    }
}

} // namespace
