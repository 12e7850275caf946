#pragma once
// The gapping card's fonts: three Barlow faces built into the program, the text layout that turns
// a text into placed glyphs, a greedy word wrap, and the glyph outlines as vector paths. Widths
// measured here are exactly the widths the rasteriser draws.
//
// One character is one glyph: no kerning, ligatures, shaping or fallback. Digits take the width
// of "0" and sit centred in it, so figures in a column line up whatever the digits.
// Every call reads its face afresh from the built-in bytes, with a FreeType library of the calling
// thread, so exports on several threads never share FreeType state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "premium/card/path.h"

namespace premium::card::fonts {

// Font indices, as a card's text items store them.
inline constexpr std::uint8_t REGULAR = 0;         // Barlow Regular
inline constexpr std::uint8_t MEDIUM = 1;          // Barlow Medium
inline constexpr std::uint8_t CONDENSED_BOLD = 2;  // Barlow Condensed Bold

// One glyph of a laid-out run: `x` is the left edge of its advance cell from the run's start,
// `end` the pen position after it, letter spacing included.
struct Placed {
    std::uint32_t glyph = 0;
    float x = 0;
    float end = 0;
    friend bool operator==(const Placed&, const Placed&) = default;
};

// Global metrics of a face at a size (unhinted): ascent above the baseline (positive), descent
// (negative) and line gap.
struct Metrics {
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
};

// An index other than 0, 1 or 2 is a programming error and stops the program, as does a face that
// does not parse ("a compiled-in font").
Metrics metrics(std::uint8_t font, float size);
// Ascent − descent + line gap: 1.2 × size for the card's faces.
float line_height(std::uint8_t font, float size);

// The text's characters (UTF-8; a broken sequence counts as U+FFFD) laid out at `size` with
// `spacing` added after every character. An unmapped character takes glyph 0 and its advance.
std::vector<Placed> layout(std::uint8_t font, std::string_view text, float size, float spacing);
// The `end` of the last placed glyph, 0 for the empty text.
float width(std::uint8_t font, std::string_view text, float size, float spacing);

// Greedy word wrap measured at spacing 0: words are split at Unicode white space and joined by one
// space; a word wider than `max_width` stands whole on a line of its own. No words, no lines.
std::vector<std::string> wrap(std::uint8_t font, std::string_view text, float size, float max_width);

// Appends the glyph's outline at `size` to the pen's path, origin at the pen's (x0, y0). A glyph
// without an outline adds nothing.
void draw_glyphs(std::uint8_t font, std::uint32_t glyph, draw::Pen& pen, float size);

}  // namespace premium::card::fonts
