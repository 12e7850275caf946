#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "core/process/process.h"
#include "core/ui/dialog/dialog.h"

namespace kestrin::ui::dialog {

void LinuxDialogs::info(std::string_view title, std::string_view text) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 && *x11) || (wayland && *wayland);
    if (display) {
        const std::vector<std::string> args = {"--info", "--no-markup", fmt::format("--title={}", title),
                                               fmt::format("--text={}", text)};
        auto ran = process::run("zenity", args, false);
        // zenity exits 0 on OK and 1 when closed; anything it started counts as shown.
        if (ran && ran->exit.signal == 0 && ran->exit.code <= 1) return;
    }
    std::fputs(fmt::format("{}: {}\n", title, text).c_str(), stderr);
}

}  // namespace kestrin::ui::dialog
