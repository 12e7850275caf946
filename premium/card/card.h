#pragma once
// The gapping card: a one-page sheet with the bag's carry, total, spread and side per club, laid
// out once as a list of drawing items in card units (1/100 inch; the sheet is 560 × 794, origin
// top left, y downwards). Drawing and files are in premium/card/draw.h.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "premium/card/path.h"

namespace premium::card {

// Sheet size in card units.
inline constexpr float SHEET_WIDTH = 560;
inline constexpr float SHEET_HEIGHT = 794;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The card's colours, by the index an item stores.
inline constexpr std::uint8_t PAPER = 0;        // the page
inline constexpr std::uint8_t INK = 1;          // title, names, carry figures, rules, the arc
inline constexpr std::uint8_t SECONDARY = 2;    // period, heads, other figures, footer texts
inline constexpr std::uint8_t AMBER = 3;        // the ball, the overlap bar
inline constexpr std::uint8_t DARK_AMBER = 4;   // the second title word
inline constexpr std::uint8_t BROWN = 5;        // gap and overlap notes, gap triangles
inline constexpr std::uint8_t LIGHT_RULE = 6;   // rules between table lines
inline constexpr std::array<Rgb, 7> PALETTE = {{
    {244, 241, 234},
    {13, 21, 48},
    {74, 80, 104},
    {242, 179, 61},
    {183, 121, 31},
    {138, 90, 18},
    {201, 196, 182},
}};

// One drawing instruction, in card units. Later items paint over earlier ones.
struct Item {
    // Filled rectangle from (x, y) to (x + w, y + h).
    struct Rect {
        float x = 0, y = 0, w = 0, h = 0;
        std::uint8_t colour = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    // One line of text centred vertically in a box of height h whose top is y; x is the left
    // edge, or the right edge when `right` is set. `spacing` is added after every character.
    struct Text {
        std::string text;
        float x = 0, y = 0, h = 0, size = 0, spacing = 0;
        bool right = false;
        std::uint8_t font = 0;
        std::uint8_t colour = 0;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // Quadratic Bézier curve stroked with `width`.
    struct Curve {
        draw::Point from, ctrl, to;
        float width = 0;
        std::uint8_t colour = 0;
        friend bool operator==(const Curve&, const Curve&) = default;
    };
    struct Circle {
        float cx = 0, cy = 0, r = 0;
        std::uint8_t colour = 0;
        friend bool operator==(const Circle&, const Circle&) = default;
    };
    // Filled triangle with its apex at (x + size/2, y) and its base from (x, y + size) to
    // (x + size, y + size).
    struct Triangle {
        float x = 0, y = 0, size = 0;
        std::uint8_t colour = 0;
        friend bool operator==(const Triangle&, const Triangle&) = default;
    };

    std::variant<Rect, Text, Curve, Circle, Triangle> v;
    friend bool operator==(const Item&, const Item&) = default;
};

// A laid-out card: its items in drawing order.
struct Card {
    std::vector<Item> items;
};

}  // namespace premium::card
