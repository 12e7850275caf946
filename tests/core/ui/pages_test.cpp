#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/ui.h"

using namespace kestrin;
using namespace kestrin::ui;

namespace {

// The id doubles as the label, and an empty after_ means the page names no core page to follow.
// Drawing does nothing, so these pages serve for order and lookup.
struct FakePage final : page::Page {
    std::string id_;
    std::optional<std::string> after_;
    FakePage(std::string id, std::optional<std::string> after = std::nullopt) : id_(std::move(id)), after_(std::move(after)) {}
    std::string id() const override { return id_; }
    std::string label() const override { return id_; }
    std::optional<std::string> after() const override { return after_; }
    void ui(page::PageContext&) override {}
};

// Makes new pages on each call, because place_sections takes over the list it is given.
PageList pages_of(std::initializer_list<const char*> ids) {
    PageList out;
    for (const char* id : ids) out.push_back(std::make_unique<FakePage>(id));
    return out;
}

std::vector<std::string> ids(const PageList& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages) out.push_back(p->id());
    return out;
}

TEST(PlaceSections, EachSectionFollowsTheCorePageItNames) {
    PageList sections;
    sections.push_back(std::make_unique<FakePage>("training", "shots"));
    sections.push_back(std::make_unique<FakePage>("extra"));
    sections.push_back(std::make_unique<FakePage>("first", "play"));
    sections.push_back(std::make_unique<FakePage>("more", "shots"));
    std::vector<std::string> log;
    const PageList placed = place_sections(pages_of({"play", "shots", "log", "overlay", "help", "settings"}),
                                           std::move(sections), [&](std::string_view l) { log.emplace_back(l); });
    // training and more both name shots and keep the order in which they were added. extra names
    // nothing and lands after overlay.
    EXPECT_EQ(ids(placed), (std::vector<std::string>{"play", "first", "shots", "training", "more", "log", "overlay",
                                                     "extra", "help", "settings"}));
    EXPECT_TRUE(log.empty());
}

TEST(PlaceSections, UnknownCorePageGoesAfterOverlayWithALogLine) {
    PageList sections;
    // The match is case-sensitive: Shots is not the id shots, so the section is still placed but a
    // line is logged.
    sections.push_back(std::make_unique<FakePage>("odd", "Shots"));
    std::vector<std::string> log;
    const PageList placed = place_sections(pages_of({"play", "shots", "log", "overlay", "help", "settings"}),
                                           std::move(sections), [&](std::string_view l) { log.emplace_back(l); });
    EXPECT_EQ(ids(placed), (std::vector<std::string>{"play", "shots", "log", "overlay", "odd", "help", "settings"}));
    EXPECT_EQ(log, std::vector<std::string>{
                       "The page \"odd\" names no core page to sit after (\"Shots\"); it goes after Overlay"});
}

TEST(PlaceSections, CorePagesNotBuiltAreSkipped) {
    struct Case {
        std::initializer_list<const char*> core;
        std::vector<std::string> want;
    };
    // A known core page that is absent still marks a place in the core order. With log and help
    // alone, training (after shots) comes before log, and extra (after overlay) comes between log
    // and help.
    const Case cases[] = {
        {{}, {"training", "extra"}},
        {{"play", "settings"}, {"play", "training", "extra", "settings"}},
        {{"log", "help"}, {"training", "log", "extra", "help"}},
    };
    for (const auto& c : cases) {
        PageList sections;
        sections.push_back(std::make_unique<FakePage>("training", "shots"));
        sections.push_back(std::make_unique<FakePage>("extra"));
        EXPECT_EQ(ids(place_sections(pages_of(c.core), std::move(sections), {})), c.want);
    }
}

TEST(StartPage, FirstPageWithTheWantedIdElsePlay) {
    const PageList pages = pages_of({"play", "shots", "training", "log"});
    EXPECT_EQ(start_page(pages, "training"), 2u);
    // An unknown id, an empty one and a null pointer end alike at index 0, which is play in this
    // list.
    EXPECT_EQ(start_page(pages, "nothing"), 0u);
    EXPECT_EQ(start_page(pages, ""), 0u);
    EXPECT_EQ(start_page(pages, nullptr), 0u);
}

