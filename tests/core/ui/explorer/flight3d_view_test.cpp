// The flight view keeps what it drew of the tracks and copies it into frames in which nothing the
// tracks depend on changed: a frame after any change must show exactly what a tile drawing that
// state for the first time shows.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/ui/explorer/flight3d.h"
#include "support/headless_ui.h"
#include "tile_fixture.h"

namespace kestrin::ui::explorer::flight3d {
namespace {

using test_support::tile_shot;

// One vertex of a drawn triangle, as the renderer gets it.
using Corner = std::tuple<float, float, float, float, ImU32>;

// A flight tile drawn in its own window, one frame at a time.
struct DrawnTile {
    settings::Tile tile;
    TileStates own;
    TileStates* states = &own;
    ImVec2 pos{20, 40}, size{470, 330};

    explicit DrawnTile(Camera camera) {
        tile.kind = "flight";
        Config::set(tile, Config{camera, false});
    }
    // The corners of every triangle the tile's window drew, in drawing order.
    std::vector<Corner> frame(TileView view) {
        view.states = states;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("tile", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        const ImDrawList* dl = ImGui::GetWindowDrawList();
        Flight3d().body(tile, view);
        ImGui::End();
        ImGui::Render();
        std::vector<Corner> out;
        for (const ImDrawCmd& cmd : dl->CmdBuffer)
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = dl->VtxBuffer[static_cast<int>(cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
                out.emplace_back(v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col);
            }
        return out;
    }
};

TEST(FlightView, AFrameAfterAChangeShowsWhatAFreshTileShows) {
    test_support::HeadlessUi ui;
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= 12; ++n) shots.push_back(tile_shot(n, n % 3 ? "I7" : "DR", 80 + 6.0 * n));
    shots[4].excluded = true;
    const TileView base = f.view(shots);
    const auto longer = [&] {
        auto more = shots;
        more.push_back(tile_shot(13, "PW", 70));
        return f.view(more);
    }();
    const ShotKey third = ShotKey::of(*base.shots()[2]), last = ShotKey::of(*base.shots().back());

    struct Case {
        std::string name;
        Camera camera;
        // Changes the tile, the selection or the view after the first frame.
        std::function<void(DrawnTile&, std::set<ShotKey>&, TileView&)> change;
        bool replaying_before = false;  // the newest shot's replay runs from the first frame
        bool selected_before = false;   // the third shot is selected from the first frame
    };
    const std::vector<Case> cases = {
        {"a shot selected", Camera::Tee, [&](DrawnTile&, std::set<ShotKey>& sel, TileView&) { sel.insert(third); }},
        {"the tile moved", Camera::Side, [](DrawnTile& t, std::set<ShotKey>&, TileView&) { t.pos.x += 37; }},
        {"the tile resized", Camera::Above, [](DrawnTile& t, std::set<ShotKey>&, TileView&) { t.size.y -= 60; }},
        {"Mean mode", Camera::Tee, [](DrawnTile& t, std::set<ShotKey>&, TileView&) { Config::set(t.tile, Config{Camera::Tee, true}); }},
        {"a longer list", Camera::Side, [&](DrawnTile&, std::set<ShotKey>&, TileView& v) { v.list = longer.list; }},
        {"a replay begins", Camera::Tee,
         [&](DrawnTile&, std::set<ShotKey>&, TileView& v) {
             v.fresh = last;
             v.fresh_age = 0.5f;
         }},
        {"an excluded shot replayed while others are selected", Camera::Side,
         [&](DrawnTile&, std::set<ShotKey>& sel, TileView& v) {
             sel.insert(third);
             v.fresh = ShotKey::of(*base.shots()[4]);
             v.fresh_age = 0.9f;
         }},
        {"a replay moves on", Camera::Above, [](DrawnTile&, std::set<ShotKey>&, TileView& v) { v.fresh_age += 0.7f; }, true},
        {"a replay ends", Camera::Tee, [](DrawnTile&, std::set<ShotKey>&, TileView& v) { v.fresh_age = 14; }, true},
        {"another shot selected instead", Camera::Side,
         [&](DrawnTile&, std::set<ShotKey>& sel, TileView&) {
             sel.clear();
             sel.insert(last);
         },
         false, true},
        {"a second shot selected", Camera::Tee, [&](DrawnTile&, std::set<ShotKey>& sel, TileView&) { sel.insert(last); },
         false, true},
        {"the selection cleared", Camera::Above, [](DrawnTile&, std::set<ShotKey>& sel, TileView&) { sel.clear(); }, false,
         true},
        {"the tile moved with a shot selected", Camera::Tee, [](DrawnTile& t, std::set<ShotKey>&, TileView&) { t.pos.y += 23; },
         false, true},
        {"a replay ends with a shot selected", Camera::Side, [](DrawnTile&, std::set<ShotKey>&, TileView& v) { v.fresh_age = 14; },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.selected.clear();
        if (c.selected_before) f.selected.insert(third);
        DrawnTile kept(c.camera);
        TileView view = base;
        if (c.replaying_before) {
            view.fresh = last;
            view.fresh_age = 0.2f;
        }
        kept.frame(view);
        kept.frame(view);  // drawn from what it kept
        DrawnTile fresh(c.camera);
        c.change(kept, f.selected, view);
        c.change(fresh, f.selected, view);
        const auto after = kept.frame(view);
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(after == fresh.frame(view)) << "the tile drew what it kept from before the change";
        // Unchanged, the next frame draws the same again.
        EXPECT_TRUE(kept.frame(view) == after);
    }
}

TEST(FlightView, ATileLeftUndrawnLetsGoOfItsScene) {
    test_support::HeadlessUi ui;
    test_support::TileViewFixture f;
    const auto view_of = [&](uint32_t count) {
        std::vector<history::ShotRecord> shots;
        for (uint32_t n = 1; n <= count; ++n) shots.push_back(tile_shot(n, "DR", 90 + n));
        return f.view(shots);
    };
    // The page shown next has a flight tile of its own, or none.
    for (const bool next_has_flight : {true, false}) {
        SCOPED_TRACE(next_has_flight ? "next page with a flight tile" : "next page without one");
        TileStates states;
        DrawnTile left(Camera::Side), shown(Camera::Tee);
        left.states = shown.states = &states;
        TileView on_left = view_of(40);
        on_left.tile_key = {0, 1};
        left.frame(on_left);
        states.keep_drawn(std::array{on_left.tile_key});
        const std::weak_ptr<const Scene> scene = states.of_type<SceneMaker>()->scene(on_left);
        ASSERT_FALSE(scene.expired());
        // The page is left: the shots page keeps what the tiles it drew hold, and no more.
        TileView v = view_of(2);
        v.tile_key = {1, 1};
        for (int frame = 0; frame < 2; ++frame) {
            if (next_has_flight) shown.frame(v);
            states.keep_drawn(next_has_flight ? std::vector{v.tile_key} : std::vector<TileKey>{});
        }
        EXPECT_TRUE(scene.expired()) << "the tile of the page left still holds its scene";
    }
}

}  // namespace
}  // namespace kestrin::ui::explorer::flight3d
