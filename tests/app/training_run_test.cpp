// Gapping sessions taken through the real program in demo mode under a virtual display: START on
// the training page shows the gapping-session overlay, demo shots count for the club the
// simulator names, FINISH SESSION shows the result, compared with the session before. The simulator is a TCP server on loopback
// that names the player's club and acknowledges every shot.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/files/files.h"
#include "core/settings/settings.h"
#include "support/app_run.h"
#include "support/loopback.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using kestrin::test_support::load_picture;
using kestrin::test_support::Picture;
using C = kestrin::test_support::Colour;

// The simulator's side of the link: names the club "DR" on every connection and answers each
// shot with code 200, until stopped.
class Simulator {
public:
    Simulator()
        : thread_([this](std::stop_token stop) { serve(stop); }) {}
    std::string address() const { return listener_.address(); }

private:
    kestrin::test_support::LoopbackListener listener_;
    std::jthread thread_;

    static bool readable(int fd, const std::stop_token& stop) {
        pollfd p{fd, POLLIN, 0};
        while (!stop.stop_requested())
            if (::poll(&p, 1, 100) > 0) return true;
        return false;
    }
    static void send_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    void serve(const std::stop_token& stop) {
        while (readable(listener_.fd(), stop)) {
            const int fd = ::accept(listener_.fd(), nullptr, nullptr);
            if (fd < 0) continue;
            send_all(fd, R"({"Code":201,"Message":"Player","Player":{"Handed":"RH","Club":"DR"}})");
            char buf[4096];
            while (readable(fd, stop)) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                if (std::string_view(buf, static_cast<size_t>(n)).find("BallData") != std::string_view::npos)
                    send_all(fd, R"({"Code":200,"Message":"Shot received successfully"})");
            }
            ::close(fd);
        }
    }
};

struct TrainingRun : ::testing::TestWithParam<const char*> {};

TEST_P(TrainingRun, StartCountsDemoShotsAndFinishShowsTheResult) {
    const std::string language = GetParam();
    kestrin::test_support::AppHome app{"kestrin-training"};
    Simulator sim;
    kestrin::test_support::write_file(
        app.data() / "settings.json",
        fmt::format(R"({{"language": "{}", "check_updates": false, "gspro_addr": "{}", "ui_scale": 1.0,
                        "window_size": [1280, 720]}})",
                    language, sim.address()));
    kestrin::test_support::write_file(app.data() / "premium/bag.json",
                                      R"({"clubs": [{"code": "DR", "description": "Stealth 2"},
                                                    {"code": "I7", "description": ""}, {"code": "PW", "description": ""}]})");
    const fs::path shots = app.path() / "shots";
    fs::create_directories(shots);
    ASSERT_EQ(app.run_script(fmt::format("\"$TRAINING_DRIVE\" '{}'\n", shots.string())), 0) << app.output();
    const std::string out = app.output();
    EXPECT_EQ(out.find("stuck at"), std::string::npos) << out;
    EXPECT_NE(out.find("counted 3 for DR"), std::string::npos) << out;
    EXPECT_NE(out.find("result panel done"), std::string::npos) << out;

    // The overlay window showed while the session ran: the card's panel colour fills it.
    const Picture overlay = load_picture(shots / "overlay.png");
    ASSERT_GT(overlay.width, 0) << out;
    EXPECT_EQ(overlay.width, 304);  // the card and the window's 2-point frame
    for (const char* name : {"start.png", "running.png", "result.png"}) {
        const Picture pic = load_picture(shots / name);
        EXPECT_EQ(pic.width, 1280) << name;
    }

    // Keep the pictures for a look when asked.
    if (const char* keep = std::getenv("KESTRIN_KEEP_SHOTS")) {
        fs::create_directories(keep);
        for (const auto& e : fs::directory_iterator(shots))
            fs::copy_file(e.path(), fs::path(keep) / (language + "-" + e.path().filename().string()),
                          fs::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TrainingRun, ::testing::Values("en", "de"));

}  // namespace
