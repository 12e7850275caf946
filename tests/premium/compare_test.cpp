/*
 * Checks how distances and shot statistics become the short texts and table rows that compare one
 * practice session with another. Values are held in metres, converted to the shown unit, rounded
 * and then put into phrases that may be translated first. The row tests build a list of shots and
 * two sessions that refer to them by time and number, then check which clubs get a row and which
 * figures stand in it. The translation test changes the language for the whole process and has to
 * put English back.
 */
#include "premium/compare/compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/i18n.h"
#include "premium/units/units.h"

using namespace kestrin;
using premium::compare::Row;
using premium::gapping::Stats;
using premium::session::Finished;
using premium::units::Distance;
namespace compare = premium::compare;

namespace {

// The carry triple is the middle value followed by the 10 % and 90 % marks, whose distance apart
// is the spread. All three side values are the same, so a case can move the side without adding a
// side spread.
Stats stats(double carry, double p10, double p90, double side = 0) {
    Stats s;
    s.carry = {carry, p10, p90};
    s.side = {side, side, side};
    return s;
}

TEST(Units, RangesAndSidesInMetresAndYards) {
    const Distance m = Distance::of(true), yd = Distance::of(false);
    EXPECT_EQ(m.label, "m");
    EXPECT_EQ(yd.label, "yd");
    EXPECT_EQ(yd.factor, 1.093613);
    EXPECT_EQ(m.range(140.4, 152.6), "140\u2013153");
    EXPECT_EQ(yd.range(100, 150), "109\u2013164");
    EXPECT_EQ(m.range(0.5, 2.5), "1\u20133");  // halves away from zero, as sides
    // Negative sides are left and positive ones right: -3.2 becomes 3 L and 4.6 becomes 5 R. A
    // side that rounds to zero loses its letter.
    EXPECT_EQ(m.side_range(-3.2, 4.6), "3 L \u2013 5 R");
    const std::pair<double, std::string_view> sides[] = {
        {0.4, "0"}, {-0.4, "0"}, {-0.6, "1 L"}, {0.5, "1 R"}, {-0.5, "1 L"}, {2.5, "3 R"}, {-2.5, "3 L"}, {0, "0"}};
    for (const auto& [v, text] : sides) EXPECT_EQ(m.side(v), text) << v;
    // Yards convert first, then round: 4.1 m is 4.48 yd.
    EXPECT_EQ(yd.side_range(4.1, -0.45), "4 R \u2013 0");
}

TEST(Compare, WordsForCarrySpreadAndSide) {
    const Distance m = Distance::metres(), yd = Distance::yards();
    struct Case {
        Stats now, before;
        Distance unit;
        std::string_view want;
    };
    // The carry difference is taken between the rounded figures: 150 m and 155 m show as 164 and
    // 170 yd, so the text says 6, where converting the 5 m difference alone would give 5. Spread
    // is judged as a ratio with both limits included: 18 against 20 is tighter, 22 against 20
    // wider, 19 against 20 neither. The cases with an earlier spread of zero must not depend on a
    // division. The side limit works on unrounded metres: 1.9 is passed over though it would round
    // to 2.
    const Case cases[] = {
        {stats(150.4, 140, 160), stats(149.6, 140, 160), m, "same carry"},
        {stats(150.5, 140, 160), stats(150.0, 140, 160), m, "1 m longer"},  // as shown: 151 against 150
        {stats(155, 140, 160), stats(150, 140, 160), m, "5 m longer"},
        {stats(150, 140, 160), stats(155, 140, 160), yd, "6 yd shorter"},
        {stats(150, 145, 155), stats(150, 140, 160), m, "same carry, tighter"},
        {stats(150, 130, 170), stats(150, 140, 160), m, "same carry, wider"},
        {stats(150, 140.5, 159.5), stats(150, 140, 160), m, "same carry"},
        {stats(150, 141, 159), stats(150, 140, 160), m, "same carry, tighter"},  // 0.9 exactly
        {stats(150, 139, 161), stats(150, 140, 160), m, "same carry, wider"},    // 1.1 exactly
        {stats(150, 150, 150), stats(150, 150, 150), m, "same carry"},
        {stats(150, 148, 152), stats(150, 150, 150), m, "same carry, wider"},
        {stats(150, 140, 160, -1.9), stats(150, 140, 160, 0), m, "same carry"},
        {stats(150, 140, 160, -2.0), stats(150, 140, 160, 0), m, "same carry, 2 m more left"},
        {stats(150, 140, 160, -2.0), stats(150, 140, 160, 0), yd, "same carry, 2 yd more left"},
        {stats(160, 150, 170, 3.5), stats(150, 140, 160, 1.0), m, "10 m longer, 3 m more right"},
    };
    for (const auto& c : cases) EXPECT_EQ(compare::words(c.now, c.before, c.unit), c.want) << c.want;
}

TEST(Compare, PhrasesAreTranslatedBeforeTheyAreFilled) {
    // A unit label holding a placeholder is not filled again.
    EXPECT_EQ(compare::fill_words("{n}", "{n} {unit} longer", 3), "3 {n} longer");
    // The provider answers for two phrases with the placeholders still in them and returns nullopt
    // for the rest. If the numbers were filled in before the lookup, neither "2 m longer" nor any
    // other figure would match a key.
    i18n::register_provider("xq", [](std::string_view s) -> std::optional<std::string_view> {
        if (s == "{n} {unit} longer") return "+{n}{unit}";
        if (s == "same carry") return "=";
        return std::nullopt;
    });
    i18n::set(i18n::Language("xq"), i18n::FixedPreferredLanguages({}));
    EXPECT_EQ(compare::words(stats(152, 140, 160), stats(150, 140, 160), Distance::metres()), "+2m");
    EXPECT_EQ(compare::words(stats(150, 140, 160), stats(150, 140, 160), Distance::metres()), "=");
    // The language is shared by the whole process, so tests run after this one would otherwise
    // look their texts up in "xq".
    i18n::set(i18n::Language("en"), i18n::FixedPreferredLanguages({}));
}

TEST(Compare, FiguresLine) {
    // The ± figure is half the distance between the 10 % and 90 % marks: (160 - 144) / 2 = 8. In
    // yards, half of 20 m is 10 m, or 10.94 yd, shown as 11.
    EXPECT_EQ(compare::figures(stats(152.3, 144, 160, 3.2), Distance::metres()), "152 m \u00b18 \u00b7 3 R");
    EXPECT_EQ(compare::figures(stats(150, 140, 160, 0.4), Distance::metres()), "150 m \u00b110 \u00b7 0");
    EXPECT_EQ(compare::figures(stats(150, 140, 160, -0.6), Distance::metres()), "150 m \u00b110 \u00b7 1 L");
    EXPECT_EQ(compare::figures(stats(100, 90, 110, -0.6), Distance::yards()), "109 yd \u00b111 \u00b7 1 L");
}

// The time is the same for every shot, so within these tests only the number tells shots apart. It
// must equal the time that session() gives its members, or no member would find its shot.
premium::hub::Shot shot(uint32_t n, std::string club, double carry) {
    history::ShotRecord r;
    r.time = "2026-10-19T18:00:00+02:00";
    r.shot_number = n;
    r.club_code = std::move(club);
    r.ball.Speed = 100;
    r.ball.VLA = 20;
    r.ball.TotalSpin = 7000;
    r.gspro = GsproResult{carry, carry + 5, 0, 25, 45, std::nullopt};
    return {r, true};
}

Finished session(std::string id, std::vector<std::string> codes, std::vector<uint32_t> members, uint32_t number) {
    Finished f{std::move(id), std::move(codes), {}, number};
    for (uint32_t n : members) f.members.push_back({"2026-10-19T18:00:00+02:00", n});
    return f;
}

TEST(Compare, RowsComeFromTheShownSessionBesideEarlierAndAllShots) {
    premium::hub::Shots shots;
    // Earlier session: I7 ×3 at 140, PW ×1. Shown session: I7 ×3 at 150, DR ×1, W5 ×2 (not in its bag).
    // Other history: I7 ×3 at 130.
    uint32_t n = 1;
    for (int i = 0; i < 3; ++i) shots.push_back(shot(n++, "I7", 140));
    shots.push_back(shot(n++, "PW", 100));
    for (int i = 0; i < 3; ++i) shots.push_back(shot(n++, "I7", 150));
    shots.push_back(shot(n++, "DR", 230));
    shots.push_back(shot(n++, "W5", 190));
    shots.push_back(shot(n++, "W5", 191));
    for (int i = 0; i < 3; ++i) shots.push_back(shot(n++, "I7", 130));
    const Finished earlier = session("a", {"I7", "PW"}, {1, 2, 3, 4}, 0);
    // Numbers 5 to 7 are the I7 shots at 150, 8 is the DR and 9 and 10 are the W5. They are listed
    // out of order on purpose, and 99 belongs to no shot, so seven members yield six records.
    const Finished shown = session("b", {"DR", "I7", "PW"}, {10, 9, 5, 6, 7, 8, 99}, 1);

    const auto members = compare::members(shots, shown);
    ASSERT_EQ(members.size(), 6u);
    EXPECT_EQ(members[0].record->shot_number, 5u);  // hub order, not member order
    EXPECT_EQ(members[5].record->shot_number, 10u);

    const auto rows = compare::of(shots, shown, earlier, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].code, "DR");
    EXPECT_EQ(rows[0].session.shots, 1u);
    EXPECT_FALSE(rows[0].session.stats);
    // An earlier session that lacks the club gives empty figures, which differ from nullopt: that
    // is kept for when there is no earlier session to compare with, as the last loop checks.
    EXPECT_EQ(rows[0].earlier, compare::Figures{});  // the earlier session did not hit it
    EXPECT_EQ(rows[1].code, "I7");
    EXPECT_EQ(rows[1].session.stats->carry.median, 150);
    EXPECT_EQ(rows[1].earlier->stats->carry.median, 140);
    EXPECT_EQ(rows[1].all.shots, 9u);
    // Nine shots, three each at 130, 140 and 150, have their median at 140, so this column takes
    // in the shown session, the earlier one and the rest of the history.
    EXPECT_EQ(rows[1].all.stats->carry.median, 140);
    EXPECT_EQ(rows[2].code, "W5");
    EXPECT_EQ(rows[2].session.shots, 2u);
    EXPECT_EQ(rows[2].all.shots, 2u);
    // PW: hit only in the earlier session, so no row.

    for (const Row& r : compare::of(shots, shown, std::nullopt, true)) EXPECT_FALSE(r.earlier) << r.code;
}

}  // namespace
