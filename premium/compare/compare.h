#pragma once
// Session comparison: per club, what a finished gapping session gave, beside an earlier session
// and all shots ever recorded, and the short sentence and figures line the views show.
// Distances are metres; the texts convert through a units::Distance.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "premium/gapping/gapping.h"
#include "premium/hub/shots.h"
#include "premium/session/finished.h"
#include "premium/units/units.h"

namespace premium::compare {

struct Figures {
    std::optional<gapping::Stats> stats;
    size_t shots = 0;
    bool operator==(const Figures&) const = default;
};

struct Row {
    std::string code;
    Figures session;                 // the club in the shown session
    Figures all;                     // the club over all settled hub shots
    std::optional<Figures> earlier;  // none without an earlier session; 0 shots when it lacks the club
    bool operator==(const Row&) const = default;
};

// The hub shots that are members of the session (by key), in hub order.
hub::Shots members(const hub::Shots& shots, const session::Finished& session);

// One row per club the session hit (its bag codes first in bag order, then other clubs by club
// rank), skipping clubs without shots; gapping over all dates with the session's codes as bag.
std::vector<Row> of(const hub::Shots& shots, const session::Finished& session,
                    const std::optional<session::Finished>& earlier, bool use_gspro_results);
std::vector<Row> of(const hub::Shots& shots, const session::Finished& session,
                    const std::optional<session::Finished>& earlier, bool use_gspro_results, gapping::Memo& memo);

// Up to three parts joined by ", ": carry ("{n} {unit} longer", "{n} {unit} shorter" or "same
// carry", compared on whole converted numbers), spread ("tighter", "wider" or nothing, from the
// 10-to-90 width) and side ("{n} {unit} more left/right" when the median sides differ by 2 m or
// more). Phrases are translated before they are filled. Never empty.
std::string words(const gapping::Stats& now, const gapping::Stats& before, const units::Distance& unit);

// "{carry} {unit} ±{half width} · {side}", for example "152 m ±8 · 3 R".
std::string figures(const gapping::Stats& stats, const units::Distance& unit);

// The phrase with "{n}" (n as a whole number) and "{unit}" filled in one pass.
std::string fill_words(std::string_view label, std::string_view phrase, double n);

}  // namespace premium::compare
