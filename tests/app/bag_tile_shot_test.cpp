// The bag tile in the real program under a virtual X display, over the demo range: a page with a
// 3 × 2 bag tile, in English and German. With a bag the tile shows the gapping table and, beside it,
// the chart; without one it proposes the bag from the shots. Sampled pixels show the parts; the
// pictures are kept next to the test's HOME for a look.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/i18n/i18n.h"
#include "core/json/json.h"
#include "core/settings/settings.h"
#include "support/app_run.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Picture;
using C = kestrin::test_support::Colour;

constexpr C CHART{35, 80, 47, 255};
constexpr C PRIMARY{61, 111, 230, 255};

struct BagShot : ::testing::Test {
    kestrin::test_support::AppHome app{"kestrin-bag-shot"};

    // Settings with one page: a 3 × 2 bag tile over all shots at its left, a window of 1400 × 658.
    void settings(std::string_view language) {
        kestrin::settings::Settings s;
        s.language = kestrin::i18n::Language(language);
        s.window_size = kestrin::settings::Pair{1400, 658};
        s.ui_scale = 1.0f;
        kestrin::settings::Tile t;
        t.kind = "bag";
        t.size = kestrin::settings::TileSize::W3H2;
        t.extra["period"] = kestrin::json::Value::string("all");
        kestrin::settings::Tile table;
        table.kind = "table";
        s.explorer.pages = {kestrin::settings::ExplorerPage{"Bag", {t, table}}};
        ASSERT_TRUE(app.write_data("settings.json", *s.to_text()));
    }
    // The demo range's fourteen clubs as the bag, one with a description.
    void bag() {
        std::string clubs;
        for (const auto& c : kestrin::engine::DEMO_CLUBS)
            clubs += fmt::format(R"({}{{"code": "{}", "description": "{}"}})", clubs.empty() ? "" : ", ", c.club,
                                 c.club == std::string_view("I7") ? "7 \u00b7 soft" : "");
        ASSERT_TRUE(app.write_data("premium/bag.json", fmt::format(R"({{"clubs": [{}]}})", clubs)));
    }
    Picture shot(std::string_view name) {
        const fs::path png = app.path() / fmt::format("{}.png", name);
        Picture pic = app.screenshot("PELLIMOR_DEMO=range PELLIMOR_PAGE=shots", png);
        // Kept for a look after the run.
        std::error_code ignored;
        fs::copy_file(png, fs::temp_directory_path() / fmt::format("kestrin-bag-{}.png", name),
                      fs::copy_options::overwrite_existing, ignored);
        return pic;
    }
};

// The 3 × 2 tile spans x 18–598: the table takes its left 360 points (to about x 386), the chart part
// runs from 10 points right of it to the tile's right edge. Its green shows in the middle of that
// part, and the table's part has none of it.
int chart_pixels(const Picture& pic, int x0, int x1) { return pic.count(CHART, x0, 200, x1, 500); }

}  // namespace

TEST_F(BagShot, TableAndChartOnAWideTile) {
    settings("en");
    bag();
    const Picture pic = shot("table-en");
    ASSERT_EQ(pic.width, 1400);
    EXPECT_GT(chart_pixels(pic, 420, 570), 10000);  // the chart
    EXPECT_EQ(chart_pixels(pic, 30, 370), 0);        // the table
}

TEST_F(BagShot, TableAndChartInGerman) {
    settings("de");
    bag();
    const Picture pic = shot("table-de");
    ASSERT_EQ(pic.width, 1400);
    EXPECT_GT(chart_pixels(pic, 420, 570), 10000);
    EXPECT_EQ(chart_pixels(pic, 30, 370), 0);
}

TEST_F(BagShot, WithoutABagTheShotsProposeOne) {
    settings("en");
    const Picture pic = shot("proposal-en");
    ASSERT_EQ(pic.width, 1400);
    EXPECT_GT(pic.count(PRIMARY, 30, 100, 450, 200), 500);  // CONFIRM
    EXPECT_EQ(chart_pixels(pic, 30, 590), 0);
}
