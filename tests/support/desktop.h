#pragma once
// The real program on a desktop of its own: a virtual X display with the openbox window manager,
// a stand-in for the simulator's window (xlogo named "GSPro": its class instance name is what the
// window layer knows the simulator by), and the program in demo mode with a temporary HOME. The
// test looks at and works the desktop with the usual X tools (xdotool, wmctrl, xwininfo, import),
// which run on this display.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/app_run.h"
#include "support/eventually.h"
#include "support/xvfb.h"

extern char** environ;

namespace kestrin::test_support {

// A window's place on the screen, as xdotool reports it.
struct Geometry {
    long x = 0, y = 0, w = 0, h = 0;
};

class Desktop {
public:
    // A 1920 × 1080 screen unless `screen` names another ("1366x768x24").
    explicit Desktop(std::string_view prefix = "kestrin-desktop", std::string screen = "1920x1080x24")
        : display_(std::in_place, screen), home_(prefix), screen_(std::move(screen)) {}
    ~Desktop() {
        // The program first, the window manager last.
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) stop(*it);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const AppHome& home() const { return home_; }

    // The display, the simulator's stand-in and the window manager, which manages the stand-in.
    // False, with the reason in `failure()`, when any is missing.
    bool start() {
        // A server that ends as ours starts may take our display number's socket with it: then
        // another server is started.
        for (int tries = 0; tries < 3 && !reachable(); ++tries) display_.emplace(screen_);
        if (!reachable()) return fail("no virtual display (Xvfb)");
        // The stand-in first: the window manager takes the windows it finds when it starts, and
        // listing it is the last thing it does before it answers requests.
        if (!start_client({"xlogo", "-name", "GSPro", "-geometry", "400x300+700+400"}, "stand-in.txt"))
            return fail("xlogo did not start: " + log("stand-in.txt"));
        if (!eventually([&] { return simulator() != 0; }))
            return fail("the simulator's stand-in never showed: " + log("stand-in.txt"));
        if (!spawn({"openbox", "--sm-disable"}, "openbox.txt")) return fail("openbox did not start");
        const std::string managed = fmt::format("xprop -root _NET_CLIENT_LIST | grep -i '{:#x}'", simulator());
        if (!eventually([&] { return !sh(managed).empty(); }))
            return fail("openbox never took the stand-in: " + log("openbox.txt") + sh("xwininfo -root -tree"));
        return true;
    }
    const std::string& failure() const { return failure_; }

    // Another program on this display ("xlogo", "-name", "Notes"), stopped at the end.
    bool start_program(std::vector<std::string> args) { return spawn(std::move(args)); }

    // Starts an X program and waits until it has connected to the display, so that no client the
    // test starts next comes first. X hands a new client the lowest free slot, and the ids of its
    // windows come from that slot: a program started again after its client was killed gets the
    // ids it had only when it connects before any other.
    bool start_client(std::vector<std::string> args, std::string_view log = {}) {
        if (!spawn(std::move(args), log)) return false;
        const pid_t pid = children_.back();
        return eventually([pid] { return connected_socket(pid); });
    }

    // Runs the program with `env` ("NAME='value' …") added, in demo mode unless `demo` is false
    // (outside it the program follows GSPro's log); what it writes goes to output().
    bool launch(std::string_view env = "", bool demo = true) {
        const std::string command = fmt::format(
            "cd '{0}' && exec env -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u WINEPREFIX HOME='{0}' {1} "
            "LP_NUM_THREADS=2 {2} '{3}' >'{0}/out.txt' 2>&1",
            home_.path().string(), demo ? "PELLIMOR_DEMO=1" : "", env, KESTRIN_APP_BINARY);
        return spawn({"sh", "-c", command});
    }
    std::string output() const { return home_.output(); }

    // What the shell command printed on this display (standard output only).
    static std::string sh(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }

