// The overlay windows of the real program under a virtual X display: the status overlay's
// capture, a tile overlay window's picture, clicks that pass through the status overlay, a window
// dragged to its place by hand, and tile overlays that step aside while GSPro shows its menu.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "core/files/files.h"
#include "core/settings/settings.h"
#include "support/app_run.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::load_picture;
using kestrin::test_support::Picture;
using C = std::array<int, 4>;

struct Overlays : ::testing::Test {
    kestrin::test_support::AppHome app{"kestrin-overlay"};

    void write_settings(std::string_view json) const {
        kestrin::test_support::write_file(app.data() / "settings.json", json);
    }
    kestrin::settings::Settings saved_settings() const {
        auto text = kestrin::files::read_all(app.data() / "settings.json").value_or("");
        return kestrin::settings::Settings::from_json(text).value_or(kestrin::settings::Settings{});
    }
    // The value after "key " on the line the script printed, or "".
    std::string printed(std::string_view key) const {
        std::istringstream in(app.output());
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(std::string(key) + " ")) return line.substr(key.size() + 1);
        return {};
    }
};

// The style written in full, as the settings file holds it.
std::string style_json(float scale, bool one_line) {
    return fmt::format(
        R"({{"scale": {}, "one_line": {}, "opacity": 0.85, "layout": [["status", "club"], ["ball_speed", "club_speed"],
           ["smash", "spin"], ["vla", "hla"], ["pin", "battery"], ["impact_side", null], ["impact_top", null]]}})",
        scale, one_line);
}

TEST_F(Overlays, CaptureShowsTheStatusOverlay) {
    struct Case {
        const char* name;
        std::string settings;
        int height;  // (content + 4) × scale
        float scale;
    };
    const Case cases[] = {
        {"two rows with pictures", "{}", 100, 1.0f},
        {"one row at 150 % in German",
         fmt::format(R"({{"language": "de", "overlay_style": {}}})", style_json(1.5f, true)), 66, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(c.settings);
        const fs::path shot = app.path() / "overlay.png";
        fs::remove(shot);
        ASSERT_EQ(app.run(fmt::format("PELLIMOR_SCREENSHOT_OVERLAY='{}'", shot.string()), true), 0) << app.output();
        EXPECT_NE(app.output().find("Screenshot saved: ~/overlay.png"), std::string::npos) << app.output();
        const Picture pic = load_picture(shot);
        ASSERT_EQ(pic.height, c.height);
        ASSERT_GT(pic.width, 300 * c.scale);
        // The accent bar down the left edge and the status word in GSPro's absence: amber.
        const int bar = static_cast<int>(std::lround(5 * c.scale));
        EXPECT_EQ(pic.at(bar, c.height / 2), (C{242, 179, 61, 255}));
        EXPECT_GT(pic.count({242, 179, 61, 255}, static_cast<int>(20 * c.scale), 0, static_cast<int>(160 * c.scale),
                            c.height),
                  100);
        // The panel (11,18,32) at its opacity, or opaque where the display shows no alpha.
        const C panel = pic.at(pic.width - static_cast<int>(6 * c.scale), c.height / 2);
        EXPECT_NEAR(panel[0], 11, 1);
        EXPECT_NEAR(panel[1], 18, 1);
        EXPECT_NEAR(panel[2], 32, 1);
    }
}

TEST_F(Overlays, HandEditedValuesOutOfRangeStillStartToAWindow) {
    // Values the overlay page never writes, edited into the file by hand: each is left out with a
    // line in the log, and the program comes up with its overlay window at the default size.
    struct Case {
        std::string value;  // as written in the file
        bool tile;          // a tile overlay's width, else the status overlay's scale
    };
    const Case cases[] = {
        {"0", false},    {"-1", false},    {"14", false},   {"20", false},     {"50", false},
        {"1e30", false}, {"-100", true},   {"40000", true}, {"1e38", true},    {"20000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        write_settings(c.tile ? fmt::format(R"({{"tile_overlays": [{{"pos": "right", "tile": {{"kind": "dispersion",
                                              "size": "w2_h2"}}, "width": {}}}]}})",
                                            c.value)
                              : fmt::format(R"({{"overlay_style": {{"scale": {}}}}})", c.value));
        ASSERT_EQ(app.run_script(fmt::format(R"sh(
"$APP" > app.txt 2>&1 &
app=$!
# Waits on what the program does, not on a time: under the thread check on a busy machine it
# takes long to come up. First its window, then the window's size, while the program runs.
window=""
while [ -z "$window" ] && kill -0 $app 2>/dev/null; do
  window=$(xdotool search --name '{}' | head -1)
  [ -n "$window" ] || sleep 0.2
done
WIDTH=0 HEIGHT=0
while [ -n "$window" ] && kill -0 $app 2>/dev/null; do
  eval $(xdotool getwindowgeometry --shell "$window")
  [ "{}" = "{}" ] && break
  sleep 0.2
done
echo "size $WIDTH $HEIGHT"
kill -0 $app && echo "running"
kill $app
wait $app
cat app.txt
)sh",
                                             c.tile ? "^Kestrin Tile Overlay 1$" : "^Kestrin Overlay$",
                                             c.tile ? "$WIDTH $HEIGHT" : "$HEIGHT", c.tile ? "364 274" : "100")),
                  0)
            << app.output();
        const std::string out = app.output();
        // The default sizes: a tile overlay 360 points wide, the status overlay at 100 %.
        int w = 0, h = 0;
        std::istringstream(printed("size")) >> w >> h;
        EXPECT_EQ(h, c.tile ? 274 : 100) << out;
        if (c.tile) EXPECT_EQ(w, 364) << out;
        else EXPECT_GT(w, 300) << out;
        EXPECT_NE(out.find("running"), std::string::npos) << out;
        EXPECT_NE(out.find(fmt::format("Settings: left out {} (invalid value: ", c.value)), std::string::npos) << out;
        EXPECT_NE(out.find(c.tile ? "expected a tile overlay width from 120 to 1600)" : "expected an overlay scale from 0.5 to 3)"),
                  std::string::npos)
            << out;
    }
}

