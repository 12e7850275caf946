/*
 * Checks the card layout as a list of drawing items and, at the end, as pixels. Small helpers
 * build rows, a bag and a period, Card::of turns them into items, and the tests pick parts back
 * out by kind, colour, font, size and position, since items carry no label. Units are those of a
 * 560 by 794 sheet with margins at 40 and 520 and y growing downwards. The header grows down from
 * the top, the footer grows up from 762, and the table gets the room between, so a longer text in
 * either one moves or shrinks the rest.
 */
#include "premium/card/card.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "premium/card/draw.h"
#include "premium/card/fonts.h"

namespace premium::card {
namespace {

using fonts::CONDENSED_BOLD;
using fonts::MEDIUM;
using fonts::REGULAR;
using gapping::Date;
using gapping::Period;
using gapping::Row;
using gapping::gaps::Mark;

Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// English, with some texts replaced where a case needs them shorter, longer or German.
Translate translate(std::map<std::string, std::string, std::less<>> texts = {}) {
    // The English text is the key and must match the one asked for exactly, placeholders such as
    // {n} included; a key that misses has no effect and the English text comes back. The map moves
    // into the closure, so the returned function does not depend on the argument's lifetime.
    return [texts = std::move(texts)](std::string_view s) {
        auto it = texts.find(s);
        return it == texts.end() ? std::string(s) : it->second;
    };
}

std::string club_name(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"DR", "Driver"}, {"W3", "3-Wood"}, {"W5", "5-Wood"}, {"H4", "4-Hybrid"}, {"I4", "4-Iron"},
        {"I5", "5-Iron"}, {"I6", "6-Iron"}, {"I7", "7-Iron"}, {"I8", "8-Iron"},   {"I9", "9-Iron"},
        {"PW", "Pitching Wedge"}, {"GW", "Gap Wedge"}, {"SW", "Sand Wedge"}, {"LW", "Lob Wedge"}};
    auto it = names.find(code);
    // A code without a name stands for itself, which lets a case use clubs such as H5 without
    // adding them above.
    return it == names.end() ? std::string(code) : it->second;
}

gapping::Stats stats(double carry, double p10, double p90, double total, double side) {
    gapping::Stats s;
    s.carry = {carry, p10, p90};
    s.total = {total, total, total};
    s.side = {side, side, side};
    return s;
}

Row row(std::string code, std::size_t shots, std::optional<gapping::Stats> st, bool in_bag = true) {
    // The order here is that of Row's fields, with in_bag before the statistics, unlike the
    // parameters.
    return {std::move(code), shots, in_bag, std::move(st)};
}

bag::Bag bag_of(std::initializer_list<std::pair<const char*, const char*>> clubs) {
    bag::Bag b;
    for (auto [code, description] : clubs) b.clubs.push_back({code, description});
    return b;
}

// The fields are the period, the day of export and the day of the first shot. The last may stay
// empty here because a custom period brings its own first day.
const PeriodRecord APRIL{Period::custom(day(2026, 3, 5), day(2026, 4, 2)), day(2026, 4, 4), std::nullopt};

std::vector<Item::Text> texts(const Card& card) {
    // Keeps the order of the items, which tests use to compare sequences such as club names from
    // top to bottom.
    std::vector<Item::Text> out;
    for (const Item& i : card.items)
        if (auto* t = std::get_if<Item::Text>(&i.v)) out.push_back(*t);
    return out;
}
// The whole text must match, and the first match wins. The result is a copy, so it stays valid
// whatever happens to the card.
std::optional<Item::Text> find_text(const Card& card, std::string_view s) {
    for (auto& t : texts(card))
        if (t.text == s) return t;
    return std::nullopt;
}
// Colour tells the rules apart: LIGHT_RULE for the lines of the table, INK for the header and
// footer rules, AMBER for the bars that mark overlaps.
std::vector<Item::Rect> rects(const Card& card, std::uint8_t colour) {
    std::vector<Item::Rect> out;
    for (const Item& i : card.items)
        if (auto* r = std::get_if<Item::Rect>(&i.v); r && r->colour == colour) out.push_back(*r);
    return out;
}

