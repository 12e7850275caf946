// Flight summaries and the flight store: one run of the flight model per shot, kept for the
// summaries and for the paths of the 3D tile.
#include <cmath>
#include <limits>

#include "core/flight/distances.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {

size_t ShotKeyHash::operator()(const ShotKey& k) const noexcept {
    return std::hash<std::string>()(k.time) ^ (static_cast<size_t>(k.number) * 0x9E3779B97F4A7C15ull);
}

FlightSummary not_ready_summary() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan, nan};
}

FlightPath sample_path(const flight::Flight& flight) {
    FlightPath path;
    const auto& pts = flight.points;
    const auto as_float = [](const std::array<double, 3>& p) {
        return std::array<float, 3>{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    };
    path.points.reserve(pts.size() / 4 + 2);
    for (size_t i = 0; i < pts.size(); i += 4) path.points.push_back(as_float(pts[i]));
    if (!pts.empty() && (pts.size() - 1) % 4 != 0) path.points.push_back(as_float(pts.back()));
    // The model always takes a step; a path still needs two points to be a line.
    while (path.points.size() < 2) path.points.push_back(path.points.empty() ? std::array<float, 3>{0, 0, 0} : path.points.back());
    path.rest = {static_cast<float>(flight.rest.second), 0.0f, static_cast<float>(flight.rest.first)};
    return path;
}

FlightEntry fly_entry(const GsBall& ball) {
    const flight::Flight f = flight::fly(ball);
    FlightEntry e;
    e.model = {f.landing.first, f.rest.first, f.landing.second, f.rest.second, f.apex};
    e.path = sample_path(f);
    return e;
}

FlightSummary with_result(const FlightSummary& model, const std::optional<GsproResult>& result, bool use_gspro) {
    if (!ready(model)) return model;
    const history::Distances d = history::Distances::of_model(
        {model.carry, model.total, model.carry_side, model.total_side, model.apex, false}, result, use_gspro);
    return {d.carry, d.total, d.carry_side, d.total_side, d.apex};
}

FlightStore::Entry FlightStore::find(const ShotKey& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

FlightStore::Entry FlightStore::get(const history::ShotRecord& shot) {
    ShotKey key = ShotKey::of(shot);
    if (auto found = find(key)) return found;
    // Flown outside the lock: the loader may be filling the store meanwhile. When two threads
    // fly the same shot, the first one stored wins and both answer it.
    auto entry = std::make_shared<const FlightEntry>(fly_entry(shot.ball));
    std::lock_guard lock(mutex_);
    return entries_.try_emplace(std::move(key), std::move(entry)).first->second;
}

size_t FlightStore::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void flight_summaries(std::span<const history::ShotRecord* const> shots, FlightStore& cache, bool use_gspro,
                      std::vector<FlightSummary>& out) {
    out.reserve(out.size() + shots.size());
    for (const history::ShotRecord* shot : shots) out.push_back(with_result(cache.get(*shot)->model, shot->gspro, use_gspro));
}

}  // namespace kestrin::ui::explorer
