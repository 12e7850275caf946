// The 3D flight tiles in the real program under a virtual X display, in English and German: a
// "Ball flight" page with the tee, side and above cameras over the demo range, read back at a few
// pixels (sky above the horizon, ground below it, the Shots segment selected).
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/files/files.h"
#include "support/app_run.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Colour;
using kestrin::test_support::Picture;

// The sky runs from (20, 38, 66) at the top to the haze (74, 110, 142) at the horizon: blue above
// green above red. The ground's stripes and the fairway are green above both.
bool sky(Colour c) { return c[2] > c[1] && c[1] > c[0] && c[2] - c[0] >= 40; }
bool ground(Colour c) { return c[1] > c[0] + 20 && c[1] > c[2] + 10; }

struct Sample {
    const char* what;
    int x, y;
    bool (*is)(Colour);
};

TEST(FlightTileShot, TheBallFlightPageShowsSkyAndGroundForEachCamera) {
    // Tiles of 2, 2 and 1 cells fill the first row of a 1000-point window (five cells).
    constexpr std::string_view PAGE = R"({{"language": "{}", "explorer": {{"pages": [{{"name": "Ball flight", "tiles": [
        {{"kind": "flight", "size": "w2_h2", "camera": "tee"}},
        {{"kind": "flight", "size": "w2_h2", "camera": "side"}},
        {{"kind": "flight", "size": "w1_h2", "camera": "above"}}]}}]}}}})";
    const Sample samples[] = {
        {"tee: sky near the tile's top", 100, 175, sky},
        {"tee: ground below the horizon", 100, 400, ground},
        {"side: sky near the tile's top", 450, 190, sky},
        {"side: ground below the horizon", 600, 420, ground},
        {"above: ground from top to bottom", 850, 300, ground},
        {"above: ground near the bottom", 880, 430, ground},
    };
    for (std::string_view language : {"en", "de"}) {
        SCOPED_TRACE(language);
        kestrin::test_support::AppHome app{"kestrin-flight"};
        fs::create_directories(app.data());
        ASSERT_TRUE(kestrin::files::replace(app.data() / "settings.json", fmt::format(PAGE, language)));
        const fs::path png = app.path() / "flight.png";
        ASSERT_EQ(app.run(fmt::format("PELLIMOR_DEMO=range PELLIMOR_PAGE=shots PELLIMOR_SCREENSHOT='{}'", png.string()), true), 0)
            << app.output();
        const Picture pic = kestrin::test_support::load_picture(png);
        ASSERT_EQ(pic.width, 1000);
        ASSERT_EQ(pic.height, 470);
        for (const Sample& s : samples) {
            const Colour c = pic.at(s.x, s.y);
            EXPECT_TRUE(s.is(c)) << s.what << ": " << c[0] << ", " << c[1] << ", " << c[2];
        }
        // Each tile's Shots / Mean switch sits at its top right with "Shots" selected.
        constexpr Colour SELECTED{61, 111, 230, 255};
        for (auto [x0, x1] : {std::pair{250, 392}, std::pair{640, 780}, std::pair{870, 975}})
            EXPECT_GT(pic.count(SELECTED, x0, 172, x1, 196), 40) << "switch between x " << x0 << " and " << x1;
    }
}

}  // namespace
