#pragma once
// The settings record and its file form, and the data folder it lives in.
//
// `Settings` is a plain value owned by its caller. On disk it is "settings.json" in the data
// folder: pretty JSON, keys in a fixed order, unknown keys kept and written back after the known
// ones. Reading is strict about the record's own values and lenient about single entries of its
// lists and a few single values: what does not convert is left out (or replaced) and logged as
// "Settings: left out {json} ({error})".
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/csv.h"
#include "core/i18n/i18n.h"
#include "core/instance/instance.h"
#include "core/json/json.h"

namespace kestrin {
struct EngineConfig;  // core/engine/engine.h
}  // namespace kestrin

namespace kestrin::settings {

// ---------------------------------------------------------------------------------------------
// Record

// Screen anchor of an overlay window; Off hides it.
enum class OverlayPos : uint8_t { Off, TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };
// A cell of the status overlay.
enum class OverlayItem : uint8_t {
    Status, Club, BallSpeed, ClubSpeed, Smash, Spin, Vla, Hla, SpinAxis, Tempo, Pin, Battery, ImpactSide, ImpactTop
};
// Size of a tile on the page grid: width × height in cells, or the whole page.
enum class TileSize : uint8_t { W1H1, W2H1, W1H2, W2H2, W3H2, W4H2, Page };

// The names written in the file.
std::string_view name(OverlayPos v);
std::string_view name(OverlayItem v);
std::string_view name(TileSize v);
std::string_view name(history::ExportFormat v);
// Every name of an enum, in the enum's order (the argument only picks the enum).
std::span<const std::string_view> names_of(OverlayPos);
std::span<const std::string_view> names_of(OverlayItem);
std::span<const std::string_view> names_of(TileSize);
std::span<const std::string_view> names_of(history::ExportFormat);

// Hand-placed position (x, y) as fractions of the free screen area.
using Pair = std::array<float, 2>;
// Keys a record does not define, with their JSON values; written in key order.
using Extra = std::map<std::string, json::Value>;
// Upper and lower place of a status-overlay column; nullopt is an empty place.
using Column = std::array<std::optional<OverlayItem>, 2>;

struct OverlayStyle {
    float scale = 1.0f;
    bool one_line = false;
    float opacity = 0.85f;
    std::vector<Column> layout = default_layout();

    static std::vector<Column> default_layout();
    bool operator==(const OverlayStyle&) const = default;
};

struct Tile {
    std::string kind = "table";
    TileSize size = TileSize::W2H2;
    Extra extra;  // the tile kind's own options
    bool operator==(const Tile&) const = default;
};

struct TileOverlay {
    OverlayPos pos = OverlayPos::Left;
    std::optional<Pair> spot;
    Tile tile{.kind = "dispersion"};
    float width = 360.0f;
    float opacity = 0.85f;
    bool club_only = false;
    bool operator==(const TileOverlay&) const = default;
};

struct ExtensionOverlay {
    std::string id;
    OverlayPos pos = OverlayPos::Off;
    std::optional<Pair> spot;
    Extra extra;  // the overlay kind's own values
    bool operator==(const ExtensionOverlay&) const = default;
};

struct Arrangement {
    std::string name = "Standard";
    OverlayPos overlay = OverlayPos::TopRight;
    std::optional<Pair> overlay_spot;
    OverlayStyle overlay_style;
    std::vector<TileOverlay> tiles;
    std::vector<ExtensionOverlay> extension_overlays;

    // "Standard" with the defaults above.
    static Arrangement defaults() { return Arrangement{}; }
    bool operator==(const Arrangement&) const = default;
};

struct ExplorerPage {
    std::string name;
    std::vector<Tile> tiles;
    bool operator==(const ExplorerPage&) const = default;
};

struct Explorer {
    std::vector<ExplorerPage> pages = default_pages();

