// The shots page's table, details and dispersion tiles in the real program under a virtual X
// display, in English and German: the demo range on the "Range" page, and the "Data" page of a
// settings file that puts it first. Sampled pixels show what each tile painted.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "support/app_run.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Picture;
using C = kestrin::test_support::Colour;

constexpr C FIELD{35, 80, 47, 255};      // the dispersion's grass
constexpr C BAND{44, 92, 55, 255};       // its centre band
constexpr C CELL{214, 222, 238, 255};    // table cells
constexpr C HEADER{127, 143, 176, 255};  // table headers
constexpr C VALUE{255, 255, 255, 255};   // details values
constexpr C LABEL{159, 176, 208, 255};   // details labels

// The "Data" page alone: a wide table and the details, side by side in a larger window.
constexpr std::string_view DATA_FIRST = R"({
  "language": "LANG", "window_size": [1400, 700], "ui_scale": 1.0,
  "explorer": {"pages": [{"name": "Data", "tiles": [{"kind": "table", "size": "w4_h2"}, {"kind": "details", "size": "w2_h2"}]}]}
})";

struct TileShot : ::testing::TestWithParam<std::string_view> {
    kestrin::test_support::AppHome app{"kestrin-tiles-shot"};

    void settings(std::string_view text) {
        std::string body(text);
        body.replace(body.find("LANG"), 4, GetParam());
        ASSERT_TRUE(app.write_data("settings.json", body));
    }
    Picture shot(int width, int height) {
        Picture pic = app.screenshot("PELLIMOR_DEMO=range PELLIMOR_PAGE=shots", app.path() / "shots.png");
        EXPECT_EQ(pic.width, width);
        EXPECT_EQ(pic.height, height);
        return pic;
    }
};

}  // namespace

TEST_P(TileShot, RangePageShowsTheTableRowsAndTheDispersionField) {
    settings(R"({"language": "LANG"})");
    const Picture pic = shot(1000, 470);
    ASSERT_EQ(pic.width, 1000);
    // The table (left three columns): header texts and the rows of the demo's shots.
    EXPECT_GT(pic.count(HEADER, 18, 165, 580, 192), 30);
    EXPECT_GT(pic.count(CELL, 18, 192, 580, 460), 300);
    // The dispersion (the next two columns): grass, the band and the clubs' dots over it.
    EXPECT_GT(pic.count(FIELD, 600, 160, 960, 450), 20000);
    EXPECT_GT(pic.count(BAND, 600, 160, 960, 450), 20000);
}

TEST_P(TileShot, DataPageShowsTheTableAndTheNewestShotsDetails) {
    settings(DATA_FIRST);
    const Picture pic = shot(1400, 700);
    ASSERT_EQ(pic.width, 1400);
    EXPECT_GT(pic.count(HEADER, 18, 165, 790, 192), 50);
    EXPECT_GT(pic.count(CELL, 18, 192, 790, 495), 500);
    // The details: the club's name, labels on the left of each column, white values on the right.
    EXPECT_GT(pic.count(VALUE, 805, 165, 1185, 185), 10);
    EXPECT_GT(pic.count(LABEL, 805, 195, 1185, 360), 100);
    EXPECT_GT(pic.count(VALUE, 805, 195, 1185, 360), 50);
}

INSTANTIATE_TEST_SUITE_P(Languages, TileShot, ::testing::Values("en", "de"));
