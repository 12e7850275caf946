// The log, settings and help pages in the real program under a virtual X display, in English and
// German: each screenshot run ends by itself, and a few sampled pixels show the page's parts.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "support/app_run.h"
#include "support/simulator.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Picture;
using C = kestrin::test_support::Colour;

constexpr C PAGE{11, 18, 32, 255};
constexpr C CARD{22, 33, 58, 255};

struct PageShot : ::testing::Test {
    kestrin::test_support::AppHome app{"kestrin-pages"};

    void language(std::string_view code) {
        ASSERT_TRUE(app.write_data("settings.json", fmt::format(R"({{"language": "{}"}})", code)));
    }

    // A screenshot of one page, in demo mode with a fresh HOME.
    Picture shot(std::string_view page) {
        Picture pic = app.screenshot(fmt::format("PELLIMOR_PAGE={}", page), app.path() / fmt::format("{}.png", page));
        EXPECT_EQ(pic.width, 1000);
        EXPECT_EQ(pic.height, 470);
        return pic;
    }
};

TEST_F(PageShot, LogPageShowsItsHeaderAndFramedBody) {
    const Picture pic = shot("log");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(500, 300), CARD);            // the body frame
    EXPECT_EQ(pic.at(10, 300), PAGE);             // the page margin beside it
    EXPECT_EQ(pic.at(92, 83), (C{43, 61, 99, 255}));  // the debug switch, off
    EXPECT_EQ(pic.at(868, 90), (C{34, 51, 90, 255})); // COPY LOG, enabled (the start line is logged)
    EXPECT_EQ(pic.at(840, 90), PAGE);             // an English caption keeps the button 120 wide
}

TEST_F(PageShot, LogPageInGermanWidensTheCopyButton) {
    language("de");
    const Picture pic = shot("log");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(840, 90), (C{34, 51, 90, 255}));  // "LOG KOPIEREN" is wider than "COPY LOG"
}

TEST_F(PageShot, SettingsPageShowsItsCardsAndFooter) {
    const Picture pic = shot("settings");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(300, 240), CARD);                  // the GSPRO card
    EXPECT_EQ(pic.at(500, 150), PAGE);                  // between the two columns
    EXPECT_EQ(pic.at(142, 369), (C{61, 220, 106, 255})); // the demo's device: the green dot
    EXPECT_EQ(pic.at(650, 168), (C{61, 111, 230, 255}));  // km/h chosen
    EXPECT_EQ(pic.at(650, 212), (C{61, 111, 230, 255}));  // interface scale Auto chosen
    EXPECT_EQ(pic.at(960, 150), CARD);                  // the cards fit: no scroll bar at the right
    EXPECT_EQ(pic.at(880, 462), PAGE);                  // the footer ends on the body's bottom margin
}

TEST_F(PageShot, HelpPageShowsTwoColumnsOfSections) {
    const Picture pic = shot("help");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(480, 100), CARD);  // left section
    EXPECT_EQ(pic.at(960, 100), CARD);  // right section
    EXPECT_EQ(pic.at(492, 300), PAGE);  // the gap between the columns
    EXPECT_EQ(pic.at(750, 355), PAGE);  // the gap between two sections
}

TEST_F(PageShot, HelpPageInGermanStillDraws) {
    language("de");
    const Picture pic = shot("help");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(480, 100), CARD);
    EXPECT_EQ(pic.at(492, 300), PAGE);
}

}  // namespace

TEST_F(PageShot, ShotsPageShowsTheDemoRangeOnItsFirstPage) {
    // The demo's one shot joins the session 2 s after the start, or only once it is dropped 10 s
    // later when no simulator answers; a loaded machine can capture after either. Without a club
    // it would be a fifteenth one, and fifteen chips do not fit the row. The simulator names the
    // driver, so the chips are the range's fourteen clubs whether or not the picture holds it.
    const kestrin::test_support::NamingSimulator simulator;
    ASSERT_TRUE(app.write_data("settings.json", fmt::format(R"({{"gspro_addr": "{}", "check_updates": false}})",
                                                            simulator.address())));
    const Picture pic = app.screenshot("PELLIMOR_DEMO=range PELLIMOR_PAGE=shots", app.path() / "shots.png");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(300, 300), CARD);                    // the table tile
    EXPECT_EQ(pic.at(588, 300), PAGE);                    // the gap between table and dispersion
    EXPECT_EQ(pic.at(760, 150), CARD);                    // the dispersion tile's title row
    EXPECT_EQ(pic.at(250, 74), (C{61, 111, 230, 255}));  // the current page's tab, "Range"
    EXPECT_EQ(pic.at(826, 70), PAGE);                     // between CUSTOMIZE and EXPORT CSV
    EXPECT_EQ(pic.at(97, 108), (C{34, 51, 90, 255}));     // the first club chip, shown
}

TEST_F(PageShot, ShotsPageInGermanWidensTheExportButton) {
    language("de");
    const Picture pic = app.screenshot("PELLIMOR_DEMO=range PELLIMOR_PAGE=shots", app.path() / "shots.png");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(826, 70), (C{34, 51, 90, 255}));  // "CSV EXPORTIEREN" needs more than 150 points
    EXPECT_EQ(pic.at(300, 300), CARD);
}
