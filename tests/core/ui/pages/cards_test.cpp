// Settings cards plugged into the settings page: placement in two columns and saving.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/ui/pages/cards.h"
#include "tests/core/settings_fixture.h"

namespace kestrin::ui {
namespace {

// A card whose answers the test sets.
struct FakeCard final : SettingsCard {
    std::string card_name = "card";
    std::string card_title = "TITLE";
    float card_height = 100;
    bool changes = false;
    // What save() returns: an empty optional counts as success, a text as the reason the save
    // failed.
    std::optional<std::string> fails;
    std::optional<std::string> card_badge;
    std::optional<std::string> reason;
    int saves = 0;

    std::string name() const override { return card_name; }
    std::string title() const override { return card_title; }
    uint8_t icon() const override { return 7; }
    void ui(settings::Settings&) override {}
    bool has_changes() const override { return changes; }
    std::optional<std::string> save() override {
        // Counted before the result is returned, so a failing save counts as an attempt too.
        ++saves;
        return fails;
    }
    float height() const override { return card_height; }
    std::optional<std::string> badge() const override { return card_badge; }
    std::optional<std::string> greyed() const override { return reason; }
};

// The list owns the card. The returned pointer lets a test set the card's answers later and stays
// valid while the list holds the card, because adding more cards moves only the unique_ptr. The
// cast holds because the last element is the FakeCard just pushed.
FakeCard* add(SettingsCards& cards, float height) {
    auto card = std::make_unique<FakeCard>();
    card->card_height = height;
    cards.push_back(std::move(card));
    return static_cast<FakeCard*>(cards.back().get());
}

// At width 410 each column is 200 wide with a gap of 10 between them. Both cards of a row get the
// height of the taller one, and the reserved height adds 10 after every row, the last included:
// heights 100, 150 and 80 give (150 + 10) + (80 + 10) = 250.
TEST(SettingsCardLayout, PlacesCardsInRowsAsTallAsTheirTallestCard) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> heights;
        std::vector<Rect> rects;  // at x 0, y 0, width 410
        float reserved;
    };
    const std::vector<Case> cases = {
        {"no cards", {}, {}, 0},
        {"one card takes the left column", {120}, {{0, 0, 200, 120}}, 130},
        {"three cards",
         {100, 150, 80},
         {{0, 0, 200, 150}, {210, 0, 410, 150}, {0, 160, 200, 240}},
         250},
        {"four cards", {10, 20, 30, 5}, {{0, 0, 200, 20}, {210, 0, 410, 20}, {0, 30, 200, 60}, {210, 30, 410, 60}}, 70},
        {"negative and NaN heights count as 0", {-50, nan, 40}, {{0, 0, 200, 0}, {210, 0, 410, 0}, {0, 10, 200, 50}}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // NaN never equals itself, so a NaN height that reached a rect would fail this comparison.
        EXPECT_EQ(card_rects(c.heights, 0, 0, 410), c.rects);
        EXPECT_FLOAT_EQ(cards_height(c.heights), c.reserved);
    }
}

TEST(SettingsCardLayout, ReservedHeightAsksTheCards) {
    SettingsCards cards;
    EXPECT_EQ(extension_cards_height(cards), 0.0f);
    add(cards, 100);
    add(cards, 150);
    add(cards, 80);
    EXPECT_FLOAT_EQ(extension_cards_height(cards), 250.0f);
    // The placement starts at the given corner.
    const std::vector<float> heights = {100, 150, 80};
    // The third card opens the second row: 344 + 150 + 10 = 504 at the top, 504 + 80 = 584 at the
    // bottom, and x runs from 30 to 230.
    EXPECT_EQ(card_rects(heights, 30, 344, 410)[2], (Rect{30, 504, 230, 584}));
}

// Without a badge the heading has no trailing space, and without a reason the hover text has no
// second line.
TEST(SettingsCardHeading, ShowsTheBadgeAfterTheTitleAndTheReasonOnHover) {
    FakeCard card;
    card.card_title = "TRAINING";
    EXPECT_EQ(card_heading(card), "TRAINING");
    card.card_badge = "NEW";
    EXPECT_EQ(card_heading(card), "TRAINING NEW");
    EXPECT_EQ(card_hover("TRAINING NEW", std::nullopt), "TRAINING NEW");
    EXPECT_EQ(card_hover("TRAINING NEW", std::string("Needs a licence")), "TRAINING NEW\nNeeds a licence");
}

using SettingsCardSaving = testing_home::TempHome;

TEST_F(SettingsCardSaving, NoCardsSaveNothing) {
    SettingsCards cards;
    // An empty optional means that no card failed.
    EXPECT_EQ(save_extension_cards(cards), std::nullopt);
}

TEST_F(SettingsCardSaving, SavesOnlyCardsWithChangesAndReturnsTheFirstErrorAfterLoggingAll) {
    SettingsCards cards;
    FakeCard* unchanged = add(cards, 10);
    FakeCard* first = add(cards, 10);
    FakeCard* fine = add(cards, 10);
    FakeCard* second = add(cards, 10);
    first->card_name = "bag";
    first->changes = true;
    first->fails = "disk full";
    fine->changes = true;
    second->card_name = "gapping";
    second->changes = true;
    second->fails = "read-only";

    // Capturing starts before the save, so that lines() holds what the save logs.
    capture();
    // The first error in list order is returned, yet it does not end the loop: the cards after
    // "bag" are still saved, and the later failure shows only in the log.
    EXPECT_EQ(save_extension_cards(cards), "disk full");
    EXPECT_EQ(lines(), (std::vector<std::string>{" Could not save the settings of \"bag\": disk full",
                                                 " Could not save the settings of \"gapping\": read-only"}));
    EXPECT_EQ(unchanged->saves, 0);
    EXPECT_EQ(first->saves, 1);
    EXPECT_EQ(fine->saves, 1);
    EXPECT_EQ(second->saves, 1);
}

}  // namespace
}  // namespace kestrin::ui
