#include "core/num/num.h"
#include "core/timetext/timetext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace kestrin;

// One rounding for every figure: an exact half goes away from zero, whole numbers and decimals
// alike, as side texts always did; a value stored just below or above a half goes its own way;
// a negative zero, or a negative figure that rounds to zero, is written without its sign.
TEST(Num, HalvesAwayFromZeroAndNeverANegativeZero) {
    struct Case { unsigned d; double v; const char* want; };
    const Case cases[] = {
        // exact halves
        {0, 0.5, "1"}, {0, 1.5, "2"}, {0, 2.5, "3"}, {0, 150.5, "151"}, {0, 1234.5, "1235"},
        {0, -0.5, "-1"}, {0, -2.5, "-3"}, {0, -150.5, "-151"},
        {1, 2.25, "2.3"}, {1, 0.25, "0.3"}, {1, -2.25, "-2.3"}, {1, 30.25, "30.3"},
        {2, 0.125, "0.13"}, {2, -0.125, "-0.13"}, {2, 1.375, "1.38"},
        {0, 4503599627370495.5, "4503599627370496"},  // the largest half a double holds
        // not exact halves: the stored value decides
        {2, 1.005, "1.00"}, {1, 1.15, "1.1"}, {1, 1.05, "1.1"}, {1, -0.05, "-0.1"}, {2, 2.675, "2.67"},
        {0, 2.4999999999999996, "2"}, {0, 0.49999999999999994, "0"},
        // never -0
        {0, -0.0, "0"}, {1, -0.0, "0.0"}, {0, -0.4, "0"}, {1, -0.04, "0.0"}, {2, -0.004, "0.00"},
        {1, -0.06, "-0.1"}, {2, -1.5, "-1.50"},
        // plain
        {1, 0.0, "0.0"}, {0, 1e20, "100000000000000000000"}, {3, 1e-7, "0.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(num(c.d, c.v), c.want) << c.d << " " << c.v;
}

// A figure that is not finite is absent in every form: never "inf" or "NaN".
TEST(Num, FiguresThatAreNotFiniteAreAbsent) {
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(num(1, v), "\u2013") << v;
        EXPECT_EQ(numtext::fixed(0, v), "\u2013") << v;
        EXPECT_EQ(numtext::plain(v), "\u2013") << v;
        EXPECT_EQ(directed(0, v, "yd", "R", "L"), "\u2013") << v;
    }
}

// A side, a path or an angle of attack: its size as num writes it, then its direction; one that
// is written as zero has none.
TEST(Num, DirectedFiguresRoundAsNumAndHaveNoDirectionAtZero) {
    struct Case { unsigned d; double v; const char* unit; const char* want; };
    const Case cases[] = {
        {0, 2.5, "yd", "3 yd R"}, {0, -2.5, "", "3 L"},  {0, 0.49, "m", "0 m"}, {0, -0.5, "", "1 L"},
        {0, -0.0, "", "0"},       {1, 1.25, "", "1.3 R"}, {1, -0.04, "", "0.0"}, {1, -0.05, "", "0.1 L"},
        {1, 1.15, "", "1.1 R"},
    };
    for (const auto& c : cases) EXPECT_EQ(directed(c.d, c.v, c.unit, "R", "L"), c.want) << c.d << " " << c.v;
}

TEST(Num, CsvForms) {
    EXPECT_EQ(numtext::fixed(1, -0.04), "-0.0");
    EXPECT_EQ(numtext::fixed(0, 812.5), "813");
    EXPECT_EQ(numtext::plain(120.0), "120");
    EXPECT_EQ(numtext::plain(95.3), "95.3");
    EXPECT_EQ(numtext::plain(0.0001), "0.0001");
    EXPECT_EQ(numtext::plain(-0.0), "0");
    EXPECT_EQ(numtext::plain(1e20), "100000000000000000000");
    EXPECT_DOUBLE_EQ(numtext::round2(1.226), 1.23);
    EXPECT_DOUBLE_EQ(numtext::round2(-0.125), -0.13);
}

TEST(TimeText, Rfc3339RoundTripsInItsOwnOffset) {
    auto t = timetext::parse_rfc3339("2026-10-21T14:03:07+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->offset_seconds, 7200);
    EXPECT_EQ(timetext::format_in_offset(*t, "%-m/%-d/%y %H:%M:%S"), "10/21/26 14:03:07");
    EXPECT_EQ(timetext::format_utc(t->utc, "%Y-%m-%d_%H-%M-%S"), "2026-10-21_12-03-07");
    for (const char* bad : {"", "2026-10-21 14:03", "2026-13-01T00:00:00+00:00", "2026-10-21T14:03:07", "x"})
        EXPECT_FALSE(timetext::parse_rfc3339(bad)) << bad;
}

TEST(TimeText, LocalTimeCarriesNumericOffset) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(timetext::rfc3339_local(0), "1970-01-01T00:00:00+00:00");
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(timetext::rfc3339_local(1792584187), "2026-10-21T14:03:07+02:00");
    EXPECT_EQ(timetext::time_of_day(1792584187), "14:03:07");
    unsetenv("TZ");
    tzset();
}
