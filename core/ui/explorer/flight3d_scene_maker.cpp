// The scene of a shown list, and the worker that makes a long list's scene while the frames go on
// drawing the one before.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/thread/thread.h"
#include "core/ui/explorer/flight3d.h"
#include "core/ui/host/host.h"

namespace kestrin::ui::explorer::flight3d {

std::shared_ptr<const Scene> make_scene(PathCache& cache, std::shared_ptr<const ShotList> list, bool gspro_results) {
    auto scene = std::make_shared<Scene>();
    scene->list = std::move(list);
    scene->gspro_results = gspro_results;
    TileView view;
    view.list = scene->list;
    const auto shots = view.shots();
    std::vector<FlightStore::Entry> flights(shots.size());
    for (size_t i = 0; i < shots.size(); ++i) flights[i] = view.flight_entry(i);
    scene->paths = flight_paths(cache, shots, flights, view.summaries(), gspro_results);
    scene->extents = scene_extents(scene->paths);
    const size_t count = std::min(shots.size(), scene->paths.size());
    scene->looks.reserve(count);
    for (size_t i = 0; i < count; ++i) scene->looks.push_back({view.club_color(shots[i]->club_code), shots[i]->excluded});
    scene->numbers.reserve(shots.size());
    for (const history::ShotRecord* shot : shots) scene->numbers.push_back(shot->shot_number);
    scene->fit_near = fit_index(scene->paths, false);
    scene->fit_above = fit_index(scene->paths, true);
    scene->means = mean_paths(shots, scene->paths, scene->looks);
    return scene;
}

namespace {

// A list asked for, with the simulator flag it is wanted with.
struct Wanted {
    std::shared_ptr<const ShotList> list;
    bool gspro_results = true;
    bool operator==(const Wanted&) const = default;
};

}  // namespace

struct SceneMaker::Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    // The scenes kept, most recently made first; the lists the worker is asked for, oldest first,
    // and the one it makes now.
    std::vector<std::shared_ptr<const Scene>> kept;
    std::vector<Wanted> wanted;
    std::optional<Wanted> making;
    bool started = false;
    bool failed = false;  // no worker: every scene is made in the frame
    bool stop = false;
    // Used by whoever makes a scene; the frame only tries to take it.
    std::mutex cache_mutex;
    PathCache cache;

    // Under `mutex`.
    std::shared_ptr<const Scene> find(const Wanted& w) const {
        for (const auto& scene : kept)
            if (scene->list == w.list && scene->gspro_results == w.gspro_results) return scene;
        return nullptr;
    }
    void keep(std::shared_ptr<const Scene> scene) {
        std::lock_guard lock(mutex);
        std::erase_if(kept, [&](const auto& k) { return k->list == scene->list && k->gspro_results == scene->gspro_results; });
        kept.insert(kept.begin(), std::move(scene));
        if (kept.size() > SCENES_KEPT) kept.resize(SCENES_KEPT);
    }
};

namespace {

void run(const std::shared_ptr<SceneMaker::Shared>& shared, const std::stop_token& stop);

}  // namespace

SceneMaker::SceneMaker(size_t in_frame) : in_frame_(in_frame), shared_(std::make_shared<Shared>()) {}

SceneMaker::~SceneMaker() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->wanted.clear();
    }
    shared_->changed.notify_all();
}

std::shared_ptr<const Scene> SceneMaker::scene(const TileView& view) {
    Shared& s = *shared_;
    if (!view.list) return nullptr;
    const Wanted w{view.list, view.gspro_results};
    std::unique_lock lock(s.mutex);
    if (auto found = s.find(w)) return found;
    const auto make_here = [&] {
        auto made = make_scene(s.cache, view.list, view.gspro_results);
        s.keep(made);
        return made;
    };
    if (view.shots().size() <= in_frame_ || s.failed) {
        lock.unlock();
        // A short list is made here, unless the worker is busy with the cache: then it goes there.
        std::unique_lock cache_lock(s.cache_mutex, std::try_to_lock);
        if (cache_lock.owns_lock()) return make_here();
        lock.lock();
        if (auto found = s.find(w)) return found;
    }
    if (s.making == w || std::find(s.wanted.begin(), s.wanted.end(), w) != s.wanted.end()) return nullptr;
    s.wanted.push_back(w);
    // Only the newest lists matter: older asks are dropped.
    if (s.wanted.size() > SCENES_KEPT) s.wanted.erase(s.wanted.begin());
    if (!s.started) {
        s.started = true;
        if (auto failure = thread::try_spawn(SCENE_THREAD, [shared = shared_](std::stop_token stop) { run(shared, stop); })) {
            log::info(fmt::format(fmt::runtime(SCENE_THREAD_FAILED), *failure));
            s.failed = true;
            s.wanted.clear();
            lock.unlock();
            std::lock_guard cache_lock(s.cache_mutex);
            return make_here();
        }
    }
    s.changed.notify_all();
    return nullptr;
}

namespace {

void run(const std::shared_ptr<SceneMaker::Shared>& shared, const std::stop_token& stop) {
    SceneMaker::Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    while (true) {
        s.changed.wait(lock, stop, [&] { return s.stop || !s.wanted.empty(); });
        if (s.stop || stop.stop_requested()) return;
        const Wanted w = s.wanted.front();
        s.wanted.erase(s.wanted.begin());
        s.making = w;
        lock.unlock();
        std::shared_ptr<const Scene> made;
        {
            std::lock_guard cache_lock(s.cache_mutex);
            made = make_scene(s.cache, w.list, w.gspro_results);
        }
        s.keep(std::move(made));
        host::wake();
        lock.lock();
        s.making.reset();
    }
}

}  // namespace

}  // namespace kestrin::ui::explorer::flight3d
