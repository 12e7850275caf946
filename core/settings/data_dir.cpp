#include <cstdlib>

#include "core/settings/settings.h"
#include "core/text/texts.h"

namespace kestrin::settings {

// Linux keeps a user's application data in $XDG_DATA_HOME, or in ~/.local/share when that is unset
// or not an absolute path (as the XDG base directory rules say).
std::filesystem::path support_dir(const std::filesystem::path& home) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    return home / ".local/share";
}

std::filesystem::path data_dir_in(const std::filesystem::path& home) { return support_dir(home) / text::APP_NAME; }

std::optional<std::filesystem::path> Settings::data_dir() {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return data_dir_in(home);
}

}  // namespace kestrin::settings