    // Window ids (decimal, as xdotool prints them) of the windows whose name matches `pattern`.
    static std::vector<unsigned long> windows_named(std::string_view pattern) {
        return numbers(sh(fmt::format("xdotool search --name '{}' 2>/dev/null", pattern)));
    }
    // The stand-in's own window (not its frame), 0 while it is not there.
    static unsigned long simulator() {
        const auto found = numbers(sh("xdotool search --onlyvisible --classname '^GSPro$' 2>/dev/null"));
        return found.empty() ? 0 : found.front();
    }
    static unsigned long active_window() {
        const auto found = numbers(sh("xdotool getactivewindow 2>/dev/null"));
        return found.empty() ? 0 : found.front();
    }
    static unsigned long focus_window() {
        const auto found = numbers(sh("xdotool getwindowfocus 2>/dev/null"));
        return found.empty() ? 0 : found.front();
    }
    static std::optional<Geometry> geometry(unsigned long window) {
        std::istringstream in(sh(fmt::format("xdotool getwindowgeometry --shell {} 2>/dev/null", window)));
        Geometry g;
        int seen = 0;
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const long value = std::strtol(line.c_str() + eq + 1, nullptr, 10);
            if (key == "X") g.x = value, ++seen;
            if (key == "Y") g.y = value, ++seen;
            if (key == "WIDTH") g.w = value, ++seen;
            if (key == "HEIGHT") g.h = value, ++seen;
        }
        return seen == 4 ? std::optional(g) : std::nullopt;
    }
    // Whether the window is mapped and shows on the 1920 × 1080 screen.
    static bool on_screen(unsigned long window) {
        if (sh(fmt::format("xwininfo -id {} 2>/dev/null | grep -c 'IsViewable'", window)).starts_with("0")) return false;
        const auto g = geometry(window);
        return g && g->x < 1920 && g->y < 1080 && g->x + g->w > 0 && g->y + g->h > 0;
    }
    // The root's children, top first.
    static std::vector<unsigned long> stacking() {
        std::vector<unsigned long> out;
        std::istringstream in(sh("xwininfo -root -children 2>/dev/null"));
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find_first_not_of(' ');
            if (at == std::string::npos || at < 4 || line.compare(at, 2, "0x") != 0) continue;
            out.push_back(std::strtoul(line.c_str() + at, nullptr, 16));
        }
        return out;
    }
    // The root's child that holds the window: its frame, or the window itself.
    static unsigned long top_level(unsigned long window) {
        for (int depth = 0; depth < 8 && window != 0; ++depth) {
            const std::string info = sh(fmt::format("xwininfo -children -id {} 2>/dev/null", window));
            const unsigned long root = after(info, "Root window id: ");
            const unsigned long parent = after(info, "Parent window id: ");
            if (parent == 0) return 0;
            if (parent == root) return window;
            window = parent;
        }
        return 0;
    }
    // Whether the window is above the other one in the stacking order.
    static bool stacked_above(unsigned long window, unsigned long other) {
        const auto stack = stacking();
        const unsigned long a = top_level(window), b = top_level(other);
        const auto ia = std::ranges::find(stack, a), ib = std::ranges::find(stack, b);
        return a != 0 && b != 0 && ia != stack.end() && ib != stack.end() && ia < ib;
    }

private:
    static std::vector<unsigned long> numbers(const std::string& text) {
        std::vector<unsigned long> out;
        std::istringstream in(text);
        for (unsigned long n; in >> n;) out.push_back(n);
        return out;
    }
    // The hexadecimal number after `key` in the text, 0 when there is none.
    static unsigned long after(const std::string& text, std::string_view key) {
        const auto at = text.find(key);
        return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + key.size(), nullptr, 16);
    }

    bool reachable() {
        return display_ && display_->running() &&
               eventually([] { return !sh("xprop -root _NET_SUPPORTED >/dev/null 2>&1 && echo ok").empty(); },
                          std::chrono::seconds(5));
    }

    std::string log(std::string_view name) const { return files::read_all(home_.path() / name).value_or(""); }

    bool fail(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    // Starts the program with what it writes going to `log` in the home folder, or nowhere.
    bool spawn(std::vector<std::string> args, std::string_view log = {}) {
        const std::string out = log.empty() ? std::string("/dev/null") : (home_.path() / log).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        children_.push_back(pid);
        return true;
    }

    // Whether the process holds a connected Unix socket (its display connection).
    static bool connected_socket(pid_t pid) {
        namespace fs = std::filesystem;
        std::vector<std::string> inodes;
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
            const std::string target = fs::read_symlink(fd.path(), ec).string();
            if (!ec && target.starts_with("socket:[") && target.ends_with("]"))
                inodes.push_back(target.substr(8, target.size() - 9));
        }
        if (inodes.empty()) return false;
        // Num RefCount Protocol Flags Type St Inode Path; St 03 is connected.
        std::ifstream table("/proc/net/unix");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string num, refs, protocol, flags, type, state, inode;
            if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode)) continue;
            if (state == "03" && std::ranges::find(inodes, inode) != inodes.end()) return true;
        }
        return false;
    }

    static void stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        int status = 0;
        if (eventually([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::seconds(10))) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }

    std::optional<VirtualDisplay> display_;  // first made, last gone
    AppHome home_;
    std::string screen_;
    std::vector<pid_t> children_;
    std::string failure_;
};

}  // namespace kestrin::test_support
