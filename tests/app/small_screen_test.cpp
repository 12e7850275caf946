// The real program at 150 % on a 1366 × 768 screen with a window manager (openbox), in English and
// German: the scaled minimum (1500 × 705) is more than the screen holds, yet the window with its
// frame fits the screen, so the last tab (Settings) and SAVE are on it. The root window's picture
// is kept beside the test binary to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "support/desktop.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Desktop;
using kestrin::test_support::eventually;

TEST(SmallScreen, AtOneHundredFiftyPercentTheWindowFitsTheScreen) {
    const fs::path out = fs::current_path() / "screenshots";
    fs::create_directories(out);
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        Desktop desk("kestrin-small-screen", "1366x768x24");
        ASSERT_TRUE(desk.start()) << desk.failure();
        ASSERT_TRUE(desk.home().write_data("settings.json",
                                           fmt::format(R"({{"ui_scale": 1.5, "language": "{}"}})", language)));
        ASSERT_TRUE(desk.launch("PELLIMOR_PAGE=settings"));

        unsigned long main = 0;
        ASSERT_TRUE(eventually([&] {
            const auto found = Desktop::windows_named("^Kestrin Connect$");
            if (found.empty()) return false;
            main = found.front();
            return true;
        })) << desk.output();
        // The window with its frame inside the screen (a frame the window manager kept to the screen
        // may hold a larger window, cut at the screen's edge), and its content as wide as the screen
        // lets it.
        std::optional<kestrin::test_support::Geometry> frame, content;
        const auto inside = [](const std::optional<kestrin::test_support::Geometry>& g) {
            return g && g->x >= 0 && g->y >= 0 && g->x + g->w <= 1366 && g->y + g->h <= 768;
        };
        const auto fits = [&] {
            frame = Desktop::geometry(Desktop::top_level(main));
            content = Desktop::geometry(main);
            return inside(frame) && inside(content);
        };
        const auto text = [](const std::optional<kestrin::test_support::Geometry>& g) {
            return g ? fmt::format("{}×{} at {},{}", g->w, g->h, g->x, g->y) : std::string("none");
        };
        EXPECT_TRUE(eventually(fits, std::chrono::seconds(15)))
            << "frame " << text(frame) << ", window " << text(content) << "\n"
            << desk.output();
        if (content) {
            EXPECT_GE(content->w, 1300) << "the window shrank more than the screen asks";
        }

        const fs::path png = out / fmt::format("small-screen-150-{}.png", language);
        fs::remove(png);
        // The frames after the resize lay the page out at its new size.
        Desktop::sh(fmt::format("sleep 3; import -window root '{}'", png.string()));
        EXPECT_TRUE(fs::exists(png));
    }
}

}  // namespace
