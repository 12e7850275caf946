// The pages drawn through the program's own frame loop on a 1366 × 768 virtual display, in English
// and in German, at the window's smallest size, at a larger one and at 150 % (where the screen
// holds less than the scaled minimum): the running session's panel, the
// overlay page's status card, the settings page and the bag editor of a small bag. Every control
// the pages report for assistive technology lies inside what shows it (no row below its card's
// edge, no button past its panel's), and the editor's list holds its rows whole. The pictures are
// kept beside the test binary to be looked at.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "premium/bag/tile/tile.h"
#include "premium/build.h"
#include "premium/files/files.h"
#include "premium/session/record.h"
#include "premium/session/runner.h"
#include "premium/training/page.h"
#include "drive_support.h"
#include "support/frame_script.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace kit = kestrin::ui::kit;
namespace tile = premium::bag::tile;
namespace runner = premium::session::runner;
namespace session = premium::session;

namespace {

class FitDrive : public test_support::PremiumDrive {
protected:
    // A small screen, on which the window at 150 % has less room than its scaled minimum.
    FitDrive() : PremiumDrive("kestrin-fit-drive", "1366x768x24") {}
};

struct Size {
    const char* name;
    std::optional<float> scale;
    settings::Pair window;
};

// A control the last frame reported outside what showed it, as "page: role “label” …".
std::vector<std::string> cut_controls(std::string_view page) {
    std::vector<std::string> out;
    for (const kit::AccessNode& n : kit::access_nodes()) {
        const float slack = 0.5f;
        if (n.min.x >= n.clip_min.x - slack && n.min.y >= n.clip_min.y - slack && n.max.x <= n.clip_max.x + slack &&
            n.max.y <= n.clip_max.y + slack)
            continue;
        out.push_back(fmt::format("{}: {} “{}” at ({:.0f},{:.0f})–({:.0f},{:.0f}) outside ({:.0f},{:.0f})–({:.0f},{:.0f})",
                                  page, n.role, n.label, n.min.x, n.min.y, n.max.x, n.max.y, n.clip_min.x, n.clip_min.y,
                                  n.clip_max.x, n.clip_max.y));
    }
    return out;
}

// The bag editor's list as ImGui keeps it: its content height, and its own.
std::optional<std::pair<float, float>> editor_rows() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && std::strstr(w->Name, "bag-editor-rows")) return std::pair{w->ContentSize.y, w->Size.y};
    return std::nullopt;
}

}  // namespace