TEST_F(Overlays, CaptureOfAnOverlayThatIsOffIsSkippedAndTheRunEnds) {
    write_settings(R"({"overlay": "off"})");
    const fs::path shot = app.path() / "overlay.png";
    ASSERT_EQ(app.run(fmt::format("PELLIMOR_SCREENSHOT_OVERLAY='{}'", shot.string()), true), 0) << app.output();
    EXPECT_NE(app.output().find("Screenshot: overlay is off (Settings) – skipping it."), std::string::npos)
        << app.output();
    EXPECT_FALSE(fs::exists(shot));
}

TEST_F(Overlays, ATileOverlayWindowShowsItsTileUnderItsHeading) {
    write_settings(
        R"({"tile_overlays": [{"pos": "right", "tile": {"kind": "dispersion", "size": "w2_h2"}, "width": 300}]})");
    const fs::path shot = app.path() / "tile.png";
    ASSERT_EQ(app.run_script(fmt::format(R"sh("$DRIVE" capture '{}' 1)sh", shot.string())), 0) << app.output();
    EXPECT_NE(app.output().find("captured"), std::string::npos) << app.output();
    const Picture pic = load_picture(shot);
    // The content (300 wide, the tile's height) with 2 points around it.
    ASSERT_EQ(pic.width, 304);
    ASSERT_GT(pic.height, 100);
    // The heading's letters in the label colour, in the band above its rule.
    EXPECT_GT(pic.count({159, 176, 208, 255}, 10, 4, 150, 28), 30);
    // The card at the overlay's opacity over the panel colour the display leaves behind it.
    const C card = pic.at(pic.width / 2, 5);
    EXPECT_NEAR(card[0], 20, 1);
    EXPECT_NEAR(card[1], 31, 1);
    EXPECT_NEAR(card[2], 54, 1);
    // Below the rule the tile's own body draws the demo session's shots: much of it is not bare card.
    int drawn = 0;
    for (int y = 40; y < pic.height - 10; ++y)
        for (int x = 12; x < pic.width - 12; ++x) {
            const C p = pic.at(x, y);
            drawn += std::abs(p[0] - card[0]) + std::abs(p[1] - card[1]) + std::abs(p[2] - card[2]) > 12;
        }
    EXPECT_GT(drawn, 1000);
}

