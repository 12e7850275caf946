// Flight tiles in the program's own frame loop under a virtual display, where their tracks are drawn
// into pictures off the frame and one tile strokes its tracks anew per frame: once the pictures of a
// new selection are drawn, the window shows the pixels fresh tiles show for that selection, and a
// picture given up for a newer one never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ui/explorer/flight3d.h"
#include "core/ui/host/host.h"
#include "core/ui/style/style.h"
#include "imgui.h"
#include "support/xvfb.h"
#include "tile_fixture.h"

namespace kestrin::ui::explorer::flight3d {
namespace {

using test_support::tile_shot;

// Two tiles side by side (side and tee camera) drawn in the window's frames; what changes before a
// frame, and the finished frames' pictures, are the test's.
class TileInWindow final : public host::App {
public:
    // Called before each frame with the picture of the frame before, when that frame was finished
    // (no tile showed an older picture than it asked for); returns false to end the run.
    std::function<bool(const std::optional<host::Image>& finished)> step;
    TileView view;
    std::array<settings::Tile, 2> tiles;
    std::array<std::unique_ptr<TileStates>, 2> states;
    int frames = 0;

    void logic(host::Host& host) override {
        std::optional<host::Image> finished;
        auto shots = host.main().take_screenshots();
        if (!shots.empty() && !host.main().unfinished()) finished = std::move(shots.front().image);
        if (++frames > 4000 || !step(finished)) {
            host.main().close();
            return;
        }
        host.main().screenshot();
    }

    void ui(host::Window&) override {
        for (size_t i = 0; i < tiles.size(); ++i) {
            ImGui::SetNextWindowPos(ImVec2(20 + 340 * static_cast<float>(i), 20));
            ImGui::SetNextWindowSize(ImVec2(330, 330));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin(i == 0 ? "side" : "tee", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::PopStyleVar();
            TileView v = view;
            v.states = states[i].get();
            Flight3d().body(tiles[i], v);
            ImGui::End();
        }
    }
};

bool same(const host::Image& a, const host::Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

TEST(FlightWindow, APictureDrawnOffTheFrameEndsAsAFreshTileShowsTheSelection) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= 240; ++n)
        shots.push_back(tile_shot(n, n % 3 ? "I7" : "DR", 70 + 0.4 * n + 9.0 * (n % 7)));
    const TileView base = f.view(shots);
    const auto key = [&](size_t i) { return ShotKey::of(*base.shots()[i]); };
    const std::set<ShotKey> first{key(30)}, second{key(120)}, third{key(200), key(17)};

    // Drawn off the frame, and in the frame as where no second GL context can be made: both end
    // in the same pixels.
    struct DrawOffFrameAgain {
        ~DrawOffFrameAgain() { host::Picture::draw_off_frame(true); }
    } again;
    std::vector<std::optional<host::Image>> ends;
    for (const bool off_frame : {true, false}) {
        SCOPED_TRACE(off_frame ? "drawn off the frame" : "drawn in the frame");
        host::Picture::draw_off_frame(off_frame);
        auto owned = std::make_unique<TileInWindow>();  // the run's until it ends
        TileInWindow& app = *owned;
        app.view = base;
        for (size_t i = 0; i < app.tiles.size(); ++i) {
            app.tiles[i].kind = "flight";
            Config::set(app.tiles[i], Config{i == 0 ? Camera::Side : Camera::Tee, false});
        }

        // Each stage sets the selection (and maybe a fresh tile) and waits for finished frames; the
        // last finished frame of each is kept.
        struct Stage {
            std::string name;
            std::set<ShotKey> selection;
            bool fresh = false;
            std::optional<std::set<ShotKey>> then;  // set in the very next frame
            std::optional<host::Image> picture;
        };
        std::vector<Stage> stages = {
            {"settled", {}, false, {}, {}},
            {"one click", first, false, {}, {}},
            {"two clicks in two frames", second, false, third, {}},
            {"fresh: first", first, true, {}, {}},
            {"fresh: second", second, true, {}, {}},
            {"fresh: third", third, true, {}, {}},
        };
        size_t at = 0;
        int finished_in_stage = 0, frame_in_stage = 0;
        std::vector<std::string> later_pictures_differ;
        app.step = [&](const std::optional<host::Image>& finished) {
            Stage& s = stages[at];
            if (frame_in_stage > 1 && finished) {
                // Every finished frame of a stage shows the same; a few in a row end it.
                if (s.picture && !same(*s.picture, *finished)) later_pictures_differ.push_back(s.name);
                s.picture = finished;
                if (++finished_in_stage >= 4) {
                    if (++at == stages.size()) return false;
                    frame_in_stage = finished_in_stage = 0;
                }
            }
            Stage& now = stages[at];
            if (frame_in_stage == 0) {
                if (now.fresh || !app.states[0])
                    for (auto& states : app.states) states = std::make_unique<TileStates>();
                f.selected = now.selection;
            } else if (frame_in_stage == 1 && now.then) {
                f.selected = *now.then;
            }
            ++frame_in_stage;
            return true;
        };

        host::WindowOptions options;
        options.title = "flight";
        options.width = 700;
        options.height = 370;
        options.transparent = false;
        const auto ran = host::run(options, style::setup_style(), [&](host::Host& host) {
            host.input_script = [](host::Window&) { ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX); };
            return std::move(owned);
        });
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_EQ(at, stages.size()) << "no finished frames in stage " << stages[std::min(at, stages.size() - 1)].name;
        EXPECT_TRUE(later_pictures_differ.empty()) << "a later finished frame showed another picture in " << later_pictures_differ[0];
        EXPECT_FALSE(same(*stages[0].picture, *stages[1].picture)) << "the click changed nothing";
        EXPECT_FALSE(same(*stages[4].picture, *stages[5].picture)) << "the second and third selections look alike";
        EXPECT_TRUE(same(*stages[1].picture, *stages[3].picture)) << "one click";
        EXPECT_TRUE(same(*stages[2].picture, *stages[5].picture)) << "two clicks in two frames";
        ends.push_back(stages[2].picture);
    }
    EXPECT_TRUE(same(*ends[0], *ends[1])) << "the pictures drawn off the frame and in it differ";
}

}  // namespace
}  // namespace kestrin::ui::explorer::flight3d
