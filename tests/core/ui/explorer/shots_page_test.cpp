// The history loader and the shots page's frame with the real history file in a temporary HOME.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "core/history/history.h"
#include "core/recorder/recorder.h"
#include "core/state/state.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/explorer/flight3d.h"
#include "imgui.h"
#include "support/env_guard.h"
#include "support/eventually.h"
#include "support/absurd.h"
#include "support/headless_ui.h"
#include "support/open_files.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
namespace platform = kestrin::ui::platform;
namespace fs = std::filesystem;

namespace {

history::ShotRecord stored(uint32_t n, std::string club = "I7") {
    history::ShotRecord r;
    r.time = "2026-10-20T09:00:" + std::to_string(10 + n % 50) + "+02:00";
    r.shot_number = 880000 + n;
    r.club_code = std::move(club);
    r.delivered = true;
    r.ball = GsBall{.Speed = 90.0 + n, .SpinAxis = 2, .TotalSpin = 6500, .BackSpin = 6480, .SideSpin = 220, .HLA = 1, .VLA = 20};
    return r;
}

// A temporary HOME whose history holds `n` shots; the history is written through.
struct WithHistory : ::testing::Test {
    test_support::TempHome home{"kestrin-shots-page"};
    std::vector<history::ShotRecord> shots;
    void SetUp() override { history::PERSIST = true; }
    void TearDown() override { history::PERSIST = true; }
    void store(size_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            shots.push_back(stored(i, i % 3 ? "I7" : "DR"));
            ASSERT_TRUE(history::append(shots.back()));
        }
    }
};

}  // namespace

TEST_F(WithHistory, LoaderReadsOnceForAKeyAndFillsEveryFlight) {
    store(5);
    auto store_ = std::make_shared<FlightStore>();
    std::atomic<int> reads{0};
    HistoryLoader loader(store_, [&](std::stop_token) {
        ++reads;
        return history::load_all();
    });
    EXPECT_EQ(loader.latest(), nullptr);
    loader.want(LoadKey{0, 0, 1});
    loader.wait_idle();
    auto scope = loader.latest();
    ASSERT_TRUE(scope);
    EXPECT_EQ(*scope->shots, shots);
    EXPECT_TRUE(scope->complete);
    for (const auto& f : scope->flights) EXPECT_TRUE(f);
    EXPECT_EQ(scope->clubs, (std::vector<std::optional<std::string>>{"DR", "I7"}));
    EXPECT_EQ(scope->club_choices, (std::vector<std::string>{"DR", "I7"}));
    EXPECT_EQ(store_->size(), 5u);

    loader.want(LoadKey{0, 0, 1});
    loader.wait_idle();
    EXPECT_EQ(reads, 1);
    loader.want(LoadKey{0, 0, 2});
    loader.wait_idle();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(loader.latest_key(), (LoadKey{0, 0, 2}));
    EXPECT_EQ(store_->size(), 5u);  // the second load flew nothing again
}

TEST_F(WithHistory, LoaderAppliesEditsWithOneRewriteAndReportsFailures) {
    store(4);
    HistoryLoader loader(std::make_shared<FlightStore>());
    loader.change({ShotKey::of(shots[1]), ShotKey::of(shots[3])}, history::ShotChange{history::ShotChange::Exclude{true}});
    loader.wait_idle();
    EXPECT_EQ(loader.take_failure(), std::nullopt);
    const auto after = history::load_all();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(std::vector<bool>({after[0].excluded, after[1].excluded, after[2].excluded, after[3].excluded}),
              std::vector<bool>({false, true, false, true}));

    loader.change({ShotKey{"2001-01-01T00:00:00+00:00", 1}}, history::ShotChange{history::ShotChange::Club{"PW"}});
    loader.wait_idle();
    EXPECT_EQ(loader.take_failure(), "no shot recorded at 2001-01-01T00:00:00+00:00 with number 1");
    EXPECT_EQ(loader.take_failure(), std::nullopt);
}