// Items equal, floats within a thousandth of a unit.
void expect_items_near(const std::vector<Item>& got, const std::vector<Item>& want) {
    // Extra items at the end are accepted here, so a caller that wants an exact match compares the
    // sizes as well. The order is compared item by item.
    ASSERT_GE(got.size(), want.size());
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        // Must come before the visit: std::get on an item of another kind would throw, whereas
        // this reports the position and stops.
        ASSERT_EQ(got[i].v.index(), want[i].v.index());
        // The visit picks the kind from the expected item and reads the other one as the same
        // kind. The last branch, without a test of its own, is for triangles; a new kind of item
        // with other fields needs a branch before it.
        std::visit(
            [&](const auto& w) {
                using T = std::decay_t<decltype(w)>;
                const T& g = std::get<T>(got[i].v);
                EXPECT_EQ(g.colour, w.colour);
                if constexpr (std::is_same_v<T, Item::Rect>) {
                    EXPECT_TRUE(near(g.x, w.x) && near(g.y, w.y) && near(g.w, w.w) && near(g.h, w.h))
                        << g.x << " " << g.y << " " << g.w << " " << g.h;
                } else if constexpr (std::is_same_v<T, Item::Text>) {
                    EXPECT_EQ(g.text, w.text);
                    EXPECT_TRUE(near(g.x, w.x) && near(g.y, w.y) && near(g.h, w.h) && near(g.size, w.size) &&
                                near(g.spacing, w.spacing))
                        << g.text << ": " << g.x << " " << g.y << " " << g.h << " " << g.size << " " << g.spacing;
                    EXPECT_EQ(g.right, w.right) << g.text;
                    EXPECT_EQ(g.font, w.font) << g.text;
                } else if constexpr (std::is_same_v<T, Item::Curve>) {
                    EXPECT_TRUE(near(g.from.x, w.from.x) && near(g.from.y, w.from.y) && near(g.ctrl.x, w.ctrl.x) &&
                                near(g.ctrl.y, w.ctrl.y) && near(g.to.x, w.to.x) && near(g.to.y, w.to.y) &&
                                near(g.width, w.width));
                } else if constexpr (std::is_same_v<T, Item::Circle>) {
                    EXPECT_TRUE(near(g.cx, w.cx) && near(g.cy, w.cy) && near(g.r, w.r));
                } else {
                    EXPECT_TRUE(near(g.x, w.x) && near(g.y, w.y) && near(g.size, w.size)) << g.x << " " << g.y;
                }
            },
            want[i].v);
    }
}

Item text(std::string s, float x, float y, float h, float size, float spacing, bool right, std::uint8_t font,
          std::uint8_t colour) {
    // `y` is the top of a line box of height `h`, not the baseline. `x` is the left edge, or the
    // right edge when `right` is set, as for the figures and the period line.
    return {Item::Text{std::move(s), x, y, h, size, spacing, right, font, colour}};
}

// Twelve clubs with three shots each, one period line and a footer of two lines: the numbers
// the layout is drawn to.
struct Example {
    bag::Bag bag = bag_of({{"DR", ""}, {"W3", ""}, {"W5", ""}, {"H4", ""}, {"I5", ""}, {"I6", ""}, {"I7", ""},
                           {"I8", ""}, {"I9", ""}, {"PW", ""}, {"GW", ""}, {"SW", ""}});
    std::vector<Row> rows;
    // Both texts are shortened so that each fits on one footer line. Two lines of 13.2 ending at
    // 762 put the footer's top at 762 - 26.4 = 735.6, on which the expected numbers rest.
    Translate tr = translate({{"median of {n} shots \u00b7 side = median landing offset", "median of {n} shots"},
                              {"Distances come from GSPro and your R10. On the course they depend on your ball and "
                               "conditions.",
                               "Distances come from GSPro."}});
    Example() {
        // Three shots for each of twelve clubs give the 36 in the footnote, and a side of 2.6
        // shows as "3 R".
        for (const auto& c : bag.clubs) rows.push_back(row(c.code, 3, stats(150, 140, 160, 165, 2.6)));
    }
    // Builds from the members as they are at the call, so a test can change the bag, rows or texts
    // first.
    Card card() const { return Card::of(rows, {}, bag, APRIL, units::Distance::metres(), tr, club_name); }
};

