// What the overlay page decides without a window: its tabs and bar, the column editor's choices,
// where a dragged status cell goes and what that does to the layout, the preview's scale and
// place, and the extension switch.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/overlay/page.h"
#include "overlay_support.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;
using I = settings::OverlayItem;
using Layout = std::vector<Column>;
// An empty slot of a column, named so briefly that the layouts below read as tables.
constexpr std::optional<I> E = std::nullopt;

// A kind of overlay made of three fixed strings. It gives no size and draws nothing, because these
// tests only use its labels and its place in the list. The accessors return views into the
// object's own strings, so a view is good only as long as the kind lives.
class Kind final : public extension::OverlayKind {
public:
    Kind(std::string id, std::string name, std::string short_label)
        : id_(std::move(id)), name_(std::move(name)), short_(std::move(short_label)) {}
    std::string_view id() const override { return id_; }
    std::string_view name() const override { return name_; }
    std::string_view short_label() const override { return short_; }
    std::optional<Vec2> size() override { return std::nullopt; }
    void ui(const Rect&) override {}

private:
    std::string id_, name_, short_;
};

// The first n of two kinds, in the order given here. n must not exceed 2, since the end of the
// copied range is computed without a check.
std::vector<extension::KindRef> kinds(std::size_t n) {
    const std::vector<extension::KindRef> all = {std::make_shared<Kind>("gapping-session", "Gapping session", "Gapping"),
                                                 std::make_shared<Kind>("wind", "Wind gauge", "Wind")};
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The labels as they read from left to right.
std::vector<std::string> reading(const std::vector<TabEntry>& tabs) {
    std::vector<std::string> out;
    // page_tabs lists the tabs from the right edge inwards, "+" first and the status last, so
    // walking it backwards gives the reading order.
    for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) out.push_back(it->label);
    return out;
}

