// Tile overlays: which shots they show, their heading, and their content drawn frame by frame in a
// window-less ImGui context on a manual clock: the fresh shot they share, and lists that are built
// again only when what they show changed (so a tile's own caches hold between frames).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/clock/clock.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/overlay/page.h"
#include "core/ui/ui.h"
#include "support/headless_ui.h"

namespace kestrin::ui::overlay {
namespace {

using namespace std::chrono_literals;

history::ShotRecord shot(uint32_t number, std::optional<std::string> club = "I7") {
    history::ShotRecord r;
    r.time = "2026-10-19T18:10:00+02:00";
    r.shot_number = number;
    r.club_code = std::move(club);
    r.ball = GsBall{.Speed = 120, .SpinAxis = 2, .TotalSpin = 6500, .BackSpin = 6400, .SideSpin = 220, .HLA = 1, .VLA = 18};
    return r;
}

TEST(TileOverlay, ShotsShownAndHeading) {
    const std::vector<history::ShotRecord> session = {shot(1, "I7"), shot(2, "DR"), shot(3, std::nullopt),
                                                      shot(4, "i7"), shot(5, "I7")};
    struct Case {
        const char* name;
        std::optional<std::string> club;
        bool club_only;
        std::vector<std::size_t> want;
        std::string heading;
    };
    const Case cases[] = {
        {"all shots", "I7", false, {0, 1, 2, 3, 4}, "DISPERSION"},
        {"no club known in GSPro", std::nullopt, true, {0, 1, 2, 3, 4}, "DISPERSION"},
        {"only the current club, byte for byte", "I7", true, {0, 4}, "DISPERSION · 7-IRON"},
        {"a club without shots", "PW", true, {}, "DISPERSION · PITCHING WEDGE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shots_shown(session, c.club, c.club_only), c.want) << c.name;
        EXPECT_EQ(tile_heading("Dispersion", c.club, c.club_only), c.heading) << c.name;
    }
    EXPECT_EQ(shots_shown({}, "I7", true), std::vector<std::size_t>{});
}

struct TileFrames : ::testing::Test {
    test_support::HeadlessUi ui;
    clock::ManualClock clk;
    App app;
    std::vector<history::ShotRecord> session = {shot(1), shot(2, "DR")};

    void SetUp() override { app.clock = &clk; }

    // One frame drawing both tile overlays, the second showing the current club only.
    void frame(const std::optional<std::string>& club = "I7") {
        test_support::begin_frame(ImVec2(-1, -1), false);
        ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        settings::TileOverlay all, only_club;
        only_club.club_only = true;
        only_club.tile.kind = "table";
        tile_overlay_body(app, app.tile_feed, Rect{{2, 2}, {362, 272}}, 0, all, session, club, TileFlags{});
        tile_overlay_body(app, app.tile_feed, Rect{{2, 280}, {362, 550}}, 1, only_club, session, club, TileFlags{});
        ImGui::End();
        ImGui::Render();
    }
    const explorer::ShotList& list(std::size_t i) { return *app.tile_feed.lists.shown.at(i).list; }
};

TEST_F(TileFrames, FreshShotIsSharedAndFadesAfterFifteenSeconds) {
    frame();
    EXPECT_FALSE(app.tile_feed.fresh_shot);  // the shots there at the first frame are not news
    session.push_back(shot(3));
    clk.advance(1s);
    frame();
    ASSERT_TRUE(app.tile_feed.fresh_shot);
    EXPECT_EQ(app.tile_feed.fresh_shot->shot, (explorer::ShotKey{"2026-10-19T18:10:00+02:00", 3}));
    clk.advance(15s);
    frame();
    EXPECT_TRUE(app.tile_feed.fresh_shot);
    clk.advance(1s);  // 16 s old
    frame();
    EXPECT_FALSE(app.tile_feed.fresh_shot);

    // An empty session forgets the newest shot, so the next one is fresh.
    session.clear();
    frame();
    session.push_back(shot(7));
    frame();
    EXPECT_TRUE(app.tile_feed.fresh_shot);
}

TEST_F(TileFrames, ListsAreBuiltAgainOnlyWhenWhatTheyShowChanges) {
    frame();
    EXPECT_EQ(list(0).shots.size(), 2u);
    ASSERT_EQ(list(1).shots.size(), 1u);  // the current club's shots only
    EXPECT_EQ(list(1).shots[0]->shot_number, 1u);
    const uint64_t first = list(0).version, second = list(1).version;
    frame();
    EXPECT_EQ(list(0).version, first);
    EXPECT_EQ(list(1).version, second);

    // GSPro's result for a shot arrives: its distances change, so the lists are new.
    session[0].gspro = GsproResult{.carry = 140, .total = 150, .side = -2, .apex = 25, .descent = 45};
    frame();
    EXPECT_NE(list(0).version, first);
    EXPECT_NE(list(1).version, second);
    EXPECT_EQ(list(0).summaries[0].carry, 140);

    // Another club in GSPro changes only the filtered tile's list.
    const uint64_t all = list(0).version;
    frame("DR");
    EXPECT_EQ(list(0).version, all);
    ASSERT_EQ(list(1).shots.size(), 1u);
    EXPECT_EQ(list(1).shots[0]->shot_number, 2u);
}

// A tile kind that keeps what it was drawn with and tries to change its options.
class Probe final : public explorer::TileKind {
public:
    std::string_view id() const override { return "overlay-test-probe"; }
    std::string name() const override { return "Probe"; }
    void body(settings::Tile& tile, explorer::TileView& view) const override {
        tile.extra["touched"] = json::Value::boolean(true);
        seen.push_back(Seen{view.tile_key, view.overlay, view.all_time, view.focus ? view.focus->shot_number : 0,
                            view.fresh.has_value(), view.list->shots.size(), ImGui::GetWindowPos().x});
    }
    struct Seen {
        explorer::TileKey key;
        bool overlay, all_time;
        uint32_t focus;
        bool fresh;
        std::size_t shots;
        float left;
    };
    mutable std::vector<Seen> seen;
};

TEST_F(TileFrames, TheTileIsDrawnReadOnlyWithTheOverlaysView) {
    static const auto probe = std::make_shared<Probe>();
    explorer::register_tile_kind(probe);
    probe->seen.clear();
    settings::TileOverlay overlay;
    overlay.tile.kind = "overlay-test-probe";
    overlay.club_only = true;
    session.push_back(shot(3));
    test_support::begin_frame(ImVec2(-1, -1), false);
    ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    tile_overlay_body(app, app.tile_feed, Rect{{2, 2}, {362, 272}}, 4, overlay, session, "I7", TileFlags{});
    ImGui::End();
    ImGui::Render();

    ASSERT_EQ(probe->seen.size(), 1u);
    const Probe::Seen& seen = probe->seen[0];
    EXPECT_EQ(seen.key, explorer::overlay_tile_key(4));
    EXPECT_TRUE(seen.overlay);
    EXPECT_FALSE(seen.all_time);
    EXPECT_EQ(seen.shots, 2u);  // the 7-iron shots
    EXPECT_EQ(seen.focus, 3u);  // the last shot shown
    EXPECT_FALSE(seen.fresh);
    EXPECT_EQ(seen.left, 2 + 8);  // inside the panel, below the heading
    // What the tile changed is dropped: the overlay's tile keeps its options.
    EXPECT_TRUE(overlay.tile.extra.empty());
}

// The tile card's kind chooser shows a kind the program does not know by its id from the settings,
// drawn as text: a "##" in it, where a widget's label would end, hides nothing.
TEST(TileCard, AnUnknownKindShowsItsWholeId) {
    test_support::HeadlessUi ui;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // lines on the white pixel: only letters elsewhere
    // The corners of letters (four each) the card draws with the kind `kind`.
    const auto letter_corners = [&](const std::string& kind) {
        settings::TileOverlay tile;
        tile.tile.kind = kind;
        bool remove = false;
        std::optional<Moving> moving;
        const settings::Settings settings;
        size_t corners = 0;
        for (int frame = 0; frame < 2; ++frame) {  // the second draws with the sizes the first asked for
            test_support::begin_frame({-1, -1}, false);
            ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            tile_card(tile, 0, remove, moving, settings);
            const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
            corners = 0;
            for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer)
                corners += v.uv.x != white.x || v.uv.y != white.y;
            ImGui::End();
            ImGui::Render();
            ui.rebake();
        }
        return corners;
    };
    EXPECT_GE(letter_corners("qq##hidden%s"), letter_corners("qq") + 4 * 10);
}

}  // namespace
}  // namespace kestrin::ui::overlay
