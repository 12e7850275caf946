#pragma once
// Club codes: the name shown to the user and the place in the bag order.
// A club code is any short text ("DR", "W3", "H4", "I7", "PW", "GW", "AW", "SW", "LW", "PT", or
// whatever the simulator reports).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::club {

// Bag order: compares by class, then by number. Classes: 0 driver, 1 woods, 2 hybrids, 3 irons,
// 5 wedges, 6 putter, 8 any other code (the empty code too), 9 no code at all.
// Equal ranks sort as equal; callers use stable sorts so such codes keep their order.
struct Rank {
    uint8_t cls = 9;
    uint8_t number = 0;
    auto operator<=>(const Rank&) const = default;
};

// The display name in the interface language: "DR" is "Driver", "W3" "3-Wood", "H4" "4-Hybrid",
// "I7" "7-Iron", the wedges and the putter by their English names; any other code unchanged.
std::string name(std::string_view code);

// The code's place in the bag order; a missing code sorts after every code.
Rank rank(std::optional<std::string_view> code);

}  // namespace kestrin::club
