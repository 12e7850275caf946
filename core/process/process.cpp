#include "core/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/clock/clock.h"
#include "core/thread/thread.h"

extern char** environ;

namespace kestrin::process {

std::string Exit::text() const {
    if (signal != 0) return fmt::format("signal: {}", signal);
    return fmt::format("exit status: {}", code);
}

namespace {

constexpr std::chrono::milliseconds REAP_POLL{250};
// How often a run that can be stopped looks at its stop signal.
constexpr int STOP_POLL_MS = 50;

std::string error_text(int err) { return std::strerror(err); }

std::vector<char*> make_argv(const std::string& program, std::span<const std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

Exit exit_of(int status) {
    if (WIFSIGNALED(status)) return Exit{.code = -1, .signal = WTERMSIG(status)};
    return Exit{.code = WEXITSTATUS(status)};
}

Exit wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Exit{.code = -1};
    }
    return exit_of(status);
}

// Waits for the program unless a stop comes first (then none).
std::optional<Exit> wait_for(pid_t pid, const std::stop_token& stop) {
    if (!stop.stop_possible()) return wait_for(pid);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return exit_of(status);
        if (r < 0 && errno != EINTR) return Exit{.code = -1};
        if (stop.stop_requested()) return std::nullopt;
        ::poll(nullptr, 0, STOP_POLL_MS);
    }
}

// Reads the pipe to its end unless a stop comes first (then false).
bool read_all(int fd, std::string& out, const std::stop_token& stop) {
    char buf[4096];
    for (;;) {
        if (stop.stop_requested()) return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, stop.stop_possible() ? STOP_POLL_MS : -1);
        if (polled < 0 && errno != EINTR) return true;
        if (polled <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) return true;
    }
}

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::expected<Output, std::string> run(const std::string& program, std::span<const std::string> args,
                                       bool capture, std::stop_token stop) {
    int pipe_fds[2] = {-1, -1};
    if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(error_text(errno));

    SpawnSetup s;
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture) {
        posix_spawn_file_actions_adddup2(&s.actions, pipe_fds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);

    auto argv = make_argv(program, args);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), environ);
    if (capture) close(pipe_fds[1]);
    if (rc != 0) {
        if (capture) close(pipe_fds[0]);
        return std::unexpected(error_text(rc));
    }

    Output result;
    bool stopped = false;
    if (capture) {
        stopped = !read_all(pipe_fds[0], result.out, stop);
        close(pipe_fds[0]);
    }
    std::optional<Exit> exit = stopped ? std::nullopt : wait_for(pid, stop);
    if (!exit) {
        ::kill(pid, SIGKILL);
        wait_for(pid);
        return std::unexpected(std::string("stopped"));
    }
    result.exit = *exit;
    return result;
}

std::expected<void, std::string> start_detached(const std::string& program, std::span<const std::string> args) {
    SpawnSetup s;
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own session: a signal sent to our terminal's process group does not end it.
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID);

    auto argv = make_argv(program, args);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), environ);
    if (rc != 0) return std::unexpected(error_text(rc));
    // A thread of its own collects the program once it ends. It looks now and then rather than
    // blocking in waitpid, so it stops with the program; init then collects what is still running.
    try {
        thread::current().spawn("reap", [pid](std::stop_token stop) {
            for (;;) {
                int status = 0;
                const pid_t r = waitpid(pid, &status, WNOHANG);
                if (r < 0 && errno == EINTR) continue;
                if (r != 0) return;
                if (!clock::system().sleep_for(REAP_POLL, stop)) return;
            }
        });
    } catch (const std::system_error&) {
        // Without a thread it stays a zombie until this program ends; it runs all the same.
    }
    return {};
}

}  // namespace kestrin::process
