/*
 * Lays out the bag card as a flat list of items (rectangles, shapes and positioned texts) and
 * leaves the drawing to whoever reads the list. The header's height follows from how many lines
 * the period needs, and the footer grows upward from a fixed bottom edge. The table gets the room
 * between them, its rows shrinking when there are many. Texts are measured with the card's own
 * fonts before they are placed, so wrapping and shortening are settled here. Translation, club
 * names and the distance unit come from the caller.
 */
#include "premium/card/card.h"

#include <algorithm>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "premium/card/fonts.h"
#include "premium/text/texts.h"


namespace premium::card {
namespace {

namespace t = premium::text;
using kestrin::i18n::fill;
using kestrin::text::to_upper;
using fonts::CONDENSED_BOLD;
using fonts::MEDIUM;
using fonts::REGULAR;

// Content lies between these two x positions; the footer's last line ends at FOOTER_END.
constexpr float LEFT = 40;
// The rules and the footer width use the literal 480, which is RIGHT - LEFT, so moving an edge
// means changing those too.
constexpr float RIGHT = 520;
// A y position, unlike its neighbours.
constexpr float FOOTER_END = 762;
// Column edges of the figures (right-aligned).
constexpr float CARRY_X = 290;
constexpr float TOTAL_X = 360;
constexpr float SPREAD_X = 462;
constexpr float SIDE_X = RIGHT;
// Notes and second lines stay left of the figures.
constexpr float NOTE_LIMIT = 244;
// The tallest a table line gets, and the height at which its texts have their full size.
constexpr float FULL_ROW = 44;

// x is the right edge when right is set, otherwise the left one. h is the height of the text's box
// and may exceed the font size, as in gap_line, which passes the whole row.
Item text(std::string s, float x, float y, float h, float size, float spacing, bool right, std::uint8_t font,
          std::uint8_t colour) {
    return {Item::Text{std::move(s), x, y, h, size, spacing, right, font, colour}};
}

// The longer and the shorter club of a mark.
const std::string& longer(const gapping::gaps::Mark& m) { return m.inverted ? m.lower : m.upper; }
// Normally upper is the longer club. An inverted mark with upper "6I" and lower "7I" means the 7I
// goes farther, so longer gives "7I" and shorter "6I".
const std::string& shorter(const gapping::gaps::Mark& m) { return m.inverted ? m.upper : m.lower; }

// The period line: "Period 5 Mar – 2 Apr 2026 · exported 4 Apr 2026".
std::string period_text(const PeriodRecord& record, const Translate& tr) {
    auto [first, last] = record.period.days(record.today);
    const gapping::Date to = last.value_or(record.today);
    // The start is the period's own first day, else the record's first_day, else the end day
    // itself.
    gapping::Date from = first ? *first : record.first_day.value_or(to);
    // A start after the end collapses to a single day instead of printing a backward range.
    if (from > to) from = to;
    // The start carries its year only when the years differ: "20 Dec 2025 – 4 Jan 2026", but "5
    // Mar – 2 Apr 2026".
    std::string range = date_text(from, from.year() != to.year(), tr);
    range += t::CARD_RANGE_JOIN;
    range += date_text(to, true, tr);
    return fill(tr(t::CARD_PERIOD), {{"{range}", range}, {"{date}", date_text(record.today, true, tr)}});
}

// One table line: a gap above a club, or a club with the overlap mark it has, if any.
struct Line {
    // When this is set the other three are null; the drawing loop tells the two sorts of line
    // apart by it.
    const gapping::gaps::Mark* gap = nullptr;  // a gap line
    const bag::Club* club = nullptr;           // a club line
    const gapping::Row* row = nullptr;
    const gapping::gaps::Mark* overlap = nullptr;
};

// Lines follow the bag's order, not that of the rows. They point into rows, marks and bag, which
// must outlive them. A club without an in-bag row is left out, together with any gap above it.
std::vector<Line> table_lines(const std::vector<gapping::Row>& rows, const std::vector<gapping::gaps::Mark>& marks,
                              const bag::Bag& bag) {
    std::vector<Line> lines;
    for (const bag::Club& club : bag.clubs) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const gapping::Row& r) { return r.in_bag && r.code == club.code; });
        if (row == rows.end()) continue;
        // A gap belongs to a place in the table, so it is matched on lower even when the mark is
        // inverted. An overlap is matched on the shorter club, which for an inverted mark is
        // upper.
        auto gap = std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return !m.overlap && m.lower == club.code; });
        if (gap != marks.end()) lines.push_back({&*gap});
        auto overlap =
            std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return m.overlap && shorter(m) == club.code; });
        lines.push_back({nullptr, &club, &*row, overlap != marks.end() ? &*overlap : nullptr});
    }
    return lines;
}

