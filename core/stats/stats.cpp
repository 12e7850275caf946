/*
 * Reduces recorded shots to one row of statistics per club. Both entry points meet in
 * stats_by_club, which groups the indexes of the counted shots by club; stats_of_club then gathers
 * one list of values per quantity and reduces each list. The indexes are positions in the full
 * shot list and select the distances as well, so the two lists must stay parallel, with a slot
 * even for excluded shots.
 */
#include "core/stats/stats.h"

#include "core/flight/distances.h"

#include <cmath>
#include <limits>

namespace kestrin::history {
namespace {

// The mean and deviation of the values that are finite numbers; none without any, or when a sum
// overflows (a history can hold any number).
std::optional<Stat> stat_of(const std::vector<double>& all) {
    double sum = 0;
    std::size_t n = 0;
    for (double v : all)
        if (std::isfinite(v)) sum += v, ++n;
    if (n == 0) return std::nullopt;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (double v : all)
        if (std::isfinite(v)) squares += (v - mean) * (v - mean);
    // Dividing by n - 1 gives the sample deviation: 2, 4 and 6 have mean 4 and squares 8, hence
    // sqrt(8 / 2) = 2. A single value would divide 0 by 0, so it gets 0 directly.
    const Stat s{mean, n == 1 ? 0 : std::sqrt(squares / static_cast<double>(n - 1))};
    // Finite values can still overflow when summed or squared; the statistic is then absent
    // instead of infinite.
    if (!std::isfinite(s.mean) || !std::isfinite(s.std_dev)) return std::nullopt;
    return s;
}

// Largest minus smallest of the values that are finite numbers; none without any, or when the
// difference overflows.
std::optional<double> spread_of(const std::vector<double>& values) {
    // Reversed infinities let the first finite value set both ends. Without one, hi - lo is minus
    // infinity, which the check below turns into no spread.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double spread = hi - lo;
    if (!std::isfinite(spread)) return std::nullopt;
    return spread;
}

ClubStats stats_of_club(const std::optional<std::string>& club, const std::vector<std::size_t>& members,
                        std::span<const ShotRecord* const> all, std::span<const Distances> distances) {
    std::vector<double> ball_speed, club_speed, smash, launch_angle, spin, launch_direction, face_to_path,
        tempo, carry, total, carry_side;
    for (std::size_t i : members) {
        const ShotRecord* shot = all[i];
        const GsBall& b = shot->ball;
        ball_speed.push_back(b.Speed);
        launch_angle.push_back(b.VLA);
        spin.push_back(b.TotalSpin);
        launch_direction.push_back(b.HLA);
        // Shots without club data add nothing to these lists, so a club's means can rest on
        // different numbers of shots.
        if (shot->club) {
            club_speed.push_back(shot->club->Speed);
            if (const auto s = smash_factor(b.Speed, shot->club->Speed)) smash.push_back(*s);
            // Signed: a face at 2 degrees with a path of -1 gives 3.
            face_to_path.push_back(shot->club->FaceToTarget - shot->club->Path);
        }
        // 0.75 over 0.25 gives 3. A quotient that isn't finite stays in the list and is skipped by
        // stat_of.
        if (shot->tempo) tempo.push_back(shot->tempo->backswing / shot->tempo->downswing);
        const Distances& dist = distances[i];
        carry.push_back(dist.carry);
        total.push_back(dist.total);
        carry_side.push_back(dist.carry_side);
    }
    ClubStats s;
    s.club = club;
    // Counts every member, also those whose values are missing or not finite.
    s.shots = members.size();
    s.ball_speed = stat_of(ball_speed);
    s.club_speed = stat_of(club_speed);
    s.smash = stat_of(smash);
    s.launch_angle = stat_of(launch_angle);
    s.spin = stat_of(spin);
    s.launch_direction = stat_of(launch_direction);
    s.face_to_path = stat_of(face_to_path);
    s.tempo = stat_of(tempo);
    s.carry = stat_of(carry);
    s.total = stat_of(total);
    s.carry_side = stat_of(carry_side);
    s.carry_side_spread = spread_of(carry_side);
    return s;
}

std::vector<ClubStats> stats_by_club(std::span<const ShotRecord* const> shots, std::span<const Distances> distances) {
    // Clubs in order of first appearance; a bag holds a handful, so a linear search is enough.
    std::vector<std::optional<std::string>> clubs;
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const ShotRecord& shot = *shots[k];
        // Skipped before the club lookup, so a club with nothing but excluded shots gets no row.
        if (shot.excluded) continue;
        std::size_t i = 0;
        while (i < clubs.size() && clubs[i] != shot.club_code) ++i;
        if (i == clubs.size()) {
            clubs.push_back(shot.club_code);
            members.emplace_back();
        }
        // Stores the position in shots, not in the club: codes A, B, A give members {0, 2} and
        // {1}.
        members[i].push_back(k);
    }
    std::vector<ClubStats> result;
    result.reserve(clubs.size());
    for (std::size_t i = 0; i < clubs.size(); ++i) result.push_back(stats_of_club(clubs[i], members[i], shots, distances));
    return result;
}

}  // namespace

std::vector<ClubStats> club_stats_with(const std::vector<ShotRecord>& shots, bool prefer_simulator) {
    std::vector<const ShotRecord*> pointers;
    std::vector<Distances> distances;
    pointers.reserve(shots.size());
    distances.reserve(shots.size());
    for (const ShotRecord& shot : shots) {
        // The loop variable is a reference, so this is the address of the caller's element and
        // stays valid for the whole call; a copy would leave a dangling pointer.
        pointers.push_back(&shot);
        // Excluded shots take no part; they need no flight.
        distances.push_back(shot.excluded ? Distances{} : Distances::of(shot, prefer_simulator));
    }
    return stats_by_club(pointers, distances);
}

std::vector<ClubStats> club_stats_of(std::span<const ShotRecord* const> shots, std::span<const Distances> distances) {
    return stats_by_club(shots, distances);
}

}  // namespace kestrin::history
