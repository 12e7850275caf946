// The launcher's system on Linux: pgrep from PATH, and an application folder started by running
// the program it names directly (see launcher.h for why not xdg-open).
#include <unistd.h>

#include <system_error>

#include "core/files/files.h"
#include "core/launcher/launcher.h"

namespace kestrin::launcher {

namespace fs = std::filesystem;

namespace {

// The value of CFBundleExecutable in an XML Info.plist, when it is a plain file name.
std::string plist_executable(const fs::path& plist) {
    auto text = files::read_regular(plist, 1 << 20);
    if (!text) return {};
    std::string_view s(*text);
    auto key = s.find("<key>CFBundleExecutable</key>");
    if (key == std::string_view::npos) return {};
    auto open = s.find("<string>", key);
    if (open == std::string_view::npos) return {};
    open += 8;
    auto close = s.find("</string>", open);
    if (close == std::string_view::npos) return {};
    std::string_view between = s.substr(key + 29, open - 8 - (key + 29));
    if (between.find_first_not_of(" \t\r\n") != std::string_view::npos) return {};  // not the key's own value
    std::string name(s.substr(open, close - open));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('&') != std::string::npos) {
        return {};
    }
    return name;
}

bool is_executable_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

class LinuxSystem final : public System {
public:
    std::expected<process::Exit, std::string> pgrep(const std::string& pattern) override {
        const std::string args[] = {"-i", "-f", pattern};
        auto out = process::run("pgrep", args, false);
        if (!out) return std::unexpected(out.error());
        return out->exit;
    }

    std::expected<process::Exit, std::string> open(const fs::path& bundle) override {
        fs::path macos = bundle / "Contents" / "MacOS";
        std::string name = plist_executable(bundle / "Contents" / "Info.plist");
        if (name.empty() || !is_executable_file(macos / name)) name = bundle.stem().native();
        fs::path program = macos / name;
        if (!is_executable_file(program)) {
            return std::unexpected("No program to start in " + macos.native());
        }
        auto started = process::start_detached(program.native(), {});
        if (!started) return std::unexpected(started.error());
        return process::Exit{};
    }
};

}  // namespace

System& platform_system() {
    static LinuxSystem& system = *new LinuxSystem;  // lives to the very end, like its users
    return system;
}

}  // namespace kestrin::launcher
