// The log, settings and help pages in the real program under a virtual X display, in English and
// German: each screenshot run ends by itself, and a few sampled pixels show the page's parts.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/files.h"
#include "stb_image.h"

namespace {

namespace fs = std::filesystem;
using C = std::array<int, 4>;

constexpr C PAGE{11, 18, 32, 255};
constexpr C CARD{22, 33, 58, 255};

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    C at(int x, int y) const {
        const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

struct PageShot : ::testing::Test {
    fs::path home;
    void SetUp() override {
        char pattern[] = "/tmp/kestrin-pages-XXXXXX";
        home = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(home); }

    void language(std::string_view code) {
        const fs::path dir = home / "Library" / "Application Support" / "Kestrin Connect";
        fs::create_directories(dir);
        ASSERT_TRUE(kestrin::files::write_synced(dir / "settings.json", fmt::format(R"({{"language": "{}"}})", code)));
    }

    // A screenshot of one page, in demo mode with a fresh HOME.
    Picture shot(std::string_view page) {
        const fs::path png = home / fmt::format("{}.png", page);
        const std::string command = fmt::format(
            "cd '{0}' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='{0}' PELLIMOR_DEMO=1 PELLIMOR_PAGE={1} "
            "PELLIMOR_SCREENSHOT='{2}' xvfb-run -a -s '-screen 0 1920x1080x24' '{3}' >'{0}/out.txt' 2>&1",
            home.string(), page, png.string(), KESTRIN_APP_BINARY);
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << kestrin::files::read_all(home / "out.txt").value_or("");
        Picture pic;
        int n = 0;
        unsigned char* px = stbi_load(png.c_str(), &pic.width, &pic.height, &n, 4);
        if (px) {
            pic.rgba.assign(px, px + static_cast<size_t>(pic.width) * pic.height * 4);
            stbi_image_free(px);
        }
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
    EXPECT_EQ(pic.at(485, 150), PAGE);                  // between the two columns
    EXPECT_EQ(pic.at(142, 369), (C{61, 220, 106, 255})); // the demo's device: the green dot
    EXPECT_EQ(pic.at(620, 168), (C{61, 111, 230, 255}));  // km/h chosen
    EXPECT_EQ(pic.at(620, 212), (C{61, 111, 230, 255}));  // interface scale Auto chosen
}

TEST_F(PageShot, HelpPageShowsTwoColumnsOfSections) {
    const Picture pic = shot("help");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(480, 100), CARD);  // left section
    EXPECT_EQ(pic.at(960, 100), CARD);  // right section
    EXPECT_EQ(pic.at(492, 300), PAGE);  // the gap between the columns
    EXPECT_EQ(pic.at(250, 407), PAGE);  // the gap between two sections
}

TEST_F(PageShot, HelpPageInGermanStillDraws) {
    language("de");
    const Picture pic = shot("help");
    ASSERT_EQ(pic.width, 1000);
    EXPECT_EQ(pic.at(480, 100), CARD);
    EXPECT_EQ(pic.at(492, 300), PAGE);
}

}  // namespace
