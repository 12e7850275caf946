// The table and details tiles driven through the program's own frame loop: a virtual display, a
// temporary HOME, the demo's session shots and pointer input injected frame by frame. A click on
// a table row picks that shot, and the details tile shows it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "support/absurd.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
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

// The default pages over a history with every shot of the absurd table (and plain shots of the
// same clubs), in "All time", drawn by the program's own frame loop with the real renderer, in
// English and German: each page draws with a bounded number of vertices and no "NaN" or "inf",
// and its picture is kept beside the test binary to be looked at.
TEST(ExplorerTiles, TheDefaultPagesDrawAnAbsurdHistory) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-absurd-pages"};
    state::start_demo();
    history::ShotRecord plain;
    plain.delivered = true;
    plain.ball = GsBall{.Speed = 140, .SpinAxis = 2, .TotalSpin = 3000, .BackSpin = 2990, .SideSpin = 100, .HLA = 1, .VLA = 12};
    plain.club = GsClub{.Speed = 95, .SpeedAtImpact = 95, .AngleOfAttack = -3, .FaceToTarget = 1, .Path = 2};
    plain.tempo = Tempo{0.8, 0.27};
    plain.gspro = GsproResult{.carry = 190, .total = 205, .side = 4, .apex = 28, .descent = 40, .to_pin = 12};
    uint32_t number = 1;
    std::set<explorer::ShotKey> odd;
    for (const test_support::Absurd& c : test_support::ABSURD) {
        const std::string club = number % 2 ? "DR" : "I7";
        for (int k = 0; k < 3; ++k) {
            history::ShotRecord r = plain;
            r.time = fmt::format("2026-10-20T09:{:02}:{:02}+02:00", number / 60, number % 60);
            r.shot_number = number++;
            r.club_code = club;
            r.ball.Speed += k;
            if (k == 2) {
                c.make(r);
                odd.insert(explorer::ShotKey::of(r));
            }
            ASSERT_TRUE(history::append(r));
        }
    }
    const fs::path out = fs::current_path() / "screenshots";
    fs::create_directories(out);
    // A plain history's pages draw about 20,000 vertices here.
    constexpr int MOST_VERTICES = 300'000;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        i18n::set(i18n::Language(language));
        settings::Settings loaded;
        loaded.ui_scale = 1.0f;
        loaded.window_size = settings::Pair{1400, 700};
        loaded.language = i18n::Language(language);
        ASSERT_TRUE(loaded.save());
        const size_t pages = loaded.explorer.pages.size();

        test_support::FrameScript script;
        script.patience = 60s;
        ui::host::Host* running = nullptr;
        test_support::DrawnFrames drawn;
        std::vector<ui::host::Image> pictures(pages);
        for (size_t p = 0; p < pages; ++p) {
            script.wait_for([&, p](ui::App& app) {
                app.explorer.current_page = p;
                app.explorer.selected = odd;
                return app.explorer.shown.list && app.explorer.shown.list->shots.size() == 3 * std::size(test_support::ABSURD);
            });
            script.frames_idle(20);
            script.see_drawn(5, [&](const ImDrawData& d) { drawn.add(d, *ImGui::GetIO().Fonts); });
            script.wait_for([&](ui::App&) {
                running->main().screenshot();
                return true;
            });
            script.wait_for([&, p](ui::App&) {
                auto shots = running->main().take_screenshots();
                if (shots.empty()) return false;
                pictures[p] = ui::unpremultiply(std::move(shots.front().image));
                return true;
            });
        }
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script, [&](ui::App& app, ui::host::Host& h) {
            running = &h;
            for (auto& page : app.pages)
                if (page->id() == "shots") {
                    auto shots = std::make_unique<explorer::ShotsPage>(std::make_unique<ui::platform::RecordingSaver>());
                    shots->scope = 1;
                    page = std::move(shots);
                }
        }));
        EXPECT_LT(drawn.most_vertices, MOST_VERTICES);
        EXPECT_EQ(drawn.not_a_number, std::vector<std::string>{});
        for (size_t p = 0; p < pages; ++p)
            EXPECT_TRUE(ui::write_image(out / fmt::format("absurd-page-{}-{}.png", p, language), pictures[p]));
    }
    i18n::set(i18n::Language("en"));
}