// A part shortened with "…" until it fits `room` in `font`, or none when not even "…" does.
std::optional<std::string> fit(std::string_view prefix, std::string_view part, float size, float room,
                               std::uint8_t font = MEDIUM) {
    // The prefix is measured along with the part but is not itself shortened.
    const std::string start(prefix);
    const auto shown = kestrin::text::shortened(
        part, [&](std::string_view p) { return fonts::width(font, start + std::string(p), size, 0) <= room; });
    if (!shown) return std::nullopt;
    return start + *shown;
}

struct Part {
    std::string text;
    std::uint8_t colour;
};

// y and rh are the line's top and height. k scales the name and figures; s scales the small texts
// and shrinks less, to keep them readable.
void club_line(std::vector<Item>& items, const Line& line, float y, float rh, float k, float s,
               const units::Distance& unit, const Translate& tr, const ClubName& club_name) {
    const float x = line.overlap ? 50.0f : LEFT;
    // The bar fills x 40 to 44, which is why the name moves in to 50. It starts one unit down to
    // leave the rule at the top of the line visible.
    if (line.overlap) items.emplace_back(Item::Rect{LEFT, y + 1, 4, rh - 1, AMBER});

    const float name_size = 24 * k;
    // A long name is shortened before the figures, as the parts below it are.
    const std::string name =
        fit("", club_name(line.club->code), name_size, NOTE_LIMIT - x, CONDENSED_BOLD).value_or(std::string());
    const float name_end = x + fonts::width(CONDENSED_BOLD, name, name_size, 0);
    std::string note;
    bool inline_note = false;
    if (line.overlap) {
        note = fill(tr(t::CARD_OVERLAPS), {{"{club}", club_name(longer(*line.overlap))}});
        // The overlap note stands beside the name if it ends by NOTE_LIMIT; otherwise it joins the
        // parts under the name.
        inline_note = name_end + 6 + fonts::width(MEDIUM, note, 12 * s, 0) <= NOTE_LIMIT;
    }
    std::vector<Part> parts;
    if (auto d = kestrin::text::trim_white_space(line.club->description); !d.empty()) parts.push_back({std::string(d), SECONDARY});
    // The note goes last because the loop below reserves room for the last part.
    if (line.overlap && !inline_note) parts.push_back({note, BROWN});

    const float sh = parts.empty() ? 0.0f : fonts::line_height(MEDIUM, 11 * s);
    // Centres the name and its second line as one block: in a line of 44 with a name of 24 and a
    // second line of 13, the name starts 3.5 down; without a second line it starts 10 down.
    const float ny = y + (rh - (name_size + sh)) / 2;
    items.push_back(text(name, x, ny, name_size, name_size, 0, false, CONDENSED_BOLD, INK));
    if (inline_note) items.push_back(text(note, name_end + 6, ny, name_size, 12 * s, 0, false, MEDIUM, BROWN));

    const float part_size = 11 * s;
    float px = x;
    bool drawn_before = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        float limit = NOTE_LIMIT;
        // With two parts, the first gives up the width of the dot, the whole second part and the
        // spacing, so a long description is cut before the overlap note is.
        if (i + 1 < parts.size())
            limit -= fonts::width(MEDIUM, t::CARD_DOT_PREFIX, part_size, 0) +
                     fonts::width(MEDIUM, parts.back().text, part_size, 0) + 4;
        // The dot is added only after a part that was really drawn, so a dropped description does
        // not leave the note with a leading dot.
        auto shown = fit(drawn_before ? t::CARD_DOT_PREFIX : "", parts[i].text, part_size, limit - px);
        if (!shown) continue;
        const float w = fonts::width(MEDIUM, *shown, part_size, 0);
        items.push_back(text(std::move(*shown), px, ny + name_size, sh, part_size, 0, false, MEDIUM, parts[i].colour));
        px += w + 4;
        drawn_before = true;
    }

    // The figures, each right-aligned and centred in the line.
    auto figure = [&](std::string s_, float right, float size, std::uint8_t colour) {
        items.push_back(text(std::move(s_), right, y + (rh - size) / 2, size, size, 0, true, CONDENSED_BOLD, colour));
    };
    const float side_size = 16 * k;
    // A club in the bag without figures keeps its line and shows dashes in the four columns.
    if (const auto& st = line.row->stats) {
        figure(unit.whole(st->carry.median), CARRY_X, name_size, INK);
        figure(unit.whole(st->total.median), TOTAL_X, name_size, SECONDARY);
        figure(unit.range(st->carry.p10, st->carry.p90), SPREAD_X, name_size, SECONDARY);
        figure(unit.side(st->side.median), SIDE_X, side_size, SECONDARY);
    } else {
        const std::string none(kestrin::text::EN_DASH);
        figure(none, CARRY_X, name_size, SECONDARY);
        figure(none, TOTAL_X, name_size, SECONDARY);
        figure(none, SPREAD_X, name_size, SECONDARY);
        figure(none, SIDE_X, side_size, SECONDARY);
    }
}