TEST(CardLayout, TheWorkedExampleGivesTheDocumentedNumbersAndItems) {
    Example ex;
    const Card card = ex.card();
    const std::string period = "Period 5 Mar \u2013 2 Apr 2026 \u00b7 exported 4 Apr 2026";
    // The second word starts 6 units after the first one ends, and that end includes the letter
    // spacing after the last letter, as fonts::width counts it.
    const float x2 = 40 + fonts::width(CONDENSED_BOLD, "KESTRIN", 24, 0.96f) + 6;
    const float xe = x2 + fonts::width(CONDENSED_BOLD, "CONNECT", 24, 2.4f);
    // A second period line would push the header rule and all of the table down by 14.4, and the
    // fixed numbers below would no longer apply. The period must stay 16 units clear of the name
    // on its left.
    ASSERT_LE(fonts::width(REGULAR, period, 12, 0), 520 - (xe + 16)) << "the example needs one period line";
    const std::string web = web_address();

    // The list follows the order in which the card holds its items: paper, header, column heads,
    // footer, then the table last. With one period line the header ends at 40 + 26 + 14.4 = 80.4.
    std::vector<Item> want = {
        {Item::Rect{0, 0, 560, 794, PAPER}},
        {Item::Curve{{42, 55.4f}, {100, 42.4f}, {154, 52.4f}, 1.4f, INK}},
        {Item::Circle{154, 52.4f, 2.6f, AMBER}},
        text("KESTRIN", 40, 56.4f, 24, 24, 0.96f, false, CONDENSED_BOLD, INK),
        text("CONNECT", x2, 56.4f, 24, 24, 2.4f, false, CONDENSED_BOLD, DARK_AMBER),
        text("MY BAG", 520, 40, 26, 26, 0, true, CONDENSED_BOLD, INK),
        text(period, 520, 66, 14.4f, 12, 0, true, REGULAR, SECONDARY),
        {Item::Rect{40, 92.4f, 480, 2, INK}},  // header bottom 80.4, its rule 12 below
        text("CLUB", 40, 112.4f, 15.6f, 13, 1.2f, false, CONDENSED_BOLD, SECONDARY),
        text("CARRY", 290, 112.4f, 15.6f, 13, 1.2f, true, CONDENSED_BOLD, SECONDARY),
        text("TOTAL", 360, 112.4f, 15.6f, 13, 1.2f, true, CONDENSED_BOLD, SECONDARY),
        text("SPREAD", 462, 112.4f, 15.6f, 13, 1.2f, true, CONDENSED_BOLD, SECONDARY),
        text("SIDE", 520, 112.4f, 15.6f, 13, 1.2f, true, CONDENSED_BOLD, SECONDARY),
        // Footer top 735.6, its rule at 723.6.
        text("Metres \u00b7 median of 36 shots", 40, 735.6f, 13.2f, 11, 0, false, REGULAR, SECONDARY),
        text("Distances come from GSPro.", 40, 748.8f, 13.2f, 11, 0, false, REGULAR, SECONDARY),
        text(web, 520, 747.6f, 14.4f, 12, 1, true, CONDENSED_BOLD, SECONDARY),
        {Item::Rect{40, 723.6f, 480, 2, INK}},
    };
    // Table top 136, room 569.6: twelve lines of the full 44 units.
    for (std::size_t i = 0; i < ex.bag.clubs.size(); ++i) {
        // Texts are centred in the 44 units of a line: (44 - 24) / 2 = 10 for the name and the
        // large figures, (44 - 16) / 2 = 14 for the side.
        const float y = 136 + 44 * static_cast<float>(i);
        want.push_back({Item::Rect{40, y, 480, 1, LIGHT_RULE}});
        want.push_back(text(club_name(ex.bag.clubs[i].code), 40, y + 10, 24, 24, 0, false, CONDENSED_BOLD, INK));
        want.push_back(text("150", 290, y + 10, 24, 24, 0, true, CONDENSED_BOLD, INK));
        want.push_back(text("165", 360, y + 10, 24, 24, 0, true, CONDENSED_BOLD, SECONDARY));
        want.push_back(text("140\u2013160", 462, y + 10, 24, 24, 0, true, CONDENSED_BOLD, SECONDARY));
        want.push_back(text("3 R", 520, y + 14, 16, 16, 0, true, CONDENSED_BOLD, SECONDARY));
    }
    // One more rule closes the table under the last club, at 136 + 12 * 44 = 664. The lines keep
    // their full height and leave the rest of the room empty.
    want.push_back({Item::Rect{40, 664, 480, 1, LIGHT_RULE}});
    expect_items_near(card.items, want);
    // Needed because the comparison above accepts surplus items.
    EXPECT_EQ(card.items.size(), want.size());
}

