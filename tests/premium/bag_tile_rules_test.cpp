// The bag tile's rules without a window or a thread: its settings in the tile's options, periods
// and the custom range, the editor's tolerance conversion and character limit, the gapping key
// and its versioned cache, and what the gapping table and chart derive from a result.
#include "premium/bag/tile/tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/i18n/i18n.h"
#include "core/json/json.h"

using namespace std::chrono;
namespace tile = premium::bag::tile;
namespace gapping = premium::gapping;
namespace json = kestrin::json;
using gapping::Date;
using gapping::Period;
using gapping::gaps::Mark;
using premium::units::Distance;

namespace {

Date d(int y, unsigned m, unsigned day_) { return Date{year(y), month(m), day(day_)}; }

kestrin::settings::Tile bag_tile(std::vector<std::pair<std::string, std::string>> extra = {}) {
    kestrin::settings::Tile t;
    t.kind = "bag";
    for (auto& [key, text] : extra) t.extra[key] = *json::parse(text);
    return t;
}

struct English : ::testing::Test {
    void SetUp() override { kestrin::i18n::set(kestrin::i18n::Language("en")); }
};

}  // namespace

// ---- View settings

TEST(BagViewSettings, ReadFromTheOptions) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> extra;
        tile::ViewSettings want;
    };
    const tile::ViewSettings defaults;
    const Case cases[] = {
        {"empty options", {}, defaults},
        {"period only", {{"period", R"("year")"}}, {Period{Period::Kind::Year}, {5.0, 8.0}}},
        {"custom and tolerances",
         {{"period", R"({"custom": {"from": "2025-03-01", "to": "2025-03-31"}})"},
          {"tolerance_irons", "6.5"},
          {"tolerance_woods", "9"}},
         {Period::custom(d(2025, 3, 1), d(2025, 3, 31)), {6.5, 9.0}}},
        {"other keys are ignored", {{"kind", R"("bag")"}, {"shows", R"("x")"}, {"tolerance_woods", "7"}},
         {Period{}, {5.0, 7.0}}},
        // A bad key makes every setting the default, the valid tolerance included.
        {"malformed period", {{"period", R"("fortnight")"}, {"tolerance_irons", "3"}}, defaults},
        {"tolerance of the wrong type", {{"period", R"("all")"}, {"tolerance_irons", R"("3")"}}, defaults},
    };
    for (const Case& c : cases) EXPECT_EQ(tile::view_settings(bag_tile(c.extra)), c.want) << c.name;
}

TEST(BagViewSettings, AChangeWritesAllThreeKeysOnlyWhenTheSettingsDiffer) {
    // Choosing the default on a fresh tile writes nothing.
    auto fresh = bag_tile();
    tile::set_period(fresh, Period{});
    tile::set_tolerance(fresh, true, 5.0);
    EXPECT_TRUE(fresh.extra.empty());

    // A real change writes all three keys, in the stored forms, and keeps other keys.
    auto t = bag_tile({{"kind_note", R"("kept")"}});
    tile::set_period(t, Period{Period::Kind::Season});
    EXPECT_EQ(json::write(t.extra.at("period"), json::Style::Compact), R"("season")");
    EXPECT_EQ(t.extra.at("tolerance_irons").as_f64(), 5.0);
    EXPECT_EQ(t.extra.at("tolerance_woods").as_f64(), 8.0);
    EXPECT_TRUE(t.extra.contains("kind_note"));
    tile::set_tolerance(t, false, 7.5);
    EXPECT_EQ(tile::view_settings(t), (tile::ViewSettings{Period{Period::Kind::Season}, {5.0, 7.5}}));

    // A malformed period with valid tolerances: the next change writes all three, from the defaults.
    auto bad = bag_tile({{"period", "12"}, {"tolerance_irons", "3"}});
    tile::set_tolerance(bad, false, 10.0);
    EXPECT_EQ(tile::view_settings(bad), (tile::ViewSettings{Period{}, {5.0, 10.0}}));

    // A custom period set to the same days writes nothing; another day writes.
    auto custom = bag_tile({{"period", R"({"custom": {"from": "2025-03-01", "to": "2025-03-31"}})"}});
    const auto before = custom.extra;
    tile::set_period(custom, Period::custom(d(2025, 3, 1), d(2025, 3, 31)));
    EXPECT_EQ(custom.extra, before);
    tile::set_period(custom, Period::custom(d(2025, 3, 2), d(2025, 3, 31)));
    EXPECT_EQ(tile::view_settings(custom).period, Period::custom(d(2025, 3, 2), d(2025, 3, 31)));
    EXPECT_EQ(custom.extra.size(), 3u);
}

