#include <cstdlib>

#include "core/settings/settings.h"
#include "core/text/texts.h"

namespace kestrin::settings {

std::filesystem::path support_dir(const std::filesystem::path& home) {
    return home / "Library/Application Support";
}

std::filesystem::path data_dir_in(const std::filesystem::path& home) { return support_dir(home) / text::APP_NAME; }

std::optional<std::filesystem::path> Settings::data_dir() {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return data_dir_in(home);
}

}  // namespace kestrin::settings
