// The real program under a virtual X display: a screenshot run ends by itself with a picture of
// the main window, and a second instance leaves without opening a window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/files/files.h"
#include "support/app_run.h"
#include "support/loopback.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::Picture;
using kestrin::test_support::load_picture;

struct Program : ::testing::Test {
    kestrin::test_support::AppHome app{"kestrin-app"};
    const fs::path home = app.path();

    // Runs the program with a fresh HOME in demo mode; `display` puts it under xvfb-run.
    int run(const std::string& env, bool display) { return app.run(env, display); }
    std::string output() { return app.output(); }
};

TEST_F(Program, ScreenshotRunWritesTheMainWindowAndEnds) {
    const fs::path shot = home / "shot.png";
    ASSERT_EQ(run(fmt::format("PELLIMOR_SCREENSHOT='{}'", shot.string()), true), 0) << output();
    EXPECT_NE(output().find("Kestrin Connect 2.0.0 started"), std::string::npos) << output();
    EXPECT_NE(output().find("Screenshot saved: ~/shot.png"), std::string::npos) << output();
    const Picture pic = load_picture(shot);
    ASSERT_EQ(pic.width, 1000);
    ASSERT_EQ(pic.height, 470);
    using C = std::array<int, 4>;
    EXPECT_EQ(pic.at(500, 10), (C{16, 26, 45, 255}));   // title bar
    EXPECT_EQ(pic.at(999, 45), (C{16, 26, 45, 255}));
    EXPECT_EQ(pic.at(500, 51), (C{34, 49, 79, 255}));   // its bottom line
    EXPECT_EQ(pic.at(500, 300), (C{11, 18, 32, 255}));  // body
    EXPECT_EQ(pic.at(0, 469), (C{11, 18, 32, 255}));
    // The wordmark: white first word and amber second word inside the bar's left part.
    int white = 0, amber = 0;
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 400; ++x) {
            if (pic.at(x, y) == C{255, 255, 255, 255}) ++white;
            if (pic.at(x, y) == C{242, 179, 61, 255}) ++amber;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(amber, 100);
}

TEST_F(Program, SavedScaleOpensLargerAndTheWindowSizeIsSaved) {
    const fs::path dir = app.data();
    ASSERT_TRUE(app.write_data("settings.json", R"({"ui_scale": 1.5, "window_size": [1200, 500]})"));
    const fs::path shot = home / "shot.png";
    ASSERT_EQ(run(fmt::format("PELLIMOR_SCREENSHOT='{}'", shot.string()), true), 0) << output();
    const Picture pic = load_picture(shot);
    ASSERT_EQ(pic.width, 1500) << output();
    ASSERT_EQ(pic.height, 705);
    using C = std::array<int, 4>;
    EXPECT_EQ(pic.at(750, 70), (C{16, 26, 45, 255}));  // the bar is 52 × 1.5 high
    EXPECT_EQ(pic.at(750, 77), (C{34, 49, 79, 255}));
    EXPECT_EQ(pic.at(750, 80), (C{11, 18, 32, 255}));
    // The window kept a size other than the saved one for over a second: it is saved.
    const std::string text = kestrin::files::read_all(dir / "settings.json").value_or("");
    EXPECT_NE(text.find("\"window_size\": [\n    1500.0,\n    705.0\n  ]"), std::string::npos) << text;
}

TEST_F(Program, UnusableScaleOrSizeOpensAndSavesTheMinimumWindow) {
    // Hand-edited files: a scale the interface cannot use is read as automatic, and a size below
    // the minimum opens at the minimum (no window manager enforces it under Xvfb) and saves that.
    struct Case {
        const char* settings;
        const char* line;  // the reader's line, if any
    };
    const Case cases[] = {
        {R"({"ui_scale": 0, "window_size": [1, 1]})", "Settings: left out 0 (invalid value: integer `0`, expected an interface scale from 0.5 to 4)"},
        {R"({"window_size": [-5, -5]})", nullptr},
    };
    const fs::path dir = app.data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(app.write_data("settings.json", c.settings));
        const fs::path shot = home / "shot.png";
        fs::remove(shot);
        ASSERT_EQ(run(fmt::format("PELLIMOR_SCREENSHOT='{}'", shot.string()), true), 0) << output();
        if (c.line) {
            EXPECT_NE(output().find(c.line), std::string::npos) << output();
        }
        const Picture pic = load_picture(shot);
        EXPECT_EQ(pic.width, 1000) << output();
        EXPECT_EQ(pic.height, 470);
        const std::string text = kestrin::files::read_all(dir / "settings.json").value_or("");
        EXPECT_NE(text.find("\"window_size\": [\n    1000.0,\n    470.0\n  ]"), std::string::npos) << text;
    }
}

