// Page names and the page actions.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

// Pages without tiles, enough where just names and order matter.
std::vector<settings::ExplorerPage> named(std::initializer_list<const char*> names) {
    std::vector<settings::ExplorerPage> pages;
    for (const char* n : names) pages.push_back({.name = n, .tiles = {}});
    return pages;
}

// A blank name shows as "_" so that an added, unnamed page is visible in the expected text, and
// spaces are kept so that a trimmed name would show as a difference.
std::string names(const std::vector<settings::ExplorerPage>& pages) {
    std::string out;
    for (const auto& p : pages) out += (p.name.empty() ? "_" : p.name) + ",";
    return out;
}

}  // namespace

TEST(PageLabels, BlankNamesAreNumberedAndBuiltInNamesTranslated) {
    struct Case {
        const char* name;
        size_t index;
        const char* en;
        std::string de;
    };
    i18n::set(i18n::Language("de"));
    // The German texts are taken while German is set and kept as strings of their own; asked for
    // after the switch below, they would come out in English.
    const std::string range_de(i18n::tr("Range")), flight_de(i18n::tr("Ball flight")), page2_de = i18n::fill(i18n::tr("Page {n}"), "{n}", "2");
    i18n::set(i18n::Language("en"));
    const std::vector<Case> cases = {
        {"Range", 0, "Range", range_de},
        {" Range ", 0, "Range", range_de},   // trimmed before the test
        {"", 1, "Page 2", page2_de},
        {"   ", 1, "Page 2", page2_de},
        {"Driving", 3, "Driving", "Driving"},
        {" Driving ", 3, " Driving ", " Driving "},  // a name of its own stands untrimmed
    };
    for (const auto& c : cases) {
        // The same stored name is labelled in both languages, and English is set again before the
        // next case because its first expectation is the English one. Indices count from 0, so a
        // blank name at index 1 reads "Page 2".
        EXPECT_EQ(page_label(c.name, c.index), c.en) << c.name;
        i18n::set(i18n::Language("de"));
        EXPECT_EQ(page_label(c.name, c.index), c.de) << c.name;
        i18n::set(i18n::Language("en"));
    }
    // A name saved in German is the built-in page in English too.
    EXPECT_EQ(page_label(flight_de, 0), "Ball flight");
    // The edit field shows a blank name as empty rather than as "Page 5", so the numbered label is
    // not offered as text to save.
    EXPECT_EQ(page_field_text("   ", 4), "");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(page_field_text("Range", 0), range_de);
    i18n::set(i18n::Language("en"));
}

TEST(PageActions, RenameAddMoveAndRemovePending) {
    struct Case {
        const char* what;
        PageAction action;
        std::string expected;
        size_t current;
        bool changed;
        std::optional<size_t> pending;
    };
    // Each case starts at B, index 1. A move takes the selection along with the page: B moved
    // right gives A,C,B with 2 current. Remove only notes the index as pending and reports no
    // change; the pages stay as they are until remove_page is called.
    const std::vector<Case> cases = {
        {"rename as typed", page_action::Rename{" Wedges ", 1}, "A, Wedges ,C,", 1, true, {}},
        {"rename out of range", page_action::Rename{"X", 3}, "A,B,C,", 1, false, {}},
        {"add selects the new page", page_action::Add{}, "A,B,C,_,", 3, true, {}},
        {"move right", page_action::Move{1, +1}, "A,C,B,", 2, true, {}},
        {"move left", page_action::Move{1, -1}, "B,A,C,", 0, true, {}},
        {"move past the end", page_action::Move{2, +1}, "A,B,C,", 1, false, {}},
        {"remove asks first", page_action::Remove{2}, "A,B,C,", 1, false, 2},
        {"remove out of range", page_action::Remove{7}, "A,B,C,", 1, false, {}},
    };
    for (const auto& c : cases) {
        auto pages = named({"A", "B", "C"});
        size_t current = 1;
        std::optional<size_t> pending;
        EXPECT_EQ(apply_page_action(pages, c.action, current, pending), c.changed) << c.what;
        EXPECT_EQ(names(pages), c.expected) << c.what;
        EXPECT_EQ(current, c.current) << c.what;
        EXPECT_EQ(pending, c.pending) << c.what;
    }
    auto pages = named({"A"});
    size_t current = 0;
    std::optional<size_t> pending;
    apply_page_action(pages, page_action::Add{}, current, pending);
    ASSERT_EQ(pages.size(), 2u);
    // A new page is not empty: it starts with one table tile.
    EXPECT_EQ(pages[1].tiles, (std::vector<settings::Tile>{{.kind = "table", .size = settings::TileSize::W2H2}}));
}