TEST_F(Overlays, ClicksOnTheStatusOverlayReachTheWindowBelow) {
    // At the top left the overlay lies over the main window.
    write_settings(R"({"overlay": "top_left"})");
    ASSERT_EQ(app.run_script(R"sh(
"$APP" > app.txt 2>&1 &
app=$!
overlay=$(timeout 30 xdotool search --sync --name '^Kestrin Overlay$' | head -1)
main=$(timeout 30 xdotool search --sync --name '^Kestrin Connect$' | head -1)
echo "overlay $overlay"
echo "main $main"
# On a slow machine the window shows before the program has put it in its place and set its
# properties: wait for both, at most 20 s.
for i in $(seq 100); do
  eval $(xdotool getwindowgeometry --shell "$overlay")
  [ "$X $Y" = "14 14" ] && xprop -id "$overlay" _NET_WM_STATE | grep -q ABOVE && break
  sleep 0.2
done
echo "geometry $X $Y $WIDTH $HEIGHT"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
eval $(xdotool getmouselocation --shell)
echo "under $WINDOW"
echo "properties $(xprop -id "$overlay" _NET_WM_STATE WM_HINTS | tr '\n\t' '  ')"
kill $app
)sh"),
              0)
        << app.output();
    const std::string overlay = printed("overlay"), main = printed("main");
    ASSERT_FALSE(overlay.empty()) << app.output();
    ASSERT_FALSE(main.empty()) << app.output();
    EXPECT_EQ(printed("geometry").substr(0, 6), "14 14 ") << app.output();
    EXPECT_EQ(printed("under"), main) << app.output();
    // Above the others, in no task bar or pager, and never given the keyboard focus.
    const std::string props = printed("properties");
    for (const char* want : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                             "Client accepts input or input focus: False"})
        EXPECT_NE(props.find(want), std::string::npos) << want << "\n" << props;
}

