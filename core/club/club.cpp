/*
 * Looks club codes up in two separate tables, one for display names and one for bag order, and
 * falls back to the first character for numbered clubs. Matching is exact and case-sensitive, and
 * the tables are tried first, so "PW" never reaches the letter rules. Both lookups accept
 * arbitrary text: an unrecognised code keeps its own text as its name and sorts behind the putter.
 */
#include "core/club/club.h"

#include <array>
#include <utility>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"

namespace kestrin::club {

namespace {

// Fixed names are shown untranslated.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> FIXED_NAMES{{
    {"DR", "Driver"},
    {"PW", "Pitching Wedge"},
    {"GW", "Gap Wedge"},
    {"SW", "Sand Wedge"},
    {"LW", "Lob Wedge"},
    {"PT", "Putter"},
}};

// "GW" and "AW" share a rank on purpose of order, so neither sorts before the other; "AW" has no
// entry among the fixed names and is shown as its code.
constexpr std::array<std::pair<std::string_view, Rank>, 7> FIXED_RANKS{{
    {"DR", {0, 0}},
    {"PW", {5, 0}},
    {"GW", {5, 1}},
    {"AW", {5, 1}},
    {"SW", {5, 2}},
    {"LW", {5, 3}},
    {"PT", {6, 0}},
}};

// "+"? digit+ with a value of at most 255; anything else reads as 0.
uint8_t parse_number(std::string_view rest) {
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return 0;
    unsigned value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps the value from overflowing on long input: "256" goes 2,
        // 25, 256 and reads as 0.
        if (value > 255) return 0;
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

std::string name(std::string_view code) {
    for (const auto& [c, n] : FIXED_NAMES)
        if (code == c) return std::string(n);
    if (code.size() >= 2) {
        std::string_view tmpl;
        switch (code.front()) {
            case 'H': tmpl = text::CLUB_HYBRID; break;
            case 'I': tmpl = text::CLUB_IRON; break;
            case 'W': tmpl = text::CLUB_WOOD; break;
            default: break;
        }
        // The template stays empty for other letters, which then fall through to the unchanged
        // code.
        if (!tmpl.empty()) return i18n::fill(i18n::tr(tmpl), "{n}", code.substr(1));
    }
    return std::string(code);
}

Rank rank(std::optional<std::string_view> code) {
    if (!code) return {9, 0};
    if (code->empty()) return {8, 0};
    for (const auto& [c, r] : FIXED_RANKS)
        if (*code == c) return r;
    // Only woods, hybrids and irons carry a number, and their first character is one byte.
    const uint8_t number = parse_number(code->substr(1));
    switch (code->front()) {
        case 'W': return {1, number};
        case 'H': return {2, number};
        case 'I': return {3, number};
        default: return {8, 0};
    }
}

}  // namespace kestrin::club
