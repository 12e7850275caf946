#pragma once
// Temporary folders for tests: a plain one, and one that serves as $HOME while it lives.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "support/env_guard.h"

namespace kestrin::test_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kestrin-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).native();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken the folder's own permissions away.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A TempDir set as $HOME for its life; the former HOME (or its absence) comes back afterwards.
// XDG_DATA_HOME and WINEPREFIX are unset meanwhile, so the data folder and the simulator's files
// are looked for below this HOME only.
class TempHome {
public:
    explicit TempHome(std::string_view prefix = "kestrin-home")
        : dir_(prefix), home_("HOME", dir_.path().native()), data_home_("XDG_DATA_HOME", std::nullopt),
          wine_prefix_("WINEPREFIX", std::nullopt) {}

    const std::filesystem::path& path() const { return dir_.path(); }
    // "~/.local/share", where the app's data folder and those of its former names lie.
    std::filesystem::path support() const { return path() / ".local/share"; }
    std::filesystem::path data() const { return support() / "Kestrin Connect"; }

private:
    TempDir dir_;  // made before HOME points at it, removed after HOME is restored
    EnvGuard home_, data_home_, wine_prefix_;
};

// Writes `bytes` as the whole file, creating its folders first.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes, or nothing when it cannot be opened.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kestrin::test_support
