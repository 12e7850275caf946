#include "premium/card/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "premium/card/fonts.h"

namespace premium::card::draw {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

Item paper() { return {Item::Rect{0, 0, SHEET_WIDTH, SHEET_HEIGHT, PAPER}}; }

Rgb pixel(const Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * 3;
    return {p[0], p[1], p[2]};
}

// Columns (or rows) of a pixel box that hold any pixel other than paper.
struct Ink {
    int first = -1, last = -1;
};
Ink ink_columns(const Image& img, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    Ink ink;
    for (std::uint32_t x = x0; x < x1; ++x)
        for (std::uint32_t y = y0; y < y1; ++y)
            if (pixel(img, x, y) != PALETTE[PAPER]) {
                if (ink.first < 0) ink.first = static_cast<int>(x);
                ink.last = static_cast<int>(x);
                break;
            }
    return ink;
}
Ink ink_rows(const Image& img, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    Ink ink;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            if (pixel(img, x, y) != PALETTE[PAPER]) {
                if (ink.first < 0) ink.first = static_cast<int>(y);
                ink.last = static_cast<int>(y);
                break;
            }
    return ink;
}

TEST(CardImage, ShapesAreFilledInTheirPaletteColoursAtThreePixelsAUnit) {
    Card card{{paper(), {Item::Rect{100, 100, 50, 20, INK}}, {Item::Circle{300, 300, 10, AMBER}},
               {Item::Triangle{400, 400, 30, BROWN}}, {Item::Curve{{40, 600}, {100, 560}, {160, 600}, 2, DARK_AMBER}}}};
    Image img = image(card);
    ASSERT_EQ(img.width, 1680u);
    ASSERT_EQ(img.height, 2382u);
    ASSERT_EQ(img.pixels.size(), 1680u * 2382u * 3u);

    EXPECT_EQ(pixel(img, 0, 0), PALETTE[PAPER]);
    EXPECT_EQ(pixel(img, 1679, 2381), PALETTE[PAPER]);
    // The rectangle covers pixels 300..449 × 300..359 exactly, with no blur at its edges.
    EXPECT_EQ(pixel(img, 300, 300), PALETTE[INK]);
    EXPECT_EQ(pixel(img, 449, 359), PALETTE[INK]);
    EXPECT_EQ(pixel(img, 299, 330), PALETTE[PAPER]);
    EXPECT_EQ(pixel(img, 450, 330), PALETTE[PAPER]);
    EXPECT_EQ(pixel(img, 375, 360), PALETTE[PAPER]);
    EXPECT_EQ(pixel(img, 900, 900), PALETTE[AMBER]);
    EXPECT_EQ(pixel(img, 900, 932), PALETTE[PAPER]);  // just outside the radius of 30 pixels
    // The triangle's apex is at the top middle, its base at the bottom.
    EXPECT_EQ(pixel(img, 1245, 1260), PALETTE[BROWN]);
    EXPECT_EQ(pixel(img, 1203, 1205), PALETTE[PAPER]);
    EXPECT_EQ(pixel(img, 1203, 1288), PALETTE[BROWN]);
    // The curve's middle (t = 1/2) lies at (100, 580) units: a 6-pixel stroke through it.
    EXPECT_EQ(pixel(img, 300, 1740), PALETTE[DARK_AMBER]);
    EXPECT_EQ(pixel(img, 300, 1750), PALETTE[PAPER]);
}

TEST(CardImage, BrokenItemsAreLeftOutAndDrawingGoesOn) {
    const std::vector<Item> broken = {
        {Item::Rect{10, 10, -5, 20, INK}},
        {Item::Rect{NaN, 10, 5, 20, INK}},
        {Item::Rect{10, 10, 5, std::numeric_limits<float>::infinity(), INK}},
        {Item::Rect{10, 10, 5, 20, 7}},
        {Item::Circle{10, 10, NaN, INK}},
        {Item::Triangle{NaN, 10, 5, INK}},
        {Item::Curve{{10, 10}, {NaN, 10}, {20, 10}, 1, INK}},
        {Item::Text{"Driver", NaN, 10, 20, 12, 0, false, fonts::REGULAR, INK}},
        {Item::Text{"Driver", 10, 10, 20, 12, 0, false, fonts::REGULAR, 200}},
        {Item::Text{"   ", 10, 10, 20, 12, 0, false, fonts::REGULAR, INK}},
    };
    for (const Item& item : broken) {
        Card card{{paper(), item, {Item::Rect{100, 100, 10, 10, SECONDARY}}}};
        Image img = image(card);
        EXPECT_EQ(ink_columns(img, 0, 200, 0, 200).first, -1) << item.v.index();
        // A broken item must not stop the items after it.
        EXPECT_EQ(pixel(img, 310, 310), PALETTE[SECONDARY]) << item.v.index();
    }
}

TEST(CardImage, RightAlignedTextEndsAtItsEdgeWhateverItsSpacing) {
    // The last glyph's advance ends at 3 × x: with or without spacing, "HH" inks the same last column.
    auto last_ink = [](float spacing) {
        Card card{{paper(), {Item::Text{"HH", 300, 100, 30, 20, spacing, true, fonts::CONDENSED_BOLD, INK}}}};
        return ink_columns(image(card), 600, 1000, 290, 400).last;
    };
    const int plain = last_ink(0);
    ASSERT_GT(plain, 850);
    EXPECT_LT(plain, 900);
    EXPECT_EQ(last_ink(5), plain);
    // The left-aligned text starts at its edge: the first ink lies within the first glyph's cell.
    Card card{{paper(), {Item::Text{"HH", 300, 100, 30, 20, 5, false, fonts::CONDENSED_BOLD, INK}}}};
    const Ink left = ink_columns(image(card), 600, 1300, 290, 400);
    EXPECT_GE(left.first, 900);
    EXPECT_LT(left.first, 910);
}

TEST(CardImage, TextIsCentredVerticallyInItsBox) {
    // Size 20 in a box 30 high at y 100 (pixels: 60 px text in a 90 px box from row 300). The
    // ascent-to-descent band of 72 px is centred: the baseline is at 300 + 9 + 60 = 369, so a
    // capital's ink ends in row 368 and starts near the cap height above it.
    Card card{{paper(), {Item::Text{"H", 100, 100, 30, 20, 0, false, fonts::CONDENSED_BOLD, INK}}}};
    const Ink rows = ink_rows(image(card), 290, 400, 280, 420);
    EXPECT_EQ(rows.last, 368);
    EXPECT_GT(rows.first, 309);
    EXPECT_LT(rows.first, 340);
}

}  // namespace
}  // namespace premium::card::draw
