/*
 * Compares the built-in card fonts with the installed font files and pins the rules of text layout
 * on top of them. FontFile is the independent reference: it asks FreeType for glyph numbers and
 * unscaled advances, and the tests build the expected positions from those. Layout yields one
 * entry per character, with the origin `x` where the glyph is drawn and `end` where the next cell
 * begins; width and wrapping are checked against the same sums. The last tests follow a glyph
 * number from layout into a path builder and look at the outline it leaves.
 */
#include "premium/card/fonts.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <cmath>
#include <string>

namespace premium::card {
namespace {

using fonts::CONDENSED_BOLD;
using fonts::MEDIUM;
using fonts::REGULAR;

// Each value also serves as an index into FontFile's list of paths, so a face added here needs its
// file at the same position there.
constexpr std::array<std::uint8_t, 3> FONTS = {REGULAR, MEDIUM, CONDENSED_BOLD};

// The font files as npm installed them, read with FreeType apart from the code under test: the
// built-in copies must give the same glyphs and advances.
class FontFile {
public:
    explicit FontFile(std::uint8_t font) {
        static constexpr const char* FILES[] = {"barlow/400Regular/Barlow_400Regular.ttf",
                                                "barlow/500Medium/Barlow_500Medium.ttf",
                                                "barlow-condensed/700Bold/BarlowCondensed_700Bold.ttf"};
        // EXPECT and not ASSERT, because googletest allows fatal assertions only in functions
        // returning void, which a constructor is not. A failed load is reported with its path.
        EXPECT_EQ(FT_Init_FreeType(&lib_), 0);
        std::string path = std::string(KESTRIN_FONT_DIR) + "/" + FILES[font];
        EXPECT_EQ(FT_New_Face(lib_, path.c_str(), 0, &face_), 0) << path;
    }
    ~FontFile() {
        // The face goes first: closing the library also destroys the faces it still owns, and the
        // handle would then be stale.
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    std::uint32_t glyph(char32_t c) const { return FT_Get_Char_Index(face_, c); }
    // Advance of the character at `size`.
    float advance(char32_t c, float size) const {
        FT_Fixed adv = 0;
        // Without scaling FreeType answers in font units, so no size has to be set on the face and
        // nothing is rounded to pixels. With 1000 units to the em, an advance of 600 at size 24
        // would give 600 * 24 / 1000 = 14.4.
        FT_Get_Advance(face_, glyph(c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv);
        return static_cast<float>(adv) * size / static_cast<float>(face_->units_per_EM);
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST(CardFonts, VerticalMetricsGiveALineHeightOf1_2TimesTheSize) {
    for (std::uint8_t font : FONTS) {
        SCOPED_TRACE(int(font));
        // Ascent equals the size and descent is negative, below the baseline: 24 + 4.8 + 0 = 28.8,
        // which is 1.2 * 24. At size 12 the same ratio gives 14.4.
        fonts::Metrics m = fonts::metrics(font, 24);
        EXPECT_FLOAT_EQ(m.ascent, 24);
        EXPECT_FLOAT_EQ(m.descent, -4.8f);
        EXPECT_FLOAT_EQ(m.line_gap, 0);
        EXPECT_FLOAT_EQ(fonts::line_height(font, 12), 14.4f);
    }
}

TEST(CardFonts, DigitsAreTabularAndCentredInTheCellOfZero) {
    for (std::uint8_t font : FONTS) {
        SCOPED_TRACE(int(font));
        FontFile file(font);
        const float size = 24, spacing = 2.4f;
        const float cell = file.advance(U'0', size);
        // If the 1 were as wide as the 0, the offset below would be zero and the checks would pass
        // without any centring.
        ASSERT_LT(file.advance(U'1', size), cell) << "the fixture needs a narrow 1";

        EXPECT_EQ(fonts::width(font, "10", size, spacing), fonts::width(font, "11", size, spacing));
        auto run = fonts::layout(font, "11", size, spacing);
        ASSERT_EQ(run.size(), 2u);
        // Half of the spare width goes before the digit, and `end` still counts the whole cell
        // plus spacing, so the second 1 sits at the first one's `end` plus the same offset.
        EXPECT_FLOAT_EQ(run[0].x, (cell - file.advance(U'1', size)) / 2);
        EXPECT_FLOAT_EQ(run[0].end, cell + spacing);
        EXPECT_FLOAT_EQ(run[1].x, cell + spacing + (cell - file.advance(U'1', size)) / 2);
        EXPECT_FLOAT_EQ(run[1].end, 2 * (cell + spacing));
    }
}

TEST(CardFonts, WidthIsTheSumOfAdvancesPlusSpacingAfterEveryCharacter) {
    // No kerning: "AV" and "To" are kerned pairs in most faces and must not move closer.
    const std::u32string text = U"AVTo 7 Wäß";
    const std::string utf8 = "AVTo 7 W\u00e4\u00df";
    for (std::uint8_t font : FONTS) {
        SCOPED_TRACE(int(font));
        FontFile file(font);
        for (float spacing : {0.0f, 2.4f}) {
            float want = 0;
            // The 7 is a digit and takes the cell of 0; the other characters keep their own
            // advance. Spacing is added after the last character too, so it is part of the total
            // width.
            for (char32_t c : text) want += (c == U'7' ? file.advance(U'0', 24) : file.advance(c, 24)) + spacing;
            auto run = fonts::layout(font, utf8, 24, spacing);
            ASSERT_EQ(run.size(), text.size());
            for (std::size_t i = 0; i < text.size(); ++i) EXPECT_EQ(run[i].glyph, file.glyph(text[i])) << i;
            EXPECT_NEAR(run.back().end, want, 1e-3);
            EXPECT_EQ(fonts::width(font, utf8, 24, spacing), run.back().end);
        }
    }
}

TEST(CardFonts, EmptyTextHasNoGlyphsWidthOrLines) {
    EXPECT_TRUE(fonts::layout(REGULAR, "", 12, 1).empty());
    EXPECT_EQ(fonts::width(REGULAR, "", 12, 1), 0);
    EXPECT_TRUE(fonts::wrap(REGULAR, "", 12, 100).empty());
    // A no-break space counts as white space here, so text made only of blanks yields no lines
    // rather than one empty line.
    EXPECT_TRUE(fonts::wrap(REGULAR, " \t\u00a0\n ", 12, 100).empty());
}

TEST(CardFonts, CharactersTheCardUsesHaveRealGlyphsInEveryFace) {
    for (std::uint8_t font : FONTS) {
        for (std::string_view c : {"\u2013", "\u00b7", "\u2026", "\u00e4", "\u00f6", "\u00fc", "\u00df", "\u00c4"}) {
            auto run = fonts::layout(font, c, 12, 0);
            ASSERT_EQ(run.size(), 1u) << c;
            // Glyph 0 is the font's mark for a missing character; a text using one of these would
            // show that placeholder on the card.
            EXPECT_NE(run[0].glyph, 0u) << int(font) << " " << c;
        }
    }
}

TEST(CardFonts, UnmappedAndBrokenCharactersTakeGlyphZeroAndItsAdvance) {
    FontFile file(REGULAR);
    // An emoji, a private-use character and a stray continuation byte (read as U+FFFD).
    auto run = fonts::layout(REGULAR, "\U0001F600x\uE000\x80", 20, 0);
    ASSERT_EQ(run.size(), 4u);
    EXPECT_EQ(run[0].glyph, 0u);
    EXPECT_EQ(run[2].glyph, 0u);
    // Compared with the file and not with 0, so the check holds whether or not the face has a
    // glyph for U+FFFD.
    EXPECT_EQ(run[3].glyph, file.glyph(U'\uFFFD'));
    const float missing = run[0].end;
    EXPECT_GT(missing, 0);
    // At spacing 0 the difference of two neighbouring ends is one advance, here that of the
    // private-use character. It must equal the emoji's, as both show the same glyph.
    EXPECT_FLOAT_EQ(run[2].end - run[1].end, missing);
}

struct WrapCase {
    const char* name;
    std::string text;
    // The maximum width: the width of this text at spacing 0, plus `delta`.
    std::string measure;
    float delta;
    std::vector<std::string> lines;
};

TEST(CardFonts, WrapIsGreedyOverWordsSplitAtAnyWhiteSpace) {
    const std::vector<WrapCase> cases = {
        {"everything fits", "Distances come from GSPro", "Distances come from GSPro", 0, {"Distances come from GSPro"}},
        {"a width just short breaks before the last word", "Distances come from GSPro",
         "Distances come from GSPro", -0.01f, {"Distances come from", "GSPro"}},
        {"runs of spaces, tabs and no-break spaces count as one space", "  one \t two\u00a0\u00a0three\n",
         "one two three", 0, {"one two three"}},
        {"breaks never leave white space at a line's ends", "one \t two  three", "one two", 0.01f,
         {"one two", "three"}},
        {"two one-letter words wider than the width stand alone", "a b", "a", -0.5f, {"a", "b"}},
        {"a word wider than the width stays whole", "Gapping", "Gap", 0, {"Gapping"}},
        {"long words each on their own line", "Gapping card export", "Gap", 0, {"Gapping", "card", "export"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Measuring a sample text keeps the cases free of font-dependent numbers; face and size
        // must match the call to wrap. With delta 0 the limit is the exact width of the sample, so
        // "everything fits" shows that a line may fill the limit completely.
        const float max = fonts::width(REGULAR, c.measure, 11, 0) + c.delta;
        EXPECT_EQ(fonts::wrap(REGULAR, c.text, 11, max), c.lines);
    }
}

TEST(CardFonts, GlyphOutlinesArePlacedAtThePenOriginWithYDownwards) {
    // "H" at size 100 with its origin at (10, 200): its stems stand on the baseline and reach up
    // to the cap height, inside the advance cell.
    const std::uint32_t h = fonts::layout(CONDENSED_BOLD, "H", 100, 0)[0].glyph;
    const float adv = fonts::width(CONDENSED_BOLD, "H", 100, 0);
    draw::PathBuilder builder;
    draw::Pen pen{builder, 10, 200};
    fonts::draw_glyphs(CONDENSED_BOLD, h, pen, 100);
    draw::Path path = builder.finish();
    auto box = path.bounds();
    ASSERT_TRUE(box);
    EXPECT_GT(box->first.x, 10);
    EXPECT_LT(box->second.x, 10 + adv);
    // The largest y is the lowest point, as y grows downwards. An outline that kept the font's
    // upward y would reach below 200 instead.
    EXPECT_FLOAT_EQ(box->second.y, 200);  // the baseline
    EXPECT_GT(box->first.y, 100);         // below the ascent line
    EXPECT_LT(box->first.y, 160);         // a capital reaches well above half the ascent
    // Every contour is closed.
    std::size_t moves = 0, closes = 0;
    for (draw::Verb v : path.verbs) {
        moves += v == draw::Verb::Move;
        closes += v == draw::Verb::Close;
    }
    // Without this an empty path would pass the next check with 0 equal to 0.
    EXPECT_GE(moves, 1u);
    EXPECT_EQ(moves, closes);
}

TEST(CardFonts, GlyphsWithoutAnOutlineAddNothing) {
    draw::PathBuilder builder;
    draw::Pen pen{builder, 0, 0};
    fonts::draw_glyphs(REGULAR, fonts::layout(REGULAR, " ", 12, 0)[0].glyph, pen, 12);
    // Both calls draw into one builder, so the single check at the end covers the blank glyph and
    // the number out of range.
    fonts::draw_glyphs(REGULAR, 1u << 30, pen, 12);  // no such glyph
    EXPECT_TRUE(builder.finish().verbs.empty());
}

}  // namespace
}  // namespace premium::card
