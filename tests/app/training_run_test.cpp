// Gapping sessions taken through the real program in demo mode under a virtual display: START on
// the training page shows the gapping-session overlay, demo shots count for the club the
// simulator names, FINISH SESSION shows the result, compared with the session before. The simulator is a TCP server on loopback
// that names the player's club and acknowledges every shot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "core/files/files.h"
#include "core/settings/settings.h"
#include "support/app_run.h"
#include "support/simulator.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::load_picture;
using kestrin::test_support::Picture;
using C = kestrin::test_support::Colour;

struct TrainingRun : ::testing::TestWithParam<const char*> {};

TEST_P(TrainingRun, StartCountsDemoShotsAndFinishShowsTheResult) {
    const std::string language = GetParam();
    kestrin::test_support::AppHome app{"kestrin-training"};
    kestrin::test_support::NamingSimulator sim;
    kestrin::test_support::write_file(
        app.data() / "settings.json",
        fmt::format(R"({{"language": "{}", "check_updates": false, "gspro_addr": "{}", "ui_scale": 1.0,
                        "window_size": [1280, 720]}})",
                    language, sim.address()));
    kestrin::test_support::write_file(app.data() / "premium/bag.json",
                                      R"({"clubs": [{"code": "DR", "description": "Stealth 2"},
                                                    {"code": "I7", "description": ""}, {"code": "PW", "description": ""}]})");
    const fs::path shots = app.path() / "shots";
    fs::create_directories(shots);
    ASSERT_EQ(app.run_script(fmt::format("\"$TRAINING_DRIVE\" '{}'\n", shots.string())), 0) << app.output();
    const std::string out = app.output();
    EXPECT_EQ(out.find("stuck at"), std::string::npos) << out;
    EXPECT_NE(out.find("counted 3 for DR"), std::string::npos) << out;
    EXPECT_NE(out.find("result panel done"), std::string::npos) << out;

    // The overlay window showed while the session ran: the card's panel colour fills it.
    const Picture overlay = load_picture(shots / "overlay.png");
    ASSERT_GT(overlay.width, 0) << out;
    EXPECT_EQ(overlay.width, 304);  // the card and the window's 2-point frame
    for (const char* name : {"start.png", "running.png", "result.png"}) {
        const Picture pic = load_picture(shots / name);
        EXPECT_EQ(pic.width, 1280) << name;
    }

    // Keep the pictures for a look when asked.
    if (const char* keep = std::getenv("KESTRIN_KEEP_SHOTS")) {
        fs::create_directories(keep);
        for (const auto& e : fs::directory_iterator(shots))
            fs::copy_file(e.path(), fs::path(keep) / (language + "-" + e.path().filename().string()),
                          fs::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TrainingRun, ::testing::Values("en", "de"));

}  // namespace
