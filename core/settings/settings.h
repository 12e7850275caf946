#pragma once
// The settings record and its file form, and the data folder it lives in.
#include <filesystem>
#include <optional>

namespace kestrin::settings {

struct Settings {
    // Home folder, "Library/Application Support", "Kestrin Connect"; none when HOME is unset.
    // Only builds the path.
    static std::optional<std::filesystem::path> data_dir();
};

}  // namespace kestrin::settings
