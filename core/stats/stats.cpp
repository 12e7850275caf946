#include "core/stats/stats.h"

#include "core/flight/distances.h"

#include <cmath>
#include <limits>

namespace kestrin::history {
namespace {

std::optional<Stat> stat_of(const std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n == 0) return std::nullopt;
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(n);
    if (n == 1) return Stat{mean, 0};
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return Stat{mean, std::sqrt(squares / static_cast<double>(n - 1))};
}

// Largest minus smallest, passing over values that are not numbers; NaN when none is a number.
double spread_of(const std::vector<double>& values) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (double v : values) {
        if (std::isnan(v)) continue;
        any = true;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return any ? hi - lo : std::numeric_limits<double>::quiet_NaN();
}

// Flown distances are always numbers, unless the ball's values were not (then the statistic is
// not a number either). Given distances mark a flight not computed yet with NaN: those are
// `missing` and take no part.
enum class Nan : bool { counts, missing };

std::vector<double> numbers(std::vector<double> values, Nan nan) {
    if (nan == Nan::missing) std::erase_if(values, [](double v) { return std::isnan(v); });
    return values;
}

ClubStats stats_of_club(const std::optional<std::string>& club, const std::vector<std::size_t>& members,
                        std::span<const ShotRecord* const> all, std::span<const Distances> distances, Nan nan) {
    std::vector<double> ball_speed, club_speed, smash, launch_angle, spin, launch_direction, face_to_path,
        tempo, carry, total, carry_side;
    for (std::size_t i : members) {
        const ShotRecord* shot = all[i];
        const GsBall& b = shot->ball;
        ball_speed.push_back(b.Speed);
        launch_angle.push_back(b.VLA);
        spin.push_back(b.TotalSpin);
        launch_direction.push_back(b.HLA);
        if (shot->club) {
            club_speed.push_back(shot->club->Speed);
            if (shot->club->Speed > 0) smash.push_back(b.Speed / shot->club->Speed);
            face_to_path.push_back(shot->club->FaceToTarget - shot->club->Path);
        }
        if (shot->tempo) tempo.push_back(shot->tempo->backswing / shot->tempo->downswing);
        const Distances& dist = distances[i];
        carry.push_back(dist.carry);
        total.push_back(dist.total);
        carry_side.push_back(dist.carry_side);
    }
    ClubStats s;
    s.club = club;
    s.shots = members.size();
    s.ball_speed = stat_of(ball_speed);
    s.club_speed = stat_of(club_speed);
    s.smash = stat_of(smash);
    s.launch_angle = stat_of(launch_angle);
    s.spin = stat_of(spin);
    s.launch_direction = stat_of(launch_direction);
    s.face_to_path = stat_of(face_to_path);
    s.tempo = stat_of(tempo);
    s.carry = stat_of(numbers(std::move(carry), nan));
    s.total = stat_of(numbers(std::move(total), nan));
    s.carry_side = stat_of(numbers(carry_side, nan));
    const double spread = spread_of(carry_side);
    if (nan == Nan::counts || !std::isnan(spread)) s.carry_side_spread = spread;
    return s;
}

std::vector<ClubStats> stats_by_club(std::span<const ShotRecord* const> shots, std::span<const Distances> distances,
                                     Nan nan) {
    // Clubs in order of first appearance; a bag holds a handful, so a linear search is enough.
    std::vector<std::optional<std::string>> clubs;
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const ShotRecord& shot = *shots[k];
        if (shot.excluded) continue;
        std::size_t i = 0;
        while (i < clubs.size() && clubs[i] != shot.club_code) ++i;
        if (i == clubs.size()) {
            clubs.push_back(shot.club_code);
            members.emplace_back();
        }
        members[i].push_back(k);
    }
    std::vector<ClubStats> result;
    result.reserve(clubs.size());
    for (std::size_t i = 0; i < clubs.size(); ++i)
        result.push_back(stats_of_club(clubs[i], members[i], shots, distances, nan));
    return result;
}

}  // namespace

std::vector<ClubStats> club_stats_with(const std::vector<ShotRecord>& shots, bool prefer_simulator) {
    std::vector<const ShotRecord*> pointers;
    std::vector<Distances> distances;
    pointers.reserve(shots.size());
    distances.reserve(shots.size());
    for (const ShotRecord& shot : shots) {
        pointers.push_back(&shot);
        // Excluded shots take no part; they need no flight.
        distances.push_back(shot.excluded ? Distances{} : Distances::of(shot, prefer_simulator));
    }
    return stats_by_club(pointers, distances, Nan::counts);
}

std::vector<ClubStats> club_stats_of(std::span<const ShotRecord* const> shots, std::span<const Distances> distances) {
    return stats_by_club(shots, distances, Nan::missing);
}

}  // namespace kestrin::history
