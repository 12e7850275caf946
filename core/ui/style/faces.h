#pragma once
// What the style reads from font files itself, through FreeType: a face's vertical metrics, which
// characters it has, and colour emoji as pictures. Internal to the style module.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/ui/style/style.h"

namespace kestrin::ui::style::faces {

// Whether the font file has a glyph for the character.
bool covers(std::span<const uint8_t> font_file, char32_t code);

// One colour emoji from a bitmap emoji font at the font's own size: straight-alpha RGBA, and
// where it stands on the baseline (pixels of that size).
struct EmojiPicture {
    int width = 0;
    int height = 0;
    int left = 0;          // from the pen position
    int top = 0;           // from the baseline up to the picture's top
    float advance = 0;     // pen advance
    float line = 0;        // the font's ascent minus its descent: the size a text size is matched to
    std::vector<uint8_t> premultiplied;  // RGBA, alpha premultiplied (as FreeType gives it)
};
// The emoji for `code`, none when the file is no colour font or lacks the character.
std::optional<EmojiPicture> emoji_picture(std::span<const uint8_t> font_file, char32_t code);

// The picture scaled to width × height by averaging the source pixels each target pixel covers,
// as straight-alpha RGBA (what the font texture holds).
std::vector<uint8_t> scale_to(const EmojiPicture& picture, int width, int height);

}  // namespace kestrin::ui::style::faces
