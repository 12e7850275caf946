// The CSV export through the program's own frame loop on a virtual display, with a stand-in for
// zenity on PATH that keeps its save dialog open until the test lets it answer: the frames go on
// meanwhile, a shot recorded then is drawn at once, a second export is refused, and the chosen
// file is written once the dialog answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/files/files.h"
#include "core/i18n/i18n.h"
#include "core/recorder/recorder.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/ui.h"
#include "support/env_guard.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace explorer = kestrin::ui::explorer;
namespace fs = std::filesystem;

namespace {

// A zenity that notes it was asked, waits (20 s at most) for the file "go", notes that it
// closed, and answers the path in "answer" (none: cancelled).
void stand_in_zenity(const fs::path& bin, const fs::path& dir) {
    const fs::path program = bin / "zenity";
    test_support::write_file(program, fmt::format(R"(#!/bin/sh
: > '{0}/asked'
i=0
while [ ! -e '{0}/go' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
: > '{0}/closed'
[ -e '{0}/go' ] && cat '{0}/answer'
exit 0
)",
                                                  dir.string()));
    fs::permissions(program, fs::perms::owner_all);
}

explorer::ShotsPage& shots_page(ui::App& app) {
    for (auto& page : app.pages)
        if (auto* shots = dynamic_cast<explorer::ShotsPage*>(page.get())) return *shots;
    throw std::logic_error("no shots page");
}

}  // namespace

TEST(ExportWindow, TheFramesGoOnWhileTheSaveDialogIsOpen) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-export-window"};
    const fs::path bin = home.path() / "bin";
    stand_in_zenity(bin, home.path());
    test_support::write_file(home.path() / "answer", (home.path() / "export.csv").string() + "\n");
    const test_support::EnvGuard path("PATH", bin.string() + ":" + std::getenv("PATH"));
    i18n::set(i18n::Language("en"));
    state::start_demo();  // the eight sample shots of this session

    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1400, 700};
    ASSERT_TRUE(loaded.save());

    test_support::FrameScript script;
    script.patience = 60s;
    const auto shown = [](ui::App& app) { return app.explorer.shown.list ? app.explorer.shown.list->shots.size() : 0; };
    script.wait_for([&](ui::App& app) { return shown(app) == 8; });
    script.click_node("button", "EXPORT CSV");
    script.frames_idle(3);  // the layout dialog takes its place
    script.click_node("button", "Kestrin Connect");
    script.wait_for([&](ui::App&) { return fs::exists(home.path() / "asked"); });

    // The dialog is open. The page says so, and EXPORT CSV refuses a second export.
    std::optional<std::string> status_while_open;
    script.wait_for([&](ui::App& app) {
        status_while_open = shots_page(app).status;
        return true;
    });
    script.click_node("button", "EXPORT CSV");
    bool second_refused = false;
    script.wait_for([&](ui::App& app) {
        second_refused = !app.explorer.export_open;
        return true;
    });
    // A shot recorded now shows at once, with the dialog still open.
    script.wait_for([&](ui::App&) {
        const engine::TestShot t = engine::test_shot();
        recorder::record_shot(t.ball, t.club, std::nullopt, true, 4242, false);
        return true;
    });
    bool drawn_while_open = false;
    script.wait_for([&](ui::App& app) {
        if (shown(app) != 9) return false;
        drawn_while_open = !fs::exists(home.path() / "closed");
        test_support::write_file(home.path() / "go", "");
        return true;
    });
    // The answer arrives afterwards, and the file is written.
    std::optional<std::string> status_after;
    script.wait_for([&](ui::App& app) {
        status_after = shots_page(app).status;
        return status_after && status_after->starts_with("Exported");
    });
    EXPECT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script));

    EXPECT_EQ(status_while_open, "Waiting for the save dialog …");
    EXPECT_TRUE(second_refused);
    EXPECT_TRUE(drawn_while_open) << "the shot was drawn only after the dialog had closed";
    // The export holds the shots shown when it was chosen.
    EXPECT_EQ(status_after, "Exported 8 shots to ~/export.csv");
    const auto written = files::read_all(home.path() / "export.csv");
    ASSERT_TRUE(written);
    EXPECT_EQ(std::ranges::count(*written, '\n'), 9);  // the header and one row a shot
}
