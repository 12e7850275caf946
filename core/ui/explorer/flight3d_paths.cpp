// The flight tile's paths and tracks: taken from the flight store's runs, reshaped to the
// simulator's numbers where wanted, coloured, dimmed and ordered for drawing.
#include <algorithm>
#include <cmath>

#include "core/ui/explorer/flight3d.h"

namespace kestrin::ui::explorer::flight3d {

namespace {

// A path reshaped from a run of the flight model, and the run whose points it reads.
struct Reshaped {
    // Declared before `path`, so it is destroyed after it: the points `path` reads outlive their
    // reader.
    FlightStore::Entry flight;
    FlightPath path;
};

// A flight the store has not flown yet: no points, drawn as nothing.
const PathRef& no_path() {
    // Never destroyed: the scene worker may still hand it out while the program ends.
    static const PathRef& empty = *new PathRef(std::make_shared<const FlightPath>());
    return empty;
}

}  // namespace

// The floor on the length makes a zero vector come back as zero instead of dividing by zero; a
// vector shorter than 1e-6 stays shorter than one unit.
V3 normalised(V3 a) { return a * (1.0f / std::max(length(a), 1e-6f)); }

namespace {

// A factor for coordinates that reach as far as `reach`, cut so that none passes ±MAX_COORD (the
// bound of a model path's points): a simulator's result may hold any finite number.
float bounded_factor(double factor, float reach) {
    // A reach of 200 allows factors up to MAX_COORD / 200, so the farthest point lands on the
    // bound at most. A reach below 1 counts as 1, which also keeps a flat path from dividing by
    // zero.
    const double limit = PathPoints::MAX_COORD / std::max(reach, 1.0f);
    // NaN is tested first because a clamp would pass it through; infinities are cut to the limit.
    return std::isnan(factor) ? 0.0f : static_cast<float>(std::clamp(factor, -limit, limit));
}

}  // namespace

// Stretches the run forward by the ratio of the carries and upward by the ratio of the apexes, and
// leans it sideways by the difference in side. With a model carry of 200 and side of 4, and a
// target of 210 and 10, the carry ratio is 1.05 and the shear 6 / 200 = 0.03.
FlightPath reshape(const FlightPath& path, const FlightSummary& model, const FlightSummary& target) {
    const float reach_y = path.points.reach(1), reach_z = path.points.reach(2);
    const double c = std::max(model.carry, 1.0);
    const float carry_ratio = bounded_factor(target.carry / c, reach_z);
    const float apex_ratio = bounded_factor(target.apex / std::max(model.apex, 0.5), reach_y);
    // A difference spread over the carry, not a ratio of the sides: a model shot that lands dead
    // straight has a side of zero and could not be scaled to any other.
    const float shear = bounded_factor((target.carry_side - model.carry_side) / c, reach_z);
    FlightPath out;
    out.points = PathPoints(path.points, shear, apex_ratio, carry_ratio);
    // With a reach of 1 the factor is the total itself, cut to ±MAX_COORD, with NaN turned to 0.
    // The ball rests on the ground, so the height is 0.
    out.rest = {bounded_factor(target.total_side, 1), 0.0f, bounded_factor(target.total, 1)};
    return out;
}

// Gives one path for each index the three spans share, in their order and never null, so callers
// can index it like the shots. The cache is changed without a lock here: the caller must hold off
// other users, as the scene worker does with its mutex.
std::vector<PathRef> flight_paths(PathCache& cache, std::span<const history::ShotRecord* const> shots,
                                  std::span<const FlightStore::Entry> flights, std::span<const FlightSummary> summaries,
                                  bool gspro_results) {
    const size_t n = std::min({shots.size(), flights.size(), summaries.size()});
    std::vector<PathRef> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const history::ShotRecord& shot = *shots[i];
        const FlightStore::Entry& flight = flights[i];
        if (!flight) {
            out.push_back(no_path());
        } else if (gspro_results && shot.gspro) {
            // The look-up adds an empty entry for a shot not seen before; its path cannot be
            // locked, so the path is made below.
            PathCache::Entry& entry = cache.entries[ShotKey::of(shot)];
            PathRef reshaped = entry.reshaped.lock();
            // Another run of the same shot (its first one went) is reshaped again.
            const bool same_run = !entry.flight.owner_before(flight) && !flight.owner_before(entry.flight);
            // Made again when nobody holds the path any more, when the run is another one, or when
            // the simulator's summary has changed. Runs are compared by ownership, not by address.
            if (!reshaped || !same_run || !(entry.reshaped_to == summaries[i])) {
                // The reshaped path reads the run's points: it keeps the run.
                const auto made = std::make_shared<const Reshaped>(flight, reshape(flight->path, flight->model, summaries[i]));
                // Points at the path but owns the whole `Reshaped`, so the last user of the path
                // releases the run with it.
                reshaped = PathRef(made, &made->path);
                entry = {flight, reshaped, summaries[i]};
            }
            out.push_back(std::move(reshaped));
        } else {
            // The path shares the store's run: the aliasing pointer keeps the whole entry alive.
            out.emplace_back(flight, &flight->path);
        }
    }
    // Sweeping only after the cache has about doubled keeps the cost per shot small: if 100
    // entries were left last time, the next sweep comes at 265. The paths in `out` are held here,
    // so their entries survive.
    if (cache.entries.size() > 2 * cache.swept + 64) sweep(cache);
    return out;
}

