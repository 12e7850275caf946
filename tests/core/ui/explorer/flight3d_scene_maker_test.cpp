// The flight tiles' scene of a shown list: what it holds, made at once for a short list and on the
// worker for a long one, found again while a tile holds it and let go with the list's flights
// and paths once none does; the shots page's and the tile overlays' kept apart.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/ui/explorer/flight3d.h"
#include "tile_fixture.h"

namespace kestrin::ui::explorer::flight3d {
namespace {

using test_support::tile_shot;

// Asks until the maker answers the view's own scene; a worker that never delivers fails the test
// after a generous bound instead of hanging it.
std::shared_ptr<const Scene> scene_when_made(SceneMaker& maker, const TileView& view) {
    for (int i = 0; i < 30000; ++i) {
        auto scene = maker.scene(view);
        if (scene && scene->list == view.list) return scene;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the worker made no scene for the list";
    return nullptr;
}

TEST(FlightSceneMaker, TheSceneHoldsWhatTheTilesDrawFrom) {
    test_support::TileViewFixture f;
    auto excluded = tile_shot(2, "DR", 150);
    excluded.excluded = true;
    const TileView view = f.view({tile_shot(1, "I7"), excluded, tile_shot(3, "I7", 90), tile_shot(4, std::nullopt)});
    PathCache cache;
    const auto scene = make_scene(cache, view.list, view.gspro_results);
    ASSERT_EQ(scene->paths.size(), 4u);
    ASSERT_EQ(scene->looks.size(), 4u);
    EXPECT_EQ(scene->numbers, (std::vector<uint32_t>{1, 2, 3, 4}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scene->paths[i].get(), &view.flight_entry(i)->path);  // the store's own, not a copy
        EXPECT_EQ(scene->looks[i].color, view.club_color(view.shots()[i]->club_code));
        EXPECT_EQ(scene->looks[i].excluded, i == 1);
    }
    EXPECT_TRUE(cache.entries.empty());  // no shot has a simulator result: nothing reshaped to share
    // The driver flies farthest: excluded, it still counts for the range's size.
    EXPECT_GT(scene->extents.far, 1.08f * scene->paths[0]->rest[2]);
    EXPECT_EQ(scene->fit_near.points.size(), [&] {
        size_t n = 0;
        for (const PathRef& p : scene->paths) n += p->points.size() + 1;
        return n;
    }());
    // Means leave the excluded driver out: one for the iron, one for the shot without a club.
    ASSERT_EQ(scene->means.size(), 2u);
    EXPECT_EQ(scene->means[0].club, "I7");
    EXPECT_EQ(scene->means[1].club, std::nullopt);
}

TEST(FlightSceneMaker, AShortListIsMadeAtOnceALongOneOnTheWorker) {
    test_support::TileViewFixture f;
    TileView small = f.view({tile_shot(1), tile_shot(2)});
    {
        SceneMaker maker(2);
        const auto scene = maker.scene(small);
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->list, small.list);
        EXPECT_EQ(maker.scene(small), scene);  // made once per list
        // The simulator's numbers wanted or not is a scene of its own.
        TileView model = small;
        model.gspro_results = false;
        const auto other = maker.scene(model);
        ASSERT_TRUE(other);
        EXPECT_NE(other, scene);
        EXPECT_FALSE(other->gspro_results);
    }
    // With every list long, the first ask answers nothing yet (the tile draws its last scene).
    SceneMaker maker(0);
    TileView first = f.view({tile_shot(1), tile_shot(2), tile_shot(3)});
    auto made = scene_when_made(maker, first);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->paths.size(), 3u);
    EXPECT_EQ(maker.scene(first), made);
    // Two tile overlays with lists of their own, asking in turn: each gets its own scene, and the
    // first one's is still kept.
    TileView second = f.view({tile_shot(1), tile_shot(2), tile_shot(3), tile_shot(4)});
    const auto meanwhile = maker.scene(second);
    EXPECT_TRUE(!meanwhile || meanwhile->list == second.list);
    EXPECT_EQ(maker.scene(first), made);
    const auto newer = scene_when_made(maker, second);
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->paths.size(), 4u);
    EXPECT_EQ(maker.scene(second), newer);
    EXPECT_EQ(maker.scene(first), made);
    // A scene still held is found however many lists came since; one no longer held is made again.
    for (uint32_t n = 5; n < 7; ++n) {
        std::vector<history::ShotRecord> shots;
        for (uint32_t i = 1; i <= n; ++i) shots.push_back(tile_shot(i));
        ASSERT_TRUE(scene_when_made(maker, f.view(std::move(shots))));
    }
    EXPECT_EQ(maker.scene(first), made);
    const std::weak_ptr<const Scene> gone = made;
    made.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(maker.scene(first), nullptr);
    EXPECT_TRUE(scene_when_made(maker, first));
}

