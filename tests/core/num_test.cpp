#include "core/num/num.h"
#include "core/timetext/timetext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace kestrin;

TEST(Num, FixedDecimalsWithoutNegativeZero) {
    struct Case { unsigned d; double v; const char* want; };
    const Case cases[] = {
        {1, -0.04, "0.0"}, {0, -0.4, "0"},   {2, 1.005, "1.00"}, {1, 2.25, "2.2"},
        {0, 1234.5, "1234"}, {2, -1.5, "-1.50"}, {1, -0.06, "-0.1"}, {0, -0.0, "0"},
        {2, 0.125, "0.12"}, {0, 2.5, "2"},
        {1, std::numeric_limits<double>::infinity(), "inf"},
        {1, -std::numeric_limits<double>::infinity(), "-inf"},
        {1, std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(num(c.d, c.v), c.want) << c.d << " " << c.v;
}

TEST(Num, CsvForms) {
    EXPECT_EQ(numtext::fixed(1, -0.04), "-0.0");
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
