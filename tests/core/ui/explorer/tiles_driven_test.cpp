// The table and details tiles driven through the program's own frame loop: a virtual display, a
// temporary HOME, the demo's session shots and pointer input injected frame by frame. A click on
// a table row picks that shot, and the details tile shows it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
namespace explorer = kestrin::ui::explorer;

namespace {

// The shot whose values the details tile showed in the last frame: the number in the name of its
// scroll area ("details-{number}"), when exactly one such area was drawn.
std::optional<uint32_t> details_shown() {
    std::optional<uint32_t> shown;
    int count = 0;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active) continue;
        const std::string_view name = w->Name;
        const size_t at = name.rfind("/details-");
        if (at == std::string_view::npos) continue;
        ++count;
        shown = static_cast<uint32_t>(std::stoul(std::string(name.substr(at + 9))));
    }
    return count == 1 ? shown : std::nullopt;
}

}  // namespace

TEST(ExplorerTiles, ClickingATableRowPicksTheShotAndTheDetailsTileShowsIt) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-tiles"};
    i18n::set(i18n::Language("en"));
    state::start_demo();  // the eight sample shots of this session

    // The "Data" page first: a wide table and the details.
    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1400, 700};
    loaded.explorer.pages = {settings::Explorer::default_pages()[2]};
    ASSERT_EQ(loaded.explorer.pages[0].name, "Data");
    ASSERT_TRUE(loaded.save());

    test_support::FrameScript script;
    std::vector<uint32_t> shown;  // the session's shot numbers, oldest first
    std::optional<uint32_t> details_before, details_after;
    std::optional<explorer::ShotKey> picked;
    std::set<explorer::ShotKey> selected;
    const auto rects = [](ui::App& app) { return app.explorer.tile_rects; };

    script.wait_for([&](ui::App& app) {
        if (rects(app).size() != 2 || !app.explorer.shown.list) return false;
        shown.clear();
        for (const auto* s : app.explorer.shown.list->shots) shown.push_back(s->shot_number);
        details_before = details_shown();
        return shown.size() == 8 && details_before;
    });
    // The third row from the top: the third newest shot. Rows sit below the 21-point header,
    // 21 points plus the item spacing apart, in the body 32 points below the tile's top.
    const auto row = [&](ui::App& app) {
        const auto [min, max] = rects(app)[0];
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const float top = min.y + 32 + 21 + spacing + 2 * (21 + spacing);
        return ImVec2(min.x + 8 + 120, top + 10.5f);
    };
    script.click(row);
    script.frames_idle(3);
    script.wait_for([&](ui::App& app) {
        picked = app.explorer.picked;
        selected = app.explorer.selected;
        details_after = details_shown();
        return true;
    });

    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script));
    ASSERT_EQ(shown.size(), 8u);
    const uint32_t third_newest = shown[5];
    EXPECT_EQ(details_before, shown.back());  // before the click: the newest shot
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->number, third_newest);
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_TRUE(selected.contains(*picked));
    EXPECT_EQ(details_after, third_newest);
}