    // The three built-in pages "Range", "Ball flight" and "Data".
    static std::vector<ExplorerPage> default_pages();
    static Explorer defaults() { return Explorer{}; }
    bool operator==(const Explorer&) const = default;
};

// The interface scales the window can be drawn at. A saved scale outside them (0 would make every
// font and the window's minimum size zero) is read as the automatic scale.
inline constexpr float MIN_UI_SCALE = 0.5f;
inline constexpr float MAX_UI_SCALE = 4.0f;
// Whether a scale lies in that range (NaN does not).
bool usable_ui_scale(float scale);

// What the overlay windows can be drawn at: the status overlay's scale (its fonts are baked at
// it) and a tile overlay's width in points (its height is three quarters of it). A saved value
// outside is read as the default.
inline constexpr float MIN_OVERLAY_SCALE = 0.5f;
inline constexpr float MAX_OVERLAY_SCALE = 3.0f;
inline constexpr float MIN_TILE_OVERLAY_WIDTH = 120.0f;
inline constexpr float MAX_TILE_OVERLAY_WIDTH = 1600.0f;

struct Settings {
    std::string gspro_addr = "127.0.0.1:921";
    float tee_distance = 2.1f;
    std::optional<std::filesystem::path> launcher_path;
    bool auto_start_gspro = false;
    std::optional<std::string> device;
    bool metric = true;
    bool meters = true;
    bool debug = false;
    OverlayPos overlay = OverlayPos::TopRight;
    std::optional<Pair> overlay_spot;
    OverlayStyle overlay_style;
    std::vector<TileOverlay> tile_overlays;
    std::vector<ExtensionOverlay> extension_overlays;
    std::vector<Arrangement> arrangements;
    uint64_t arrangement = 0;
    bool check_updates = true;
    std::optional<Pair> window_size;
    std::optional<float> ui_scale;
    bool notifications = true;
    i18n::Language language;  // "system" or a language code
    history::ExportFormat export_format = history::ExportFormat::KestrinConnect;
    Explorer explorer;
    bool gspro_results = true;
    Extra extra;  // keys this version does not know

    static Settings defaults() { return Settings{}; }
    // Equal when every field, `extra` included, is equal; a NaN equals nothing.
    bool operator==(const Settings&) const = default;

    // ----- file form

    // The strict reader of a whole settings text. Lenient conversions log their
    // "Settings: left out" lines while it reads; an error carries the line and column.
    static std::expected<Settings, std::string> from_json(std::string_view text);
    // The pretty settings text, no line feed at the end. Fails only with
    // "path contains invalid UTF-8 characters" for a launcher path that is not UTF-8.
    std::expected<std::string, std::string> to_text() const;

    // ----- engine

    // The engine's configuration: the simulator address, the launch monitor's identifier (absent
    // when blank after trimming; kept untrimmed otherwise), the tee distance, demo mode when the
    // environment variable PELLIMOR_DEMO is present (an empty value counts). Sending swings
    // without ball speed and debug logging stay off.
    EngineConfig to_config() const;

    // ----- loading and saving

    // The settings as on disk; never fails, and read once at start (the start-up hands the
    // record on). "settings.json" in the data folder, else (none there, or a folder) a former
    // application's file, else the defaults. Only a regular file of at most MAX_FILE_BYTES is
    // read. Whatever cannot be read as settings is logged and the defaults are used: a file that
    // does not parse is copied to "settings.json.bad"; one that is no regular file or too large
    // is renamed to that name; one that cannot be read at all (no permission) stays as it is. A
    // file of which no copy could be kept is never saved over while this process runs.
    static Settings load();
    // Writes the whole record to "settings.json" (files::replace). Errors: "HOME not set", the
    // UTF-8 error above, NOT_SAVED_OVER while the file is one that load had to leave as it was,
    // or the system's text.
    std::expected<void, std::string> save() const;

    // ----- arrangements