TEST(CardLayout, RowsShareTheRoomWhenTheyDoNotFitAndNotesShrinkNoFurtherThan85Percent) {
    Example ex;
    ex.bag.clubs.push_back({"LW", ""});
    for (const char* code : {"I4", "H5", "W7", "W4", "H3", "I3", "I2", "I1"}) ex.bag.clubs.push_back({code, ""});
    // The constructor filled the rows for the first twelve clubs only, so they are built again for
    // all 21.
    ex.rows.clear();
    for (const auto& c : ex.bag.clubs) ex.rows.push_back(row(c.code, 3, stats(150, 140, 160, 165, 0)));
    // A gap above the second club makes 22 lines.
    const std::vector<Mark> marks = {{"DR", "W3", 30, false, false}};
    const Card card = Card::of(ex.rows, marks, ex.bag, APRIL, units::Distance::metres(), ex.tr, club_name);
    // 22 lines of 44 would need 968 units, so each gets 569.6 / 22, about 25.9, and k is about
    // 0.59. Names shrink by k to about 14.1, while notes stop at 0.85: size 10.2 instead of about
    // 7.1.
    const float rh = 569.6f / 22, k = rh / 44;
    const auto rules = rects(card, LIGHT_RULE);
    // One rule above each of the 22 lines and one below the last.
    ASSERT_EQ(rules.size(), 23u);
    EXPECT_NEAR(rules[1].y - rules[0].y, rh, 1e-3);
    EXPECT_NEAR(rules.back().y, 136 + 569.6f, 1e-3);
    auto name = find_text(card, "Driver");
    ASSERT_TRUE(name);
    EXPECT_NEAR(name->size, 24 * k, 1e-4);
    auto gap = find_text(card, "Gap of 30 m between Driver and 3-Wood");
    ASSERT_TRUE(gap);
    EXPECT_NEAR(gap->size, 12 * 0.85f, 1e-4);
    // The indent that leaves room for the triangle shrinks with the note and not with the row:
    // 11.4 * 0.85 = 9.69.
    EXPECT_NEAR(gap->x, 40 + 11.4f * 0.85f, 1e-4);
}

TEST(CardLayout, WithoutRoomForTheTableTheTableIsLeftOutNeverDrawnUpsideDown) {
    Example ex;
    // A disclaimer of many lines leaves less than nothing between the header and the footer.
    std::string long_text;
    // The footer stacks its lines upwards from 762, so 6600 characters at size 11 carry its top
    // past the header and the room for the table becomes negative.
    for (int i = 0; i < 600; ++i) long_text += "conditions ";
    ex.tr = translate({{"Distances come from GSPro and your R10. On the course they depend on your ball and conditions.",
                        long_text}});
    const Card card = ex.card();
    EXPECT_TRUE(rects(card, LIGHT_RULE).empty());
    EXPECT_FALSE(find_text(card, "Driver"));
    for (const Item& item : card.items) {
        if (auto* r = std::get_if<Item::Rect>(&item.v)) {
            // A negative room passed on to the rows would show up as a rectangle of negative
            // height.
            EXPECT_GE(r->h, 0);
        }
    }
    // It still draws: the paper is there and nothing failed.
    const draw::Image img = draw::image(card);
    EXPECT_EQ(img.pixels[0], PALETTE[PAPER].r);
}

TEST(CardLayout, AnEmptyBagHasHeaderHeadsAndFooterButNoTable) {
    Example ex;
    // The rows are still filled, which shows that the table's lines come from the bag and not from
    // the rows.
    const Card card = Card::of(ex.rows, {}, bag::Bag{}, APRIL, units::Distance::metres(), ex.tr, club_name);
    EXPECT_TRUE(rects(card, LIGHT_RULE).empty());
    EXPECT_TRUE(find_text(card, "MY BAG"));
    EXPECT_TRUE(find_text(card, "SIDE"));
    EXPECT_TRUE(find_text(card, web_address()));
    EXPECT_EQ(rects(card, INK).size(), 2u);  // the header and footer rules
}

struct PeriodCase {
    const char* name;
    PeriodRecord record;
    std::string line;
};

