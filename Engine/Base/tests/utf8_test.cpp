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
    // Long ASCII runs are checked eight bytes at a time: faults at and across the edges of those runs.
    {"ill-formed byte after sixteen ASCII", "0123456789abcdef\xFF", "0123456789abcdef\xEF\xBF\xBD"},
    {"lone continuation ending an eight-byte run", "0123456\x80ghijklmn", "0123456\xEF\xBF\xBDghijklmn"},
    {"sequence across an eight-byte edge", "0123456\xC3\xA9ghijklmn", "0123456\xC3\xA9ghijklmn"},
    {"cut sequence after a long run", "0123456789\xE2\x82", "0123456789\xEF\xBF\xBD"},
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
