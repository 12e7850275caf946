#pragma once
// A laid-out gapping card to pixels and files: the raster at 300 dpi, the PNG and PDF encodings,
// and the writing of a file that readers never see half-written. All four touch no shared state,
// so several exports may run at once on threads of their own.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "premium/card/card.h"

namespace premium::card::draw {

// A card unit is 3 pixels: 1680 × 2382 pixels at 300 dots per inch.
inline constexpr std::uint32_t PIXELS_PER_UNIT = 3;
inline constexpr std::uint32_t IMAGE_WIDTH = 1680;
inline constexpr std::uint32_t IMAGE_HEIGHT = 2382;

// The raster of a card: 8-bit RGB, 3 bytes a pixel, rows top to bottom without padding.
struct Image {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Draws the items in order, anti-aliased, source over, non-zero fills: shapes in card units scaled
// by 3, texts as glyph outlines in pixels. Items with coordinates that are not finite, a negative
// size or a colour outside the palette are left out. Never fails.
Image image(const Card& card);

// A PNG file: RGB, 8 bits, not interlaced, with a pHYs chunk of 11811 pixels per metre (300 dpi)
// and no other ancillary chunk. The error is the encoder's message.
std::expected<std::string, std::string> png(const Image& image);

// A one-page PDF 1.7 file holding the image, Flate-compressed, centred at 300 dpi on an A4 page,
// or on US Letter when `letter` is set. Never fails.
std::string pdf(const Image& image, bool letter);

// Stores the bytes as `target` (kestrin::files::replace): writes a hidden sibling
// ".{name}.{unique}.part" (".card.{unique}.part" when a name that long would pass the file
// system's limit), created exclusively, forces it to storage and renames it over the target. On
// failure the sibling is removed, the target is unchanged, and the error is the system's text of
// the failure (about the target, never naming the part file). First removes the target's part
// files an earlier export left behind, once they are an hour old.
std::expected<void, std::string> write(const std::filesystem::path& target, std::string_view bytes);

}  // namespace premium::card::draw
