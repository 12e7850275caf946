// The play page in the real program under a virtual X display, in English and German: sampled
// pixels of its tiles, boxes, lamps and readiness.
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

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    C at(int x, int y) const {
        const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int count(C colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
        return n;
    }
};

struct PlayPageShot : ::testing::Test {
    fs::path home;
    void SetUp() override {
        char pattern[] = "/tmp/kestrin-play-XXXXXX";
        home = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(home); }

    // The play page of a demo run with a fresh HOME holding `settings` (none when empty).
    Picture shoot(const std::string& settings) {
        if (!settings.empty()) {
            const fs::path dir = home / "Library" / "Application Support" / "Kestrin Connect";
            fs::create_directories(dir);
            EXPECT_TRUE(kestrin::files::write_synced(dir / "settings.json", settings));
        }
        const fs::path shot = home / "play.png";
        const std::string command = fmt::format(
            "cd '{0}' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='{0}' PELLIMOR_DEMO=1 PELLIMOR_PAGE=play "
            "PELLIMOR_SCREENSHOT='{1}' xvfb-run -a -s '-screen 0 1920x1080x24' '{2}' >'{0}/out.txt' 2>&1",
            home.string(), shot.string(), KESTRIN_APP_BINARY);
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << kestrin::files::read_all(home / "out.txt").value_or("");
        Picture pic;
        int n = 0;
        if (unsigned char* px = stbi_load(shot.c_str(), &pic.width, &pic.height, &n, 4)) {
            pic.rgba.assign(px, px + static_cast<size_t>(pic.width) * pic.height * 4);
            stbi_image_free(px);
        }
        return pic;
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