TEST(PageActions, ConfirmedRemovalKeepsAtLeastOnePage) {
    auto pages = named({"A", "B", "C"});
    size_t current = 2;
    EXPECT_TRUE(remove_page(pages, 2, current));  // the current last page: the new last one is current
    EXPECT_EQ(names(pages), "A,B,");
    EXPECT_EQ(current, 1u);
    EXPECT_FALSE(remove_page(pages, 5, current));
    // B is current at index 1 here; with A gone before it, the index drops to 0 and still means B.
    EXPECT_TRUE(remove_page(pages, 0, current));
    EXPECT_EQ(current, 0u);
    EXPECT_FALSE(remove_page(pages, 0, current));  // the last page stays
    EXPECT_EQ(names(pages), "B,");
    // The arguments are an index and a page count. No pages gives 0, where count - 1 would wrap
    // round in an unsigned type.
    EXPECT_EQ(clamp_page(4, 0), 0u);
    EXPECT_EQ(clamp_page(4, 3), 2u);
}

TEST(PageTabStrip, EveryPageStaysReachableAndTheAddButtonInTheRoom) {
    struct Case {
        const char* what;
        std::vector<float> widths;
        size_t current;
        float room;
        float add;
        std::vector<size_t> shown;
        bool menu;
    };
    // Tabs of 60 (smallest 20) with gaps of 6, a menu button of 16 and a "+" of 14, both with their gap.
    const std::vector<Case> cases = {
        {"all fit", {60, 60, 60}, 1, 300, 0, {0, 1, 2}, false},
        {"all fit with +", {60, 60, 60}, 1, 212, 14, {0, 1, 2}, false},
        {"+ would be pushed out", {60, 60, 60}, 1, 211, 14, {0, 1}, true},
        {"seven pages, the last current", {60, 60, 60, 60, 60, 60, 60}, 6, 300, 0, {0, 1, 2, 6}, true},
        {"seven pages in edit mode, a wide current group", {60, 60, 60, 60, 60, 60, 250}, 6, 300, 14, {6}, true},
        {"the current one alone too wide", {60, 400}, 1, 150, 14, {1}, true},
        {"a wide page skipped for narrower ones", {60, 200, 60, 60}, 0, 220, 0, {0, 2, 3}, true},
    };
    const float gap = 6, menu = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> smallest(c.widths.size(), 20);
        const TabStrip strip = tab_strip(c.widths, smallest, c.current, c.room, gap, menu, c.add);
        EXPECT_EQ(strip.shown, c.shown);
        EXPECT_EQ(strip.menu, c.menu);
        // The current tab is there; a page without a tab is in the menu.
        EXPECT_NE(std::ranges::find(strip.shown, c.current), strip.shown.end());
        EXPECT_TRUE(strip.menu || strip.shown.size() == c.widths.size());
        // Everything drawn, "+" last, stays in the room.
        float used = c.add + (strip.menu ? menu : 0);
        // Only the current tab may be narrowed, so it counts with the width the strip gave it. A
        // tab of 400 in a room of 150 can have at most 150 - 14 - 16 - 6 = 114.
        for (size_t j : strip.shown) used += (j == c.current ? strip.current_width : c.widths[j]) + gap;
        EXPECT_LE(used, c.room);
        EXPECT_GE(strip.current_width, smallest[c.current]);
    }
    // With no pages the current index 0 points at nothing, and the strip must not read a width for
    // it.
    EXPECT_TRUE(tab_strip({}, {}, 0, 100, 6, 16, 14).shown.empty());
}

TEST(PageTabStrip, TheStatusKeepsBetweenTheTabsAndTheButtons) {
    // Six units per byte ("…" is three bytes).
    const auto width = [](std::string_view s) { return 6.0f * static_cast<float>(s.size()); };
    struct Case {
        std::string status;
        float left, right;
        std::string text;
        bool cut;
    };
    const std::string failed = "Export fehlgeschlagen: Keine Berechtigung";
    // The long text has 41 bytes, 246 units, and fits in 300. In a room of 100 the cut keeps 13
    // bytes and the ellipsis, 16 × 6 = 96; one more letter would make 102. A room of 20 holds the
    // ellipsis alone at 18, and one of 10 holds nothing, which still counts as cut.
    const std::vector<Case> cases = {
        {"Exported 3 shots", 100, 400, "Exported 3 shots", false},
        {failed, 100, 400, failed, false},
        {failed, 300, 400, "Export fehlge…", true},
        {failed, 300, 320, "…", true},
        {failed, 300, 310, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " " + std::to_string(c.right - c.left));
        const FittedStatus fitted = fit_status(c.status, c.left, c.right, width);
        EXPECT_EQ(fitted.text, c.text);
        EXPECT_EQ(fitted.cut, c.cut);
        EXPECT_GE(fitted.left, c.left);  // never over the tabs
        // The text is set against the right edge, so spare room stays on the side of the tabs: 96
        // units ending at 400 start at 304. An empty text starts at the right edge itself.
        EXPECT_FLOAT_EQ(fitted.left + width(fitted.text), c.right);
    }
}
