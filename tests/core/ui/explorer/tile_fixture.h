#pragma once
// Small shots and the tile view the tiles draw from, built the way the shots page builds it.
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/history/record.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::test_support {

// A shot at 14:32:{second} with a plain ball; the rest as the caller sets it.
inline history::ShotRecord tile_shot(uint32_t number, std::optional<std::string> club = "I7", double speed = 100) {
    history::ShotRecord r;
    r.time = fmt::format("2026-10-21T14:32:{:02}+02:00", number % 60);
    r.shot_number = number;
    r.club_code = std::move(club);
    r.delivered = true;
    r.ball = GsBall{.Speed = speed, .SpinAxis = 1.5, .TotalSpin = 5200, .BackSpin = 5190, .SideSpin = 130, .HLA = -0.8, .VLA = 17.5};
    return r;
}

// The view of a tile on the first page over all the given shots, oldest first.
struct TileViewFixture {
    ui::explorer::FlightStore store;
    ui::explorer::TileStates states;
    std::set<ui::explorer::ShotKey> selected;

    ui::explorer::TileView view(std::vector<history::ShotRecord> shots, bool gspro_results = true, bool meters = false,
                                bool metric = false) {
        using namespace ui::explorer;
        auto scope = make_scope(std::move(shots), store);
        std::vector<size_t> all(scope->shots->size());
        std::iota(all.begin(), all.end(), size_t{0});
        TileView v;
        v.list = make_list(scope, all, gspro_results);
        v.tile_key = TileKey{0, 1};
        v.states = &states;
        v.selected = &selected;
        v.gspro_results = gspro_results;
        v.meters = meters;
        v.metric = metric;
        if (!v.list->shots.empty()) v.focus = v.list->shots.back();
        return v;
    }
};

}  // namespace kestrin::test_support