TEST(OverlayPageTabs, LabelsAndOrder) {
    // Labels are translated through a global language, so the test picks one instead of relying on
    // what ran before it.
    i18n::set(i18n::Language("en"));
    struct Case {
        std::size_t tiles, kinds;
        bool compact;
        std::vector<std::string> want;
    };
    // With one or two tiles a tab says "TILE 1"; with three it is only the number, even when
    // compact is false. Compact also swaps a kind's name for its short label, so "Gapping session"
    // reads "GAPPING" in the last case.
    const Case cases[] = {
        {0, 0, false, {"STATUS", "+"}},
        {2, 0, false, {"STATUS", "TILE 1", "TILE 2", "+"}},
        {3, 0, false, {"STATUS", "1", "2", "3", "+"}},
        {1, 2, false, {"STATUS", "GAPPING SESSION", "WIND GAUGE", "TILE 1", "+"}},
        {3, 2, true, {"STATUS", "GAPPING", "WIND", "1", "2", "3", "+"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reading(page_tabs(c.tiles, kinds(c.kinds), c.compact)), c.want) << c.tiles << " " << c.kinds;

    i18n::set(i18n::Language("de"));
    EXPECT_EQ(reading(page_tabs(2, {}, false)), (std::vector<std::string>{"STATUS", "KACHEL 1", "KACHEL 2", "+"}));
    // The language outlives the test, so English is put back for the tests that follow.
    i18n::set(i18n::Language("en"));

    // Each tab knows which overlay it edits; "+" edits none.
    const auto tabs = page_tabs(2, kinds(1), false);
    // From the right the list is "+", tile 2, tile 1, the one kind, status. Indices in a PageTab
    // count from 0, so tabs[1], which reads "TILE 2", is tile(1), and tabs[3] is extension(0).
    EXPECT_EQ(tabs.front().tab, std::nullopt);
    EXPECT_EQ(tabs[1].tab, PageTab::tile(1));
    EXPECT_EQ(tabs[3].tab, PageTab::extension(0));
    EXPECT_EQ(tabs.back().tab, PageTab::status());
}

TEST(OverlayPageTabs, TabsThatNoLongerFitBecomeStatus) {
    struct Case {
        PageTab tab;
        std::size_t tiles, kinds;
        PageTab want;
    };
    // An index is valid only below its count: tile(2) is the third tile, so it survives with 3
    // tiles and falls back to the status with 1. Extensions follow the same rule with their own
    // count, and the status tab is valid even when there is nothing else.
    const Case cases[] = {
        {PageTab::tile(2), 3, 0, PageTab::tile(2)},
        {PageTab::tile(2), 1, 0, PageTab::status()},  // switched to an arrangement with fewer tiles
        {PageTab::extension(1), 0, 2, PageTab::extension(1)},
        {PageTab::extension(1), 0, 1, PageTab::status()},
        {PageTab::status(), 0, 0, PageTab::status()},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_tab(c.tab, c.tiles, c.kinds), c.want);

    // After "Remove tile": the one before, else the first left, else the status tab.
    EXPECT_EQ(tab_after_removal(2, 2), PageTab::tile(1));
    // The arguments are the index of the removed tile and the number of tiles left. Removing the
    // first of three leaves two, and index 0 then names what used to be the second tile.
    EXPECT_EQ(tab_after_removal(0, 2), PageTab::tile(0));
    EXPECT_EQ(tab_after_removal(0, 0), PageTab::status());
}

TEST(OverlayPageTabs, BarTurnsCompactWhenTheFullLabelsDoNotFit) {
    i18n::set(i18n::Language("en"));
    const Measure measure = test::fixed_measure();  // 7.5 points a character at 15
    // "STANDARD": 8 characters, 60 + 12 points; the button ends at 58 + 72.
    const BarPlace wide = bar_place(900, "STANDARD", 1, kinds(2), PageTab::status(), measure);
    EXPECT_EQ(wide.button_right, 130);
    EXPECT_FALSE(wide.compact);
    // One tile and two kinds, plus the status and "+". The check stops the test on a wrong size,
    // because the next lines index into the list.
    ASSERT_EQ(wide.tabs.size(), 5u);
    // From the right: "+" ends 16 inside the card, 16 points between tabs.
    EXPECT_EQ(wide.tabs[0], (std::pair{884.0f - 7.5f, 884.0f}));
    // "TILE 1" is 6 characters, 45 points wide, and its right edge lies 16 points left of where
    // the "+" begins.
    EXPECT_EQ(wide.tabs[1], (std::pair{884.0f - 7.5f - 16 - 45, 884.0f - 7.5f - 16}));

    // Full labels: 7.5 × (1 + 6 + 10 + 15 + 6) + 4 × 16 = 349; the room is width − 16 − 142.
    EXPECT_FALSE(bar_place(142 + 16 + 349, "STANDARD", 1, kinds(2), PageTab::status(), measure).compact);
    // One point narrower than the bar above: the room is 348 and the full labels need 349, so this
    // pins the exact width at which the bar switches.
    const BarPlace narrow = bar_place(142 + 16 + 348, "STANDARD", 1, kinds(2), PageTab::status(), measure);
    EXPECT_TRUE(narrow.compact);
    // Counted from the right, index 2 comes after "+" and the tile, which makes it the second
    // kind. Its width shows that the short label was measured, not "WIND GAUGE".
    EXPECT_EQ(narrow.tabs[2]->second - narrow.tabs[2]->first, 7.5f * 4);  // "WIND"
}

// Six kinds of overlay, as a program with many extensions registers them.
std::vector<extension::KindRef> many_kinds(std::size_t n) {
    // Each pair is the full name and the short label. The loop below indexes this table without a
    // check, so n may be at most 6; the ids are numbered to keep them distinct.
    const std::pair<const char*, const char*> names[] = {{"Gapping session", "Gapping"}, {"Wind gauge", "Wind"},
                                                         {"Putting green", "Green"},      {"Launch window", "Launch"},
                                                         {"Target line", "Target"},      {"Tempo trainer", "Tempo"}};
    std::vector<extension::KindRef> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::make_shared<Kind>(fmt::format("kind-{}", i), names[i].first, names[i].second));
    return out;
}

// The row as it reads from left to right: shown labels, "…" for the menu's tab.
std::vector<std::string> row_reading(const BarPlace& place, const std::vector<TabEntry>& tabs) {
    // place.tabs runs parallel to tabs and holds no value for a tab that went into the menu. The
    // caller must build tabs with the same compact flag as the place, or the labels will not be
    // those that were laid out.
    std::vector<std::pair<float, std::string>> at;
    for (std::size_t k = 0; k < tabs.size(); ++k)
        if (place.tabs[k]) at.emplace_back(place.tabs[k]->first, tabs[k].label);
    if (place.more) at.emplace_back(place.more->first, "…");
    // Pairs compare by their first member, so this orders the labels by left edge whatever order
    // they were collected in.
    std::ranges::sort(at);
    std::vector<std::string> out;
    for (auto& a : at) out.push_back(std::move(a.second));
    return out;
}

// Arrangement names as headings: short, and far too long for the row in one, two, three and
// four bytes a character.
const std::string_view headings[] = {
    "STANDARD", "SATURDAY MORNING RANGE SESSION WITH THE NEW DRIVER AND THE OLD IRONS",
    "ÜBUNGSPLATZ AM SAMSTAGMORGEN MIT DEM NEUEN TREIBER UND DEN ÄLTEREN EISEN",
    "練習場 土曜日の朝 \U0001F3CC 新しいドライバーと古いアイアンとパターの練習"};

// The heading's width as the card draws it, 1.5 points after each character.
float drawn_width(std::string_view heading) {
    // In UTF-8 the bytes of the form 10xxxxxx only continue a character, so counting the others
    // counts characters: "Ü" is two bytes but counts once. For "STANDARD" the result is 60 + 8 ×
    // 1.5 = 72.
    const float chars = static_cast<float>(std::ranges::count_if(heading, [](char c) { return (c & 0xC0) != 0x80; }));
    return test::fixed_measure()(kit::Face::cond, 15, heading) + 1.5f * chars;
}

// Runs through the combinations of language, heading, width, tile count, kind count and selection,
// and checks rules that must hold for each one rather than fixed positions. A few exact rows
// follow at the end to show what the rules produce.
TEST(OverlayPageTabs, TabsThatDoNotFitGoIntoTheMoreMenuAndNothingOverlaps) {
    const Measure measure = test::fixed_measure();
    const PageTab selections[] = {PageTab::status(), PageTab::tile(0), PageTab::tile(5), PageTab::extension(0),
                                  PageTab::extension(5)};
    for (const char* language : {"en", "de"}) {
        i18n::set(i18n::Language(language));
        for (const std::string_view heading : headings)
            for (const float width : {300.0f, 380.0f, 470.0f, 640.0f, 900.0f})
                for (const std::size_t tiles : {0u, 1u, 2u, 3u, 6u, 12u})
                    for (const std::size_t kinds_n : {0u, 1u, 2u, 4u, 6u})
                        for (const PageTab chosen : selections) {
                            // Many combinations lack the chosen tab, for example tile(5) with 2
                            // tiles. Those fall back to the status, so that bar_place is given a
                            // selection that exists.
                            const PageTab selected = valid_tab(chosen, tiles, kinds_n);
                            const auto kinds = many_kinds(kinds_n);
                            const BarPlace place = bar_place(width, heading, tiles, kinds, selected, measure);
                            // Built with the flag bar_place decided on, so that entry k here is
                            // the label whose span is place.tabs[k].
                            const std::vector<TabEntry> tabs = page_tabs(tiles, kinds, place.compact);
                            SCOPED_TRACE(fmt::format("{} {} width {} tiles {} kinds {} selected {}/{}", language,
                                                     heading, width, tiles, kinds_n, static_cast<int>(selected.kind),
                                                     selected.index));
                            // The loops below use one index for both lists, so a difference in
                            // size has to stop the test here.
                            ASSERT_EQ(place.tabs.size(), tabs.size());

                            // The heading is whole, or its start cut between characters with "…"; the
                            // button spans it as drawn (1.5 points after each character) and its ▾.
                            EXPECT_TRUE(text::valid_utf8(place.heading)) << place.heading;
                            EXPECT_EQ(place.cut, place.heading != heading);
                            if (place.cut) {
                                // Stops the test if the ending is missing, because removing a
                                // suffix longer than the view is undefined.
                                ASSERT_TRUE(place.heading.ends_with(text::ELLIPSIS)) << place.heading;
                                std::string_view start = place.heading;
                                start.remove_suffix(text::ELLIPSIS.size());
                                EXPECT_TRUE(heading.starts_with(start)) << place.heading;
                                // When the cut falls just after a space, the space goes too, so a
                                // heading reads "SESSION…" and not "SESSION …".
                                EXPECT_NE(start.back(), ' ');
                            }
                            // The comparison can be exact: the widths are multiples of 7.5 and
                            // 1.5, which a float holds without rounding.
                            EXPECT_EQ(place.button_right, 58 + drawn_width(place.heading));
                            if (heading == "STANDARD") {
                                // 58 + 8 × (7.5 + 1.5) = 130, at a width of 300 as well as at 900.
                                ASSERT_EQ(place.button_right, 130);  // the button keeps its width
                            }

                            // Every label on the row lies between the button's end + 12 and 16 inside
                            // the card, 16 points clear of the next; shown tabs keep the list's order.
                            std::vector<std::pair<float, float>> spans;
                            // The loop goes from right to left. Each shown tab must end left of
                            // where the previous shown one began, and the first is compared with
                            // the card's own edge.
                            float last_left = width;
                            bool hidden = false;
                            float widest_hidden = 0;
                            for (std::size_t k = 0; k < tabs.size(); ++k) {
                                if (!place.tabs[k]) {
                                    hidden = true;
                                    // Remembered for the check further down that the menu holds no
                                    // more than it must.
                                    widest_hidden =
                                        std::max(widest_hidden, measure(kit::Face::cond, 15, tabs[k].label));
                                    continue;
                                }
                                EXPECT_LT(place.tabs[k]->second, last_left) << tabs[k].label;
                                last_left = place.tabs[k]->first;
                                spans.push_back(*place.tabs[k]);
                            }
                            // The menu's own tab takes part in the overlap checks like a label,
                            // but has no entry in the list, so it is added by hand.
                            if (place.more) spans.push_back(*place.more);
                            // The tabs were collected from right to left and the menu's tab last;
                            // the gap check needs neighbours next to each other.
                            std::ranges::sort(spans);
                            for (std::size_t i = 0; i < spans.size(); ++i) {
                                EXPECT_GE(spans[i].first, place.button_right + 12);
                                EXPECT_LE(spans[i].second, width - 16);
                                if (i > 0) {
                                    EXPECT_GE(spans[i].first - spans[i - 1].second, 16);
                                }
                            }

                            // Every tab is reachable: on the row or in the menu, which is there only
                            // when it holds something. The selected tab and "+" stay on the row.
                            EXPECT_EQ(place.more.has_value(), hidden);
                            for (std::size_t k = 0; k < tabs.size(); ++k) {
                                // "+" is the entry without a tab. Testing for that first also
                                // keeps the dereference on the right from touching an empty value.
                                if (!tabs[k].tab || *tabs[k].tab == selected) {
                                    EXPECT_TRUE(place.tabs[k]) << tabs[k].label;
                                }
                            }

                            // The menu is used only when even the compact labels do not fit, and it
                            // takes no more than it must: the room left would not hold its widest label.
                            float compact = 0;
                            // Adds a gap after every label, one more than the row has, which is
                            // why 16 is taken off again where the sum is compared with the room.
                            for (const TabEntry& t : page_tabs(tiles, kinds, true))
                                compact += measure(kit::Face::cond, 15, t.label) + 16;
                            // The room is measured from the button as it was finally placed, so a
                            // heading that was cut short leaves correspondingly more of it.
                            const float room = width - 16 - (place.button_right + 12);
                            if (compact - 16 <= room) {
                                EXPECT_FALSE(place.more);
                            }
                            if (place.more) {
                                EXPECT_TRUE(place.compact);
                                float used = 0;
                                for (const auto& sp : spans) used += sp.second - sp.first + 16;
                                // Bringing a tab back from the menu costs its label and one gap.
                                // If the free space reached the widest hidden label plus 16, some
                                // hidden tab could have stayed on the row.
                                EXPECT_LT(room - (used - 16), 16 + widest_hidden);
                            }
                            // A cut name takes the room the row leaves it: not another character
                            // (9 points here, or a space and one) would fit.
                            if (place.cut) {
                                // "+" is on every row, so an empty list means the placing itself
                                // failed, and front() below would be undefined.
                                ASSERT_FALSE(spans.empty());
                                EXPECT_LT(spans.front().first - (place.button_right + 12), 18);
                            }
                        }
    }
    // The loop ended in German; the rows and headings below are spelled for English.
    i18n::set(i18n::Language("en"));

    // How it reads: the selected tab, "+" and the nearest to the right on the row, "…" before them.
    const auto kinds = many_kinds(6);
    struct Case {
        PageTab selected;
        std::vector<std::string> want;
    };
    // With the status selected the room is 470 − 16 − 142 = 312. The eight labels shown take 165
    // points and their seven gaps 112, together 277. "LAUNCH" would need 45 + 16 = 61 more and
    // only 35 are free, so it goes into the menu with the kinds to its left.
    const Case cases[] = {
        {PageTab::status(), {"…", "STATUS", "TARGET", "TEMPO", "1", "2", "3", "+"}},
        {PageTab::extension(1), {"…", "WIND", "TARGET", "TEMPO", "1", "2", "3", "+"}},
        {PageTab::tile(2), {"…", "LAUNCH", "TARGET", "TEMPO", "1", "2", "3", "+"}},
    };
    for (const auto& c : cases) {
        const BarPlace place = bar_place(470, "STANDARD", 3, kinds, c.selected, measure);
        EXPECT_EQ(row_reading(place, page_tabs(3, kinds, true)), c.want);
    }

    // A heading so long that not even "…" fits beside it: cut to leave the selected tab and "+".
    const std::string name(60, 'N');
    const BarPlace cramped = bar_place(470, name, 3, kinds, PageTab::status(), measure);
    ASSERT_TRUE(cramped.more);
    // The menu's tab begins at 470 − 16 − 92 = 362. The heading gets 32 characters of 9 points, so
    // the button ends at 58 + 288 = 346, and with its 12 points of clearance reaches 358.
    EXPECT_LE(cramped.button_right + 12, cramped.more->first);
    EXPECT_EQ(row_reading(cramped, page_tabs(3, kinds, true)), (std::vector<std::string>{"…", "STATUS", "+"}));
    // 470 − 16 − (7.5 + 16 + 45 + 16 + 7.5) − 12 − 58 = 292 points for the heading, 9 a character:
    // 31 characters and "…" (the last one a space, which goes). With tile 2 selected, "…", "2" and
    // "+" leave 329.5 points: 35 characters and "…".
    EXPECT_EQ(bar_place(470, headings[1], 3, kinds, PageTab::status(), measure).heading,
              "SATURDAY MORNING RANGE SESSION\u2026");
    // The cut counts characters, not bytes: "Ü" takes two bytes but only one of the 35 places.
    EXPECT_EQ(bar_place(470, headings[2], 3, kinds, PageTab::tile(1), measure).heading,
              "ÜBUNGSPLATZ AM SAMSTAGMORGEN MIT DE\u2026");
}

// ---------------------------------------------------------------------------------------------

Layout standard() { return settings::OverlayStyle::default_layout(); }

// Reduces the entries to their kinds, so the tests can compare the shape of the menu without
// spelling out every item.
std::vector<EditorEntry::Kind> entry_kinds(const std::vector<EditorEntry>& entries) {
    std::vector<EditorEntry::Kind> out;
    for (const auto& e : entries) out.push_back(e.kind);
    return out;
}

// The menu's shape depends on the column's place and on what the slot holds. The standard layout
// supplies each situation: the status column at 0, figures at 3, and a picture with an empty slot
// under it at 5.
TEST(ColumnEditor, EntriesOfferedPerColumn) {
    using K = EditorEntry::Kind;
    const std::vector<K> items(11, K::Item);
    // Builds the expected menu: the eleven figures, then, where pictures are allowed, a separator
    // and the two pictures, then the entries that differ from case to case.
    const auto with = [&](std::vector<K> tail, bool pictures) {
        std::vector<K> all = items;
        if (pictures) all.insert(all.end(), {K::Separator, K::Item, K::Item});
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // Column 0: no pictures, no double height, no removal; the status is never offered.
    const auto first = editor_entries(standard(), 0, 1);
    EXPECT_EQ(entry_kinds(first), with({K::Separator, K::Empty}, false));
    EXPECT_TRUE(std::ranges::none_of(first, [](const auto& e) { return e.item == I::Status; }));
    EXPECT_TRUE(first[0].selected);  // "Club"
    // A figure: double height offered.
    EXPECT_EQ(entry_kinds(editor_entries(standard(), 3, 1)),
              with({K::Separator, K::Empty, K::DoubleHeight, K::RemoveColumn}, true));
    // A picture or an empty slot: no double height.
    EXPECT_EQ(entry_kinds(editor_entries(standard(), 5, 0)), with({K::Separator, K::Empty, K::RemoveColumn}, true));
    // The same column as above, asked about the slot under the picture. The menu has the same
    // shape, but now "empty" is the entry marked as current.
    const auto empty = editor_entries(standard(), 5, 1);
    EXPECT_EQ(entry_kinds(empty), with({K::Separator, K::Empty, K::RemoveColumn}, true));
    EXPECT_TRUE(std::ranges::find(empty, K::Empty, &EditorEntry::kind)->selected);
    // The standard layout has columns 0 to 6, so 7 is just past the end; it yields an empty menu
    // instead of reading outside the layout.
    EXPECT_TRUE(editor_entries(standard(), 7, 0).empty());
}

// The same choice does different things depending on whether the column holds two separate slots
// {a, b}, one item at double height {a, a}, or a picture {p, empty}.
TEST(ColumnEditor, ChoicesFollowTheColumnsForm) {
    const auto item = [](I i) { return EditorEntry{EditorEntry::Kind::Item, i, false}; };
    const EditorEntry empty{EditorEntry::Kind::Empty, E, false};
    const EditorEntry tall{EditorEntry::Kind::DoubleHeight, E, false};
    const EditorEntry remove{EditorEntry::Kind::RemoveColumn, E, false};
    struct Case {
        const char* name;
        Column column;
        std::size_t c;
        int r;
        EditorEntry choice;
        Column want;
    };
    // A picture needs the whole column, so choosing one replaces both slots, and "empty" on a
    // double or picture column clears both. Double height copies the item of the clicked slot:
    // from row 1 of {Vla, Hla} it gives {Hla, Hla}. Choosing it again undoes it, but leaves {Hla,
    // empty}, because the item that was overwritten is not known any more.
    const Case cases[] = {
        {"empty on the club under the status", {I::Status, I::Club}, 0, 1, empty, {I::Status, E}},
        {"a figure under the status", {I::Status, I::Club}, 0, 1, item(I::Tempo), {I::Status, I::Tempo}},
        {"no picture in column 0", {I::Status, I::Club}, 0, 1, item(I::ImpactSide), {I::Status, I::Club}},
        {"the status slot never changes", {I::Status, I::Club}, 0, 0, item(I::Spin), {I::Status, I::Club}},
        {"a picture fills a normal column", {I::Smash, I::Spin}, 2, 1, item(I::ImpactSide), {I::ImpactSide, E}},
        {"a figure in a double column stays double", {I::Battery, I::Battery}, 4, 1, item(I::Tempo), {I::Tempo, I::Tempo}},
        {"a figure in a picture column", {I::ImpactTop, E}, 6, 0, item(I::Tempo), {I::Tempo, E}},
        {"a figure in one slot of a normal column", {I::Vla, I::Hla}, 3, 0, item(I::Pin), {I::Pin, I::Hla}},
        {"empty on a normal slot", {I::Vla, I::Hla}, 3, 1, empty, {I::Vla, E}},
        {"empty on a double column", {I::Hla, I::Hla}, 3, 0, empty, {E, E}},
        {"empty on a picture column", {I::ImpactTop, E}, 6, 0, empty, {E, E}},
        {"double height from the second slot", {I::Vla, I::Hla}, 3, 1, tall, {I::Hla, I::Hla}},
        {"double height again", {I::Hla, I::Hla}, 3, 1, tall, {I::Hla, E}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh standard layout in which only the column under test is
        // replaced.
        Layout layout = standard();
        layout[c.c] = c.column;
        choose_entry(layout, c.c, c.r, c.choice);
        EXPECT_EQ(layout[c.c], c.want) << c.name;
        // Apart from removal, a choice rewrites slots within its column and leaves the number of
        // columns alone.
        EXPECT_EQ(layout.size(), 7u) << c.name;
    }
    Layout layout = standard();
    choose_entry(layout, 2, 0, remove);
    EXPECT_EQ(layout.size(), 6u);
    // The columns behind the removed one move up, so what was column 3 is now column 2.
    EXPECT_EQ(layout[2], (Column{I::Vla, I::Hla}));
    choose_entry(layout, 0, 1, remove);  // column 0 stays
    EXPECT_EQ(layout.size(), 6u);
}

// ---------------------------------------------------------------------------------------------

// Cells 40 wide, rows at y 0–20 and 20–40; columns 50 apart; a whole column spans both rows.
std::vector<PreviewCell> cells_of(const Layout& layout) {
    std::vector<PreviewCell> out;
    for (std::size_t c = 0; c < layout.size(); ++c) {
        const float x = 50.0f * static_cast<float>(c);
        // A double or picture column becomes a single cell, addressed as row 0 and 40 points high,
        // so a pointer in either half finds the same cell.
        if (whole_column(layout[c])) {
            out.push_back({c, 0, Rect{{x, 0}, {x + 40, 40}}});
            continue;
        }
        // The status slot at column 0, row 0 gets no cell. That leaves 1 + 4 × 2 + 2 = 11 cells
        // for the standard layout.
        for (int r = 0; r < 2; ++r)
            if (c != 0 || r != 0) out.push_back({c, r, Rect{{x, 20.0f * r}, {x + 40, 20.0f * r + 20}}});
    }
    return out;
}

TEST(StatusCellDrag, TargetsNearABoundaryElseUnderThePointer) {
    const auto cells = cells_of(standard());  // columns 0–6; column 0 has only its bottom cell
    // Targets are compared as a whole, so the helpers also fill the fields that do not matter for
    // their kind: row 0 for a boundary, x 0 for a cell.
    const auto boundary = [](std::size_t b, float x) { return DropTarget{DropTarget::Kind::Boundary, b, 0, x}; };
    const auto cell = [](std::size_t c, int r) { return DropTarget{DropTarget::Kind::Cell, c, r, 0}; };
    struct Case {
        const char* name;
        Vec2 pointer;
        std::optional<DropTarget> want;
    };
    // Boundaries lie at 0, 50, up to 300, and at 340 where the last column ends. The pointer at x
    // 146 is in the gap after column 2, 4 points from 150, so that boundary wins; the right edge
    // of column 2 at 140 is none. At y −1 the pointer is outside the rows, and x 100 does not
    // count although a boundary is there.
    const Case cases[] = {
        {"on the left edge of column 2", {103, 10}, boundary(2, 100)},
        {"7 points away still counts", {93, 30}, boundary(2, 100)},
        {"8 points away: the cell under it", {108, 10}, cell(2, 0)},
        {"between two boundaries, the nearer", {146, 5}, boundary(3, 150)},
        {"after the last column", {345, 20}, boundary(7, 340)},
        {"column 0's left edge is its bottom cell's", {2, 30}, boundary(0, 0)},
        {"above the cells: no boundary, no cell", {100, -1}, std::nullopt},
        {"a cell away from the boundaries", {120, 25}, cell(2, 1)},
        {"the dragged cell itself", {70, 5}, std::nullopt},
        {"beside every cell", {500, 10}, std::nullopt},
    };
    // The dragged cell is column 1, row 0, which covers x 50 to 90 and y 0 to 20; that is why the
    // pointer at (70, 5) finds no target.
    for (const auto& c : cases) EXPECT_EQ(drop_target(cells, c.pointer, 1, 0, 7), c.want) << c.name;
    EXPECT_EQ(drop_target({}, {0, 0}, 1, 0, 7), std::nullopt);
}

TEST(StatusCellDrag, MovesOnTheLayout) {
    const auto onto_cell = [](std::size_t c, int r) { return DropTarget{DropTarget::Kind::Cell, c, r, 0}; };
    // x stays 0 for every boundary here: the move goes by the boundary's number, not by where it
    // was drawn.
    const auto onto_boundary = [](std::size_t b) { return DropTarget{DropTarget::Kind::Boundary, b, 0, 0}; };
    struct Case {
        const char* name;
        Layout start;
        std::size_t c;
        int r;
        DropTarget target;
        Layout want;
    };
    const Layout S = standard();
    // Boundary numbers refer to the layout before the move. Tempo leaves column 1 for boundary 3
    // of three columns; its emptied column disappears, so it ends up at index 2, still last. A
    // single item dropped on a boundary becomes a new column {item, empty}, while a whole column
    // moves as it is. On a cell, two single slots swap, but if a picture or double column is
    // involved the whole columns swap. Where that would displace the status, nothing happens.
    const Case cases[] = {
        {"club speed onto the end: a new last column", S, 1, 1, onto_boundary(7),
         {{I::Status, I::Club}, {I::BallSpeed, E}, {I::Smash, I::Spin}, {I::Vla, I::Hla}, {I::Pin, I::Battery},
          {I::ImpactSide, E}, {I::ImpactTop, E}, {I::ClubSpeed, E}}},
        {"the only item of a column: the emptied column goes",
         {{I::Status, I::Club}, {I::Tempo, E}, {I::Smash, I::Spin}}, 1, 0, onto_boundary(3),
         {{I::Status, I::Club}, {I::Smash, I::Spin}, {I::Tempo, E}}},
        {"column 0 is never removed when emptied", {{I::Status, I::Club}, {I::Smash, I::Spin}}, 0, 1, onto_boundary(2),
         {{I::Status, E}, {I::Smash, I::Spin}, {I::Club, E}}},
        {"moved before its own column", {{I::Status, I::Club}, {I::Vla, I::Hla}}, 1, 1, onto_boundary(1),
         {{I::Status, I::Club}, {I::Hla, E}, {I::Vla, E}}},
        {"two slots of normal columns swap", S, 1, 0, onto_cell(3, 1),
         {{I::Status, I::Club}, {I::Hla, I::ClubSpeed}, {I::Smash, I::Spin}, {I::Vla, I::BallSpeed}, {I::Pin, I::Battery},
          {I::ImpactSide, E}, {I::ImpactTop, E}}},
        {"a picture onto a normal cell: whole columns swap", S, 5, 0, onto_cell(2, 1),
         {{I::Status, I::Club}, {I::BallSpeed, I::ClubSpeed}, {I::ImpactSide, E}, {I::Vla, I::Hla}, {I::Pin, I::Battery},
          {I::Smash, I::Spin}, {I::ImpactTop, E}}},
        {"a double cell onto column 0: nothing", {{I::Status, I::Club}, {I::Tempo, I::Tempo}}, 1, 0, onto_cell(0, 1),
         {{I::Status, I::Club}, {I::Tempo, I::Tempo}}},
        {"the club slot onto a normal cell swaps", {{I::Status, I::Club}, {I::Smash, I::Spin}}, 0, 1, onto_cell(1, 0),
         {{I::Status, I::Smash}, {I::Club, I::Spin}}},
        {"a whole column moves to a boundary before it", S, 5, 0, onto_boundary(2),
         {{I::Status, I::Club}, {I::BallSpeed, I::ClubSpeed}, {I::ImpactSide, E}, {I::Smash, I::Spin}, {I::Vla, I::Hla},
          {I::Pin, I::Battery}, {I::ImpactTop, E}}},
        {"a whole column moves to the end", S, 5, 0, onto_boundary(7),
         {{I::Status, I::Club}, {I::BallSpeed, I::ClubSpeed}, {I::Smash, I::Spin}, {I::Vla, I::Hla}, {I::Pin, I::Battery},
          {I::ImpactTop, E}, {I::ImpactSide, E}}},
        {"an empty slot moves nothing", {{I::Status, I::Club}, {I::Vla, E}}, 1, 1, onto_boundary(1),
         {{I::Status, I::Club}, {I::Vla, E}}},
        {"the status never moves", S, 0, 0, onto_boundary(3), S},
        {"nothing goes in front of column 0", S, 1, 0, onto_boundary(0), S},
        {"a boundary past the end", S, 1, 0, onto_boundary(8), S},
        {"a source outside the layout", S, 9, 0, onto_cell(1, 0), S},
        {"a cell outside the layout", S, 1, 0, onto_cell(9, 0), S},
        {"nothing swaps with the status cell", S, 1, 0, onto_cell(0, 0), S},
    };
    for (const auto& c : cases) {
        Layout layout = c.start;
        // A move that is not allowed must leave the layout exactly as it was; those cases expect
        // their own start back.
        move_layout(layout, c.c, c.r, c.target);
        EXPECT_EQ(layout, c.want) << c.name;
    }
}

TEST(StatusCellDrag, BoundariesAreLeftEdgesAndTheEnd) {
    const auto b = column_boundaries(cells_of({{I::Status, I::Club}, {I::Tempo, I::Tempo}, {I::Vla, E}}));
    // Three left edges 50 apart, then the right edge of the last column at 100 + 40. There is
    // always one boundary more than there are columns, so that a cell can be dropped behind the
    // last one.
    const std::vector<float> xs = {0, 50, 100, 140};
    ASSERT_EQ(b.size(), xs.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].column, i);
        EXPECT_EQ(b[i].x, xs[i]);
    }
    // Without columns there is no end either, so the list is empty rather than holding a single
    // boundary.
    EXPECT_TRUE(column_boundaries({}).empty());
}

// ---------------------------------------------------------------------------------------------

TEST(OverlayPreview, ScaleAndPlace) {
    // The expected places below keep 9 points clear on each side, so the content has 582 × 182
    // points starting at (109, 209).
    const Rect preview{{100, 200}, {700, 400}};  // 600 × 200
    struct Case {
        const char* name;
        Vec2 content;
        float max_scale;
        Vec2 fractions;
        PreviewPlace want;
    };
    // The scale is the smallest of the style's own, 582 / width and 182 / height. A content of 300
    // × 364 gives 182 / 364 = 0.5 although 1.5 is allowed. The fractions then share out what is
    // left: 582 − 150 = 432 across, of which one half goes to the left, and nothing down, because
    // the height is used up.
    const Case cases[] = {
        {"fits at the style's scale, top left", {300, 60}, 1.0f, {0, 0}, {1.0f, {109, 209}}},
        {"bottom right at 75 %", {300, 60}, 0.75f, {1, 1}, {0.75f, {109 + 582 - 225, 209 + 182 - 45}}},
        {"too tall: the height decides", {300, 364}, 1.5f, {0.5f, 0.5f}, {0.5f, {109 + (582 - 150) / 2.0f, 209}}},
        {"too wide: the width decides", {1164, 60}, 1.0f, {1, 0}, {0.5f, {109, 209}}},
        {"no column at all: 38 wide", {38, 72}, 1.0f, {1, 0}, {1.0f, {109 + 582 - 38, 209}}},
    };
    for (const auto& c : cases) EXPECT_EQ(preview_place(preview, c.content, c.max_scale, c.fractions), c.want) << c.name;
    // A preview smaller than its margins shows nothing.
    EXPECT_EQ(preview_place(Rect{{0, 0}, {10, 100}}, {300, 60}, 1, {0, 0}).scale, 0);

    // A fraction of 0 means left or top, 1 means right or bottom, and 0.5 the middle.
    EXPECT_EQ(place_fractions(P::BottomLeft, std::nullopt), (Vec2{0, 1}));
    EXPECT_EQ(place_fractions(P::Top, std::nullopt), (Vec2{0.5f, 0}));
    EXPECT_EQ(place_fractions(P::Top, settings::Pair{0.25f, 1.5f}), (Vec2{0.25f, 1}));  // the spot wins, clamped
    EXPECT_EQ(place_fractions(P::Off, std::nullopt), (Vec2{0, 0}));
    for (P p : {P::BottomLeft, P::Bottom}) EXPECT_TRUE(label_at_right(p));
    for (P p : {P::Off, P::TopLeft, P::Left, P::BottomRight, P::Right}) EXPECT_FALSE(label_at_right(p));

    // The status content: the laid-out width, or 38 with no column.
    EXPECT_EQ(status_content(CellLayout{{}, 72}), (Vec2{38, 72}));
    // The height is passed through as it is, 96 here and 72 above; only the width is worked out.
    EXPECT_EQ(status_content(CellLayout{{{0, -1, 18, 60.5f}}, 96}), (Vec2{99, 96}));
}

// A record in which only the number and the club vary. Passing no club stands for a shot whose
// club was not recorded.
history::ShotRecord shot(uint32_t n, std::optional<std::string> club) {
    history::ShotRecord r;
    r.time = "2026-10-20T09:00:00+02:00";
    r.shot_number = n;
    r.club_code = std::move(club);
    return r;
}

TEST(OverlayPreview, SessionShotsElseTheSamplesAndTheirClub) {
    const std::vector<history::ShotRecord> samples = {shot(1, "DR"), shot(2, "PW")};
    struct Case {
        const char* name;
        std::vector<history::ShotRecord> session;
        std::optional<std::string> club;
        std::size_t shots;
        std::optional<std::string> want_club;
    };
    // Samples and real shots are never mixed: one real shot is enough to drop both samples. A club
    // handed in separately wins; otherwise it comes from the last shot of the list in use. If that
    // real shot has no club the result has none, and "PW" from the samples is not borrowed.
    const Case cases[] = {
        {"no session shot: the samples, the last one's club", {}, std::nullopt, 2, "PW"},
        {"one real shot: only that one", {shot(7, "I7")}, std::nullopt, 1, "I7"},
        {"GSPro's club first", {shot(7, "I7")}, "W3", 1, "W3"},
        {"a last shot without a club", {shot(7, std::nullopt)}, std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto [shots, club] = preview_shots(c.session, c.club, samples);
        EXPECT_EQ(shots.size(), c.shots) << c.name;
        EXPECT_EQ(club, c.want_club) << c.name;
    }
}

TEST(OverlayPreview, SampleShotsAreMadeOnceOffTheCaller) {
    const SampleShots samples;
    // The samples are made away from this thread, so the test waits for them before it reads the
    // list.
    samples.wait();
    const auto shots = samples.get();
    // Stops the test on a wrong count, since the checks below read the first and the last of the
    // eight.
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(shots[0].club_code, "DR");
    EXPECT_EQ(shots[7].club_code, "PW");
    EXPECT_EQ(samples.get(), shots);  // kept, not made again
}

TEST(ExtensionSwitch, RemembersThePositionAndStoresOnlyWhatIsShownOrChanged) {
    // The transparent comparison lets the map be searched with a string view, without building a
    // string for each lookup.
    std::map<std::string, P, std::less<>> remembered;
    EXPECT_EQ(switched_on(remembered, "gapping-session"), P::TopRight);
    remembered["gapping-session"] = P::BottomLeft;
    EXPECT_EQ(switched_on(remembered, "gapping-session"), P::BottomLeft);
    // Positions are remembered per id: the choice made for "gapping-session" leaves "wind" at the
    // default, top right.
    EXPECT_EQ(switched_on(remembered, "wind"), P::TopRight);

    // The three states build on each other, each differing from the one before in a single field,
    // so a failing case points at that field.
    const settings::ExtensionOverlay off{.id = "wind"};
    settings::ExtensionOverlay on = off;
    on.pos = P::Left;
    settings::ExtensionOverlay placed = on;
    placed.spot = settings::Pair{0.5f, 0.5f};
    struct Case {
        const char* name;
        std::optional<settings::ExtensionOverlay> stored;
        settings::ExtensionOverlay copy;
        bool store;
    };
    // With an entry already stored, any difference is written, including a change back to off.
    // With none stored, the copy is written only if it is shown, so merely looking at an extension
    // that was never switched on leaves no entry behind.
    const Case cases[] = {
        {"never switched on: no entry", std::nullopt, off, false},
        {"switched on: stored at once", std::nullopt, on, true},
        {"unchanged", on, on, false},
        {"switched off: kept with off", on, off, true},
        {"placed by hand", on, placed, true},
    };
    for (const auto& c : cases) EXPECT_EQ(store_extension(c.stored, c.copy), c.store) << c.name;
}

}  // namespace
}  // namespace kestrin::ui::overlay