    // Makes arrangement i current and copies its overlay fields into the record; an index past
    // the end changes nothing.
    void use_arrangement(uint64_t i);
    // Copies the record's overlay fields into the current arrangement, creating "Standard" when
    // there is none. An index past the end of a non-empty list appends the arrangement and points
    // at it, so no arrangement is lost.
    void keep_arrangement();

    // ----- data folder

    // The user's data home (support_dir), then "Kestrin Connect"; none when HOME is unset.
    // Only builds the path.
    static std::optional<std::filesystem::path> data_dir();
    // Claims the data folder for this process (instance lock, former applications, take-over of
    // a former folder). Nothing when this process may use it; otherwise who holds it. Never fails.
    static std::optional<instance::Held> claim_data_dir();
};

// The size past which "settings.json" is not read: a settings file holds a few kilobytes.
inline constexpr size_t MAX_FILE_BYTES = 4 << 20;
// Why a settings file was not read, in the log line "Settings can't be read ({}), …".
inline constexpr std::string_view NOT_A_FILE = "not a regular file";
inline constexpr std::string_view TOO_LARGE = "larger than {} MB";
// The end of that line when the file stays where it was.
inline constexpr std::string_view KEPT_AS_IT_IS =
    "using the defaults, the file is left as it is and not saved over until the next start";
// The error of a save refused for that reason; shown to the player (translated).
inline constexpr std::string_view NOT_SAVED_OVER =
    "settings.json could not be read at start and is not saved over until the next start";

// ---------------------------------------------------------------------------------------------
// Reading pieces

// A "Settings: left out" line's sink; from_json logs through log::info.
using LeftOutSink = std::function<void(std::string_view line)>;
std::expected<Settings, std::string> from_json(std::string_view text, const LeftOutSink& left_out);

// The one-by-one conversion of a JSON list: each entry that `convert` refuses is reported as
// "Settings: left out {entry} ({error})" and dropped; the others stay in order.
template <class T, class Convert>
std::vector<T> drop_bad_entries(std::span<const json::Value> entries, Convert&& convert,
                                const LeftOutSink& left_out);
// "Settings: left out {compact sorted json} ({error})".
std::string left_out_line(const json::Value& unit, std::string_view error);

// The settings of a former application's folder in the user's data home (support_dir);
// none when missing, unreadable or not valid settings (no copy, no message of its own).
std::optional<Settings> load_legacy(const std::filesystem::path& home, std::string_view folder);

// ---------------------------------------------------------------------------------------------
// Data folder

// Former names of the application, in order of preference; also their folder names.
inline constexpr std::array<std::string_view, 2> FORMER_NAMES = {"Pellimor Connect", "Brunvale Connect"};
// Folders of older applications whose settings are still read, in order.
inline constexpr std::array<std::string_view, 2> LEGACY_SETTINGS_FOLDERS = {"Dunmarrow", "Selbrook"};

// The user's data home, where the data folder and the folders of former names lie:
// $XDG_DATA_HOME when it is an absolute path, else home / ".local/share".
std::filesystem::path support_dir(const std::filesystem::path& home);
// support_dir(home) / "Kestrin Connect".
std::filesystem::path data_dir_in(const std::filesystem::path& home);

// Takes over the first former folder that exists: moves its entries into the data folder
// (resuming a move that was cut short) and logs the outcome. Never fails; never loses an entry:
// whatever would be replaced is set aside under a free ".before-move" name.
void move_entries(const std::filesystem::path& home);

// ---------------------------------------------------------------------------------------------

template <class T, class Convert>
std::vector<T> drop_bad_entries(std::span<const json::Value> entries, Convert&& convert,
                                const LeftOutSink& left_out) {
    std::vector<T> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        std::expected<T, std::string> r = convert(entry);
        if (r) {
            out.push_back(std::move(*r));
        } else {
            left_out(left_out_line(entry, r.error()));
        }
    }
    return out;
}

}  // namespace kestrin::settings