void gap_line(std::vector<Item>& items, const gapping::gaps::Mark& mark, float y, float rh, float s,
              const units::Distance& unit, const Translate& tr, const ClubName& club_name) {
    items.push_back({Item::Triangle{LEFT, y + (rh - 7.2f * s) / 2, 7.2f * s, BROWN}});
    std::string gap = unit.whole(mark.gap);
    gap += ' ';
    gap += unit.label;
    std::string note = fill(tr(t::CARD_GAP),
                            {{"{gap}", gap}, {"{upper}", club_name(longer(mark))}, {"{lower}", club_name(shorter(mark))}});
    // The text starts 11.4 * s in: the triangle's 7.2 plus a space of 4.2, both scaled.
    items.push_back(text(std::move(note), LEFT + 11.4f * s, y, rh, 12 * s, 0, false, MEDIUM, BROWN));
}

}  // namespace

std::string web_address() { return to_upper(KESTRIN_WEB_ADDRESS); }

std::string date_text(gapping::Date date, bool with_year, const Translate& tr) {
    const unsigned m = static_cast<unsigned>(date.month());
    // A month value outside 1 to 12 is possible in a chrono date; it reads as the first name,
    // which keeps the index inside the array.
    const std::string month = tr(t::CARD_MONTHS[(m >= 1 && m <= 12 ? m : 1) - 1]);
    return fill(tr(with_year ? t::CARD_DATE_WITH_YEAR : t::CARD_DATE),
                {{"{year}", std::to_string(static_cast<int>(date.year()))},
                 {"{day}", std::to_string(static_cast<unsigned>(date.day()))},
                 {"{month}", month}});
}

