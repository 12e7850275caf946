#include "core/text/unicode.h"

#include <gtest/gtest.h>

#include <optional>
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

// Cut to a room counted in bytes, where a cut inside a character would be the easy way to fill it.
TEST(TextUtf8, ShortenedCutsWholeCharactersAndDropsWhiteSpaceBeforeTheEllipsis) {
    struct Case {
        std::string text;
        std::size_t room;  // bytes
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"Standard", 8, "Standard"},
        {"Standard", 7, "Stan\u2026"},
        {"", 0, ""},
        {"Grün", 5, "Grün"},                                  // two bytes for ü: fits whole
        {"Grüner", 6, "Gr\u2026"},                            // not "Gr" and half of ü
        {"Übung", 5, "Ü\u2026"},
        {"Übung", 4, "\u2026"},                               // "…" alone
        {"Tee \U0001F3CC Box", 10, "Tee\u2026"},              // the space before "…" goes
        {"Tee \U0001F3CC Box", 11, "Tee \U0001F3CC\u2026"},
        {"Tee \U0001F3CC Box", 5, "Te\u2026"},
        {"Eisen\u00a0und", 9, "Eisen\u2026"},                 // no-break space is white space too
        {"\u7df4\u7fd2\u5834", 8, "\u7df4\u2026"},            // three bytes each
        {"ab", 1, std::nullopt},                              // not even "…"
    };
    for (const auto& c : cases) {
        const auto got = text::shortened(c.text, [&](std::string_view t) { return t.size() <= c.room; });
        EXPECT_EQ(got, c.want) << c.text << " in " << c.room;
        if (got) {
            EXPECT_TRUE(text::valid_utf8(*got)) << *got;
        }
    }
}

// A text that goes on beyond what is shown always ends in "…", even when it would fit whole.
TEST(TextUtf8, WithEllipsisKeepsTheLongestStartThatFitsBeforeIt) {
    struct Case {
        std::string text;
        std::size_t room;  // bytes
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"Standard", 11, "Standard\u2026"},  // the whole text and "…"
        {"Standard", 10, "Standar\u2026"},
        {"Grüner", 6, "Gr\u2026"},          // not "Gr" and half of ü
        {"Tee ", 7, "Tee\u2026"},           // the space before "…" goes
        {"", 3, "\u2026"},
        {"ab", 2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::with_ellipsis(c.text, [&](std::string_view t) { return t.size() <= c.room; }), c.want)
            << c.text << " in " << c.room;
}

// A field's limit counts characters, not bytes: each well-formed UTF-8 sequence is one, and so is
// each byte that starts none.
TEST(TextUtf8, CharactersAreWholeSequencesOrSingleBrokenBytes) {
    const std::string u40 = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\u00e4";
        return s;
    }();
    const std::pair<std::string, size_t> cases[] = {
        {std::string(40, 'a') + "bcd", 43},
        {u40, 40},                                       // 80 bytes
        {std::string(39, 'a') + "\u20ac", 40},           // 42 bytes
        {"\U0001F3CC\U0001F3CCx", 3},                   // 4-byte characters
        {"ab\xff" "cd", 5},                              // a broken byte counts as one
        {"\xe2\x82" "abc", 5},                           // a cut-off sequence: each byte alone
        {"\xe2\x82", 2},
        {"\xc0\xaf", 2},                                 // an overlong form is no character
        {"", 0},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(kestrin::text::char_count(text), count) << text;
}
