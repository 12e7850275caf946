#pragma once
// The gapping card: a one-page sheet with the bag's carry, total, spread and side per club, laid
// out once as a list of drawing items in card units (1/100 inch; the sheet is 560 × 794, origin
// top left, y downwards). Drawing and files are in premium/card/draw.h.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "premium/bag/bag.h"
#include "premium/card/path.h"
#include "premium/gapping/gapping.h"
#include "premium/units/units.h"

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

// An English interface text to its translation (kestrin::i18n::tr in the program).
using Translate = std::function<std::string(std::string_view)>;
// A club code to its display name (kestrin::club::name in the program).
using ClubName = std::function<std::string(std::string_view)>;

// What the header says about the period: the period shown, today's local date, and the local date
// of the earliest usable shot the card is made from (an open period starts there).
struct PeriodRecord {
    gapping::Period period;
    gapping::Date today{};
    std::optional<gapping::Date> first_day;
};

// A laid-out card: its items in drawing order.
struct Card {
    std::vector<Item> items;

    // Lays the card out: the header with the title and the period, the column heads, one line per
    // bag club that has a row (with a gap line above it and an overlap note where marked), and
    // the footer with the unit, the shot count and the web address. Texts are measured with the
    // card fonts, so widths, right alignment, wrapping and truncation come out as drawn. Pure;
    // never fails: when the texts leave no room for the table, the table is left out.
    static Card of(const std::vector<gapping::Row>& rows, const std::vector<gapping::gaps::Mark>& marks,
                   const bag::Bag& bag, const PeriodRecord& period, const units::Distance& unit,
                   const Translate& translate, const ClubName& club_name);
};

// The date as the card writes it: "5 Mar 2026" (German "5. März 2026"), without the year when
// `with_year` is false. The month's abbreviation and the template are translated.
std::string date_text(gapping::Date date, bool with_year, const Translate& translate);

// The product's web address in capitals, as the footer prints it.
std::string web_address();

}  // namespace premium::card
