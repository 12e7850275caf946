// The shots page in the program's own frame loop on a virtual display, with the real history file:
// "All time" over a history that cannot be read says so on each default page, in English and
// German; the captures are kept for a look.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/ui.h"
#include "support/frame_script.h"
#include "support/picture.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct UnreadableHistory : ::testing::TestWithParam<const char*> {};

// A FIFO where the history should be: nothing reads it, and the page says the shots cannot be read
// on each default page, rather than that none were saved.
TEST_P(UnreadableHistory, AllTimeSaysTheSavedShotsCannotBeRead) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-unreadable-history"};
    history::PERSIST = true;
    i18n::set(i18n::Language(GetParam()));
    const fs::path file = *history::file_path();
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::vector<history::ShotRecord> before = std::exchange(state::lock()->session, {});

    settings::Settings loaded;
    loaded.language = i18n::Language(GetParam());
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1000, 470};
    ASSERT_TRUE(loaded.save());

    // One run of the window for each default page: the capture ends its run.
    const fs::path shots_dir = fs::current_path() / "screenshots";
    fs::create_directories(shots_dir);
    for (size_t page = 0; page < loaded.explorer.pages.size(); ++page) {
        SCOPED_TRACE(loaded.explorer.pages[page].name);
        const fs::path png = shots_dir / fmt::format("unreadable-history-{}-{}.png", page, GetParam());
        fs::remove(png);
        test_support::FrameScript script;
        script.patience = 60s;
        script.wait_for([&](ui::App& app) {
            if (!app.explorer.shown.unreadable) return false;
            test_support::screenshot_due_at_once(app, png);
            return true;
        });
        script.wait_for([](ui::App& app) { return test_support::screenshot_written(app); });
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script, [&](ui::App& app, ui::host::Host&) {
            for (auto& p : app.pages)
                if (p->id() == "shots") {
                    auto shots = std::make_unique<ui::explorer::ShotsPage>();
                    shots->scope = 1;
                    p = std::move(shots);
                }
            app.explorer.current_page = page;
        }));
        const test_support::Picture pic = test_support::load_picture(png);
        ASSERT_EQ(pic.width, 1000) << png;
        // The note in the filter row, right of its chips, in the text colour.
        EXPECT_GT(pic.count(test_support::Colour{214, 222, 238, 255}, 250, 100, 1000, 130), 100) << png;
    }
    state::lock()->session = std::move(before);
    i18n::set(i18n::Language("en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, UnreadableHistory, ::testing::Values("en", "de"));

}  // namespace