// ---- Periods and the custom range

TEST_F(English, PeriodLabelsAndChoices) {
    EXPECT_EQ(tile::period_label(Period{Period::Kind::Last4Weeks}), "Last 4 weeks");
    EXPECT_EQ(tile::period_label(Period{Period::Kind::LastSession}), "Last Gapping session");
    EXPECT_EQ(tile::period_label(Period{Period::Kind::Season}), "Season");
    EXPECT_EQ(tile::period_label(Period{Period::Kind::Year}), "Year");
    EXPECT_EQ(tile::period_label(Period{Period::Kind::All}), "All");
    EXPECT_EQ(tile::period_label(Period::custom(d(2025, 3, 1), d(2025, 3, 31))), "2025-03-01 \u2013 2025-03-31");

    using K = Period::Kind;
    const auto kinds = [](bool sessions) {
        std::vector<K> out;
        for (const Period& p : tile::period_choices(sessions)) out.push_back(p.kind);
        return out;
    };
    EXPECT_EQ(kinds(false), (std::vector<K>{K::Last4Weeks, K::Season, K::Year, K::All}));
    EXPECT_EQ(kinds(true), (std::vector<K>{K::LastSession, K::Last4Weeks, K::Season, K::Year, K::All}));
}

TEST(BagHeader, ControlsArePlacedOnlyWhereTheyFit) {
    // EDIT 28, the chooser 120 (at least 69), EXPORT 48, 6 between them: 208 in all.
    struct Case {
        const char* what;
        float room;
        float period;  // 0: an empty bag has no chooser
        tile::HeaderPlan plan;
    };
    const Case cases[] = {
        {"room for all", 208, 120, {true, 120, true}},
        {"more than enough", 900, 120, {true, 120, true}},
        {"the chooser narrows for EXPORT", 200, 120, {true, 112, true}},
        {"down to its least width", 157, 120, {true, 69, true}},
        {"then EXPORT is left out", 156, 120, {true, 120, false}},
        {"and the chooser narrows to the room", 120, 120, {true, 86, false}},
        {"down to its least width again", 103, 120, {true, 69, false}},
        {"EDIT alone", 102, 120, {true, 0, false}},
        {"nothing", 27, 120, {false, 0, false}},
        {"an empty bag: EDIT and EXPORT", 82, 0, {true, 0, true}},
        {"an empty bag on a narrow row", 81, 0, {true, 0, false}},
        {"a chooser narrower than its least width is not widened", 128, 40, {true, 40, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tile::header_plan(c.room, 6, 28, c.period, 69, 48), c.plan);
    }
}

TEST(BagCustomRange, PrefillFromTheCurrentPeriod) {
    const Date today = d(2025, 3, 15);
    struct Case {
        Period current;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {Period{Period::Kind::Last4Weeks}, "2025-02-16", "2025-03-15"},
        {Period{Period::Kind::All}, "", "2025-03-15"},
        {Period{Period::Kind::LastSession}, "", "2025-03-15"},
        {Period{Period::Kind::Season}, "2024-10-01", "2025-03-15"},
        {Period{Period::Kind::Year}, "2025-01-01", "2025-03-15"},
        {Period::custom(d(2024, 5, 1), d(2024, 6, 30)), "2024-05-01", "2024-06-30"},
    };
    for (const Case& c : cases) {
        const auto [from, to] = tile::range_prefill(c.current, today);
        EXPECT_EQ(from, c.from) << tile::period_label(c.current);
        EXPECT_EQ(to, c.to) << tile::period_label(c.current);
    }
}

TEST(BagCustomRange, ApplyReadsBothDaysOrSaysWhatIsWrong) {
    using E = tile::RangeError;
    struct Case {
        const char* from;
        const char* to;
        std::expected<Period, E> want;
    };
    const Case cases[] = {
        {" 2025-03-01 ", "2025-03-31\t", Period::custom(d(2025, 3, 1), d(2025, 3, 31))},
        {"2025-03-01", "2025-03-01", Period::custom(d(2025, 3, 1), d(2025, 3, 1))},
        {"2025/03/01", "2025-03-31", std::unexpected(E::BadForm)},
        {"2025-02-30", "2025-03-31", std::unexpected(E::BadForm)},  // no such day
        {"", "2025-03-31", std::unexpected(E::BadForm)},
        {"2025-03-01", "31.03.2025", std::unexpected(E::BadForm)},
        {"2025-04-01", "2025-03-01", std::unexpected(E::FirstAfterLast)},
    };
    for (const Case& c : cases) EXPECT_EQ(tile::read_range(c.from, c.to), c.want) << c.from << " / " << c.to;
    EXPECT_EQ(tile::range_error_text(E::BadForm), "Dates as YYYY-MM-DD, please.");
    EXPECT_EQ(tile::range_error_text(E::FirstAfterLast), "The first day is after the last.");
}

// ---- The editor's tolerances and text fields

TEST(BagTolerances, ShownInTheViewsUnitRoundedAndClamped) {
    struct Case {
        double stored;
        Distance unit;
        float shown;
    };
    const Case cases[] = {
        {5.0, Distance::yards(), 5},   // 5.47
        {8.0, Distance::yards(), 9},   // 8.75
        {5.0, Distance::metres(), 5},
        {4.5, Distance::metres(), 5},  // half away from zero
        {2.5, Distance::metres(), 3},
        {0.2, Distance::metres(), 1},  // clamped
        {25, Distance::metres(), 20},
        {19.0, Distance::yards(), 20},  // 20.78
    };
    for (const Case& c : cases)
        EXPECT_EQ(tile::tolerance_shown(c.stored, c.unit), c.shown) << c.stored << " " << c.unit.label;

    // Stepping a yards view to 6 stores metres that a metres view shows as 5.
    const double stored = tile::tolerance_stored(6, Distance::yards());
    EXPECT_DOUBLE_EQ(stored, 6 / 1.093613);
    EXPECT_EQ(tile::tolerance_shown(stored, Distance::metres()), 5);
    EXPECT_EQ(tile::tolerance_shown(stored, Distance::yards()), 6);
}

// ---- The gapping key and cache

namespace {

tile::GappingKey key_of(std::vector<std::string> codes = {"DR", "I7"}) {
    tile::GappingKey k;
    k.period = Period{Period::Kind::All};
    k.today = d(2026, 5, 4);
    for (auto& c : codes) k.bag.clubs.push_back({c, ""});
    return k;
}

premium::session::Finished session(std::string id, std::vector<uint32_t> members) {
    premium::session::Finished s;
    s.id = std::move(id);
    s.codes = {"DR", "I7"};
    for (uint32_t n : members) s.members.push_back({"2026-05-04T10:00:00+02:00", n});
    return s;
}

}  // namespace

TEST(BagGappingKey, EveryInputMakesItsOwnKey) {
    const tile::GappingKey base = key_of();
    struct Case {
        const char* what;
        std::function<void(tile::GappingKey&)> change;
    };
    const Case cases[] = {
        {"a description", [](auto& k) { k.bag.clubs[1].description = "soft"; }},
        {"the bag's order", [](auto& k) { std::swap(k.bag.clubs[0], k.bag.clubs[1]); }},
        {"an iron tolerance", [](auto& k) { k.tolerances.tolerance_irons = std::nextafter(5.0, 6.0); }},
        {"minus zero", [](auto& k) { k.tolerances.tolerance_woods = -0.0; }},
        {"the switch", [](auto& k) { k.use_gspro_results = false; }},
        {"the day", [](auto& k) { k.today = d(2026, 5, 5); }},
        {"the period", [](auto& k) { k.period = Period{Period::Kind::Year}; }},
        {"a session", [](auto& k) { k.session = session("a", {1}); }},
    };
    for (const Case& c : cases) {
        tile::GappingKey k = base;
        c.change(k);
        EXPECT_NE(k, base) << c.what;
    }
    tile::GappingKey zero = base;
    zero.tolerances.tolerance_woods = 0.0;
    tile::GappingKey minus = zero;
    minus.tolerances.tolerance_woods = -0.0;
    EXPECT_NE(zero, minus);  // bit for bit

    // Custom periods compare by their days; sessions by number, id, codes and members.
    tile::GappingKey c1 = base, c2 = base;
    c1.period = c2.period = Period::custom(d(2026, 1, 1), d(2026, 2, 1));
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(tile::GappingKeyHash()(c1), tile::GappingKeyHash()(c2));
    c2.period.to = d(2026, 2, 2);
    EXPECT_NE(c1, c2);
    tile::GappingKey s1 = base, s2 = base;
    s1.session = session("a", {1, 2});
    s2.session = session("a", {1, 2});
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(tile::GappingKeyHash()(s1), tile::GappingKeyHash()(s2));
    s2.session->members.pop_back();
    EXPECT_NE(s1, s2);
}

TEST(BagGappingKey, LastSessionTakesTheNewestFinishedSessionOnly) {
    const tile::ViewSettings last{Period{Period::Kind::LastSession}, {}};
    const tile::ViewSettings all{Period{Period::Kind::All}, {}};
    auto list = std::make_shared<const std::vector<premium::session::Finished>>(
        std::vector<premium::session::Finished>{session("new", {3}), session("old", {1})});
    const std::time_t now = system_clock::to_time_t(sys_days(d(2026, 5, 4)) + 12h);
    EXPECT_EQ(tile::gapping_key(last, true, now, {}, list).session->id, "new");
    EXPECT_FALSE(tile::gapping_key(all, true, now, {}, list).session);
    EXPECT_FALSE(tile::gapping_key(last, true, now, {}, nullptr).session);
    EXPECT_FALSE(tile::gapping_key(last, true, now, {}, std::make_shared<const std::vector<premium::session::Finished>>())
                     .session);
}

TEST(BagGappingCache, OneVersionAtATime) {
    tile::Gapping cache;
    const tile::GappingKey a = key_of({"DR"}), b = key_of({"I7"});
    const auto result = [] { return std::make_shared<const tile::Gapped>(); };

    EXPECT_EQ(cache.look_up(7, a), nullptr);
    const auto ra = result();
    cache.store(7, a, ra);
    EXPECT_EQ(cache.look_up(7, a), ra);
    EXPECT_EQ(cache.look_up(7, b), nullptr);
    EXPECT_EQ(cache.look_up(6, a), nullptr);  // a caller behind finds nothing
    EXPECT_EQ(cache.version, 7u);

    // A store of an older version is dropped; one of the same version replaces.
    cache.store(6, b, result());
    EXPECT_EQ(cache.look_up(7, b), nullptr);
    const auto ra2 = result();
    cache.store(7, a, ra2);
    EXPECT_EQ(cache.look_up(7, a), ra2);

    // A newer version empties the cache, by look-up or by store.
    EXPECT_EQ(cache.look_up(8, a), nullptr);
    EXPECT_TRUE(cache.results.empty());
    cache.store(9, b, result());
    cache.store(8, a, result());  // computed for 8 while the cache holds 9
    EXPECT_EQ(cache.look_up(9, a), nullptr);
    EXPECT_NE(cache.look_up(9, b), nullptr);
}

// ---- Table and chart

TEST_F(English, GapAndOverlapNotesNameTheLongerClubFirst) {
    const Mark gap{"I6", "I7", 12.8, false, false};
    EXPECT_EQ(tile::gap_note(gap, Distance::yards()), "\u25b2 Gap of 14 yd between I6 and I7");
    EXPECT_EQ(tile::gap_note(gap, Distance::metres()), "\u25b2 Gap of 13 m between I6 and I7");
    const Mark inverted{"I6", "I7", 12.8, false, true};
    EXPECT_EQ(tile::gap_note(inverted, Distance::metres()), "\u25b2 Gap of 13 m between I7 and I6");
    const Mark overlap{"I6", "I7", 1.0, true, false};
    EXPECT_EQ(tile::overlap_note(overlap), "overlaps I6");
    const Mark overlap_inverted{"I6", "I7", 1.0, true, true};
    EXPECT_EQ(tile::overlap_note(overlap_inverted), "overlaps I7");

    // The gap note stands above the row of `lower`, inverted or not; the overlap goes to the
    // shorter club's row.
    const std::vector<Mark> marks = {inverted, {"I8", "I9", 2.0, true, true}, gap};
    EXPECT_EQ(tile::row_marks(marks, "I7").gap, &marks[0]);
    EXPECT_EQ(tile::row_marks(marks, "I6").gap, nullptr);
    EXPECT_EQ(tile::row_marks(marks, "I8").overlap, &marks[1]);
    EXPECT_EQ(tile::row_marks(marks, "I9").overlap, nullptr);
}

TEST(BagTable, SideCellsAndTheWideSplit) {
    const double yd = 1.093613;
    struct Side {
        double shown_yards;
        const char* text;
    };
    for (const Side& c : {Side{-0.4, "0"}, Side{-3.6, "4 L"}, Side{2.2, "2 R"}})
        EXPECT_EQ(tile::side_cell(c.shown_yards / yd, Distance::yards()), c.text) << c.shown_yards;
    EXPECT_EQ(tile::side_cell(-3.6, Distance::metres()), "4 L");

    struct Split {
        float width;
        float table;
    };
    // 430 points leave a chart part of 60 (not drawn), 431 one of 61.
    for (const Split& c : {Split{430, 360}, Split{431, 360}, Split{300, 300}, Split{1000, 580}})
        EXPECT_FLOAT_EQ(tile::table_width(c.width), c.table) << c.width;
    using kestrin::settings::TileSize;
    for (TileSize s : {TileSize::W3H2, TileSize::W4H2, TileSize::Page}) EXPECT_TRUE(tile::wide_size(s));
    for (TileSize s : {TileSize::W1H1, TileSize::W2H1, TileSize::W1H2, TileSize::W2H2}) EXPECT_FALSE(tile::wide_size(s));
}

namespace {

gapping::Row row_with(std::string code, double mean_carry, double mean_side, double major, double minor,
                      double angle = 0) {
    gapping::Stats s;
    s.mean_carry = mean_carry;
    s.mean_side = mean_side;
    s.major = major;
    s.minor = minor;
    s.angle = angle;
    s.carry = {mean_carry, mean_carry - major, mean_carry + major};
    return {std::move(code), 10, true, s};
}

}  // namespace

TEST(BagChart, ScaleFromTheRowsWithStatistics) {
    // Carries in metres 180 ± 10 and 20 ± 2; no-statistics rows do not count.
    const std::vector<gapping::Row> rows = {row_with("DR", 180, -4, 10, 6), {"PT", 2, true, std::nullopt},
                                            row_with("LW", 20, 1, 2, 1)};
    const auto m = tile::chart_scale(rows, Distance::metres(), 200, 300);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lo, 0);    // floor((18 − 5) / 25) = 0
    EXPECT_EQ(m->hi, 200);  // ceil((190 + 5) / 25) × 25
    EXPECT_DOUBLE_EQ(m->half_width, 1.15 * 14);
    EXPECT_DOUBLE_EQ(m->s, std::max(2 * 1.15 * 14 / 200, 200.0 / 300));

    // In yards a spread reaching 212 gives hi = 225; carries all below 30 give lo = 0.
    const double yd = 1.093613;
    const auto y = tile::chart_scale({row_with("DR", 200 / yd, 0, 12 / yd, 5 / yd)}, Distance::yards(), 300, 300);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->hi, 225);
    EXPECT_EQ(y->lo, 175);  // floor((188 − 5) / 25) × 25
    const auto low = tile::chart_scale({row_with("LW", 20 / yd, 0, 5 / yd, 2 / yd)}, Distance::yards(), 300, 300);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->lo, 0);
    EXPECT_DOUBLE_EQ(low->half_width, 10);  // at least 10

    // No room, or nothing to draw, gives no chart (a zero height would scale to infinity).
    EXPECT_FALSE(tile::chart_scale(rows, Distance::metres(), 200, 0));
    EXPECT_FALSE(tile::chart_scale(rows, Distance::metres(), 0, 300));
    EXPECT_FALSE(tile::chart_scale(rows, Distance::metres(), 200, -5));
    EXPECT_FALSE(tile::chart_scale({{"PT", 2, true, std::nullopt}}, Distance::metres(), 200, 300));
}

