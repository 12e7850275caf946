#pragma once
// Club statistics: per-club means and spreads of a list of recorded shots, for the explorer's
// averages table. Pure; any thread.
#include "core/flight/distances.h"
#include "core/history/record.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrin::history {

// Mean and sample standard deviation (0 for a single value).
struct Stat {
    double mean = 0;
    double std_dev = 0;
    bool operator==(const Stat&) const = default;
};

struct ClubStats {
    std::optional<std::string> club;  // the shots' club code; absent for shots without one
    std::size_t shots = 0;            // counted shots of the club, at least 1
    std::optional<Stat> ball_speed;   // mph
    std::optional<Stat> club_speed;   // mph; shots with club data
    std::optional<Stat> smash;        // history::smash_factor; shots with club data that have one
    std::optional<Stat> launch_angle; // VLA, degrees
    std::optional<Stat> spin;         // total spin, rpm
    std::optional<Stat> launch_direction;  // HLA, degrees
    std::optional<Stat> face_to_path;      // face to target − path, degrees; shots with club data
    std::optional<Stat> tempo;             // backswing ÷ downswing; shots with tempo data
    std::optional<Stat> carry;             // metres
    std::optional<Stat> total;             // metres
    std::optional<Stat> carry_side;        // metres
    std::optional<double> carry_side_spread;  // largest − smallest carry side, metres
};

// One entry per distinct club code among the shots that are not excluded, in order of first
// appearance (codes compare byte for byte; no code is a club of its own). Distances come from
// history::Distances::of with `prefer_simulator`. A value that is not a finite number (a figure of
// a history edited by hand, a tempo without downswing, a flight of such a ball) takes no part in
// its statistic or the spread; a statistic without values, or whose sums overflow, is absent.
// Empty when no shot counts. Never fails.
std::vector<ClubStats> club_stats_with(const std::vector<ShotRecord>& shots, bool prefer_simulator);

// The same, with each shot's distances given by the caller (distances[i] belongs to shots[i]; only
// carry, total and carry side are read), for callers that keep the flight model's results rather
// than fly every shot again. A distance that is not a number (a flight not computed yet) takes no
// part, as every value that is not finite. The two spans have the same length.
std::vector<ClubStats> club_stats_of(std::span<const ShotRecord* const> shots, std::span<const Distances> distances);

}  // namespace kestrin::history
