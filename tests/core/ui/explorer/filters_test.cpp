// The shots page's rules: the fresh shot, selection clean-up, filters, picks, the edit buttons and
// the club choices.
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using namespace std::chrono_literals;

namespace {

// The number also sets the seconds of the time, starting at 10 so that they keep two digits: shot
// 4 gets 14:03:14. Numbers up to 49 give a valid time, and a higher number gives a later one.
history::ShotRecord shot(uint32_t number, std::optional<std::string> club, bool excluded = false) {
    history::ShotRecord r;
    r.time = "2026-10-21T14:03:" + std::to_string(10 + number) + "+02:00";
    r.shot_number = number;
    r.club_code = std::move(club);
    r.excluded = excluded;
    return r;
}

ShotKey key(const history::ShotRecord& r) { return ShotKey::of(r); }

// A small range: 7-iron, driver, no club, an excluded 7-iron.
std::vector<history::ShotRecord> range() { return {shot(1, "I7"), shot(2, "DR"), shot(3, std::nullopt), shot(4, "I7", true)}; }

}  // namespace

// The state carries the last seen shot from call to call, so the order of the track_fresh calls is
// what is tested. The clock is passed in, which lets the test jump through the fifteen seconds
// without waiting.
TEST(ShotsPageRules, TheShotPresentAtTheFirstFrameIsNotFreshAndAMarkLastsFifteenSeconds) {
    ExplorerState st;
    const clock::Instant t0{};
    const ShotKey a{"a", 1}, b{"b", 2};
    track_fresh(st, a, t0);
    EXPECT_FALSE(st.fresh);
    track_fresh(st, a, t0 + 1s);
    EXPECT_FALSE(st.fresh);
    track_fresh(st, b, t0 + 2s);
    // Asserted, not just expected, because the next lines dereference the mark.
    ASSERT_TRUE(st.fresh);
    EXPECT_EQ(st.fresh->shot, b);
    EXPECT_FLOAT_EQ(fresh_age(*st.fresh, t0 + 3500ms), 1.5f);
    EXPECT_EQ(fresh_age(*st.fresh, t0), 0.0f);  // a clock that reads earlier
    // The mark was set at 2 s, so 17 s is an age of exactly 15 s and still counts; one millisecond
    // more clears it. Seeing b again does not renew the mark.
    track_fresh(st, b, t0 + 17s);
    EXPECT_TRUE(st.fresh);
    track_fresh(st, b, t0 + 17s + 1ms);
    EXPECT_FALSE(st.fresh);

    // A session that started empty: its first shot is new.
    ExplorerState empty;
    // This call with no shot uses up the first frame, so the shot in the next call counts as new
    // and not as one already present.
    track_fresh(empty, std::nullopt, t0);
    track_fresh(empty, a, t0 + 1s);
    EXPECT_TRUE(empty.fresh);
}

TEST(ShotsPageRules, SelectionKeepsOnlyShotsInScope) {
    const auto shots = range();
    std::set<ShotKey> selected = {key(shots[0]), ShotKey{"elsewhere", 9}};
    bool show_only = true;
    // The result tells whether anything changed: true here because the key from elsewhere is
    // dropped, false in the last call, where the selection is already empty.
    EXPECT_TRUE(clean_selection(selected, show_only, shots));
    EXPECT_EQ(selected, std::set<ShotKey>{key(shots[0])});
    EXPECT_TRUE(show_only);
    // With nothing in scope the selection empties, and show_only must go off with it, or the page
    // would filter down to nothing.
    EXPECT_TRUE(clean_selection(selected, show_only, std::span<const history::ShotRecord>{}));
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(show_only);
    EXPECT_FALSE(clean_selection(selected, show_only, shots));
}

