// The bag tile driven through the program's own frame loop on a virtual display, over the demo
// range's shots in a temporary HOME: CONFIRM of the proposed bag writes bag.json, and EXPORT with the
// save dialog's test double writes a PNG card and shows where it went.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/engine/engine.h"
#include "core/i18n/i18n.h"
#include "core/json/json.h"
#include "core/settings/settings.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "premium/bag/tile/tile.h"
#include "premium/build.h"
#include "premium/files/files.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono;
namespace kit = kestrin::ui::kit;
namespace tile = premium::bag::tile;
namespace fs = std::filesystem;

namespace {

float text_w(std::string_view text) {
    return kit::font(kit::Face::body, 13)->CalcTextSizeA(13, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

tile::BagTileState& state_of(ui::App& app) {
    // Read between frames only, when no tile holds its state.
    return *app.explorer.tile_states.of_tile<tile::BagTileState>(ui::explorer::TileKey{0, 0});
}

}  // namespace

TEST(BagTileDrive, ConfirmWritesTheBagAndExportSavesACard) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-bag-drive"};
    i18n::set(i18n::Language("en"));
    fs::create_directories(home.path() / "cards");

    // The demo range in the hub; a fixed day for the card's name.
    premium::hub::HubState state(false, 6s);
    const auto shots = engine::demo_range();
    state.load(shots);
    const premium::hub::Hub hub(std::move(state));
    auto saver = std::make_shared<ui::platform::RecordingSaver>();
    saver->answer = std::optional<fs::path>(home.path() / "cards" / "card.png");
    tile::BagTile::Options options;
    options.saver = saver;
    options.now = [] { return system_clock::to_time_t(sys_days(year(2026) / 10 / 22) + 12h); };
    // The workers in a group of the test's own, stopped at its end as the program's end stops them.
    thread::Group workers;
    options.group = &workers;
    const auto bag_tile = premium::build_bag_tile(hub, premium::session::runner::Sessions(), options);

    // One page with one 3 × 2 bag tile over all shots, at scale 1.
    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1400, 658};
    settings::Tile t;
    t.kind = "bag";
    t.size = settings::TileSize::W3H2;
    t.extra["period"] = json::Value::string("all");
    loaded.explorer.pages = {settings::ExplorerPage{"Bag", {t}}};
    ASSERT_TRUE(loaded.save());

    // The bag and card workers, not the frames, set the pace of the steps.
    test_support::FrameScript script;
    script.patience = 60s;
    const auto rect = [](ui::App& app) { return app.explorer.tile_rects.at(0); };
    bool proposal_shown = false;
    script.wait_for([&](ui::App& app) {
        if (app.explorer.tile_rects.size() != 1) return false;
        std::lock_guard lock(bag_tile->shared()->mutex);
        return proposal_shown = bag_tile->shared()->state.loaded && bag_tile->shared()->state.proposal.has_value();
    });
    // CONFIRM sits right of the hint in the body's first row (body at 8, 32 inside the tile).
    script.click([&](ui::App& app) {
        const auto r = rect(app);
        return ImVec2(r.first.x + 8 + text_w("Proposed from your shots:") + 10 + 60, r.first.y + 32 + 13);
    });
    std::optional<premium::bag::Bag> written;
    script.wait_for([&](ui::App&) {
        auto read = premium::files::load_json<premium::bag::Bag>(premium::bag::MODULE);
        if (read && !read->clubs.empty()) written = *read;
        return written.has_value();
    });
    // EXPORT opens once the gapping is there: left of the period chooser ("All") and EDIT.
    script.wait_for([&](ui::App& app) { return state_of(app).gapped != nullptr; });
    script.click([&](ui::App& app) {
        const auto r = rect(app);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float frame_h = 13 + style.FramePadding.y * 2;
        const float combo_w = text_w("All") + style.FramePadding.x * 2 + frame_h;
        const float export_right = r.second.x - 8 - text_w("EDIT") - 6 - combo_w - 6;
        return ImVec2(export_right - text_w("EXPORT") / 2, r.first.y + 14);
    });
    // The menu opens at the pointer; its first entry is "Image (PNG)".
    script.wait_for([](ui::App&) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window && g.OpenPopupStack.back().Window->Active;
    });
    script.click([&](ui::App&) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiWindow* menu = g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
        if (!menu) return ImVec2(-1, -1);
        return ImVec2(menu->Pos.x + g.Style.WindowPadding.x + 10, menu->Pos.y + g.Style.WindowPadding.y + 7);
    });
    std::optional<std::string> message;
    script.wait_for([&](ui::App& app) {
        const auto& slot = state_of(app).export_slot;
        if (slot) message = slot->take_copy();
        return message.has_value();
    });

    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script));
    EXPECT_TRUE(proposal_shown);

    // The bag is exactly the proposal: every club of the range by club rank, no descriptions.
    premium::hub::Shots hub_shots = hub.snapshot()->shots;
    EXPECT_EQ(written, (premium::bag::Bag{premium::bag::propose(hub_shots)}));
    EXPECT_EQ(written->clubs.size(), 14u);

    ASSERT_EQ(saver->asked.size(), 1u);
    EXPECT_EQ(saver->asked[0], (std::pair<std::string, std::string>{"Save the Gapping card", "gapping-card-2026-10-22.png"}));
    EXPECT_EQ(message, "Saved to ~/cards/card.png");
    const auto png = test_support::read_file(home.path() / "cards" / "card.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(workers.stop().empty());
}