TEST_F(FitDrive, EveryControlShowsWhole) {
    const fs::path out = fs::current_path() / "screenshots";
    fs::create_directories(out);

    // A saved range, a session of three shots a club over the driver and the 3-wood with the
    // driver done, and a bag of five clubs.
    const std::vector<history::ShotRecord> saved = engine::demo_range();
    for (const auto& shot : saved) ASSERT_TRUE(history::append(shot));
    const std::string id = "2026-10-21T18:30:00+02:00";
    std::vector<session::Record> journal{{session::Start{id, 3, {"DR", "W3"}}}};
    for (const auto& shot : saved)
        if (shot.club_code == "DR" && journal.size() < 4) journal.push_back({session::Member{id, shot.time, shot.shot_number}});
    for (const auto& record : journal) ASSERT_TRUE(premium::files::append_jsonl(session::JOURNAL, record));
    premium::bag::Bag bag;
    for (const char* code : {"DR", "W3", "H4", "I7", "PW"}) bag.clubs.push_back({code, ""});
    ASSERT_TRUE(premium::files::save_json(premium::bag::MODULE, bag));

    premium::hub::HubState loaded_hub(false, 6s);
    loaded_hub.load(engine::demo_range());
    const premium::hub::Hub hub{std::move(loaded_hub)};
    tile::BagTile::Options options;
    options.group = &workers;
    const auto bag_tile = premium::build_bag_tile(hub, runner::Sessions(), std::move(options));

    // The window at its least, a larger one, and 150 % on the 1366 × 768 screen (910 × 470 points).
    const Size sizes[] = {
        {"smallest", std::nullopt, {1000, 470}}, {"larger", 1.0f, {1300, 700}}, {"150-on-1366", 1.5f, {1500, 705}}};
    const char* pages[] = {"training", "overlay", "settings", "shots"};
    for (const char* language : {"en", "de"}) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(fmt::format("{}, {}", language, size.name));
            i18n::set(i18n::Language(language));
            const runner::Training training = runner::Training::start(hub, runner::Sessions{});

            const settings::Settings loaded =
                test_support::one_bag_page(i18n::Language(language), size.scale, size.window);
            ui::PageList sections;
            sections.push_back(std::make_unique<premium::training::TrainingPage>(
                hub, nullptr, training, [] { return std::optional<std::vector<premium::bag::Club>>(); }));

            test_support::FrameScript script;
            script.patience = 60s;
            ui::host::Host* running = nullptr;
            std::vector<std::string> cut;
            std::optional<std::pair<float, float>> rows;
            script.wait_for([&](ui::App&) {
                std::lock_guard lock(bag_tile->shared()->mutex);
                return training.view().session && bag_tile->shared()->state.loaded;
            });
            for (const char* page : pages) {
                script.wait_for([&, page](ui::App& app) {
                    app.current = ui::start_page(app.pages, page);
                    if (std::string_view(page) == "shots")
                        app.explorer.tile_states.of_tile<tile::BagTileState>(ui::explorer::TileKey{0, 0})->editor_open = true;
                    return true;
                });
                // Layouts that measure their content take their size in the frames after.
                script.frames_idle(6);
                script.wait_for([&, page](ui::App&) {
                    for (auto& line : cut_controls(page)) cut.push_back(std::move(line));
                    if (std::string_view(page) == "shots") rows = editor_rows();
                    running->main().screenshot();
                    return true;
                });
                script.wait_for([&, page](ui::App&) {
                    auto shots = running->main().take_screenshots();
                    if (shots.empty()) return false;
                    const fs::path png = out / fmt::format("fit-{}-{}-{}.png", page, language, size.name);
                    return ui::write_image(png, ui::unpremultiply(std::move(shots.front().image))).has_value();
                });
            }
            // The play page's status with a long text in it: its hover text wraps inside the window.
            std::optional<ImRect> hover_text;
            if (!size.scale) {
                script.wait_for([&](ui::App& app) {
                    state::set_r10_status(0, "Connection lost – org.bluez.Error.Failed: le-connection-abort-by-local "
                                             "(the adapter stopped answering; switch it off and on)");
                    app.current = ui::start_page(app.pages, "play");
                    return true;
                });
                script.move([](ui::App&) { return ImVec2(877, 356); }, false);  // the status box
                script.frames_idle(4);
                script.wait_for([&](ui::App&) {
                    for (const ImGuiWindow* w : GImGui->Windows)
                        if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) hover_text = ImRect(w->Pos, w->Pos + w->Size);
                    running->main().screenshot();
                    return true;
                });
                script.wait_for([&](ui::App&) {
                    auto shots = running->main().take_screenshots();
                    if (shots.empty()) return false;
                    const fs::path png = out / fmt::format("fit-status-hover-{}.png", language);
                    return ui::write_image(png, ui::unpremultiply(std::move(shots.front().image))).has_value();
                });
            }
            ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
                loaded, "training", script, [&](ui::App&, ui::host::Host& h) { running = &h; }, std::move(sections)));

            for (const auto& line : cut) ADD_FAILURE() << line;
            if (!size.scale) {
                ASSERT_TRUE(hover_text) << "the status showed no hover text";
                EXPECT_GE(hover_text->Min.x, 0);
                EXPECT_LE(hover_text->Max.x, 1000);
            }
            ASSERT_TRUE(rows) << "the bag editor's list was not drawn";
            EXPECT_LE(rows->first, rows->second + 0.5f) << "the list of five clubs cuts its last row";
        }
    }
}
