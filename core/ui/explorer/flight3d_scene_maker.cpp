// The scene of a shown list, and the worker that makes a long list's scene while the frames go on
// drawing the one before.
#include <condition_variable>
#include <mutex>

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

struct SceneMaker::Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    // The newest scene made, the list the worker is asked for next, and the worker's state.
    std::shared_ptr<const Scene> newest;
    std::shared_ptr<const ShotList> wanted;  // taken by the worker
    bool wanted_gspro = true;
    std::shared_ptr<const ShotList> asked;   // the last list handed to the worker
    bool asked_gspro = true;
    bool started = false;
    bool failed = false;  // no worker: every scene is made in the frame
    bool stop = false;
    // Used by whoever makes a scene; the frame only tries to take it.
    std::mutex cache_mutex;
    PathCache cache;

    // Keeps the scene unless a newer list's is there already.
    void keep(std::shared_ptr<const Scene> scene) {
        std::lock_guard lock(mutex);
        if (!newest || newest->version() <= scene->version()) newest = std::move(scene);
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
        shared_->wanted.reset();
        shared_->asked.reset();
    }
    shared_->changed.notify_all();
}

std::shared_ptr<const Scene> SceneMaker::scene(const TileView& view) {
    Shared& s = *shared_;
    const auto matches = [&](const std::shared_ptr<const Scene>& scene) {
        return scene && scene->list == view.list && scene->gspro_results == view.gspro_results;
    };
    std::unique_lock lock(s.mutex);
    if (matches(s.newest) || !view.list) return s.newest;
    const size_t count = view.shots().size();
    if (count <= in_frame_ || s.failed) {
        lock.unlock();
        // A short list is made here, unless the worker is busy with the cache: then it goes there.
        std::unique_lock cache_lock(s.cache_mutex, std::try_to_lock);
        if (cache_lock.owns_lock()) {
            auto made = make_scene(s.cache, view.list, view.gspro_results);
            cache_lock.unlock();
            s.keep(made);
            return made;
        }
        lock.lock();
        if (matches(s.newest)) return s.newest;
    }
    if (s.asked != view.list || s.asked_gspro != view.gspro_results) {
        s.asked = s.wanted = view.list;
        s.asked_gspro = s.wanted_gspro = view.gspro_results;
        if (!s.started) {
            s.started = true;
            if (auto failure = thread::try_spawn(SCENE_THREAD, [shared = shared_](std::stop_token stop) { run(shared, stop); })) {
                log::info(fmt::format(fmt::runtime(SCENE_THREAD_FAILED), *failure));
                s.failed = true;
                s.wanted.reset();
                s.asked.reset();
                lock.unlock();
                std::lock_guard cache_lock(s.cache_mutex);
                auto made = make_scene(s.cache, view.list, view.gspro_results);
                s.keep(made);
                return made;
            }
        }
        s.changed.notify_all();
    }
    return s.newest;
}

namespace {

void run(const std::shared_ptr<SceneMaker::Shared>& shared, const std::stop_token& stop) {
    SceneMaker::Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    while (true) {
        s.changed.wait(lock, stop, [&] { return s.stop || s.wanted != nullptr; });
        if (s.stop || stop.stop_requested()) return;
        auto list = std::move(s.wanted);
        s.wanted.reset();
        const bool gspro = s.wanted_gspro;
        lock.unlock();
        std::shared_ptr<const Scene> made;
        {
            std::lock_guard cache_lock(s.cache_mutex);
            made = make_scene(s.cache, std::move(list), gspro);
        }
        s.keep(std::move(made));
        host::wake();
        lock.lock();
    }
}

}  // namespace

}  // namespace kestrin::ui::explorer::flight3d