TEST(CardLayout, ThePeriodLineNamesTheFirstAndLastDay) {
    const Date today = day(2026, 4, 4);
    // The four weeks count both ends: 8 to 31 March is 24 days and 1 to 4 April is 4, together 28.
    // The first shot given with that case and with the season lies before the period and must not
    // change it; only an open period reads it.
    const std::vector<PeriodCase> cases = {
        {"within one year the first date has no year", APRIL, "Period 5 Mar \u2013 2 Apr 2026 \u00b7 exported 4 Apr 2026"},
        {"across New Year both have their year",
         {Period::custom(day(2025, 12, 28), day(2026, 1, 3)), today, std::nullopt},
         "Period 28 Dec 2025 \u2013 3 Jan 2026 \u00b7 exported 4 Apr 2026"},
        {"a first day after the last shows the last day twice",
         {Period::custom(day(2026, 4, 10), day(2026, 4, 2)), today, std::nullopt},
         "Period 2 Apr \u2013 2 Apr 2026 \u00b7 exported 4 Apr 2026"},
        {"the last four weeks end today", {Period{Period::Kind::Last4Weeks}, today, day(2025, 1, 1)},
         "Period 8 Mar \u2013 4 Apr 2026 \u00b7 exported 4 Apr 2026"},
        {"an open period starts at the first shot", {Period{Period::Kind::All}, today, day(2025, 11, 2)},
         "Period 2 Nov 2025 \u2013 4 Apr 2026 \u00b7 exported 4 Apr 2026"},
        {"an open period without shots is today alone", {Period{Period::Kind::All}, today, std::nullopt},
         "Period 4 Apr \u2013 4 Apr 2026 \u00b7 exported 4 Apr 2026"},
        {"the season starts on 1 October", {Period{Period::Kind::Season}, today, day(2024, 5, 1)},
         "Period 1 Oct 2025 \u2013 4 Apr 2026 \u00b7 exported 4 Apr 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty bag leaves no table and so no notes, which keeps the search below to the
        // header.
        const Card card = Card::of({}, {}, {}, c.record, units::Distance::metres(), translate(), club_name);
        // A line too wide breaks at " · "; the lines joined by one space give the text back.
        std::string joined;
        for (auto& t : texts(card)) {
            // In this card the regular face at size 12 belongs to the period line alone: footnotes
            // use size 11 and the web address another face.
            if (t.font != REGULAR || t.size != 12) continue;
            EXPECT_TRUE(t.right);
            EXPECT_EQ(t.x, 520);
            joined += (joined.empty() ? "" : " ") + t.text;
        }
        EXPECT_EQ(joined, c.line);
    }
}

TEST(CardLayout, DatesAreTranslatedWordByWord) {
    // The month's short name and the two patterns are looked up separately, then the name and the
    // numbers are put into the pattern. A language can thus add a dot after the day or change the
    // order without a text for each date.
    const Translate german = translate({{"Mar", "M\u00e4rz"}, {"{day} {month} {year}", "{day}. {month} {year}"},
                                        {"{day} {month}", "{day}. {month}"}});
    EXPECT_EQ(date_text(day(2026, 3, 5), true, translate()), "5 Mar 2026");
    EXPECT_EQ(date_text(day(2026, 3, 5), true, german), "5. M\u00e4rz 2026");
    EXPECT_EQ(date_text(day(2026, 12, 31), false, translate()), "31 Dec");
    // The year is written as a plain number, without padding to four digits, and keeps its minus
    // sign.
    EXPECT_EQ(date_text(day(-3, 1, 1), true, translate()), "1 Jan -3");
}

TEST(CardLayout, APeriodTooWideBesideTheTitleBreaksAtTheMiddleDot) {
    const Translate tr = translate({{"Period {range} \u00b7 exported {date}",
                                     "Zeitraum der Schl\u00e4ge {range} \u00b7 exportiert am {date}"}});
    const Card card = Card::of({}, {}, {}, APRIL, units::Distance::metres(), tr, club_name);
    std::vector<Item::Text> lines;
    for (auto& t : texts(card))
        if (t.font == REGULAR && t.size == 12) lines.push_back(t);
    // With a single line the break would go untested, so the replacement text must stay too wide
    // for the header.
    ASSERT_GE(lines.size(), 2u);
    const float x2 = 40 + fonts::width(CONDENSED_BOLD, "KESTRIN", 24, 0.96f) + 6;
    const float max = 520 - (x2 + fonts::width(CONDENSED_BOLD, "CONNECT", 24, 2.4f) + 16);
    const float lh = fonts::line_height(REGULAR, 12);
    const float n = static_cast<float>(lines.size());
    // The period lines start at 66, under the title: two lines give 28.8 + 26 + 40 = 94.8 as the
    // header's bottom. Each further line lowers it by 14.4 and leaves the lines above where they
    // are.
    const float hb = n * lh + 26 + 40;
    // Set once the part after the dot has begun. A later line without the dot fails, so the first
    // part may wrap but the second has to fit on one line here.
    bool second_part = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].right);
        EXPECT_LE(fonts::width(REGULAR, lines[i].text, 12, 0), max) << lines[i].text;
        EXPECT_NEAR(lines[i].y, hb - n * lh + static_cast<float>(i) * lh, 1e-3);
        if (lines[i].text.starts_with("\u00b7 ")) second_part = true;
        else EXPECT_FALSE(second_part) << "the first part's lines come first";
    }
    EXPECT_TRUE(second_part);
    // The header grows with the lines.
    EXPECT_NEAR(rects(card, INK)[0].y, hb + 12, 1e-3);
}

