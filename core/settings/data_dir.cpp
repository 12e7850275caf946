#include <cstdlib>

#include "core/settings/settings.h"

namespace kestrin::settings {

std::optional<std::filesystem::path> Settings::data_dir() {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return std::filesystem::path(home) / "Library/Application Support" / "Kestrin Connect";
}

}  // namespace kestrin::settings