// Settings that cannot be read are read once at start (one line, one copy, for the window, the
// shot hub and the training features alike), and never lost: a file of which no copy could be
// kept is not saved over, and a FIFO is set aside without holding the start.
TEST_F(Program, UnreadableSettingsAreReadOnceAndNeverLost) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string line;
        std::function<void()> check;
    };
    const fs::path file = app.data() / "settings.json";
    const std::vector<Case> cases = {
        {"does not parse, no copy possible",
         [&] {
             ASSERT_TRUE(app.write_data("settings.json", "[]"));
             fs::create_directories(app.data() / "settings.json.bad" / "x");
         },
         "Settings can't be read (invalid type: sequence, expected struct Settings at line 1 column 1), no copy kept "
         "(Is a directory); ",
         // As the player left it: the window size was not saved over it.
         [&] { EXPECT_EQ(kestrin::files::read_all(file).value_or("<unreadable>"), "[]"); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "Settings can't be read (not a regular file), kept as ~/.local/share/Kestrin Connect/settings.json.bad; using "
         "the defaults",
         [&] { EXPECT_TRUE(fs::is_fifo(app.data() / "settings.json.bad")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(app.data());
        fs::create_directories(app.data());
        c.make();
        const fs::path shot = home / "shot.png";
        ASSERT_EQ(run(fmt::format("PELLIMOR_SCREENSHOT='{}'", shot.string()), true), 0) << output();
        const std::string out = output();
        size_t lines = 0;
        for (size_t at = out.find("Settings can't be read"); at != std::string::npos; at = out.find("Settings can't be read", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("Screenshot saved"), std::string::npos) << out;
        c.check();
    }
}

TEST_F(Program, SecondInstanceLeavesWithoutAWindow) {
    const fs::path dir = app.data();
    fs::create_directories(dir);
    const int fd = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // No display: had it tried to open a window it would fail; the message goes to stderr.
    const fs::path shot = home / "shot.png";
    const int code = run(fmt::format("PELLIMOR_SCREENSHOT='{}'", shot.string()), false);
    ::close(fd);
    EXPECT_EQ(code, 0) << output();
    EXPECT_NE(output().find("Kestrin Connect is already running; this instance stops"), std::string::npos) << output();
    EXPECT_NE(output().find("Kestrin Connect: Kestrin Connect is already running."), std::string::npos) << output();
    EXPECT_EQ(output().find("started"), std::string::npos) << output();
    EXPECT_FALSE(fs::exists(shot));
}

// A simulator that takes the program's connection and reads everything but never answers, so the
// program's link is always waiting for a reply, as it may be at the moment the window closes.
class SilentSimulator {
public:
    SilentSimulator() {
        thread_ = std::thread([this] {
            std::vector<int> peers;
            char buf[4096];
            while (!stop_) {
                std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
                for (int p : peers) fds.push_back({p, POLLIN, 0});
                if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
                if (fds[0].revents & POLLIN) {
                    const int peer = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                    if (peer >= 0) peers.push_back(peer);
                }
                for (size_t i = 1; i < fds.size(); ++i)
                    if (fds[i].revents) (void)::read(fds[i].fd, buf, sizeof buf);
            }
            for (int p : peers) ::close(p);
        });
    }
    ~SilentSimulator() {
        stop_ = true;
        thread_.join();
    }
    std::string address() const { return listener_.address(); }

private:
    kestrin::test_support::LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Every thread of the program stops and is joined before main returns. In the test build the
// program runs under AddressSanitizer and UndefinedBehaviorSanitizer: a thread still running into
// the end of main shows as "pure virtual method called", a use after free or a leak report, and
// as a failed exit. The window closes while the engine's threads are busy: the link waits for a
// reply, the launch-monitor session waits to retry, the watchers poll.
TEST_F(Program, EndsCleanlyWhileItsThreadsAreBusy) {
    SilentSimulator simulator;
    // No update check: it would leave this machine.
    ASSERT_TRUE(app.write_data("settings.json",
                               fmt::format(R"({{"gspro_addr": "{}", "check_updates": false}})", simulator.address())));
    const fs::path shot = home / "shot.png";
    const std::string screenshot = fmt::format("PELLIMOR_SCREENSHOT='{}'", shot.string());
    struct Case {
        const char* name;
        std::string env;
    };
    const Case cases[] = {
        {"demo", screenshot},
        {"launch monitor", screenshot + " env -u PELLIMOR_DEMO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.env, true), 0) << output();
        const std::string out = output();
        for (const char* bad :
             {"AddressSanitizer", "LeakSanitizer", "runtime error", "pure virtual", "threads still running"})
            EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << out;
        EXPECT_NE(out.find("Screenshot saved"), std::string::npos) << out;
    }
}

TEST_F(Program, NoDisplayIsAnErrorOnStandardError) {
    EXPECT_EQ(run("", false), 1);
    EXPECT_NE(output().find("the app window could not be started: "), std::string::npos) << output();
}

}  // namespace