TEST_F(WithHistory, AnEditQueuedDuringTheFirstFillDoesNotLeaveItUnfinished) {
    store(6);
    // An edit that fails and one that changes nothing: neither moves the load key on.
    const std::vector<std::pair<std::vector<ShotKey>, history::ShotChange>> edits = {
        {{ShotKey{"2001-01-01T00:00:00+00:00", 1}}, history::ShotChange{history::ShotChange::Club{"PW"}}},
        {{ShotKey::of(shots[1])}, history::ShotChange{history::ShotChange::Club{shots[1].club_code.value()}}},
    };
    for (const auto& [keys, edit] : edits) {
        std::promise<void> reading, go_on;
        std::shared_future<void> gate = go_on.get_future().share();
        HistoryLoader loader(std::make_shared<FlightStore>(), [&](std::stop_token) {
            reading.set_value();
            gate.wait();
            return history::load_all();
        });
        loader.want(LoadKey{0, 0, 1});
        reading.get_future().wait();
        loader.change(keys, edit);  // queued while the history is read: the fill stops for it
        go_on.set_value();
        loader.wait_idle();
        auto scope = loader.latest();
        ASSERT_TRUE(scope);
        EXPECT_TRUE(scope->complete);
        EXPECT_EQ(std::ranges::count(scope->flights, nullptr), 0);
        EXPECT_EQ(loader.latest_key(), (LoadKey{0, 0, 1}));
    }
}

