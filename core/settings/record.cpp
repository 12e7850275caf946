// Defaults of the settings record and the names its enums are written with.
#include "core/settings/settings.h"

namespace kestrin::settings {

namespace {

// Indexed by the enum's numeric value, so the order has to match OverlayPos in settings.h:
// OverlayPos::Left is 4 and finds "left". A value inserted in only one of the two shifts every
// later name in the saved file.
constexpr std::string_view POS_NAMES[] = {"off",  "top_left",    "top",    "top_right",   "left",
                                          "right", "bottom_left", "bottom", "bottom_right"};
// Same rule for OverlayItem, with fourteen entries from Status at 0 to ImpactTop at 13.
constexpr std::string_view ITEM_NAMES[] = {"status", "club", "ball_speed", "club_speed", "smash",
                                           "spin",   "vla",  "hla",        "spin_axis",  "tempo",
                                           "pin",    "battery", "impact_side", "impact_top"};
constexpr std::string_view SIZE_NAMES[] = {"w1_h1", "w2_h1", "w1_h2", "w2_h2", "w3_h2", "w4_h2", "page"};
constexpr std::string_view FORMAT_NAMES[] = {"kestrin_connect", "garmin_golf", "awesome_golf"};

// The camera goes into the tile's extra map, so tile_value writes it as an ordinary key after
// "kind" and "size".
Tile flight_tile(TileSize size, std::string camera) {
    Tile t{.kind = "flight", .size = size};
    t.extra.emplace("camera", json::Value::string(std::move(camera)));
    return t;
}

}  // namespace

// Both ends are included: 0.5 and 4.0 pass, 0 does not. NaN fails the first comparison.
bool usable_ui_scale(float scale) { return scale >= MIN_UI_SCALE && scale <= MAX_UI_SCALE; }

// The index is unchecked, so the value must be a declared enumerator. The returned view points at
// a string literal and stays valid for the whole run.
std::string_view name(OverlayPos v) { return POS_NAMES[static_cast<size_t>(v)]; }
std::string_view name(OverlayItem v) { return ITEM_NAMES[static_cast<size_t>(v)]; }
std::string_view name(TileSize v) { return SIZE_NAMES[static_cast<size_t>(v)]; }
std::string_view name(history::ExportFormat v) { return FORMAT_NAMES[static_cast<size_t>(v)]; }

std::span<const std::string_view> names_of(OverlayPos) { return POS_NAMES; }
std::span<const std::string_view> names_of(OverlayItem) { return ITEM_NAMES; }
std::span<const std::string_view> names_of(TileSize) { return SIZE_NAMES; }
std::span<const std::string_view> names_of(history::ExportFormat) { return FORMAT_NAMES; }

// Runs as the member initializer of OverlayStyle::layout, so each default-built style gets its own
// vector. The last two columns leave their lower place empty.
std::vector<Column> OverlayStyle::default_layout() {
    using I = OverlayItem;
    return {
        {I::Status, I::Club},     {I::BallSpeed, I::ClubSpeed}, {I::Smash, I::Spin},       {I::Vla, I::Hla},
        {I::Pin, I::Battery},     {I::ImpactSide, std::nullopt}, {I::ImpactTop, std::nullopt},
    };
}

// Initializes Explorer::pages in the same way. Page and tile order here is the order
// explorer_value writes.
std::vector<ExplorerPage> Explorer::default_pages() {
    return {
        ExplorerPage{"Range",
                     {Tile{.kind = "table", .size = TileSize::W3H2}, Tile{.kind = "dispersion", .size = TileSize::W2H2},
                      flight_tile(TileSize::W1H2, "above")}},
        ExplorerPage{"Ball flight",
                     {flight_tile(TileSize::W2H2, "tee"), flight_tile(TileSize::W3H2, "side"),
                      flight_tile(TileSize::W1H2, "above")}},
        ExplorerPage{"Data", {Tile{.kind = "table", .size = TileSize::W4H2}, Tile{.kind = "details", .size = TileSize::W2H2}}},
    };
}

}  // namespace kestrin::settings