TEST(ShotsPageRules, ShownShotsFollowClubsExcludedAndSelection) {
    const auto shots = range();
    using Hidden = std::set<std::optional<std::string>>;
    // Expected values are indices into range(), in its order. A shot must pass every active
    // filter: in the last case DR drops index 1, the exclusion drops 3, and the selection lacks 0,
    // which leaves 2.
    struct Case {
        const char* what;
        Hidden hidden;
        bool hide_excluded;
        bool show_only;
        std::set<ShotKey> selected;
        std::vector<size_t> expected;
    };
    const std::vector<Case> cases = {
        {"all", {}, false, false, {}, {0, 1, 2, 3}},
        {"7-iron hidden", {"I7"}, false, false, {}, {1, 2}},
        {"no club is hidden by its own entry only", {std::nullopt}, false, false, {}, {0, 1, 3}},
        {"a code that is no shot's hides nothing", {"–"}, false, false, {}, {0, 1, 2, 3}},
        {"excluded hidden", {}, true, false, {}, {0, 1, 2}},
        {"only the selection", {}, false, true, {key(shots[1]), key(shots[3])}, {1, 3}},
        {"all three", {"DR"}, true, true, {key(shots[1]), key(shots[3]), key(shots[2])}, {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_indices(shots, c.hidden, c.hide_excluded, c.show_only, c.selected), c.expected) << c.what;
}

TEST(ShotsPageRules, APickTogglesTheSelectionAndMovesThePickedShot) {
    const ShotKey a{"2026-10-21T10:00:00+02:00", 1}, b{"2026-10-21T11:00:00+02:00", 2}, c{"2026-10-21T12:00:00+02:00", 3};
    std::set<ShotKey> selected;
    std::optional<ShotKey> picked;
    bool show_only = false;
    // Picked out of time order on purpose: a is the pick just before c, yet b takes over when c
    // goes, so the fallback follows the key and not the order of picking.
    apply_pick(selected, picked, show_only, b);
    apply_pick(selected, picked, show_only, a);
    apply_pick(selected, picked, show_only, c);
    EXPECT_EQ(picked, c);
    apply_pick(selected, picked, show_only, c);  // the picked one again: the greatest remaining key
    EXPECT_EQ(picked, b);
    EXPECT_EQ(selected, (std::set<ShotKey>{a, b}));
    apply_pick(selected, picked, show_only, a);  // another selected one: the pick stays
    EXPECT_EQ(picked, b);
    show_only = true;
    apply_pick(selected, picked, show_only, b);
    EXPECT_EQ(picked, std::nullopt);
    EXPECT_FALSE(show_only);  // nothing left to show only
}

TEST(ShotsPageRules, ExcludeWhileASelectedShotCountsElseCount) {
    const auto shots = range();
    // One counting shot is enough: the first still counts although the last is already excluded.
    EXPECT_TRUE(selection_can_exclude({key(shots[0]), key(shots[3])}, shots));
    EXPECT_FALSE(selection_can_exclude({key(shots[3])}, shots));
    EXPECT_FALSE(selection_can_exclude({ShotKey{"gone", 1}}, shots));  // selected shots out of scope don't count
}

TEST(ShotsPageRules, ClubChoicesIncludeCorrectedClubsInBagOrder) {
    std::vector<history::ShotRecord> shots = {shot(1, "PW"), shot(2, std::nullopt), shot(3, "I7"), shot(4, "DR")};
    // Both codes of this shot are offered, and no other shot here has either of them.
    shots[2].club_gspro = "I6";   // corrected from 6-iron
    shots[3].club_gspro = "";     // corrected from no club: nothing to offer
    shots.push_back(shot(5, " "));  // a blank code is no club
    EXPECT_EQ(club_choices(shots), (std::vector<std::string>{"DR", "I6", "I7", "PW"}));
}

TEST(ShotsPageRules, ClubChipsFitOrCollapse) {
    const std::vector<float> seven(7, 20.0f);  // 7 × (20 + 40) = 420
    // 1000 − 0 − (80 + 20) − (70 + 20) − 18 = 792
    EXPECT_TRUE(chips_fit(seven, 1000, 0, 80, 70));
    // 372 taken on the left leaves 1000 − 372 − 100 − 90 − 18 = 420, exactly the chips' width,
    // which still fits; 373 leaves 419 and they collapse.
    EXPECT_TRUE(chips_fit(seven, 1000, 372, 80, 70));
    EXPECT_FALSE(chips_fit(seven, 1000, 373, 80, 70));
    EXPECT_EQ(clubs_caption(5, 7), "Clubs 5/7  \u25BC");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(clubs_caption(5, 7), "Schläger 5/7  \u25BC");
    EXPECT_EQ(club_row_caption(std::nullopt), "Unbekannt");
    // The language is shared by the whole program, so it is set back before the English captions
    // are checked.
    i18n::set(i18n::Language("en"));
    EXPECT_EQ(club_row_caption(std::string("I7")), "I7 \u00B7 7-Iron");
    EXPECT_EQ(chip_caption(std::nullopt), "\u2013");
}
