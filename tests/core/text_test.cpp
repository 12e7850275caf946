#include "core/text/unicode.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrin;

TEST(TextUtf8, WellFormedOnlyWhenEverySequenceIs) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"Gap Wedge", true},
        {"7 \u00b7 soft \u2013 \U0001F3CC", true},  // two, three and four bytes
        {std::string("a\0b", 3), true},             // NUL is a character like any other
        {"\xF4\x8F\xBF\xBF", true},                 // U+10FFFF, the last one
        {"I\xE9", false},                           // Latin-1
        {"\x80", false},                            // a trail byte alone
        {"\xC0\xAF", false},                        // overlong
        {"\xED\xA0\x80", false},                    // an encoded surrogate
        {"\xF4\x90\x80\x80", false},                // above U+10FFFF
        {"ok \xE2\x82", false},                     // cut at the end
        {"\xE2\x82 ok", false},                     // cut in the middle
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}
