// The scene of a shown list, and the worker that makes a long list's scene while the frames go on
// drawing the one before.
#include <algorithm>
#include <mutex>

#include "core/ui/explorer/flight3d.h"
#include "core/ui/explorer/maker.h"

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

// The reshaped paths, used by whoever makes a scene; the frame only tries to take it.
struct Cache {
    std::mutex mutex;
    PathCache paths;
};

// The scenes made, by list, held weakly: a scene goes with the last tile that draws it, and with
// it its list's shots, flights and paths. Until a tile first draws a scene the worker made, the
// maker keeps it for the tile that asked, and lets go of it once that tile's page is left.
struct Scenes {
    struct Slot {
        uint64_t version = 0;
        bool gspro_results = true;
        std::weak_ptr<const Scene> scene;
    };
    std::mutex mutex;
    std::vector<Slot> slots;  // newest last

    void put(const std::shared_ptr<const Scene>& scene) {
        std::lock_guard lock(mutex);
        std::erase_if(slots, [&](const Slot& s) {
            return s.scene.expired() || (s.version == scene->version() && s.gspro_results == scene->gspro_results);
        });
        slots.push_back({scene->version(), scene->gspro_results, scene});
    }
    std::shared_ptr<const Scene> take(uint64_t version, bool gspro_results) {
        std::shared_ptr<const Scene> found;
        {
            std::lock_guard lock(mutex);
            for (Slot& s : slots)
                if (s.version == version && s.gspro_results == gspro_results) found = s.scene.lock();
            std::erase_if(slots, [](const Slot& s) { return s.scene.expired(); });
        }
        return found;
    }
};

// The scene, which sweeps the cache when it goes: the reshaped paths only it used are gone then,
// and their entries (with what they keep of the flights) go too. A frame that lets go of a scene
// does not wait for the worker using the cache: the sweep is then left to the next scene that goes
// or to the cache's own sweep as it grows.
std::shared_ptr<const Scene> sweeping(std::shared_ptr<const Scene> scene, std::weak_ptr<Cache> cache) {
    const Scene* made = scene.get();
    return {made, [scene = std::move(scene), cache = std::move(cache)](const Scene*) mutable {
                scene.reset();
                if (auto c = cache.lock()) {
                    std::unique_lock lock(c->mutex, std::try_to_lock);
                    if (lock) sweep(c->paths);
                }
            }};
}

}  // namespace

struct SceneMaker::Shared {
    Shared(const std::shared_ptr<Cache>& cache, const std::shared_ptr<Scenes>& scenes)
        // The maker keeps a scene only for the tile that asked (kept 0 for anyone else): what is
        // made also goes to `scenes`, where other tiles find it while it is drawn. At most one job
        // waits for the worker.
        : maker({SCENE_THREAD, SCENE_THREAD_FAILED, 0},
                [cache, scenes](const Wanted& w, bool in_frame) -> std::shared_ptr<const Scene> {
                    // A frame does not wait while the worker uses the cache: the list goes to the worker.
                    std::unique_lock lock(cache->mutex, std::defer_lock);
                    if (in_frame) {
                        if (!lock.try_lock()) return nullptr;
                    } else {
                        lock.lock();
                    }
                    auto made = make_scene(cache->paths, w.list, w.gspro_results);
                    lock.unlock();
                    auto scene = sweeping(std::move(made), cache);
                    if (!in_frame) scenes->put(scene);
                    return scene;
                }),
          scenes(scenes) {}
    Maker<Wanted, Scene> maker;
    std::shared_ptr<Scenes> scenes;
};

SceneMaker::SceneMaker(size_t in_frame)
    : in_frame_(in_frame), shared_(std::make_shared<Shared>(std::make_shared<Cache>(), std::make_shared<Scenes>())) {}

SceneMaker::~SceneMaker() = default;

std::shared_ptr<const Scene> SceneMaker::scene(const TileView& view) {
    if (!view.list) return nullptr;
    if (auto found = shared_->scenes->take(view.list->version, view.gspro_results)) return found;
    auto made = shared_->maker.get(Wanted{view.list, view.gspro_results}, view.shots().size() <= in_frame_, view.tile_key);
    // Made now in the frame, or by a worker that could not be started.
    if (made) shared_->scenes->put(made);
    return made;
}

void SceneMaker::keep_drawn(std::span<const TileKey> drawn) { shared_->maker.keep_askers(drawn); }

bool SceneMaker::idle() const { return shared_->maker.idle(); }

}  // namespace kestrin::ui::explorer::flight3d