TEST(BagChart, LinesAndPointsOnScreen) {
    tile::ChartScale s;
    s.lo = 100;
    s.hi = 200;
    s.s = 0.5;  // 2 points per unit
    // 120 points of height show up to 160: lines at 125, 150, the last one below the top edge.
    EXPECT_EQ(tile::chart_lines(s, 120), (std::vector<double>{125, 150}));
    EXPECT_EQ(tile::chart_lines(s, 100), (std::vector<double>{125}));  // 150 is the top edge itself
    const ImVec2 p = tile::chart_point(s, ImVec2(50, 300), -4, 110);
    EXPECT_FLOAT_EQ(p.x, 42);
    EXPECT_FLOAT_EQ(p.y, 280);
}

// A club an absurd carry put a hundred million metres out stretches the chart, not the work: its
// lines lie further apart, round multiples of a wider step, at most MOST_CHART_LINES of them. A
// club whose statistics overflow is left off the chart, and the others keep it.
TEST(BagChart, AHugeRangeKeepsItsLinesFewAndOverflowsStayOff) {
    for (double top : {1e5, 1e8, 3e32, 1e300}) {
        SCOPED_TRACE(top);
        tile::ChartScale s;
        s.lo = 100;
        s.s = top / 500;  // 500 points of height reach `top`
        const auto lines = tile::chart_lines(s, 500);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_LE(lines.size(), tile::MOST_CHART_LINES);
        EXPECT_GE(lines.back(), top / 4);
        EXPECT_GT(lines.front(), s.lo);
    }
    EXPECT_EQ(tile::chart_lines({100, 200, 10, 0.5}, 120), (std::vector<double>{125, 150}));

    std::vector<gapping::Row> rows = {row_with("I7", 150, 2, 10, 4, 0), row_with("I8", 140, 1, 9, 4, 0)};
    rows[1].stats->major = INFINITY;
    EXPECT_TRUE(tile::on_chart(rows[0], Distance::metres()));
    EXPECT_FALSE(tile::on_chart(rows[1], Distance::metres()));
    const auto scale = tile::chart_scale(rows, Distance::metres(), 200, 300);
    const auto alone = tile::chart_scale({rows[0]}, Distance::metres(), 200, 300);
    ASSERT_TRUE(scale && alone);
    EXPECT_EQ(std::tie(scale->lo, scale->hi, scale->half_width, scale->s),
              std::tie(alone->lo, alone->hi, alone->half_width, alone->s));
}