TEST(TabRow, RightAlignedWithGapsAndBadges) {
    // Every character measures 10 points.
    auto measure = [](std::string_view t) { return static_cast<float>(t.size()) * 10.0f; };
    const TabRow row = layout_tabs({{"PLAY", std::nullopt}, {"SHOTS", "3"}, {"LOG", std::nullopt}}, 1000.0f, measure);
    ASSERT_EQ(row.tabs.size(), 3u);
    // The badge is joined to the label with a space and measured with it: 7 characters, 70 points,
    // hence 924 - 70 = 854 below.
    EXPECT_EQ(row.tabs[1].text, "SHOTS 3");
    // The last tab ends 18 points from the right edge; 28 points between neighbouring texts.
    EXPECT_FLOAT_EQ(row.tabs[2].text_right, 982.0f);
    EXPECT_FLOAT_EQ(row.tabs[2].text_left, 952.0f);
    EXPECT_FLOAT_EQ(row.tabs[1].text_right, 924.0f);
    EXPECT_FLOAT_EQ(row.tabs[1].text_left, 854.0f);
    EXPECT_FLOAT_EQ(row.tabs[0].text_right, 826.0f);
    EXPECT_FLOAT_EQ(row.tabs[0].text_left, 786.0f);
    // The clickable area reaches 6 points beyond the text on both sides.
    EXPECT_FLOAT_EQ(row.tabs[0].area_left, 780.0f);
    EXPECT_FLOAT_EQ(row.tabs[0].area_right, 832.0f);
    // The update notice ends 20 points left of the leftmost text (next_right + 8).
    EXPECT_FLOAT_EQ(row.next_right + 8.0f, row.tabs[0].text_left - 20.0f);
}

// German labels in a narrow window: the gaps narrow so the tabs keep right of the wordmark, to 12
// points at the least.
TEST(TabRow, GapsNarrowBeforeTheTabsReachTheWordmark) {
    auto measure = [](std::string_view t) { return static_cast<float>(t.size()) * 10.0f; };
    const std::vector<std::pair<std::string, std::optional<std::string>>> labels = {
        {"SPIELEN", std::nullopt}, {"SCHLAEGE", std::nullopt}, {"EINSTELLUNGEN", std::nullopt}};
    // Texts 280 wide; from 982 with 28-point gaps the leftmost area would start at 640.
    EXPECT_FLOAT_EQ(layout_tabs(labels, 1000.0f, measure, 600.0f).tabs[0].area_left, 640.0f);
    // The leftmost text must start at 660 + 6 = 666. From there to 982 are 316 points; less 280 of
    // text, 36 remain for two gaps, 18 each.
    const TabRow narrow = layout_tabs(labels, 1000.0f, measure, 660.0f);
    EXPECT_FLOAT_EQ(narrow.tabs[0].area_left, 660.0f);
    EXPECT_FLOAT_EQ(narrow.tabs[1].text_left - narrow.tabs[0].text_right, 18.0f);
    // Here the same sum would leave -4 points for the gaps, so the lower bound of 12 applies and
    // the tabs run past the 700 limit instead.
    const TabRow narrowest = layout_tabs(labels, 1000.0f, measure, 700.0f);
    EXPECT_FLOAT_EQ(narrowest.tabs[1].text_left - narrowest.tabs[0].text_right, 12.0f);
}

TEST(TabRow, NoPagesNoTabs) {
    const TabRow row = layout_tabs({}, 1000.0f, [](std::string_view) { return 0.0f; });
    EXPECT_TRUE(row.tabs.empty());
    // With no tab there is no gap to subtract, just the 18-point margin: 1000 - 18.
    EXPECT_FLOAT_EQ(row.next_right, 982.0f);
}

TEST(FoundLauncher, FillsOnlyAWorkingCopyWithoutOne) {
    struct Case {
        std::optional<std::filesystem::path> stored;
        std::vector<std::filesystem::path> found;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {std::nullopt, {"/a/GSPro.app", "/b/GSPro.app"}, "/a/GSPro.app"},  // the best one
        {std::nullopt, {}, std::nullopt},
        {"/mine/GSPro.app", {"/a/GSPro.app"}, "/mine/GSPro.app"},
    };
    for (const auto& c : cases) {
        settings::Settings working;
        working.launcher_path = c.stored;
        // A stored path wins over whatever was found. With none stored the first entry is taken,
        // and an empty list leaves the field unset.
        take_found_launcher(working, c.found);
        EXPECT_EQ(working.launcher_path, c.expected);
    }
}

}  // namespace
