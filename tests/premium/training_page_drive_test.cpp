// The training page in the program's main window under a virtual display, over a saved history
// and a journal with a session left running, in a temporary HOME: while the shot hub has not loaded
// the history (its load held back by the test) the session's counts are no result, and the capture
// due at once waits until they are the history's, in English and in German.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/events/events.h"
#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "core/ui/kit/kit.h"
#include "core/ui/ui.h"
#include "premium/files/files.h"
#include "premium/session/record.h"
#include "premium/session/runner.h"
#include "premium/text/german.h"
#include "premium/training/page.h"
#include "drive_support.h"
#include "support/frame_script.h"
#include "support/picture.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace runner = premium::session::runner;
namespace session = premium::session;
namespace kit = kestrin::ui::kit;

namespace {

class TrainingPageDrive : public test_support::PremiumDrive {
protected:
    TrainingPageDrive() : PremiumDrive("kestrin-training-drive") {}

    // The main window at scale 1 in `language`, saved as the window reads it.
    static settings::Settings saved_window(const char* language) {
        settings::Settings loaded;
        loaded.ui_scale = 1.0f;
        loaded.window_size = settings::Pair{1400, 658};
        loaded.language = i18n::Language(language);
        EXPECT_TRUE(loaded.save());
        return loaded;
    }
    // The training page over the hub and the runner, as the module entry hands it over.
    static ui::PageList training_page(const premium::hub::Hub& hub, const runner::Training& training) {
        ui::PageList sections;
        sections.push_back(std::make_unique<premium::training::TrainingPage>(
            hub, nullptr, training, [] { return std::optional<std::vector<premium::bag::Club>>(); }));
        return sections;
    }
    // Where a picture is kept beside the test binary to be looked at; none is there yet.
    static fs::path picture(const std::string& name) {
        const fs::path png = fs::current_path() / "screenshots" / name;
        fs::create_directories(png.parent_path());
        fs::remove(png);
        return png;
    }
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

        const settings::Settings loaded = saved_window(language);
        const fs::path png = picture(fmt::format("training-restored-{}.png", language));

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
            training_page(hub, training)));
        release();

        EXPECT_FALSE(captured_before_load) << "the page was captured before the hub had the history";
        EXPECT_EQ(hub.snapshot()->shots.size(), saved.size());
        const test_support::Picture pic = test_support::load_picture(png);
        ASSERT_EQ(pic.width, 1400) << png;
        EXPECT_GT(pic.count({61, 220, 106, 255}, 0, 0, pic.width / 3, pic.height), 20) << png;
    }
}

// With the simulator connected, PAUSE and then FINISH SESSION pressed while the last ball still
// waits for the simulator's result: both buttons say that they wait, as TAKE BACK does; once the
// result is in, the ball counts and the session ends with it, in English and in German.
TEST_F(TrainingPageDrive, PauseAndFinishPressedWhileABallSettlesSayTheyWait) {
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        i18n::set(i18n::Language(language));
        // A settle delay no slow frame reaches: the simulator's result settles the ball.
        const premium::hub::Hub hub{premium::hub::HubState(true, 60s)};
        hub.with_state([](premium::hub::HubState& s) { s.load({}); });
        runner::Options options;
        options.link = [] { return uint8_t{2}; };
        const runner::Training training = runner::Training::start(hub, runner::Sessions{}, options);

        const settings::Settings loaded = saved_window(language);
        const fs::path png = picture(fmt::format("training-waiting-{}.png", language));

        history::ShotRecord ball;
        ball.time = "2026-10-21T18:40:00+02:00";
        ball.shot_number = 41;
        ball.club_code = "DR";
        ball.delivered = true;
        ball.ball = GsBall{.Speed = 150, .TotalSpin = 2600, .VLA = 12};
        const auto apply = [&](events::Event e) {
            hub.with_state([&](premium::hub::HubState& s) { s.apply(std::move(e), hub.clock().now()); });
        };

        test_support::FrameScript script;
        script.patience = 60s;
        ui::host::Host* running = nullptr;
        training.send(runner::Command::start({"DR", "I7"}, 3));
        script.wait_for([&](ui::App&) { return training.view().session.has_value(); });
        script.wait_for([&](ui::App&) {
            apply(events::ShotRecorded{ball, false});
            return true;
        });
        script.click_node("button", std::string(i18n::tr("PAUSE")));
        script.click_node("button", std::string(i18n::tr("FINISH SESSION")));
        std::vector<std::string> buttons;
        script.wait_for([&](ui::App&) {
            const auto v = training.view();
            return v.session && v.session->pausing && v.session->finishing;
        });
        script.frames_idle(2);  // drawn from that view
        script.wait_for([&](ui::App&) {
            buttons.clear();
            for (const auto& n : kit::access_nodes())
                if (n.role == "button") buttons.push_back(n.label);
            running->main().screenshot();
            return true;
        });
        ui::host::Image image;
        script.wait_for([&](ui::App&) {
            auto shots = running->main().take_screenshots();
            if (shots.empty()) return false;
            image = ui::unpremultiply(std::move(shots.front().image));
            return true;
        });
        script.wait_for([&](ui::App&) {
            apply(events::SimResult{GsproResult{230, 250, 2, 30, 40, std::nullopt}, events::ShotId{ball.time, 41}});
            return true;
        });
        script.wait_for([&](ui::App&) { return training.view().report != nullptr; });
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
            loaded, "training", script, [&](ui::App&, ui::host::Host& h) { running = &h; },
            training_page(hub, training)));

        const auto has = [&](std::string_view label) {
            return std::find(buttons.begin(), buttons.end(), label) != buttons.end();
        };
        EXPECT_TRUE(has(i18n::tr("Pausing\u2026")));
        EXPECT_TRUE(has(i18n::tr("Finishing\u2026")));
        EXPECT_FALSE(has(i18n::tr("FINISH SESSION")));
        // The newest finished session (the journal keeps the one of the language before).
        ASSERT_FALSE(training.sessions()->empty());
        EXPECT_EQ(training.sessions()->front().members.size(), 1u);
        ASSERT_TRUE(ui::write_image(png, image));
    }
}
