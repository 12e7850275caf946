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

// The paths of the shots ever shown, used by whoever makes a scene; the frame only tries to take it.
struct Cache {
    std::mutex mutex;
    PathCache paths;
};

}  // namespace

struct SceneMaker::Shared {
    explicit Shared(const std::shared_ptr<Cache>& cache)
        : maker({SCENE_THREAD, SCENE_THREAD_FAILED, SCENES_KEPT}, [cache](const Wanted& w, bool in_frame) -> std::shared_ptr<const Scene> {
              // A frame does not wait while the worker uses the cache: the list goes to the worker.
              std::unique_lock lock(cache->mutex, std::defer_lock);
              if (in_frame) {
                  if (!lock.try_lock()) return nullptr;
              } else {
                  lock.lock();
              }
              return make_scene(cache->paths, w.list, w.gspro_results);
          }) {}
    Maker<Wanted, Scene> maker;
};

SceneMaker::SceneMaker(size_t in_frame) : in_frame_(in_frame), shared_(std::make_shared<Shared>(std::make_shared<Cache>())) {}

SceneMaker::~SceneMaker() = default;

std::shared_ptr<const Scene> SceneMaker::scene(const TileView& view) {
    if (!view.list) return nullptr;
    return shared_->maker.get(Wanted{view.list, view.gspro_results}, view.shots().size() <= in_frame_);
}

}  // namespace kestrin::ui::explorer::flight3d
