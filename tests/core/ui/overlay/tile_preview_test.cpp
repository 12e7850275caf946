// The overlay page's tile preview and a tile overlay window in the same frames, as the program
// draws them while the page is open: the preview shows the sample shots until the player has hit
// one, the window shows the player's session. Neither may take the other's shots for a new shot,
// and neither may make the other's list again each frame.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/clock/clock.h"
#include "core/state/state.h"
#include "core/ui/overlay/page.h"
#include "core/ui/ui.h"
#include "overlay_support.h"
#include "support/headless_ui.h"
#include "support/temp_home.h"

namespace kestrin::ui::overlay {
namespace {

using namespace std::chrono_literals;

// A tile kind that records, per tile, the lists it was drawn from and the shots marked fresh.
class Recorder final : public explorer::TileKind {
public:
    std::string_view id() const override { return "overlay-preview-recorder"; }
    std::string name() const override { return "Recorder"; }
    void body(settings::Tile&, explorer::TileView& view) const override {
        Drawn& d = drawn[view.tile_key.index];
        d.lists.insert(view.list->version);
        if (view.fresh) d.fresh.insert(fmt::format("{} #{}", view.fresh->time, view.fresh->number));
    }
    struct Drawn {
        std::set<uint64_t> lists;            // one entry per list built for the tile
        std::set<std::string> fresh;        // every shot it was shown as new: "time #number"
    };
    mutable std::map<uint64_t, Drawn> drawn;  // by the tile key's index
};

history::ShotRecord player_shot() {
    history::ShotRecord r;
    r.time = "2026-12-17T09:12:00+01:00";
    r.shot_number = 41;
    r.club_code = "I7";
    r.ball = GsBall{.Speed = 118, .SpinAxis = -3, .TotalSpin = 6800, .BackSpin = 6790, .SideSpin = -350, .HLA = -1, .VLA = 17};
    return r;
}

struct PreviewBesideWindow : ::testing::Test {
    test_support::TempHome home;  // where a stray save would go
    test_support::HeadlessUi ui;
    clock::ManualClock clk;
    App app;
    test::FakeDesk desk;
    OverlayPage page;
    // The registry keeps a kind's first registration for the process: one recorder for every run
    // of the test in it (as under --gtest_repeat), emptied for each.
    const std::shared_ptr<Recorder> recorder = [] {
        static const auto registered = std::make_shared<Recorder>();
        explorer::register_tile_kind(registered);
        registered->drawn.clear();
        return registered;
    }();
    std::vector<history::ShotRecord> before;  // the process's session, given back at the end

    void SetUp() override {
        app.clock = &clk;
        settings::TileOverlay tile;
        tile.pos = settings::OverlayPos::Left;
        tile.tile.kind = std::string(recorder->id());
        app.settings.overlay = settings::OverlayPos::Off;
        app.settings.tile_overlays = {tile};
        app.saved = app.settings;
        page.tab = PageTab::tile(0);
        page.samples().wait();
        before = std::exchange(state::lock()->session, {});
    }
    void TearDown() override { state::lock()->session = before; }

    // The player hits a shot: the session both the window and the preview read has it.
    void hit(const history::ShotRecord& shot) {
        desk.session.push_back(shot);
        state::lock()->session.push_back(shot);
    }

    // One frame: the page with its tile tab, then the tile overlay windows the drivers declare.
    void frame() {
        clk.advance(250ms);
        test_support::begin_frame(ImVec2(-1, -1), false);
        const auto flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings;
        ImGui::Begin("main", nullptr, flags);
        page::PageContext context{app.saved, app.settings, app.link, &app.moving, &app, &app.overlay_kinds};
        page.show(context);
        ImGui::End();
        desk.declared.clear();
        show_tile_overlays(app, desk);
        ASSERT_EQ(desk.declared.size(), 1u);
        for (const Declared& d : desk.declared) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(d.content_size.x, d.content_size.y));
            ImGui::Begin(d.viewport.c_str(), nullptr, flags);
            d.draw(Rect{{0, 0}, d.content_size});
            ImGui::End();
        }
        ImGui::Render();
    }
    const Recorder::Drawn& window() { return recorder->drawn[explorer::overlay_tile_key(0).index]; }
    const Recorder::Drawn& preview() { return recorder->drawn[explorer::overlay_tile_key(500).index]; }
};

TEST_F(PreviewBesideWindow, EachKeepsItsOwnNewestShotAndList) {
    for (int i = 0; i < 4; ++i) frame();
    // Nothing was hit: no shot is new, in the window or in the preview, and each list was made once.
    EXPECT_TRUE(window().fresh.empty());
    EXPECT_TRUE(preview().fresh.empty());
    EXPECT_EQ(window().lists.size(), 1u);
    EXPECT_EQ(preview().lists.size(), 1u);

    // The first shot: both now show the session, each makes its list once more and marks it new.
    const history::ShotRecord shot = player_shot();
    hit(shot);
    for (int i = 0; i < 4; ++i) frame();
    const std::set<std::string> only_it = {"2026-12-17T09:12:00+01:00 #41"};
    EXPECT_EQ(window().fresh, only_it);
    EXPECT_EQ(preview().fresh, only_it);
    EXPECT_EQ(window().lists.size(), 2u);
    EXPECT_EQ(preview().lists.size(), 2u);
}

}  // namespace
}  // namespace kestrin::ui::overlay
