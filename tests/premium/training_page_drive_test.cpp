// The training page in the program's main window under a virtual display, over a saved history
// and a journal with a session left running, in a temporary HOME: while the shot hub has not loaded
// the history (its load held back by the test) the session's counts are no result, and the capture
// due at once waits until they are the history's, in English and in German.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "core/ui/ui.h"
#include "premium/files/files.h"
#include "premium/session/record.h"
#include "premium/session/runner.h"
#include "premium/text/german.h"
#include "premium/training/page.h"
#include "held_load.h"
#include "support/frame_script.h"
#include "support/picture.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace runner = premium::session::runner;
namespace session = premium::session;

namespace {

class TrainingPageDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.running()) << "Xvfb could not be started";
        // Once per process, as the program's start-up does.
        static const bool german = (i18n::register_provider("de", premium::translate_de), true);
        (void)german;
    }
    void TearDown() override {
        EXPECT_TRUE(workers.stop().empty());
        i18n::set(i18n::Language("en"));
    }

    test_support::VirtualDisplay display;
    test_support::TempHome home{"kestrin-training-drive"};
    thread::Group workers;
};

}  // namespace

// A session of three shots per club over DR and W3, its three driver shots counted, was running when
// the program ended. After the restart the hub loads the saved history late (held back here): until
// then the page must not show the driver at zero, and a capture due at once must wait; once loaded,
// the driver's row is done (its green dot).
TEST_F(TrainingPageDrive, ARestoredSessionShowsTheHistorysCountsNotZeroBeforeTheLoad) {
    const std::vector<history::ShotRecord> saved = engine::demo_range();
    for (const auto& shot : saved) ASSERT_TRUE(history::append(shot));
    const std::string id = "2026-10-21T18:30:00+02:00";
    std::vector<session::Record> journal{{session::Start{id, 3, {"DR", "W3"}}}};
    for (const auto& shot : saved)
        if (shot.club_code == "DR" && journal.size() < 4)
            journal.push_back({session::Member{id, shot.time, shot.shot_number}});
    for (const auto& record : journal) ASSERT_TRUE(premium::files::append_jsonl(session::JOURNAL, record));

    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        i18n::set(i18n::Language(language));
        const premium::hub::Hub hub{premium::hub::HubState(false, 6s)};
        const runner::Training training = runner::Training::start(hub, runner::Sessions{});

        const auto release = test_support::hold_hub_load(workers, hub);

        settings::Settings loaded;
        loaded.ui_scale = 1.0f;
        loaded.window_size = settings::Pair{1400, 658};
        loaded.language = i18n::Language(language);
        ASSERT_TRUE(loaded.save());
        ui::PageList sections;
        sections.push_back(std::make_unique<premium::training::TrainingPage>(
            hub, nullptr, training, [] { return std::optional<std::vector<premium::bag::Club>>(); }));
        // Kept beside the test binary to be looked at.
        const fs::path png = fs::current_path() / "screenshots" / fmt::format("training-restored-{}.png", language);
        fs::create_directories(png.parent_path());
        fs::remove(png);

        test_support::FrameScript script;
        script.patience = 60s;
        bool captured_before_load = false;
        int held_frames = 0;
        // Frames drawn with the session back and the history held back: the capture must not be
        // taken (a picture being written is one taken).
        script.wait_for([&](ui::App& app) {
            if (app.screenshots.requested) captured_before_load = true;
            if (!training.view().session) return captured_before_load;
            return captured_before_load || ++held_frames >= 30;
        });
        script.wait_for([&](ui::App&) {
            release();
            return true;
        });
        script.wait_for([&](ui::App& app) { return test_support::screenshot_written(app); });
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
            loaded, "training", script,
            [&](ui::App& app, ui::host::Host&) { test_support::screenshot_due_at_once(app, png); },
            std::move(sections)));
        release();

        EXPECT_FALSE(captured_before_load) << "the page was captured before the hub had the history";
        EXPECT_EQ(hub.snapshot()->shots.size(), saved.size());
        const test_support::Picture pic = test_support::load_picture(png);
        ASSERT_EQ(pic.width, 1400) << png;
        EXPECT_GT(pic.count({61, 220, 106, 255}, 0, 0, pic.width / 3, pic.height), 20) << png;
    }
}
