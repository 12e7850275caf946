#pragma once
// A virtual X display of its own for a test that opens real windows in its own process: an Xvfb
// server on a free display number, set as DISPLAY while the object lives, stopped afterwards.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/env_guard.h"

extern char** environ;

namespace kestrin::test_support {

class VirtualDisplay {
public:
    // A screen of `screen` ("width"x"height"x"depth").
    explicit VirtualDisplay(const std::string& screen = "1920x1080x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // The server writes its display number to the descriptor it is given, once it listens.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        display_.emplace("DISPLAY", ":" + number);
        wayland_.emplace("WAYLAND_DISPLAY", std::nullopt);
    }
    ~VirtualDisplay() {
        display_.reset();
        wayland_.reset();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether the server runs and DISPLAY names it.
    bool running() const { return display_.has_value(); }

private:
    pid_t pid_ = -1;
    std::optional<EnvGuard> display_;
    std::optional<EnvGuard> wayland_;
};

}  // namespace kestrin::test_support