TEST(CardLayout, GapLinesStandAboveTheShorterClubAndOverlapsMarkIt) {
    const bag::Bag bag = bag_of({{"W3", ""}, {"I5", ""}, {"I6", ""}, {"I7", ""}, {"I8", ""}, {"I9", ""}});
    std::vector<Row> rows;
    for (const auto& c : bag.clubs) rows.push_back(row(c.code, 5, stats(150, 140, 160, 165, 0)));
    // Having statistics is not enough for a line; a club outside the bag is left out, and the list
    // of names below would show it.
    rows.push_back(row("H4", 9, stats(150, 140, 160, 165, 0), false));  // not in the bag: no line
    // The differences are in metres whatever unit the card shows: 11 m is 12.03 yd and reads 12,
    // 20 m is 21.87 yd and reads 22.
    const std::vector<Mark> marks = {
        {"W3", "I5", 4, true, false},    // overlap: I5 is the shorter club
        {"I5", "I6", 11, false, false},  // gap above I6
        {"I6", "I7", 2, true, true},     // inverted overlap: I6 is the shorter club
        {"I8", "I9", 20, false, true},   // inverted gap: I9 carries further
    };
    const Card card = Card::of(rows, marks, bag, APRIL, units::Distance::yards(), translate(), club_name);
    std::vector<std::string> order;
    for (auto& t : texts(card))
        if ((t.font == CONDENSED_BOLD && t.size == 24 && !t.right && t.x < 60 && t.text != "KESTRIN") ||
            t.text.starts_with("Gap of"))
            order.push_back(t.text);
    // A gap line stands between its two clubs in bag order, inverted or not, but its text names
    // the one that carries further first: the line above the 9-Iron reads "between 9-Iron and
    // 8-Iron".
    EXPECT_EQ(order, (std::vector<std::string>{"3-Wood", "5-Iron", "Gap of 12 yd between 5-Iron and 6-Iron", "6-Iron",
                                               "7-Iron", "8-Iron", "Gap of 22 yd between 9-Iron and 8-Iron",
                                               "9-Iron"}));
    // Overlap marks: the amber bar, the name moved right and the note inline behind it.
    EXPECT_EQ(rects(card, AMBER).size(), 2u);
    // The bar and the note go to the club that carries less. For the inverted pair that is the
    // 6-Iron, although it comes first in the bag.
    for (auto [club, longer] : {std::pair{"5-Iron", "3-Wood"}, std::pair{"6-Iron", "7-Iron"}}) {
        auto name = find_text(card, club);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->x, 50);
        auto note = find_text(card, std::string("overlaps ") + longer);
        ASSERT_TRUE(note) << club;
        EXPECT_NEAR(note->x, 50 + fonts::width(CONDENSED_BOLD, club, 24, 0) + 6, 1e-3);
        EXPECT_EQ(note->y, name->y);
        EXPECT_EQ(note->font, MEDIUM);
        EXPECT_EQ(note->colour, BROWN);
    }
    // The longer club of an overlap has no bar, so its name stays at the margin.
    EXPECT_EQ(find_text(card, "7-Iron")->x, 40);
    // A gap line: the triangle centred in the line, the note beside it.
    std::vector<Item::Triangle> triangles;
    for (const Item& i : card.items)
        if (auto* tr = std::get_if<Item::Triangle>(&i.v)) triangles.push_back(*tr);
    ASSERT_EQ(triangles.size(), 2u);
    auto gap = find_text(card, "Gap of 12 yd between 5-Iron and 6-Iron");
    // 7.2 is the triangle's height at full size, so half of what the line box leaves over goes
    // above it.
    EXPECT_NEAR(triangles[0].y, gap->y + (gap->h - 7.2f) / 2, 1e-3);
    EXPECT_EQ(triangles[0].colour, BROWN);
    EXPECT_EQ(gap->x, 40 + 11.4f);
}