void sweep(PathCache& cache) {
    std::erase_if(cache.entries, [](const auto& e) { return e.second.reshaped.expired(); });
    // The size left over sets the threshold for the next sweep in `flight_paths`.
    cache.swept = cache.entries.size();
}

std::optional<Replay> find_replay(bool averages, std::optional<size_t> fresh_index, float fresh_age,
                                  std::span<const PathRef> paths) {
    if (averages || !fresh_index || *fresh_index >= paths.size()) return std::nullopt;
    // A flight lasts one POINT_STEP per point, the same measure `shown_points` uses.
    const float duration = static_cast<float>(paths[*fresh_index]->points.size()) * POINT_STEP;
    // Written as a negated "less than" so that a NaN age ends the replay too.
    if (!(fresh_age < duration + ROLL_TIME)) return std::nullopt;
    return Replay{*fresh_index, fresh_age};
}

float track_alpha(bool excluded, bool other_replayed, bool others_selected) {
    if (excluded) return 0.25f;
    if (other_replayed) return 0.35f;
    if (others_selected) return 0.5f;
    return 1.0f;
}

std::vector<Track> shot_tracks(std::span<const PathRef> paths, std::span<const ShotLook> looks,
                               std::span<const uint8_t> selected, std::span<const size_t> indices,
                               std::optional<Replay> replay, bool any_selected, bool averages) {
    std::vector<Track> tracks;
    shot_tracks(paths, looks, selected, indices, replay, any_selected, averages, tracks);
    return tracks;
}

// Appends to `tracks` without clearing it, so a caller that reuses the vector must empty it first.
void shot_tracks(std::span<const PathRef> paths, std::span<const ShotLook> looks, std::span<const uint8_t> selected,
                 std::span<const size_t> indices, std::optional<Replay> replay, bool any_selected, bool averages,
                 std::vector<Track>& tracks) {
    if (averages) return;
    tracks.reserve(tracks.size() + indices.size());
    for (size_t i : indices) {
        if (i >= paths.size() || i >= looks.size()) continue;
        // `selected` may be shorter than the paths; a shot past its end counts as not selected.
        const bool is_selected = i < selected.size() && selected[i];
        const bool replayed = replay && replay->shot == i;
        Track t;
        t.points = paths[i]->points;
        t.rest = paths[i]->rest;
        t.color = looks[i].color;
        // The replayed shot is not dimmed by its own replay, but it still drops to 0.5 when only
        // other shots are selected.
        t.alpha = track_alpha(looks[i].excluded, replay && !replayed, any_selected && !is_selected);
        t.replaying = replayed;
        t.replay_age = replay ? replay->age : 0.0f;
        t.emphasised = is_selected || replayed;
        t.visible = !looks[i].excluded;
        // The index into the shown list, kept because `sort_tracks` changes the positions.
        t.shot = i;
        tracks.push_back(t);
    }
}

