// The club list and the club colours every tile shares.
#include <gtest/gtest.h>

#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

// Checks how shots turn into a list of clubs, and how a club's place in such a list picks its
// colour. The first test sends shots that differ only in their club through club_codes and
// compares the whole list, so order, repeats and the place of "no club" count together. The second
// gives club_color lists made by hand, so it does not depend on that order.
history::ShotRecord shot(std::optional<std::string> club) {
    history::ShotRecord r;
    r.time = "2026-10-21T14:03:27+02:00";
    r.club_code = std::move(club);
    return r;
}

using Clubs = std::vector<std::optional<std::string>>;

}  // namespace

TEST(ClubList, DistinctCodesInBagOrderWhateverTheShotOrder) {
    struct Case {
        std::vector<std::optional<std::string>> shots;
        Clubs expected;
    };
    const std::vector<Case> cases = {
        {{std::nullopt, "I7", "DR", "I7", std::nullopt}, {"DR", "I7", std::nullopt}},
        {{"DR", std::nullopt, "I7"}, {"DR", "I7", std::nullopt}},
        {{"PW", "W3", "H4", "I5", "XX", "PT"}, {"W3", "H4", "I5", "PW", "PT", "XX"}},
        // Codes of equal rank keep the order they were first seen in.
        {{"ZZ", "AA", "ZZ"}, {"ZZ", "AA"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<history::ShotRecord> shots;
        for (const auto& club : c.shots) shots.push_back(shot(club));
        EXPECT_EQ(club_codes(shots), c.expected);
    }
}

TEST(ClubList, ColoursGoByPositionAndWrapAfterFourteen) {
    Clubs clubs;
    for (int i = 0; i < 16; ++i) clubs.push_back("C" + std::to_string(i));
    clubs.push_back(std::nullopt);
    EXPECT_EQ(club_color(clubs, std::string("C0")), IM_COL32(242, 179, 61, 255));
    EXPECT_EQ(club_color(clubs, std::string("C1")), IM_COL32(127, 166, 255, 255));
    EXPECT_EQ(club_color(clubs, std::string("C13")), IM_COL32(159, 176, 208, 255));
    EXPECT_EQ(club_color(clubs, std::string("C14")), club_color(clubs, std::string("C0")));  // the fifteenth
    // Sixteen codes stand before it, so "none" has index 16 and takes colour 16 - 14 = 2, the
    // third.
    EXPECT_EQ(club_color(clubs, std::nullopt), CLUB_COLOURS[16 % 14]);                       // "none" is a club too
    EXPECT_EQ(club_color(clubs, std::string("I7")), IM_COL32(242, 179, 61, 255));           // not in the list
    EXPECT_EQ(club_color(Clubs{}, std::string("C3")), IM_COL32(242, 179, 61, 255));
    // A missing club that is not in the list is treated like an unknown code: it falls back to the
    // first colour.
    EXPECT_EQ(club_color(Clubs{"DR"}, std::nullopt), IM_COL32(242, 179, 61, 255));
}