// The loader goes at once, whatever its load is doing: a source that waits for nothing but the
// stop sees it, and the history's own load stops in the middle of a file that no load reads
// through (64 GB of zero bytes after the records; sparse, so it takes no room).
TEST_F(WithHistory, TheLoaderGoesAtOnceWhateverItsLoadIsDoing) {
    std::promise<void> entered;
    bool saw_stop = false;
    {
        HistoryLoader loader(std::make_shared<FlightStore>(), [&](std::stop_token stop) {
            entered.set_value();
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait(lock, stop, [] { return false; });
            saw_stop = stop.stop_requested();
            return std::vector<history::ShotRecord>{};
        });
        loader.want(LoadKey{0, 0, 1});
        entered.get_future().wait();
    }
    EXPECT_TRUE(saw_stop);

    store(3);
    test_support::grow_sparse(*history::file_path(), 64ull << 30);
    {
        HistoryLoader loader(std::make_shared<FlightStore>());
        loader.want(LoadKey{0, 0, 1});
        while (!test_support::open_here(*history::file_path())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(loader.busy());
    }
}

// Nothing at the history's place waits or feeds the loader for ever (a FIFO, a link to a device):
// the load ends at once, its scope says the history cannot be read, and the loader goes at once.
TEST_F(WithHistory, TheLoaderSaysWhenTheHistoryIsNoFile) {
    const fs::path file = *history::file_path();
    const std::function<void()> make[] = {
        [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
        [&] { fs::create_symlink("/dev/zero", file); },
    };
    for (const auto& m : make) {
        fs::create_directories(file.parent_path());
        fs::remove(file);
        m();
        HistoryLoader loader(std::make_shared<FlightStore>());
        loader.want(LoadKey{0, 0, 1});
        loader.wait_idle();
        auto scope = loader.latest();
        ASSERT_TRUE(scope);
        EXPECT_TRUE(scope->unreadable);
        EXPECT_TRUE(scope->shots->empty());
    }
}

namespace {

// The shots page drawn frame by frame in a headless context.
struct ShotsPageFrames : WithHistory {
    test_support::HeadlessUi ui;
    settings::Settings saved, working;
    LinkSender link;
    ExplorerState state;
    std::unique_ptr<ShotsPage> page = std::make_unique<ShotsPage>(std::make_unique<platform::RecordingSaver>());

    void frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        test_support::begin_frame(mouse, down);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::page::PageContext context{.saved = saved, .settings = working, .link = link, .explorer = &state};
        page->ui(context);
        ImGui::End();
        ImGui::Render();
    }
    // Frames until the loader has nothing left and the page has drawn its newest scope.
    void settle() {
        frame();
        page->loader().wait_idle();
        frame();
    }
    const ShotList& shown() { return *state.shown.list; }
    // The centre of what the last frame reported under this role and label.
    std::optional<ImVec2> node(std::string_view role, std::string_view label) {
        for (const auto& n : ui::kit::access_nodes())
            if (n.role == role && n.label == label) return ImVec2((n.min.x + n.max.x) / 2, (n.min.y + n.max.y) / 2);
        return std::nullopt;
    }
    // Hover, press and release on it, a frame each, then a frame for what the click opened.
    void click(ImVec2 at) {
        frame(at, false);
        frame(at, true);
        frame(at, false);
        frame();
    }
};

}  // namespace

TEST_F(ShotsPageFrames, AllTimeShowsTheStoredShotsAndAStoredResultAtOnce) {
    store(6);
    state::start_demo();  // the eight sample shots, not stored
    settle();
    EXPECT_EQ(shown().shots.size(), state::session_shots().first.size());
    page->scope = 1;
    settle();
    ASSERT_EQ(shown().shots.size(), 6u);
    EXPECT_EQ(*shown().shots[2], shots[2]);
    EXPECT_NE(shown().summaries[2].carry, 151.5);

    // The simulator stores its result for a stored shot: the page shows it without a restart.
    const GsproResult result{.carry = 151.5, .total = 160.0, .side = -2.0, .apex = 25.0, .descent = 44.0, .to_pin = {}};
    recorder::gspro_result(events::ShotId{shots[2].time, shots[2].shot_number}, result);
    settle();
    ASSERT_EQ(shown().shots.size(), 6u);
    EXPECT_EQ(shown().shots[2]->gspro, result);
    EXPECT_EQ(shown().summaries[2].carry, 151.5);  // gspro_results is on by default
    EXPECT_EQ(shown().summaries[2].total, 160.0);
}

TEST_F(ShotsPageFrames, AllTimeSaysItIsLoadingUntilItsShotsArrive) {
    store(3);
    std::promise<void> go_on;
    std::shared_future<void> gate = go_on.get_future().share();
    page = std::make_unique<ShotsPage>(std::make_unique<platform::RecordingSaver>(), &clock::system(), [gate](std::stop_token) {
        gate.wait();
        return history::load_all();
    });
    frame();
    EXPECT_FALSE(state.shown.loading);
    page->scope = 1;
    frame();
    frame();
    EXPECT_TRUE(state.shown.loading);  // an empty list now says "Loading …", not "No shots saved yet"
    go_on.set_value();
    settle();
    EXPECT_FALSE(state.shown.loading);
    EXPECT_EQ(shown().shots.size(), 3u);
}

// A history that cannot be read is not an empty one: "All time" says so rather than "No shots
// saved yet", and says it no more once the history reads again.
TEST_F(ShotsPageFrames, AllTimeSaysWhenTheHistoryCannotBeRead) {
    const fs::path file = *history::file_path();
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    page->scope = 1;
    settle();
    EXPECT_FALSE(state.shown.loading);
    EXPECT_TRUE(state.shown.unreadable);
    EXPECT_TRUE(shown().shots.empty());

    fs::remove(file);
    store(2);
    page->scope = 0;
    settle();
    EXPECT_FALSE(state.shown.unreadable);
    page->scope = 1;
    settle();
    EXPECT_FALSE(state.shown.unreadable);
    EXPECT_EQ(shown().shots.size(), 2u);
}

TEST_F(ShotsPageFrames, FiltersSelectionAndScopeWorkTogether) {
    store(6);
    state::start_demo();
    page->scope = 1;
    settle();
    // Two selected shots, then a scope in which one of them is missing: one stays selected.
    const history::ShotRecord session_shot = state::session_shots().first.front();
    state.selected = {ShotKey::of(shots[0]), ShotKey::of(session_shot)};
    state.show_only_selected = true;
    frame();
    EXPECT_EQ(shown().shots.size(), 1u);
    page->scope = 0;
    frame();
    EXPECT_EQ(state.selected, std::set<ShotKey>{ShotKey::of(session_shot)});
    EXPECT_EQ(shown().shots.size(), 1u);
    state.selected.clear();
    frame();
    EXPECT_FALSE(state.show_only_selected);

    // A hidden club stays hidden in the other scope.
    page->scope = 1;
    state.hidden_clubs = {std::string("DR")};
    settle();
    EXPECT_EQ(shown().shots.size(), 4u);
    EXPECT_EQ(shown().clubs, (std::vector<std::optional<std::string>>{"DR", "I7"}));  // the list keeps the hidden club
    state.hide_excluded = true;
    frame();
    EXPECT_EQ(shown().shots.size(), 4u);
}

TEST_F(ShotsPageFrames, WhatAllTimeShowedIsLetGoOfBackInThisSession) {
    // Long enough for the charts' worker; a page of charts and ball flights, and a page with none.
    store(CHART_IN_FRAME + 20);
    using settings::Tile, settings::TileSize;
    saved.explorer.pages = {
        settings::ExplorerPage{"Charts", {Tile{.kind = "dispersion", .size = TileSize::W2H2},
                                          Tile{.kind = "scatter", .size = TileSize::W2H2},
                                          Tile{.kind = "flight", .size = TileSize::W2H2}}},
        settings::ExplorerPage{"Numbers", {Tile{.kind = "table", .size = TileSize::W4H2}}},
    };
    working = saved;
    const auto charts_settle = [&] {
        settle();
        ASSERT_TRUE(test_support::eventually([&] {
            if (!state.tile_states.of_type<ChartMaker>()->idle()) return false;
            return state.tile_states.of_type<flight3d::SceneMaker>()->idle();
        }));
        frame();
    };
    page->scope = 1;
    charts_settle();
    ASSERT_TRUE(page->loader().latest());
    ASSERT_EQ(shown().shots.size(), shots.size());
    const std::weak_ptr<const std::vector<history::ShotRecord>> all_time = page->loader().latest()->shots;
    // A shot selected there and let go again.
    state.selected = {ShotKey::of(shots[3])};
    charts_settle();
    state.selected.clear();
    state.current_page = 1;
    charts_settle();

    page->scope = 0;
    charts_settle();
    EXPECT_EQ(page->loader().latest(), nullptr);
    EXPECT_TRUE(all_time.expired());  // no tile of either page, nor their charts, holds it

    // Back in "All time" the history is read again.
    page->scope = 1;
    state.current_page = 0;
    charts_settle();
    EXPECT_EQ(shown().shots.size(), shots.size());
}

TEST_F(ShotsPageFrames, NoExplorerPageShowsNoGridAndDoesNotFail) {
    saved.explorer.pages.clear();
    working = saved;
    state.current_page = 3;
    frame();
    frame();
    EXPECT_EQ(state.current_page, 0u);
    EXPECT_TRUE(state.tile_rects.empty());
}

namespace {

struct AbsurdShot : ShotsPageFrames, ::testing::WithParamInterface<test_support::Absurd> {};

}  // namespace

// One absurd shot in a stored history, newest and selected, drawn through every page of the
// default pages and a page of every tile kind in "All time": no frame fails, none draws more than
// a bounded number of vertices, and no text says "NaN" or "inf".
TEST_P(AbsurdShot, IsDrawnByEveryTileWithBoundedWorkAndNoNotANumberText) {
    using settings::Tile, settings::TileSize;
    const auto with = [](Tile tile, auto config) {
        config.store(tile);
        return tile;
    };
    // Every kind as it comes, then each in its other modes.
    std::vector<Tile> every_kind;
    for (const auto& kind : tile_kinds()) every_kind.push_back(Tile{.kind = std::string(kind->id()), .size = TileSize::W2H2});
    const std::vector<Tile> other_modes = {
        with(Tile{.kind = "dispersion", .size = TileSize::W2H2}, dispersion::Config{.total = true}),
        with(Tile{.kind = "scatter", .size = TileSize::W2H2}, scatter::Config{.x = Metric::Carry, .y = Metric::BallSpeed}),
        with(Tile{.kind = "scatter", .size = TileSize::W2H2}, scatter::Config{.x = Metric::Tempo, .y = Metric::Apex}),
        with(Tile{.kind = "flight", .size = TileSize::W2H2}, flight3d::Config{.camera = Camera::Side, .averages = true}),
        with(Tile{.kind = "flight", .size = TileSize::W2H2}, flight3d::Config{.camera = Camera::Above}),
    };
    // Room for every tile and every table column.
    ImGui::GetIO().DisplaySize = ImVec2(2400, 1200);
    saved.explorer.pages = settings::Explorer::default_pages();
    saved.explorer.pages.push_back(settings::ExplorerPage{"Every kind", every_kind});
    saved.explorer.pages.push_back(settings::ExplorerPage{"Other modes", other_modes});
    // The tables as wide as the page, with every column.
    saved.explorer.pages.push_back(settings::ExplorerPage{"Shots", {Tile{.kind = "table", .size = TileSize::Page}}});
    saved.explorer.pages.push_back(settings::ExplorerPage{
        "Averages", {with(Tile{.kind = "table", .size = TileSize::Page}, table::Config{.averages = true})}});
    working = saved;
    // The busiest page of a plain history draws about 9,000 vertices here, of one with an absurd
    // shot up to 50,000 (its tracks run far); one stripe or dash per metre of an absurd range would
    // take millions.
    constexpr int MOST_VERTICES = 200'000;
    // Five plain shots with club data and tempo, then the odd one, of a club among them.
    for (uint32_t i = 0; i <= 5; ++i) {
        history::ShotRecord r = stored(i, i % 3 ? "I7" : "DR");
        r.club = GsClub{.Speed = 95, .SpeedAtImpact = 95, .AngleOfAttack = -3, .FaceToTarget = 1, .Path = 2.0 + i};
        r.tempo = Tempo{0.8, 0.27 + 0.01 * i};
        if (i == 5) GetParam().make(r);
        shots.push_back(r);
        ASSERT_TRUE(history::append(r));
    }
    const history::ShotRecord& odd = shots.back();
    page->scope = 1;
    state.selected = {ShotKey::of(odd)};
    for (size_t p = 0; p < saved.explorer.pages.size(); ++p) {
        state.current_page = p;
        for (int k = 0; k < 3; ++k) {
            settle();
            ASSERT_TRUE(test_support::eventually([&] {
                if (!state.tile_states.of_type<ChartMaker>()->idle()) return false;
                return state.tile_states.of_type<flight3d::SceneMaker>()->idle();
            }));
            frame();
            test_support::DrawnFrames drawn;
            drawn.add(*ImGui::GetDrawData(), ui.atlas());
            EXPECT_EQ(drawn.not_a_number, std::vector<std::string>{}) << saved.explorer.pages[p].name;
            EXPECT_LT(drawn.most_vertices, MOST_VERTICES) << saved.explorer.pages[p].name;
        }
    }
    ASSERT_EQ(shown().shots.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbsurdShot, ::testing::ValuesIn(test_support::ABSURD),
                         [](const auto& info) { return test_support::absurd_name(info.param); });

// Club codes are outside text: "A###B" and "C###B" are two clubs, each shown whole and chosen on
// its own, in the clubs menu and in the "Correct club" list.
TEST_F(ShotsPageFrames, ClubCodesWithHashesAreShownWholeAndChosenApart) {
    // More clubs than chips fit on the row: they are chosen in the menu.
    std::vector<std::string> codes = {"A###B", "C###B"};
    for (int i = 0; i < 12; ++i) codes.push_back(fmt::format("X{:02}", i));
    for (uint32_t i = 0; i < codes.size(); ++i) {
        shots.push_back(stored(i, codes[i]));
        ASSERT_TRUE(history::append(shots.back()));
    }
    page->scope = 1;
    settle();
    ASSERT_EQ(shown().clubs.size(), codes.size());

    const auto menu = node("button", clubs_caption(codes.size(), codes.size()));
    ASSERT_TRUE(menu);
    click(*menu);
    const auto second = node("check box", club_row_caption("C###B"));
    ASSERT_TRUE(node("check box", club_row_caption("A###B")));
    ASSERT_TRUE(second);
    click(*second);
    EXPECT_EQ(state.hidden_clubs, std::set<std::optional<std::string>>{std::string("C###B")});
    frame(ImVec2(1, 1), true);  // a click beside the menu closes it
    frame();
    state.hidden_clubs.clear();
    settle();

    state.selected = {ShotKey::of(shots[0])};
    frame();
    const auto correct = node("button", "Correct club");
    ASSERT_TRUE(correct);
    click(*correct);
    ASSERT_TRUE(node("button", "A###B"));
    const auto choice = node("button", "C###B");
    ASSERT_TRUE(choice);
    click(*choice);
    page->loader().wait_idle();
    const auto after = history::load_all();
    ASSERT_EQ(after.size(), shots.size());
    EXPECT_EQ(after[0].club_code, "C###B");
    EXPECT_EQ(after[1].club_code, "C###B");  // was it already
    EXPECT_EQ(std::ranges::count(after, std::optional<std::string>("A###B"), &history::ShotRecord::club_code), 0);
}