TEST(BagChart, EllipseAroundTheMeans) {
    tile::ChartScale s;
    s.lo = 0;
    s.s = 1;
    const ImVec2 base(100, 400);
    const gapping::Stats straight = *row_with("I7", 150, 2, 10, 4, 0).stats;
    const auto points = tile::ellipse_points(straight, Distance::metres(), s, base);
    ASSERT_EQ(points.size(), 49u);
    EXPECT_FLOAT_EQ(points.front().x, points.back().x);
    EXPECT_FLOAT_EQ(points.front().y, points.back().y);
    EXPECT_FLOAT_EQ(points[0].x, 100 + 2 + 10);    // t = 0: the major axis along the side
    EXPECT_FLOAT_EQ(points[0].y, 400 - 150);
    EXPECT_NEAR(points[12].x, 100 + 2, 1e-4);       // t = π/2: the minor axis along the carry
    EXPECT_FLOAT_EQ(points[12].y, 400 - 154);

    // Turned by a right angle the major axis lies along the carry; in yards every value scales.
    const gapping::Stats turned = *row_with("I7", 150, 2, 10, 4, std::numbers::pi / 2).stats;
    const auto t = tile::ellipse_points(turned, Distance::yards(), s, base);
    EXPECT_NEAR(t[0].x, 100 + 2 * 1.093613, 1e-3);
    EXPECT_NEAR(t[0].y, 400 - 160 * 1.093613, 1e-3);
}

TEST(BagExport, EnabledOnlyWithABagClubThatHasShotsAndNoExportRunning) {
    tile::Gapped none;
    none.rows = {{"DR", 0, true, std::nullopt}, {"I7", 4, false, std::nullopt}};  // I7 is not in the bag
    tile::Gapped some = none;
    some.rows.push_back({"PW", 1, true, std::nullopt});
    EXPECT_FALSE(tile::export_enabled(nullptr, false));  // still computing, or an empty bag
    EXPECT_FALSE(tile::export_enabled(&none, false));
    EXPECT_TRUE(tile::export_enabled(&some, false));
    EXPECT_FALSE(tile::export_enabled(&some, true));
    EXPECT_TRUE(tile::has_shots(none));
    EXPECT_FALSE(tile::has_shots(tile::Gapped{{{"DR", 0, true, std::nullopt}}, {}}));
}