TEST(CardLayout, LongDescriptionsGiveWayWithAnEllipsisAndNotesStayWhole) {
    // The blanks at both ends check that the description is trimmed before it is measured and cut.
    const std::string description = "  Stiff shaft, two degrees upright, new grips fitted last spring by the shop  ";
    const auto long_name = [](std::string_view code) {
        return code == "I7" ? std::string("7-Iron Players Distance Forged") : club_name(code);
    };
    const bag::Bag bag = bag_of({{"W3", ""}, {"I6", description.c_str()}, {"I7", description.c_str()}});
    std::vector<Row> rows;
    for (const auto& c : bag.clubs) rows.push_back(row(c.code, 5, stats(150, 140, 160, 165, 0)));
    const std::vector<Mark> marks = {{"W3", "I7", 4, true, false}};
    const Card card = Card::of(rows, marks, bag, APRIL, units::Distance::metres(), translate(), long_name);

    std::vector<Item::Text> second;
    for (auto& t : texts(card))
        if (t.font == MEDIUM && t.size == 11) second.push_back(t);
    // The 6-Iron's description, the 7-Iron's description and the 7-Iron's note, in that order. The
    // 3-Wood has no description and adds no empty text.
    ASSERT_EQ(second.size(), 3u);
    // The 6-Iron's description alone: cut so that it ends before 244.
    const std::string trimmed = "Stiff shaft, two degrees upright, new grips fitted last spring by the shop";
    // The lambda checks three things: an ellipsis at the end, kept text that is an unchanged start
    // of the description, and a right edge of at most 244. Its ASSERT leaves only the lambda, and
    // the test goes on.
    auto cut_fits = [&](const Item::Text& t, std::string_view prefix) {
        ASSERT_TRUE(t.text.ends_with("\u2026")) << t.text;
        // The ellipsis is one character but three bytes in UTF-8, and the check above makes sure
        // that they are there to remove.
        const std::string kept = t.text.substr(0, t.text.size() - 3);
        EXPECT_TRUE(trimmed.starts_with(kept.substr(prefix.size()))) << t.text;
        EXPECT_LE(t.x + fonts::width(MEDIUM, t.text, 11, 0), 244);
    };
    EXPECT_EQ(second[0].x, 40);
    EXPECT_EQ(second[0].colour, SECONDARY);
    cut_fits(second[0], "");
    // The 7-Iron's name is too long for the note beside it: the note follows the description on
    // the second line, whole, and the description gives way.
    EXPECT_EQ(second[1].x, 50);
    cut_fits(second[1], "");
    EXPECT_EQ(second[2].text, "\u00b7 overlaps 3-Wood");
    EXPECT_EQ(second[2].colour, BROWN);
    // The note's place follows from the text as cut, ellipsis included, so the description has to
    // be shortened by the width of the note and the 4 units between them.
    EXPECT_NEAR(second[2].x, second[1].x + fonts::width(MEDIUM, second[1].text, 11, 0) + 4, 1e-3);
    EXPECT_LE(second[2].x + fonts::width(MEDIUM, second[2].text, 11, 0), 244);
    // The name sits above the second line, both centred in the row as a block; too long for the
    // room before the figures, it gives way with an ellipsis too rather than run into them.
    std::optional<Item::Text> name;
    for (auto& t : texts(card))
        if (t.font == CONDENSED_BOLD && t.text.starts_with("7-Iron")) name = t;
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->text.ends_with("\u2026")) << name->text;
    EXPECT_TRUE(std::string_view("7-Iron Players Distance Forged").starts_with(name->text.substr(0, name->text.size() - 3)));
    EXPECT_LE(name->x + fonts::width(CONDENSED_BOLD, name->text, 24, 0), 244);
    // The second line starts right under the name's 24 units. With its own 13.2 the block is 37.2
    // high and fits in a line of 44.
    EXPECT_NEAR(second[1].y, name->y + 24, 1e-3);
    EXPECT_NEAR(second[1].h, fonts::line_height(MEDIUM, 11), 1e-3);
}

