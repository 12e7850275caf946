/*
 * Checks how a short club code becomes a display name and a sortable rank. The two are tested
 * apart: names come from table cases, while ranks are compared first as class and number pairs and
 * then through the bag order they produce.
 */
#include "core/club/club.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace kestrin;

TEST(ClubName, FixedNamesTemplatesAndUnchangedCodes) {
    struct Case { const char* code; const char* want; };
    const Case cases[] = {
        {"DR", "Driver"},     {"PW", "Pitching Wedge"}, {"GW", "Gap Wedge"}, {"SW", "Sand Wedge"},
        {"LW", "Lob Wedge"},  {"PT", "Putter"},         {"W3", "3-Wood"},    {"W5", "5-Wood"},
        {"I7", "7-Iron"},     {"H4", "4-Hybrid"},       {"H10", "10-Hybrid"}, {"Ixyz", "xyz-Iron"},
        {"Wx", "x-Wood"},     {"I", "I"},               {"W", "W"},          {"", ""},
        {"AW", "AW"},         {"DRX", "DRX"},           {"dr", "dr"},        {"X7", "X7"},
    };
    for (const auto& c : cases) EXPECT_EQ(club::name(c.code), c.want) << c.code;
}

TEST(ClubRank, ClassAndNumberFromTheCode) {
    struct Case { std::optional<std::string> code; club::Rank want; };
    // A number that can't be read or exceeds 255 counts as 0 and keeps its class: "I300" gives {3,
    // 0}, where wrapping at 256 would give 44. The last literal is split so that the 5 isn't read
    // as part of the hex escape.
    const Case cases[] = {
        {std::nullopt, {9, 0}}, {"", {8, 0}},     {"DR", {0, 0}},    {"PW", {5, 0}},    {"GW", {5, 1}},
        {"AW", {5, 1}},         {"SW", {5, 2}},   {"LW", {5, 3}},    {"PT", {6, 0}},    {"W", {1, 0}},
        {"W3", {1, 3}},         {"W+3", {1, 3}},  {"W-3", {1, 0}},   {"W+", {1, 0}},    {"H4", {2, 4}},
        {"I07", {3, 7}},        {"I255", {3, 255}}, {"I256", {3, 0}}, {"I300", {3, 0}}, {"I7x", {3, 0}},
        {"G", {8, 0}},          {"GWX", {8, 0}},  {"X5", {8, 0}},    {"DR2", {8, 0}},   {"\xC3\xA9" "5", {8, 0}},
    };
    for (const auto& c : cases) {
        const auto got = c.code ? club::rank(std::string_view(*c.code)) : club::rank(std::nullopt);
        EXPECT_EQ(got, c.want) << c.code.value_or("<none>") << " got (" << int(got.cls) << ", "
                               << int(got.number) << ")";
    }
}

TEST(ClubRank, StableSortGivesBagOrder) {
    // AW and GW share rank {5, 1}, so only the stable sort keeps AW first, as in the input.
    std::vector<std::optional<std::string>> codes = {"PT", "I7", std::nullopt, "DR", "W3", "AW", "GW"};
    std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) {
        const auto ra = a ? club::rank(std::string_view(*a)) : club::rank(std::nullopt);
        const auto rb = b ? club::rank(std::string_view(*b)) : club::rank(std::nullopt);
        return ra < rb;
    });
    const std::vector<std::optional<std::string>> want = {"DR", "W3", "I7", "AW", "GW", "PT", std::nullopt};
    EXPECT_EQ(codes, want);
}

TEST(ClubRank, BagOrderAcrossClasses) {
    const char* ordered[] = {"DR", "W3", "W5", "H4", "I5", "I9", "PW", "GW", "SW", "LW", "PT", "XY"};
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(club::rank(std::string_view(ordered[i - 1])), club::rank(std::string_view(ordered[i])))
            << ordered[i - 1] << " < " << ordered[i];
    // An unknown code has class 8 and a missing one class 9, so missing codes come last.
    EXPECT_LT(club::rank(std::string_view("XY")), club::rank(std::nullopt));
    EXPECT_LT(club::rank(std::string_view("W")), club::rank(std::string_view("W3")));
}