Card Card::of(const std::vector<gapping::Row>& rows, const std::vector<gapping::gaps::Mark>& marks,
              const bag::Bag& bag, const PeriodRecord& period, const units::Distance& unit, const Translate& tr,
              const ClubName& club_name) {
    Card card;
    auto& items = card.items;
    items.emplace_back(Item::Rect{0, 0, SHEET_WIDTH, SHEET_HEIGHT, PAPER});

    // ---- Header ----
    const float x2 = LEFT + fonts::width(CONDENSED_BOLD, t::CARD_PRODUCT, 24, 0.96f) + 6;
    const float xe = x2 + fonts::width(CONDENSED_BOLD, t::CARD_PRODUCT_SECOND, 24, 2.4f);
    // The period may use what is left of the line after the product words and a space of 16.
    const float period_max = RIGHT - (xe + 16);
    const std::string period_line = period_text(period, tr);
    std::vector<std::string> period_lines;
    if (fonts::width(REGULAR, period_line, 12, 0) <= period_max) {
        // A line too long is first split at its dot, so the export date starts a line of its own
        // with the dot in front. Each half is wrapped again if still too wide; without a dot the
        // whole text is wrapped.
        period_lines.push_back(period_line);
    } else if (auto at = period_line.find(t::CARD_DOT_JOIN); at != std::string::npos) {
        period_lines = fonts::wrap(REGULAR, period_line.substr(0, at), 12, period_max);
        std::string second(t::CARD_DOT_PREFIX);
        second += period_line.substr(at + t::CARD_DOT_JOIN.size());
        for (auto& l : fonts::wrap(REGULAR, second, 12, period_max)) period_lines.push_back(std::move(l));
    } else {
        period_lines = fonts::wrap(REGULAR, period_line, 12, period_max);
    }
    const float n = static_cast<float>(period_lines.size());
    const float lh12 = fonts::line_height(REGULAR, 12);
    const float block = n * lh12 + 26;
    // hb is the bottom of the header texts. With a line height of 14, one period line gives a
    // block of 40 and hb 80; three give 68 and 108. The title's top stays at 40 in both cases, and
    // everything below moves down.
    const float hb = std::max(block, 34.0f) + 40;

    items.push_back({Item::Curve{{42, hb - 25}, {100, hb - 38}, {154, hb - 28}, 1.4f, INK}});
    items.push_back({Item::Circle{154, hb - 28, 2.6f, AMBER}});
    items.push_back(text(std::string(t::CARD_PRODUCT), LEFT, hb - 24, 24, 24, 0.96f, false, CONDENSED_BOLD, INK));
    items.push_back(text(std::string(t::CARD_PRODUCT_SECOND), x2, hb - 24, 24, 24, 2.4f, false, CONDENSED_BOLD, DARK_AMBER));
    items.push_back(text(to_upper(tr(t::CARD_MY_BAG)), RIGHT, hb - block, 26, 26, 0, true, CONDENSED_BOLD, INK));
    for (std::size_t i = 0; i < period_lines.size(); ++i)
        items.push_back(text(std::move(period_lines[i]), RIGHT, hb - n * lh12 + static_cast<float>(i) * lh12, lh12, 12, 0,
                             true, REGULAR, SECONDARY));
    items.emplace_back(Item::Rect{LEFT, hb + 12, 480, 2, INK});

    const float lh13 = fonts::line_height(CONDENSED_BOLD, 13);
    const struct {
        std::string_view word;
        float x;
        bool right;
    } heads[] = {{t::CARD_HEAD_CLUB, LEFT, false},
                 {t::CARD_HEAD_CARRY, CARRY_X, true},
                 {t::CARD_HEAD_TOTAL, TOTAL_X, true},
                 {t::CARD_HEAD_SPREAD, SPREAD_X, true},
                 {t::CARD_HEAD_SIDE, SIDE_X, true}};
    for (const auto& h : heads)
        items.push_back(text(to_upper(tr(h.word)), h.x, hb + 32, lh13, 13, 1.2f, h.right, CONDENSED_BOLD, SECONDARY));

    // ---- Footer (before the table: it fixes the table's room) ----
    std::size_t shots = 0;
    // Only shots behind figures on the card count: in-bag rows of 30 and 25 with stats and a row
    // of 12 outside the bag give 55.
    for (const auto& r : rows)
        if (r.in_bag && r.stats) shots += r.shots;
    // Any label other than "m" gets the yards text.
    std::string first_note = tr(unit.label == "m" ? t::CARD_METRES : t::CARD_YARDS);
    first_note += t::CARD_DOT_JOIN;
    first_note += fill(tr(t::CARD_MEDIAN_NOTE), {{"{n}", std::to_string(shots)}});
    const std::string web = web_address();
    // Every footer line is kept clear of the web address, although that stands only at the bottom.
    const float foot_width = 480 - fonts::width(CONDENSED_BOLD, web, 12, 1.0f) - 16;
    std::vector<std::string> foot = fonts::wrap(REGULAR, first_note, 11, foot_width);
    for (auto& l : fonts::wrap(REGULAR, tr(t::CARD_DISCLAIMER), 11, foot_width)) foot.push_back(std::move(l));
    const float lh11 = fonts::line_height(REGULAR, 11);
    // The footer grows upward: three lines of height 13 start at 762 - 39 = 723, with the rule
    // above them at 711.
    const float ft = FOOTER_END - static_cast<float>(foot.size()) * lh11;
    for (std::size_t j = 0; j < foot.size(); ++j)
        items.push_back(text(std::move(foot[j]), LEFT, ft + static_cast<float>(j) * lh11, lh11, 11, 0, false, REGULAR, SECONDARY));
    const float lh12b = fonts::line_height(CONDENSED_BOLD, 12);
    items.push_back(text(web, RIGHT, FOOTER_END - lh12b, lh12b, 12, 1.0f, true, CONDENSED_BOLD, SECONDARY));
    items.emplace_back(Item::Rect{LEFT, ft - 12, 480, 2, INK});

    // ---- Table ----
    const std::vector<Line> lines = table_lines(rows, marks, bag);
    const float tt = hb + 32 + lh13 + 8;
    // From the first table line down to 18 above the footer's rule.
    const float room = (ft - 12) - 18 - tt;
    // The inner max avoids dividing by zero when there are no lines.
    const float rh = std::min(room / static_cast<float>(std::max<std::size_t>(lines.size(), 1)), FULL_ROW);
    // Long translations or many footer lines can leave no room at all: then there is no table,
    // rather than lines of negative height drawn upside down over the header.
    if (lines.empty() || !(rh > 0)) return card;
    const float k = std::min(rh / FULL_ROW, 1.0f);
    // With 490 of room, 14 lines are 35 high: k is about 0.8, so names shrink from 24 to about 19,
    // while s stops at 0.85.
    const float s = std::max(k, 0.85f);
    float y = tt;
    for (const Line& line : lines) {
        items.emplace_back(Item::Rect{LEFT, y, 480, 1, LIGHT_RULE});
        if (line.gap) gap_line(items, *line.gap, y, rh, s, unit, tr, club_name);
        else club_line(items, line, y, rh, k, s, unit, tr, club_name);
        y += rh;
    }
    // Each line draws the rule at its top, so the last one needs this closing rule.
    items.emplace_back(Item::Rect{LEFT, y, 480, 1, LIGHT_RULE});
    return card;
}

}  // namespace premium::card