std::vector<MeanPath> mean_paths(std::span<const history::ShotRecord* const> shots, std::span<const PathRef> paths,
                                 std::span<const ShotLook> looks) {
    const size_t n = std::min({shots.size(), paths.size(), looks.size()});
    // Groups in the order of their first shot; clubs are few, so a linear look-up does.
    std::vector<std::pair<MeanPath, std::vector<size_t>>> groups;
    for (size_t i = 0; i < n; ++i) {
        // A path needs two points to be resampled; with none, `size() - 1` below would wrap
        // around. A club whose shots are all left out gets no mean path.
        if (looks[i].excluded || paths[i]->points.size() < 2) continue;
        const auto& club = shots[i]->club_code;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first.club == club; });
        if (g == groups.end()) {
            MeanPath m;
            m.club = club;
            m.color = looks[i].color;
            groups.emplace_back(std::move(m), std::vector<size_t>{});
            // Adding a group may move the others in memory, so the iterator is taken afresh.
            g = groups.end() - 1;
        }
        g->second.push_back(i);
    }
    std::vector<MeanPath> out;
    out.reserve(groups.size());
    for (auto& [mean, members] : groups) {
        const float k = static_cast<float>(members.size());
        std::vector<std::array<float, 3>> sum(MEAN_POINTS, {0, 0, 0});
        for (size_t i : members) {
            const auto& pts = paths[i]->points;
            const size_t last = pts.size() - 1;
            for (size_t j = 0; j < MEAN_POINTS; ++j) {
                // Samples are spread evenly over each path's own points, so flights of different
                // lengths can be averaged. A quarter of the way along 11 points, `c` is 2.5:
                // halfway between points 2 and 3.
                const float c = static_cast<float>(j) / static_cast<float>(MEAN_POINTS - 1) * static_cast<float>(last);
                const size_t a = static_cast<size_t>(std::floor(c));
                // At the last sample `a` is already the last point, so its neighbour is held
                // there.
                const size_t b = std::min(a + 1, last);
                const float f = c - static_cast<float>(a);
                const auto pa = pts[a], pb = pts[b];
                // Each member adds its share already divided by the group's size, so the sum ends
                // as the mean.
                for (int axis = 0; axis < 3; ++axis) sum[j][axis] += (pa[axis] + (pb[axis] - pa[axis]) * f) / k;
            }
            for (int axis = 0; axis < 3; ++axis) mean.rest[axis] += paths[i]->rest[axis] / k;
        }
        mean.points = PathPoints(sum);
        out.push_back(std::move(mean));
    }
    return out;
}

std::vector<Track> mean_tracks(std::span<const MeanPath> means) {
    std::vector<Track> tracks;
    mean_tracks(means, tracks);
    return tracks;
}

// Appends, as `shot_tracks` does. `mean` is what gives these tracks their greater width in
// `width_factor`.
void mean_tracks(std::span<const MeanPath> means, std::vector<Track>& tracks) {
    tracks.reserve(tracks.size() + means.size());
    for (const MeanPath& m : means) {
        Track t;
        t.points = m.points;
        t.rest = m.rest;
        t.color = m.color;
        t.mean = true;
        tracks.push_back(t);
    }
}

// Fainter tracks come first and emphasised ones last, whatever their alpha, so that the later ones
// are painted over the earlier. Being stable, the sort keeps equal tracks in shot order and they
// do not swap between frames.
void sort_tracks(std::vector<Track>& tracks) {
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
        if (a.emphasised != b.emphasised) return !a.emphasised;
        return a.alpha < b.alpha;
    });
}

std::vector<size_t> drawn_shots(size_t count, std::span<const size_t> must) {
    std::vector<size_t> out;
    drawn_shots(count, must, out);
    return out;
}

// Up to TRACK_CAP shots are all drawn. Beyond that the newest NEWEST_EXACT stay, the older ones
// are thinned to every `stride`-th, and those in `must` are added on top of the cap. The result is
// ascending, without duplicates.
void drawn_shots(size_t count, std::span<const size_t> must, std::vector<size_t>& out) {
    out.clear();
    if (count <= TRACK_CAP) {
        out.resize(count);
        for (size_t i = 0; i < count; ++i) out[i] = i;
        return;
    }
    const size_t newest_from = count - NEWEST_EXACT;
    const size_t older_budget = TRACK_CAP - NEWEST_EXACT;
    // Rounded up so the older shots fit their budget: with 4800 older shots and a budget of 900,
    // the stride is 6 and 800 are drawn.
    const size_t stride = (newest_from + older_budget - 1) / older_budget;
    out.reserve(TRACK_CAP + must.size());
    for (size_t i = 0; i < newest_from; i += stride) out.push_back(i);
    for (size_t i = newest_from; i < count; ++i) out.push_back(i);
    // Newer shots and multiples of the stride are in already, and an index past the count is
    // ignored.
    for (size_t i : must)
        if (i < newest_from && i % stride != 0) out.push_back(i);
    std::sort(out.begin(), out.end());
    // `must` may name a shot twice; `unique` only drops neighbours, so the sort has to come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace kestrin::ui::explorer::flight3d
