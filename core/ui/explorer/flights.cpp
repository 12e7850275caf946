// Flight summaries and the flight store: one run of the flight model per shot, kept while a list
// holds it for the summaries and for the paths of the 3D tile.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <limits>
#include <mutex>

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

bool PointsView::operator==(const PointsView& other) const {
    if (size() != other.size()) return false;
    for (size_t k = 0; k < size(); ++k)
        if ((*this)[k] != other[k]) return false;
    return true;
}

PathPoints::PathPoints(std::span<const Point> points) {
    if (points.empty()) return;
    constexpr uint16_t LAST_STEP = NOT_A_NUMBER - 1;
    const size_t n = points.size();
    Block* b = new (::operator new(sizeof(Block) + 3 * n * sizeof(uint16_t))) Block;
    b->count = static_cast<uint32_t>(n);
    auto* q = reinterpret_cast<uint16_t*>(b + 1);
    const auto bounded = [](float v) { return std::clamp(v, -MAX_COORD, MAX_COORD); };
    for (int axis = 0; axis < 3; ++axis) {
        float lo = MAX_COORD, hi = -MAX_COORD;
        for (const Point& p : points)
            if (!std::isnan(p[axis])) lo = std::min(lo, bounded(p[axis])), hi = std::max(hi, bounded(p[axis]));
        if (lo > hi) lo = hi = 0;
        const float step = (hi - lo) / LAST_STEP;
        b->origin[axis] = lo;
        b->step[axis] = step;
        for (size_t k = 0; k < n; ++k) {
            const float v = points[k][axis];
            uint16_t& code = q[3 * k + static_cast<size_t>(axis)];
            if (std::isnan(v)) {
                code = NOT_A_NUMBER;
            } else {
                const float steps = step > 0 ? std::round((bounded(v) - lo) / step) : 0.0f;
                code = static_cast<uint16_t>(std::clamp(steps, 0.0f, static_cast<float>(LAST_STEP)));
            }
        }
    }
    block_ = b;
    codes_ = q;
}

PathPoints::PathPoints(const PathPoints& model, float shear, float y_scale, float z_scale) {
    if (!model.block_) return;
    Block* b = new (::operator new(sizeof(Block))) Block(*model.block_);
    // x + shear × z = origin x + shear × origin z + qx × step x + qz × (shear × step z).
    b->origin[0] += shear * b->origin[2];
    b->shear += shear * b->step[2];
    b->origin[1] *= y_scale;
    b->step[1] *= y_scale;
    b->origin[2] *= z_scale;
    b->step[2] *= z_scale;
    block_ = b;
    codes_ = model.codes_;
}

PathPoints::PathPoints(const PathPoints& other) : PointsView() {
    if (!other.block_) return;
    const size_t codes = 3 * other.size() * sizeof(uint16_t);
    void* memory = ::operator new(sizeof(Block) + codes);
    auto* b = new (memory) Block(*other.block_);
    auto* copied = reinterpret_cast<uint16_t*>(b + 1);
    std::memcpy(copied, other.codes_, codes);
    block_ = b;
    codes_ = copied;
}

PathPoints::~PathPoints() { ::operator delete(const_cast<Block*>(block_)); }

FlightPath sample_path(const flight::Flight& flight) {
    FlightPath path;
    // A ball whose figures are not finite numbers (a hand-edited history) flies to no finite
    // point: such a flight has no path, and is drawn as nothing.
    if (!std::isfinite(flight.landing.first) || !std::isfinite(flight.landing.second) || !std::isfinite(flight.rest.first) ||
        !std::isfinite(flight.rest.second) || !std::isfinite(flight.apex))
        return path;
    const auto& pts = flight.points;
    const auto as_float = [](const std::array<double, 3>& p) {
        return std::array<float, 3>{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    };
    std::vector<std::array<float, 3>> points;
    points.reserve(pts.size() / 4 + 2);
    for (size_t i = 0; i < pts.size(); i += 4) points.push_back(as_float(pts[i]));
    if (!pts.empty() && (pts.size() - 1) % 4 != 0) points.push_back(as_float(pts.back()));
    // The model always takes a step; a path still needs two points to be a line.
    while (points.size() < 2) points.push_back(points.empty() ? std::array<float, 3>{0, 0, 0} : points.back());
    path.points = PathPoints(points);
    const auto bounded = [](double v) {
        return static_cast<float>(std::clamp(v, -double{PathPoints::MAX_COORD}, double{PathPoints::MAX_COORD}));
    };
    path.rest = {bounded(flight.rest.second), 0.0f, bounded(flight.rest.first)};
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

struct FlightStore::Shared {
    std::mutex mutex;
    // Under `mutex`: each shot's flight while it lives, the flights gone since the last sweep and
    // the runs made.
    std::unordered_map<ShotKey, std::weak_ptr<const FlightEntry>, ShotKeyHash> entries;
    size_t gone = 0;
    uint64_t flown = 0;

    // A flight went. Sweeping once about half the entries may be gone keeps the sweeps' work in
    // proportion to the flights that went, and the entries of gone flights at most as many as
    // those that live.
    void went() {
        std::lock_guard lock(mutex);
        if (++gone * 2 < entries.size()) return;
        std::erase_if(entries, [](const auto& e) { return e.second.expired(); });
        gone = 0;
    }
};

namespace {

// A flight in one block with its reference count (the store hands out pointers into it); when
// it goes it tells its store, if the store is still there.
struct Held {
    FlightEntry entry;
    std::weak_ptr<FlightStore::Shared> store;
    Held(FlightEntry e, std::weak_ptr<FlightStore::Shared> s) : entry(std::move(e)), store(std::move(s)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (auto s = store.lock()) s->went();
    }
};

}  // namespace

FlightStore::FlightStore() : shared_(std::make_shared<Shared>()) {}

FlightStore::~FlightStore() = default;

FlightStore::Entry FlightStore::find(const ShotKey& key) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->entries.find(key);
    return it == shared_->entries.end() ? nullptr : it->second.lock();
}

FlightStore::Entry FlightStore::get(const history::ShotRecord& shot) {
    ShotKey key = ShotKey::of(shot);
    if (auto found = find(key)) return found;
    // Flown outside the lock: the loader may be filling the store meanwhile. When two threads
    // fly the same shot, the first one stored wins and both answer it.
    auto held = std::make_shared<Held>(fly_entry(shot.ball), shared_);
    const FlightEntry* entry = &held->entry;
    Entry flown(std::move(held), entry);
    Entry kept;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->flown;
        auto& slot = shared_->entries[std::move(key)];
        kept = slot.lock();
        if (!kept) slot = kept = flown;
    }
    // A run that lost goes here, outside the lock it takes when it goes.
    return kept;
}

size_t FlightStore::size() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<size_t>(
        std::count_if(shared_->entries.begin(), shared_->entries.end(), [](const auto& e) { return !e.second.expired(); }));
}

uint64_t FlightStore::flown() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->flown;
}

void flight_summaries(std::span<const history::ShotRecord* const> shots, FlightStore& cache, bool use_gspro,
                      std::vector<FlightSummary>& out) {
    out.reserve(out.size() + shots.size());
    for (const history::ShotRecord* shot : shots) out.push_back(with_result(cache.get(*shot)->model, shot->gspro, use_gspro));
}

}  // namespace kestrin::ui::explorer