TEST_F(Overlays, AWindowMovedByHandTakesTheMouseAndStoresItsSpot) {
    struct Case {
        const char* name;
        const char* drive;  // which window the drive puts into move mode
        const char* title;
        const char* settings;
    };
    const Case cases[] = {
        {"status overlay", "status", "^Kestrin Overlay$", "{}"},
        {"tile overlay", "tile", "^Kestrin Tile Overlay 1$",
         R"({"tile_overlays": [{"pos": "right", "tile": {"kind": "dispersion", "size": "w2_h2"}, "width": 300}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(c.settings);
        ASSERT_EQ(app.run_script(fmt::format(R"sh(
"$DRIVE" {0} > drive.txt 2>&1 &
drive=$!
# Each step waits until the program has taken the one before.
until_said() {{ for i in $(seq 150); do [ $(grep -c "$1" drive.txt) -ge ${{2:-1}} ] && return 0; sleep 0.2; done; echo "never said: $1"; return 1; }}
window=$(timeout 30 xdotool search --sync --name '{1}' | head -1)
echo "window $window"
# On a slow machine the window shows before the program has put it in its place and into move
# mode: point at its middle until it takes the mouse, at most 20 s.
for i in $(seq 200); do
  eval $(xdotool getwindowgeometry --shell "$window")
  x=$((X + WIDTH / 2)); y=$((Y + HEIGHT / 2))
  xdotool mousemove $((x + i % 2)) $y; sleep 0.1
  eval $(xdotool getmouselocation --shell)
  [ "$WINDOW" = "$window" ] && break
done
echo "grabbed $WINDOW"
xdotool mousedown 1
until_said began
xdotool mousemove --sync $((x - 150)) $((y + 100))
until_said "^at " 2
xdotool mousemove --sync $((x - 300)) $((y + 200))
until_said "^at " 3
xdotool mouseup 1
until_said dropped
eval $(xdotool getwindowgeometry --shell "$window")
echo "dropped $X $Y $WIDTH $HEIGHT"
xdotool mousemove --sync $((X + 20)) $((Y + 20))
eval $(xdotool getmouselocation --shell)
echo "under $WINDOW"
kill $drive
)sh",
                                             c.drive, c.title)),
                  0)
            << app.output();
        const std::string window = printed("window");
        ASSERT_FALSE(window.empty()) << app.output();
        // Being moved, the window takes the mouse; dropped, it lets it through again.
        EXPECT_EQ(printed("grabbed"), window) << app.output();
        EXPECT_NE(printed("under"), window) << app.output();

        float x = 0, y = 0, w = 0, h = 0;
        std::istringstream(printed("dropped")) >> x >> y >> w >> h;
        ASSERT_GT(w, 0) << app.output();
        const auto s = saved_settings();
        const auto spot = std::string_view(c.drive) == "status"
                              ? s.overlay_spot
                              : (s.tile_overlays.empty() ? std::nullopt : s.tile_overlays[0].spot);
        ASSERT_TRUE(spot) << kestrin::files::read_all(app.data() / "settings.json").value_or("");
        // The spot is where the window stands, as fractions of the room the screen leaves it.
        EXPECT_NEAR((*spot)[0], x / (1920 - w), 0.002);
        EXPECT_NEAR((*spot)[1], y / (1080 - h), 0.002);
        // It is kept in the arrangement too, so switching arrangements does not lose it.
        ASSERT_FALSE(s.arrangements.empty());
        const auto kept = std::string_view(c.drive) == "status" ? s.arrangements[0].overlay_spot
                                                                : s.arrangements[0].tiles.at(0).spot;
        EXPECT_EQ(kept, spot);
    }
}

TEST_F(Overlays, TileOverlaysStepAsideWhileGSProShowsItsMenu) {
    // GSPro's folder in its bottle, with its log; the program follows the log outside demo mode.
    const fs::path gspro = app.path() / ".cxoffice/GSPro/drive_c/users/crossover/AppData/LocalLow/GSPro/GSPro";
    kestrin::test_support::write_file(gspro / "Player.log", "Starting Main Init\n");
    write_settings(
        R"({"check_updates": false, "gspro_addr": "127.0.0.1:9",
            "tile_overlays": [{"pos": "right", "tile": {"kind": "dispersion", "size": "w2_h2"}, "width": 300}]})");
    ASSERT_EQ(app.run_script(fmt::format(R"sh(
log='{}/Player.log'
sqlite3 "$(dirname "$log")/GSPro.db" 'CREATE TABLE LastShot (ID INTEGER PRIMARY KEY, ShotData TEXT);'
"$APP" > app.txt 2>&1 &
app=$!
timeout 30 xdotool search --sync --name '^Kestrin Overlay$' > /dev/null
# Gone once the log has been read (the first frames may come before).
gone() {{ for i in $(seq 100); do xdotool search --name '^Kestrin Tile Overlay 1$' > /dev/null || return 0; sleep 0.2; done; return 1; }}
gone && echo "menu hidden"
xdotool search --name '^Kestrin Overlay$' > /dev/null && echo "menu status shown"
echo 'RangeLevelLoaded()' >> "$log"
timeout 30 xdotool search --sync --name '^Kestrin Tile Overlay 1$' > /dev/null && echo "range shown"
echo 'Starting Main Init' >> "$log"
gone && echo "menu again hidden"
kill $app
cat app.txt
)sh",
                                         gspro.string()),
                             false),
              0)
        << app.output();
    const std::string out = app.output();
    EXPECT_NE(out.find("menu hidden"), std::string::npos) << out;
    EXPECT_NE(out.find("menu status shown"), std::string::npos) << out;
    EXPECT_NE(out.find("range shown"), std::string::npos) << out;
    EXPECT_NE(out.find("menu again hidden"), std::string::npos) << out;
}

}  // namespace
