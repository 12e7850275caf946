// The club list shared by all tiles, and the club colours.
#include <algorithm>

#include "core/club/club.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {

std::vector<std::optional<std::string>> club_codes(std::span<const history::ShotRecord> shots) {
    std::vector<std::optional<std::string>> clubs;
    // Few distinct clubs: a linear search stays cheaper than a set over a long history.
    for (const auto& shot : shots)
        if (std::find(clubs.begin(), clubs.end(), shot.club_code) == clubs.end()) clubs.push_back(shot.club_code);
    std::stable_sort(clubs.begin(), clubs.end(), [](const auto& a, const auto& b) {
        return club::rank(a ? std::optional<std::string_view>(*a) : std::nullopt) <
               club::rank(b ? std::optional<std::string_view>(*b) : std::nullopt);
    });
    return clubs;
}

ImU32 club_color(std::span<const std::optional<std::string>> clubs, const std::optional<std::string>& club) {
    auto it = std::find(clubs.begin(), clubs.end(), club);
    if (it == clubs.end()) return CLUB_COLOURS[0];
    return club_colour_at(static_cast<size_t>(it - clubs.begin()));
}

}  // namespace kestrin::ui::explorer
