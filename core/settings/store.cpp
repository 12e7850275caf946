// Loading and saving "settings.json", and moving overlay fields in and out of arrangements.
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/files/files.h"
#include "core/log/log.h"
#include "core/settings/settings.h"

namespace kestrin::settings {

namespace {

constexpr std::string_view FILE_NAME = "settings.json";

// The settings file found unreadable at start and left where it was: no save replaces it while
// this process runs, so the player's own settings are there again once it can be read. Known by
// its path and, where it could be looked at, by the file itself: once that file is gone, saving
// is free again.
struct KeptFile {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
    std::optional<std::pair<dev_t, ino_t>> id;
};

KeptFile& kept_file() {
    static KeptFile& k = *new KeptFile;
    return k;
}

std::optional<std::pair<dev_t, ino_t>> id_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

void keep_unsaved(const std::filesystem::path& path) {
    KeptFile& k = kept_file();
    std::lock_guard lock(k.mutex);
    k.path = path;
    k.id = id_of(path);
}

bool kept_unsaved(const std::filesystem::path& path) {
    KeptFile& k = kept_file();
    std::lock_guard lock(k.mutex);
    if (k.path != path) return false;
    if (!k.id) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno != ENOENT;
    return std::pair{st.st_dev, st.st_ino} == *k.id;
}

// The line of a file that could not be read as settings: kept as the copy (or set aside under
// its name), or, when no copy could be kept, left as it is and not saved over.
void log_unreadable(std::string_view error, const std::expected<std::filesystem::path, std::string>& copy) {
    if (copy) {
        log::info(fmt::format("Settings can't be read ({}), kept as {}; using the defaults", error, copy->string()));
        return;
    }
    log::info(fmt::format("Settings can't be read ({}), no copy kept ({}); {}", error, copy.error(), KEPT_AS_IT_IS));
}

std::filesystem::path bad_path(const std::filesystem::path& path) {
    auto bad = path;
    bad.replace_extension("json.bad");
    return bad;
}

}  // namespace

std::optional<Settings> load_legacy(const std::filesystem::path& home, std::string_view folder) {
    auto bytes = files::read_regular(support_dir(home) / folder / FILE_NAME, MAX_FILE_BYTES);
    if (!bytes) return std::nullopt;
    auto s = Settings::from_json(*bytes);
    if (!s) return std::nullopt;
    return std::move(*s);
}

Settings Settings::load() {
    const char* home = std::getenv("HOME");
    if (!home) return Settings::defaults();
    const auto path = data_dir_in(home) / FILE_NAME;
    const auto bad = bad_path(path);
    auto bytes = files::read_regular_errno(path, MAX_FILE_BYTES);
    if (bytes) {
        auto s = Settings::from_json(*bytes);
        if (s) return std::move(*s);
        // Keep what could not be read; the next save replaces the file itself. The copy is as
        // private as the file it copies. When none can be kept, the file itself stays.
        std::expected<std::filesystem::path, std::string> kept = bad;
        if (auto copied = files::replace(bad, *bytes, files::mode_to_keep(path)); !copied) {
            kept = std::unexpected(copied.error());
            keep_unsaved(path);
        }
        log_unreadable(s.error(), kept);
        return Settings::defaults();
    }
    switch (bytes.error()) {
    case ENOENT:
    case EISDIR:  // a folder of that name holds no settings to lose
        for (std::string_view folder : LEGACY_SETTINGS_FOLDERS)
            if (auto s = load_legacy(home, folder)) return std::move(*s);
        return Settings::defaults();
    case EINVAL:
    case EFBIG: {
        // No regular file (a FIFO, a link to a device), or far larger than any settings: set
        // aside under the copy's name, as it stands, never read or copied.
        const std::string error = bytes.error() == EINVAL ? std::string(NOT_A_FILE)
                                                          : fmt::format(fmt::runtime(TOO_LARGE), MAX_FILE_BYTES >> 20);
        std::expected<std::filesystem::path, std::string> moved = bad;
        if (std::rename(path.c_str(), bad.c_str()) != 0) {
            moved = std::unexpected(files::os_error(errno));
            keep_unsaved(path);
        }
        log_unreadable(error, moved);
        return Settings::defaults();
    }
    default:
        // There, but not to be read by this process (another user's, no permission, a folder):
        // the player's settings stay as they are.
        keep_unsaved(path);
        log::info(fmt::format("Settings can't be read ({}); {}", files::os_error(bytes.error()), KEPT_AS_IT_IS));
        return Settings::defaults();
    }
}

std::expected<void, std::string> Settings::save() const {
    const char* home = std::getenv("HOME");
    if (!home) return std::unexpected("HOME not set");
    const auto dir = data_dir_in(home);
    const auto path = dir / FILE_NAME;
    if (kept_unsaved(path)) return std::unexpected(std::string(NOT_SAVED_OVER));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    auto text = to_text();
    if (!text) return std::unexpected(text.error());
    // Forced to storage before the rename, so a power cut leaves the old file or the new one.
    return files::replace(path, *text);
}
void Settings::use_arrangement(uint64_t i) {
    if (i >= arrangements.size()) return;
    arrangement = i;
    const Arrangement& a = arrangements[i];
    overlay = a.overlay;
    overlay_spot = a.overlay_spot;
    overlay_style = a.overlay_style;
    tile_overlays = a.tiles;
    extension_overlays = a.extension_overlays;
}

void Settings::keep_arrangement() {
    const bool inside = arrangement < arrangements.size();
    Arrangement a{
        .name = inside ? arrangements[arrangement].name : "Standard",
        .overlay = overlay,
        .overlay_spot = overlay_spot,
        .overlay_style = overlay_style,
        .tiles = tile_overlays,
        .extension_overlays = extension_overlays,
    };
    if (inside) {
        arrangements[arrangement] = std::move(a);
        return;
    }
    // None yet, or an index past the end (an arrangement left out while loading): a new
    // "Standard" at the end, so every arrangement of the list keeps its place and name.
    arrangements.push_back(std::move(a));
    arrangement = arrangements.size() - 1;
}

}  // namespace kestrin::settings
