// The desktop on Linux: xdg-open and zenity, started without a shell.
#include <cstdlib>
#include <fmt/format.h>

#include "core/log/log.h"
#include "core/thread/thread.h"
#include "core/ui/pages/help_view.h"
#include "core/ui/pages/platform.h"

namespace kestrin::ui::platform {

std::expected<void, std::string> XdgOpener::open(const std::string& url) {
    const std::vector<std::string> args = {url};
    return process::start_detached("/usr/bin/xdg-open", args);
}

// A refused address and a failed start both end in the log only. The caller gets no result, so it
// cannot tell whether anything was opened.
void open_link(LinkOpener& opener, std::string_view url) {
    if (!help::is_web_link(url)) {
        log::info(fmt::format("Could not open {}: not an https address", url));
        return;
    }
    if (auto r = opener.open(std::string(url)); !r) log::info(fmt::format("Could not open {}: {}", url, r.error()));
}

std::vector<std::string> zenity_args(std::string_view title, std::string_view filter_name, std::string_view extension) {
    return {
        "--file-selection",
        "--directory",
        fmt::format("--title={}", title),
        fmt::format("--file-filter={} | *.{}", filter_name, extension),
    };
}

Chosen zenity_result(const std::expected<process::Output, std::string>& run) {
    if (!run) return std::unexpected(fmt::format("zenity: {}", run.error()));
    // Exit code 1 without a signal is zenity's cancel. It comes back as a success holding no path,
    // which callers can tell from an error. This test has to stay ahead of the success() test,
    // which would otherwise report a cancel as a failure.
    if (run->exit.signal == 0 && run->exit.code == 1) return std::optional<std::filesystem::path>();
    if (!run->exit.success()) return std::unexpected(fmt::format("zenity: {}", run->exit.text()));
    std::string_view out = run->out;
    // Keeps the first line only: "/a/b\n" becomes "/a/b". Without a newline find() gives npos and
    // substr() keeps the whole text.
    out = out.substr(0, out.find('\n'));
    // A successful exit with nothing printed is treated like a cancel.
    if (out.empty()) return std::optional<std::filesystem::path>();
    std::filesystem::path chosen{std::string(out)};
    if (!chosen.is_absolute()) return std::unexpected(fmt::format("zenity: not an absolute path: {}", out));
    return std::optional<std::filesystem::path>(std::move(chosen));
}

std::vector<std::string> zenity_save_args(std::string_view title, std::string_view proposed) {
    return {
        "--file-selection",
        "--save",
        "--confirm-overwrite",
        fmt::format("--title={}", title),
        fmt::format("--filename={}", proposed),
    };
}

namespace {
bool has_display() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as missing, and either of the two is enough.
    return (display && *display) || (wayland && *wayland);
}
}  // namespace

Chosen ZenitySaver::choose(std::string_view title, std::string_view proposed) {
    if (!has_display()) return std::unexpected("no display");
    return zenity_result(process::run("zenity", zenity_save_args(title, proposed), true, thread::this_stop()));
}

Chosen ZenityChooser::choose(std::string_view title, std::string_view filter_name, std::string_view extension) {
    // Checked before zenity is started, so a session without a display gets this short reason
    // instead of zenity's own failure.
    if (!has_display()) return std::unexpected("no display");
    const auto args = zenity_args(title, filter_name, extension);
    return zenity_result(process::run("zenity", args, true, thread::this_stop()));
}

}  // namespace kestrin::ui::platform
