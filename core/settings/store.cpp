// Loading and saving "settings.json", and moving overlay fields in and out of arrangements.
#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "core/files/files.h"
#include "core/log/log.h"
#include "core/settings/settings.h"

namespace kestrin::settings {

namespace {

constexpr std::string_view FILE_NAME = "settings.json";

}  // namespace

std::optional<Settings> load_legacy(const std::filesystem::path& home, std::string_view folder) {
    auto bytes = files::read_all(support_dir(home) / folder / FILE_NAME);
    if (!bytes) return std::nullopt;
    auto s = Settings::from_json(*bytes);
    if (!s) return std::nullopt;
    return std::move(*s);
}

Settings Settings::load() {
    const char* home = std::getenv("HOME");
    if (!home) return Settings::defaults();
    const auto path = data_dir_in(home) / FILE_NAME;
    if (auto bytes = files::read_all(path)) {
        auto s = Settings::from_json(*bytes);
        if (s) return std::move(*s);
        // Keep what could not be read; the next save replaces the file itself. An earlier copy
        // is replaced whole, through a synced temporary file, never torn by a crash. The copy is
        // as private as the file it copies.
        auto bad = path;
        bad.replace_extension("json.bad");
        auto kept = files::replace(bad, *bytes, files::mode_to_keep(path));
        log::info(fmt::format("Settings can't be read ({}), {}; using the defaults", s.error(),
                              kept ? fmt::format("kept as {}", bad.string())
                                   : fmt::format("no copy kept ({})", kept.error())));
        return Settings::defaults();
    }
    for (std::string_view folder : LEGACY_SETTINGS_FOLDERS)
        if (auto s = load_legacy(home, folder)) return std::move(*s);
    return Settings::defaults();
}

std::expected<void, std::string> Settings::save() const {
    const char* home = std::getenv("HOME");
    if (!home) return std::unexpected("HOME not set");
    const auto dir = data_dir_in(home);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    auto text = to_text();
    if (!text) return std::unexpected(text.error());
    const auto path = dir / FILE_NAME;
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