TEST(CardLayout, FiguresRoundAsShownAndMissingStatisticsShowDashes) {
    const bag::Bag bag = bag_of({{"I6", ""}, {"I7", ""}, {"I8", ""}});
    // Halves go up: 150.5 gives 151, 160.5 gives 161 and a side of 0.5 gives "1 R". A side of -0.4
    // rounds to 0 and loses both sign and letter, so neither "-0" nor a side without a distance
    // appears.
    const std::vector<Row> rows = {row("I6", 5, stats(150.5, 140.4, 160.6, 160.5, -0.4)),
                                   row("I7", 5, stats(140, 130, 150, 150, 0.5)), row("I8", 2, std::nullopt)};
    const Card card = Card::of(rows, {}, bag, APRIL, units::Distance::metres(), translate(), club_name);
    std::vector<std::string> figures;
    std::vector<std::uint8_t> colours;
    for (auto& t : texts(card))
        if (t.right && t.font == CONDENSED_BOLD && t.y > 130 && t.y < 700) {
            figures.push_back(t.text);
            colours.push_back(t.colour);
        }
    EXPECT_EQ(figures, (std::vector<std::string>{"151", "161", "140\u2013161", "0", "140", "150", "130\u2013150", "1 R",
                                                 "\u2013", "\u2013", "\u2013", "\u2013"}));
    // INK marks a carry that has a value. The dash for a missing carry takes the quieter colour of
    // the other figures.
    EXPECT_EQ(colours, (std::vector<std::uint8_t>{INK, SECONDARY, SECONDARY, SECONDARY, INK, SECONDARY, SECONDARY,
                                                  SECONDARY, SECONDARY, SECONDARY, SECONDARY, SECONDARY}));
}

TEST(CardLayout, TheFirstFootnoteNamesTheUnitAndCountsTheBagShotsWithStatistics) {
    const bag::Bag bag = bag_of({{"I6", ""}, {"I7", ""}});
    // Only the 7 shots of the 6-Iron count: the 7-Iron has 2 shots but no statistics, and the
    // 4-Hybrid's 9 belong to a club outside the bag.
    const std::vector<Row> rows = {row("I6", 7, stats(150, 140, 160, 160, 0)), row("I7", 2, std::nullopt),
                                   row("H4", 9, stats(150, 140, 160, 160, 0), false)};
    for (auto [unit, first] : {std::pair{units::Distance::yards(), "Yards \u00b7 median of 7 shots"},
                               std::pair{units::Distance::metres(), "Metres \u00b7 median of 7 shots"}}) {
        const Card card = Card::of(rows, {}, bag, APRIL, unit, translate(), club_name);
        std::vector<Item::Text> foot;
        for (auto& t : texts(card))
            if (t.font == REGULAR && t.size == 11) foot.push_back(t);
        ASSERT_FALSE(foot.empty());
        // Compared by its beginning, as the English footnote goes on about the side and may wrap
        // before its end.
        EXPECT_TRUE(foot[0].text.starts_with(first)) << foot[0].text;
        // The footer ends at 762 and stays left of the web address.
        EXPECT_NEAR(foot.back().y + foot.back().h, 762, 1e-3);
        // Footnotes start at 40 and the address ends at 520, so 480 units less the address and a
        // space of 16 are left for a line.
        const float limit = 480 - fonts::width(CONDENSED_BOLD, web_address(), 12, 1) - 16;
        for (auto& t : foot) EXPECT_LE(fonts::width(REGULAR, t.text, 11, 0), limit) << t.text;
    }
}

TEST(CardLayout, TheRasterShowsTheCardsItems) {
    Example ex;
    const Card card = ex.card();
    const draw::Image img = draw::image(card);
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        // Three bytes per pixel, row after row from the top, without padding between rows. The
        // coordinates are not checked and must lie inside the image.
        const std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), PALETTE[PAPER]);
    // Each unit is three pixels, so the image is 1680 by 2382 and this is its last pixel.
    EXPECT_EQ(at(1679, 2381), PALETTE[PAPER]);
    // Inside the header rule (92.4 to 94.4 units: pixel rows 277.2 to 283.2).
    EXPECT_EQ(at(800, 280), PALETTE[INK]);
    // Inside the footer rule (723.6 to 725.6 units).
    EXPECT_EQ(at(800, 2173), PALETTE[INK]);
    // The ball at the end of the arc.
    EXPECT_EQ(at(462, 157), PALETTE[AMBER]);
}

}  // namespace
}  // namespace premium::card
