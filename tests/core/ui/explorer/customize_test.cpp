// Edit mode driven through the program's own frame loop: a virtual display, a temporary HOME and
// pointer input injected frame by frame. CUSTOMIZE, a drag of the first tile onto the third, the
// order read back from settings.json, then CANCEL.
#include <gtest/gtest.h>

#include <functional>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
namespace explorer = kestrin::ui::explorer;

namespace {

std::vector<std::string> kinds_on_disk() {
    std::vector<std::string> out;
    const auto pages = settings::Settings::load().explorer.pages;
    if (!pages.empty())
        for (const auto& t : pages[0].tiles) out.push_back(t.kind);
    return out;
}

// The toolbar's buttons, right to left from the page's right edge (the shell's 18-point margin):
// EXPORT CSV, CUSTOMIZE / DONE, CANCEL.
float text_w(std::string_view key) { return explorer::text_points(i18n::tr(key), 19, ui::kit::Face::cond); }
float export_w() { return std::max(text_w("EXPORT CSV") + 36, 150.0f); }
float customize_w() { return std::max(std::max(text_w("CUSTOMIZE"), text_w("DONE")) + 36, 110.0f); }
float cancel_w() { return std::max(text_w("CANCEL") + 36, 110.0f); }
constexpr float ROW_Y = 52 + 14 + 15;  // title bar, body margin, half the first row

}  // namespace

TEST(ExplorerCustomize, DraggingATileSavesTheNewOrderAndCancelRestoresIt) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-customize"};
    i18n::set(i18n::Language("en"));

    // At scale 1 and 1400 × 700 points the first page's three tiles share one row band.
    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1400, 700};
    ASSERT_TRUE(loaded.save());

    test_support::FrameScript script;
    std::vector<std::string> after_drag, after_cancel;
    bool edited = false, left_edit_mode = false;
    const auto rects = [](ui::App& app) { return app.explorer.tile_rects; };
    const auto right = [] { return ImGui::GetIO().DisplaySize.x - 18; };

    script.wait_for([&](ui::App& app) { return rects(app).size() == 3; });
    script.click([&](ui::App&) { return ImVec2(right() - export_w() - 8 - customize_w() / 2, ROW_Y); });
    script.wait_for([&](ui::App& app) { return (edited = app.explorer.editing) && rects(app).size() == 3; });
    // Press on the first tile's header strip, away from its controls, and drag onto the third.
    const auto grip = [&](ui::App& app) {
        const auto r = rects(app)[0];
        return ImVec2((r.first.x + r.second.x) / 2, r.first.y + 6);
    };
    const auto target = [&](ui::App& app) {
        const auto r = rects(app)[2];
        return ImVec2((r.first.x + r.second.x) / 2, (r.first.y + r.second.y) / 2);
    };
    script.move(grip, false);
    script.move(grip, true);
    script.move([&](ui::App& app) { return ImVec2(grip(app).x + 20, grip(app).y + 20); }, true);
    script.move(target, true);
    script.frames_idle(2);
    script.move(target, false);
    script.frames_idle(3);
    script.wait_for([&](ui::App&) {
        after_drag = kinds_on_disk();
        return true;
    });
    script.click([&](ui::App&) {
        return ImVec2(right() - export_w() - 8 - customize_w() - 8 - cancel_w() / 2, ROW_Y);
    });
    script.frames_idle(3);
    script.wait_for([&](ui::App& app) {
        left_edit_mode = !app.explorer.editing;
        after_cancel = kinds_on_disk();
        return true;
    });

    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script));
    EXPECT_TRUE(edited);
    EXPECT_EQ(after_drag, (std::vector<std::string>{"dispersion", "flight", "table"}));
    EXPECT_TRUE(left_edit_mode);
    EXPECT_EQ(after_cancel, (std::vector<std::string>{"table", "dispersion", "flight"}));
    EXPECT_EQ(settings::Settings::load().explorer, settings::Explorer::defaults());
}
