// The play page in the real program under a virtual X display, in English and German: sampled
// pixels of its tiles, boxes, lamps and readiness.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "support/app_run.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Picture;
using C = kestrin::test_support::Colour;

struct PlayPageShot : ::testing::Test {
    kestrin::test_support::AppHome app{"kestrin-play"};

    // The play page of a demo run with a fresh HOME holding `settings` (none when empty).
    Picture shoot(const std::string& settings) {
        if (!settings.empty()) {
            EXPECT_TRUE(app.write_data("settings.json", settings));
        }
        return app.screenshot("PELLIMOR_PAGE=play", app.path() / "play.png");
    }
};

// A demo run without a simulator: empty tiles, the boxes, "NO GSPRO" in amber with its bar, the
// demo's launch monitor connected (green lamp) and the simulator waited for (amber lamp).
void expect_demo_page_without_simulator(const Picture& pic) {
    ASSERT_EQ(pic.width, 1000);
    ASSERT_EQ(pic.height, 470);
    EXPECT_EQ(pic.at(40, 100), (C{22, 33, 58, 255}));   // first BALL tile
    EXPECT_EQ(pic.at(960, 220), (C{22, 33, 58, 255}));  // last CLUB tile
    EXPECT_EQ(pic.at(560, 320), (C{22, 33, 58, 255}));  // LAST SHOT box
    EXPECT_EQ(pic.at(740, 320), (C{22, 33, 58, 255}));  // TEMPO box
    EXPECT_EQ(pic.at(875, 408), (C{242, 179, 61, 255})); // readiness bar
    EXPECT_EQ(pic.at(813, 390), (C{61, 220, 106, 255})); // R10 lamp
    EXPECT_EQ(pic.at(897, 390), (C{242, 179, 61, 255}));  // GSPro lamp
}

TEST_F(PlayPageShot, EnglishAndGermanPagesShowTheirReadiness) {
    const Picture en = shoot("");
    expect_demo_page_without_simulator(en);
    const Picture de = shoot(R"({"language": "de"})");
    expect_demo_page_without_simulator(de);
    // The readiness text in amber; "KEIN GSPRO" is long enough to take the smaller size.
    const int amber_en = en.count(C{242, 179, 61, 255}, 780, 340, 975, 385);
    const int amber_de = de.count(C{242, 179, 61, 255}, 780, 340, 975, 385);
    EXPECT_GT(amber_en, 200);
    EXPECT_GT(amber_de, 200);
    EXPECT_LT(amber_de, amber_en);
}

}  // namespace