TEST(FlightSceneMaker, AListNoTileDrawsKeepsNoSceneNorFlights) {
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    for (uint32_t i = 1; i <= 8; ++i) {
        shots.push_back(tile_shot(i, "I7", 80 + 5 * i));
        if (i % 2) shots.back().gspro = GsproResult{120.0 + i, 130.0 + i, 1, 25, 45, std::nullopt};
    }
    for (size_t in_frame : {size_t{100}, size_t{0}}) {
        SCOPED_TRACE(in_frame);
        SceneMaker maker(in_frame);
        TileView view = f.view(shots);
        auto scene = scene_when_made(maker, view);
        ASSERT_TRUE(scene);
        const std::weak_ptr<const ShotList> list = view.list;
        const std::weak_ptr<const FlightEntry> flight = view.flight_entry(0);
        const std::weak_ptr<const FlightPath> reshaped = scene->paths[0];
        ASSERT_NE(scene->paths[0].get(), &view.flight_entry(0)->path);
        // Asked again while drawn: the same scene, nothing flown again.
        const uint64_t flown = f.store.flown();
        EXPECT_EQ(maker.scene(view), scene);
        TileView same = view;
        EXPECT_EQ(maker.scene(same), scene);
        EXPECT_EQ(f.store.flown(), flown);
        // The tile and the page let go: the scene goes, and with it the list, flights and paths.
        view = same = TileView{};
        scene.reset();
        maker.keep_drawn({});
        EXPECT_TRUE(list.expired());
        EXPECT_TRUE(flight.expired());
        EXPECT_TRUE(reshaped.expired());
        EXPECT_EQ(f.store.size(), 0u);
    }
}

TEST(FlightSceneMaker, ThePageAndTheOverlaysKeepTheirOwnFlightsAndPaths) {
    // The shots page and the tile overlays each have a flight store and a tile state store.
    test_support::TileViewFixture page, overlays;
    std::vector<history::ShotRecord> shots = {tile_shot(1), tile_shot(2, "DR", 140)};
    shots[1].gspro = GsproResult{201, 222, -3, 30, 45, std::nullopt};
    TileView on_page = page.view(shots), in_overlay = overlays.view(shots);
    auto a = page.states.of_type<SceneMaker>()->scene(on_page);
    const auto b = overlays.states.of_type<SceneMaker>()->scene(in_overlay);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(page.store.flown(), 2u);
    EXPECT_EQ(overlays.store.flown(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(a->paths[i], b->paths[i]) << i;
        EXPECT_EQ(a->paths[i]->points, b->paths[i]->points) << i;
    }
    // The page lets go of its list: the overlay's flights stay.
    const std::weak_ptr<const FlightPath> page_path = a->paths[1];
    on_page = TileView{};
    a.reset();
    page.states.keep_drawn({});
    EXPECT_TRUE(page_path.expired());
    EXPECT_EQ(page.store.size(), 0u);
    EXPECT_EQ(overlays.store.size(), 2u);
    EXPECT_EQ(overlays.states.of_type<SceneMaker>()->scene(in_overlay), b);
}

TEST(FlightSceneMaker, AMakerGoesWhileItsWorkerIsBusy) {
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    for (uint32_t i = 0; i < 300; ++i) shots.push_back(tile_shot(i, "I7", 80 + i % 60));
    const TileView view = f.view(std::move(shots));
    for (int round = 0; round < 5; ++round) {
        SceneMaker maker(0);
        maker.scene(view);  // the worker starts on it; the maker goes at once
    }
    // A later maker still gets its scene: the earlier workers neither hang nor touch what is gone.
    SceneMaker maker(0);
    EXPECT_TRUE(scene_when_made(maker, view));
}

}  // namespace
}  // namespace kestrin::ui::explorer::flight3d
