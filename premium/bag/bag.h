#pragma once
// The bag: the clubs the player carries, in the player's order, each with a free description.
// Kept in "bag.json" of the premium folder (module name "bag"), through premium::files.
//
// Codes compare exactly (case-sensitive, byte for byte, untrimmed). After tidy() no code is
// empty and none occurs twice; add() keeps that true; a bag read from the file may break it
// until it is tidied.
#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/record.h"
#include "core/json/json.h"
#include "premium/hub/shots.h"

namespace premium::bag {

// The module name of the bag file.
inline constexpr std::string_view MODULE = "bag";

// The 26 standard club codes in their table order: the start of `addable`.
inline constexpr std::array<std::string_view, 26> STANDARD_CODES = {
    "DR", "W2", "W3", "W4", "W5", "W7", "H2", "H3", "H4", "H5", "H6", "H7", "I1",
    "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW", "PT"};

struct Club {
    std::string code;
    std::string description;
    bool operator==(const Club&) const = default;
};

struct Bag {
    std::vector<Club> clubs;
    bool operator==(const Bag&) const = default;

    // Appends a club with an empty description; false (nothing changed) for an empty code or a
    // code already in the bag.
    bool add(std::string_view code);
    // Removes the first club with this code; false when there is none.
    bool remove(std::string_view code);
    // Keeps the first club of each non-empty code, in order; true when anything was dropped.
    bool tidy();
    // The codes the player may still add: the standard codes, then the codes of usable shots
    // (not excluded, with a non-empty club code) in shot order, each once, less the bag's codes,
    // stably sorted by club rank.
    std::vector<std::string> addable(const hub::Shots& shots) const;
    std::vector<std::string> addable(const std::vector<kestrin::history::ShotRecord>& shots) const;

    // The file form: {"clubs": [{"code": …, "description": …}, …]}.
    kestrin::json::Value to_json() const;
    // Lenient in what may be missing, strict in types: an object (or an array holding at most the
    // clubs array); "clubs" may be missing (no clubs) but is an array when present; each club is
    // an object with optional string "code" and "description" (or an array of at most two
    // strings); unknown keys are ignored; a key given twice at one level is an error.
    static std::expected<Bag, kestrin::json::Error> from_json(const kestrin::json::Value& v);
};

// A bag proposed from the recorded shots: the codes of usable shots except "PT", each once,
// stably sorted by club rank, every description empty.
std::vector<Club> propose(const hub::Shots& shots);
std::vector<Club> propose(const std::vector<kestrin::history::ShotRecord>& shots);

}  // namespace premium::bag
