// The overlay windows of the real program on a desktop with a window manager (openbox) and a
// stand-in for the simulator's window: they stay above a full-screen simulator in focus, let
// clicks through and never take the focus, sit just above the simulator when another program is
// in front, and leave the screen while they are hidden; a tile overlay that stepped aside for
// GSPro's menu comes back over it with nothing else of the program on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/files/files.h"
#include "support/desktop.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Desktop;
using kestrin::test_support::eventually;
using kestrin::test_support::load_picture;

// The status overlay and one tile overlay.
constexpr std::string_view SETTINGS =
    R"({"overlay": "top_right", "tile_overlays": [{"pos": "left", "tile": {"kind": "dispersion", "size": "w2_h2"}, "width": 300}]})";
constexpr std::string_view OVERLAY_NAMES = "^Kestrin (Tile )?Overlay";

struct OverlayDesktop : ::testing::Test {
    Desktop desk;

    void SetUp() override {
        ASSERT_TRUE(desk.start()) << desk.failure();
        ASSERT_TRUE(desk.home().write_data("settings.json", SETTINGS));
        ASSERT_TRUE(desk.launch());
    }
    // The overlay windows once both are there.
    std::vector<unsigned long> overlays() {
        std::vector<unsigned long> found;
        EXPECT_TRUE(eventually([&] {
            found = Desktop::windows_named(OVERLAY_NAMES);
            return found.size() == 2;
        })) << desk.output();
        return found;
    }
};

TEST_F(OverlayDesktop, AFullScreenSimulatorInFocusStaysBelowEveryOverlay) {
    const auto shown = overlays();
    ASSERT_EQ(shown.size(), 2u);
    const unsigned long simulator = Desktop::simulator();
    Desktop::sh("wmctrl -a GSPro && wmctrl -r GSPro -b add,fullscreen");
    const auto full_screen = [&] {
        const auto g = Desktop::geometry(simulator);
        return g && g->w == 1920 && g->h == 1080 && Desktop::active_window() == simulator;
    };
    ASSERT_TRUE(eventually(full_screen)) << "the stand-in never went full screen in focus";
    const auto all_above = [&] {
        return std::ranges::all_of(shown, [&](unsigned long o) {
            return Desktop::on_screen(o) && Desktop::stacked_above(o, simulator);
        });
    };
    EXPECT_TRUE(eventually(all_above, std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");

    // The root picture shows the status overlay's amber status word over the stand-in's white.
    const auto status = Desktop::windows_named("^Kestrin Overlay$");
    ASSERT_EQ(status.size(), 1u);
    const auto g = Desktop::geometry(status.front());
    ASSERT_TRUE(g);
    // Raised windows show their content with their next frame: wait for the picture.
    const fs::path root = desk.home().path() / "root.png";
    kestrin::test_support::Picture pic;
    const auto amber_over_white = [&] {
        Desktop::sh(fmt::format("import -window root '{}'", root.string()));
        pic = load_picture(root);
        return pic.count({242, 179, 61, 255}, g->x, g->y, g->x + g->w, g->y + g->h) > 100 &&
               pic.at(960, 1070) == kestrin::test_support::Colour{255, 255, 255, 255};
    };
    EXPECT_TRUE(eventually(amber_over_white, std::chrono::seconds(15))) << pic.width << "x" << pic.height;

    // A click on an overlay goes to the simulator below it, which keeps the focus.
    Desktop::sh(fmt::format("xdotool mousemove {} {} click 1", g->x + g->w / 2, g->y + g->h / 2));
    const std::string under = Desktop::sh("xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'");
    EXPECT_EQ(Desktop::top_level(std::strtoul(under.c_str(), nullptr, 10)), Desktop::top_level(simulator)) << under;
    EXPECT_EQ(Desktop::active_window(), simulator);
    EXPECT_EQ(std::ranges::count(shown, Desktop::focus_window()), 0);
}

TEST_F(OverlayDesktop, HiddenOverlaysLeaveTheScreenWithoutACompositorAndComeBack) {
    struct Case {
        const char* name;
        const char* front;  // the window put in front while the simulator is minimised
    };
    const Case cases[] = {
        {"another program in front", "Notes"},
        {"this program in front", "^Kestrin Connect$"},
    };
    ASSERT_TRUE(desk.start_program({"xlogo", "-name", "Notes", "-geometry", "300x200+100+100"}));
    const auto shown = overlays();
    ASSERT_EQ(shown.size(), 2u);
    const unsigned long simulator = Desktop::simulator();
    ASSERT_NE(simulator, 0u);
    const auto on_screen = [&](bool want) {
        return [&, want] {
            return std::ranges::all_of(shown, [&](unsigned long o) { return Desktop::on_screen(o) == want; });
        };
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop::sh(fmt::format("xdotool windowminimize {0}; xdotool search --name '{1}' windowactivate", simulator,
                                c.front));
        EXPECT_TRUE(eventually(on_screen(false), std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");

        // The simulator back in front: the overlays are where they were.
        Desktop::sh(fmt::format("xdotool windowactivate {}", simulator));
        EXPECT_TRUE(eventually(on_screen(true), std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");
    }
}

TEST_F(OverlayDesktop, AnotherProgramInFrontCoversTheOverlaysJustAboveTheSimulator) {
    ASSERT_TRUE(desk.start_program({"xlogo", "-name", "Notes", "-geometry", "1900x1000+0+0"}));
    const auto shown = overlays();
    ASSERT_EQ(shown.size(), 2u);
    const unsigned long simulator = Desktop::simulator();
    unsigned long notes = 0;
    ASSERT_TRUE(eventually([&] {
        const auto found = Desktop::windows_named("^Notes$");
        notes = found.empty() ? 0 : found.front();
        return notes != 0;
    }));
    // The simulator in front first, so the overlays float; then the other program.
    Desktop::sh(fmt::format("xdotool windowactivate {}", simulator));
    const auto floating = [&] {
        return std::ranges::all_of(shown, [&](unsigned long o) { return Desktop::stacked_above(o, notes); });
    };
    ASSERT_TRUE(eventually(floating, std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");
    Desktop::sh(fmt::format("xdotool windowactivate {}", notes));
    const auto between = [&] {
        return Desktop::active_window() == notes && std::ranges::all_of(shown, [&](unsigned long o) {
                   return Desktop::on_screen(o) && Desktop::stacked_above(o, simulator) &&
                          Desktop::stacked_above(notes, o);
               });
    };
    EXPECT_TRUE(eventually(between, std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");
}

// GSPro ended and started again while the main window is minimised: X gives the new window the id
// of the one that was destroyed, and the overlays float over it again once it is full screen in
// front, as they did over the first.
TEST_F(OverlayDesktop, OverlaysComeBackOverASimulatorStartedAgainUnderTheSameWindowId) {
    const auto shown = overlays();
    ASSERT_EQ(shown.size(), 2u);
    const auto main_window = Desktop::windows_named("^Kestrin Connect$");
    ASSERT_EQ(main_window.size(), 1u);
    const unsigned long first = Desktop::simulator();
    ASSERT_NE(first, 0u);
    const auto full_screen_in_front = [](unsigned long simulator) {
        Desktop::sh("wmctrl -a GSPro && wmctrl -r GSPro -b add,fullscreen");
        return eventually([&] {
            const auto g = Desktop::geometry(simulator);
            return g && g->w == 1920 && g->h == 1080 && Desktop::active_window() == simulator;
        });
    };
    const auto all_above = [&](unsigned long simulator) {
        return [&, simulator] {
            return std::ranges::all_of(shown, [&](unsigned long o) {
                return Desktop::on_screen(o) && Desktop::stacked_above(o, simulator);
            });
        };
    };
    ASSERT_TRUE(full_screen_in_front(first)) << "the stand-in never went full screen in focus";
    Desktop::sh(fmt::format("xdotool windowminimize {}", main_window.front()));
    ASSERT_TRUE(eventually(all_above(first), std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");

    // The stand-in killed and started again until X hands its window the same id: it connects
    // before the test looks for it, and the tries cover a closed client of the test that the
    // server has not let go yet. Meanwhile, with no window in front, the overlays leave the screen
    // (the window manager still names the dead window active).
    const auto none_shown = [&] {
        return std::ranges::none_of(shown, [](unsigned long o) { return Desktop::on_screen(o); });
    };
    unsigned long again = 0;
    for (int tries = 0; tries < 5 && again != first; ++tries) {
        Desktop::sh(fmt::format("xdotool windowkill {}", again ? again : first));
        ASSERT_TRUE(eventually([] { return Desktop::simulator() == 0; })) << "the stand-in did not end";
        ASSERT_TRUE(eventually(none_shown, std::chrono::seconds(15))) << Desktop::sh("xwininfo -root -children");
        ASSERT_TRUE(desk.start_client({"xlogo", "-name", "GSPro", "-geometry", "400x300+700+400"}));
        ASSERT_TRUE(eventually([&] { return (again = Desktop::simulator()) != 0; })) << "the stand-in did not come back";
    }
    ASSERT_EQ(again, first) << "X never gave the new stand-in the same window id";

    ASSERT_TRUE(full_screen_in_front(again)) << "the new stand-in never went full screen in focus";
    EXPECT_TRUE(eventually(all_above(again), std::chrono::seconds(15)))
        << Desktop::sh("xwininfo -root -children") << desk.output();
}

// The main window minimised through the window manager and the status overlay off: while GSPro
// shows its menu no window of the program is on screen, and nothing on the desktop moves until
// GSPro is on the range again; then the tile overlay comes back above GSPro in front.
TEST(OverlayDesktopMenu, ATileOverlayComesBackAboveTheSimulatorWithNoOtherWindowShown) {
    Desktop desk("kestrin-desktop-menu");
    ASSERT_TRUE(desk.start()) << desk.failure();
    // GSPro's folder in its bottle, with its database and its log: outside demo mode the program
    // follows the log.
    const fs::path gspro =
        desk.home().path() / ".cxoffice/GSPro/drive_c/users/crossover/AppData/LocalLow/GSPro/GSPro";
    fs::create_directories(gspro);
    const fs::path log = gspro / "Player.log";
    ASSERT_TRUE(kestrin::files::replace(log, "Starting Main Init\n"));
    Desktop::sh(fmt::format("sqlite3 '{}' 'CREATE TABLE LastShot (ID INTEGER PRIMARY KEY, ShotData TEXT);'",
                            (gspro / "GSPro.db").string()));
    ASSERT_TRUE(desk.home().write_data(
        "settings.json",
        R"({"check_updates": false, "gspro_addr": "127.0.0.1:9", "overlay": "off",
            "tile_overlays": [{"pos": "right", "tile": {"kind": "dispersion", "size": "w2_h2"}, "width": 300}]})"));
    ASSERT_TRUE(desk.launch("", false));

    unsigned long main = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const auto found = Desktop::windows_named("^Kestrin Connect$");
            main = found.empty() ? 0 : found.front();
            return main != 0 && Desktop::on_screen(main);
        },
        std::chrono::seconds(30)))
        << desk.output();
    // GSPro full screen in front, as while playing; then the main window minimised.
    const unsigned long simulator = Desktop::simulator();
    Desktop::sh("wmctrl -a GSPro && wmctrl -r GSPro -b add,fullscreen");
    ASSERT_TRUE(eventually([&] {
        const auto g = Desktop::geometry(simulator);
        return g && g->w == 1920 && g->h == 1080 && Desktop::active_window() == simulator;
    })) << "the stand-in never went full screen in focus";
    Desktop::sh(fmt::format("xdotool windowminimize {}", main));
    ASSERT_TRUE(eventually([&] {
        return !Desktop::on_screen(main) &&
               Desktop::sh(fmt::format("xprop -id {} _NET_WM_STATE", main)).find("_NET_WM_STATE_HIDDEN") !=
                   std::string::npos;
    })) << Desktop::sh(fmt::format("xprop -id {}", main));

    // GSPro's menu read: the tile overlay steps aside, and no window of the program shows.
    constexpr std::string_view TILE = "^Kestrin Tile Overlay 1$";
    ASSERT_TRUE(eventually([&] { return desk.output().find("GSPro is in: Menu") != std::string::npos; }))
        << desk.output();
    ASSERT_TRUE(eventually([&] { return Desktop::windows_named(TILE).empty(); })) << desk.output();

    Desktop::sh(fmt::format("echo 'RangeLevelLoaded()' >> '{}'", log.string()));
    unsigned long tile = 0;
    const auto back = [&] {
        const auto found = Desktop::windows_named(TILE);
        tile = found.empty() ? 0 : found.front();
        return tile != 0 && Desktop::on_screen(tile) && Desktop::stacked_above(tile, simulator);
    };
    ASSERT_TRUE(eventually(back, std::chrono::seconds(10))) << Desktop::sh("xwininfo -root -children") << desk.output();

    // The root picture shows the tile overlay's dark panel over the stand-in's white.
    const auto g = Desktop::geometry(tile);
    ASSERT_TRUE(g);
    const fs::path root = desk.home().path() / "root.png";
    kestrin::test_support::Picture pic;
    const auto drawn_over_white = [&] {
        Desktop::sh(fmt::format("import -window root '{}'", root.string()));
        pic = load_picture(root);
        const long white = pic.count({255, 255, 255, 255}, g->x, g->y, g->x + g->w, g->y + g->h);
        return pic.width == 1920 && white * 10 < g->w * g->h &&
               pic.at(100, 1070) == kestrin::test_support::Colour{255, 255, 255, 255};
    };
    EXPECT_TRUE(eventually(drawn_over_white, std::chrono::seconds(15))) << pic.width << "x" << pic.height;
}

}  // namespace
