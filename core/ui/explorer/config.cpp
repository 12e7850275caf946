// Tile configurations: the options a built-in tile keeps in its settings tile, the metrics and
// cameras they name, and the header switches and option rows that change them.
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer {
namespace {

// Converts the key/value options stored in a settings tile into typed Config structs and back, and
// draws the controls that edit them. A header or option row loads a Config from the tile, changes
// that local copy and passes it to Config::set, which writes to the tile only if something
// differs. No state is kept here between calls: the tile's `extra` entries are the only store.
// Metrics and cameras are stored by name, and their tables are indexed by enum value, so table
// order and enum order must agree.
struct MetricInfo {
    // The text stored in a tile. Renaming it makes tiles that hold the old name fall back to their
    // defaults.
    std::string_view name;
    // The key handed to the translation, except for the two launch angles, which show it as it
    // stands.
    std::string_view label;
    enum class Unit : uint8_t { none, speed, degrees, rpm, distance } unit;
};
using U = MetricInfo::Unit;
// A row's position is its Metric's numeric value, in both directions: name() and label() index by
// it, metric_from_name() casts the index back. Moving a row without its enumerator gives a metric
// another one's name and unit.
constexpr std::array<MetricInfo, METRIC_COUNT> METRICS = {{
    {"ball_speed", "Ball Speed", U::speed},
    {"club_speed", "Club Speed", U::speed},
    {"smash", "Smash Factor", U::none},
    {"vla", "VLA", U::degrees},
    {"hla", "HLA", U::degrees},
    {"spin", "Total Spin", U::rpm},
    {"spin_axis", "Spin Axis", U::degrees},
    {"angle_of_attack", "Club AoA", U::degrees},
    {"path", "Club Path", U::degrees},
    {"face_to_target", "Face to Target", U::degrees},
    {"face_to_path", "Face to Path", U::degrees},
    {"carry", "Carry", U::distance},
    {"total", "Total", U::distance},
    {"side", "Side", U::distance},
    {"apex", "Apex", U::distance},
    {"tempo", "Tempo", U::none},
}};

// Stored name first, translation key second, in the order of Camera's values.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> CAMERAS = {{
    {"tee", "Tee"},
    {"side", "Side view"},
    {"above", "Above"},
}};

// ----- reading a Config's keys: a wrong value makes the caller fall back to the defaults

bool read(const json::Value& v, bool& out) {
    // No conversion is tried: the string "true" or the number 1 is refused, and `out` keeps its
    // value.
    if (!v.is_bool()) return false;
    out = v.as_bool();
    return true;
}

// A name as a string, or as an object whose only key is the name with the value null.
template <class E>
bool read_named(const json::Value& v, E& out, std::optional<E> (*from_name)(std::string_view)) {
    // Both "carry" and {"carry": null} give the metric in row 11 of METRICS. An object with a
    // second key, or with a value other than null, is refused, as is a name the table lacks. `out`
    // is written only on success.
    std::string_view text;
    if (v.is_string()) {
        text = v.str();
    } else if (v.is_object() && v.members().size() == 1 && v.members().front().value.is_null()) {
        text = v.members().front().key;
    } else {
        return false;
    }
    auto e = from_name(text);
    if (!e) return false;
    out = *e;
    return true;
}
// load_config picks a reader by the field's type. An option of a new type needs its own read and
// value_of overloads, declared above the templates that call them.
bool read(const json::Value& v, Metric& out) { return read_named(v, out, metric_from_name); }
bool read(const json::Value& v, Camera& out) { return read_named(v, out, camera_from_name); }

json::Value value_of(bool b) { return json::Value::boolean(b); }
json::Value value_of(Metric m) { return json::Value::string(std::string(name(m))); }
json::Value value_of(Camera c) { return json::Value::string(std::string(name(c))); }

// Reads the fields named in `fields` (key, member pointer) from the tile's keys.
template <class C, class... F>
C load_config(const settings::Tile& tile, std::pair<std::string_view, F C::*>... fields) {
    // Keys missing from the tile leave their fields at the struct's defaults.
    C c{};
    for (const auto& [key, value] : tile.extra) {
        // The key is compared with each field's key in turn; a key that matches none leaves `ok`
        // true, so unrelated entries in the tile are ignored.
        bool ok = true;
        ((key == fields.first ? (ok = ok && read(value, c.*fields.second)) : true), ...);
        // One unreadable value drops the fields already read too, so a caller gets the stored set
        // or the defaults, not a mix.
        if (!ok) return C{};
    }
    return c;
}

// Overwrites just the listed keys; other entries in `extra` stay as they were.
template <class C, class... F>
void store_config(const C& c, settings::Tile& tile, std::pair<std::string_view, F C::*>... fields) {
    ((tile.extra[std::string(fields.first)] = value_of(c.*fields.second)), ...);
}

template <class C>
void set_config(settings::Tile& tile, const C& config) {
    // Compares with what the tile loads as, not with its raw entries. A tile holding an unreadable
    // value loads as the defaults, so setting the defaults leaves that value in place, while any
    // other config overwrites it.
    if (!(C::load(tile) == config)) config.store(tile);
}

// Translated on each call, so the texts follow the current language. T has to be spelled out by
// the caller, since it can't be deduced from nested braces.
template <class T>
std::vector<std::pair<T, std::string>> choices(std::initializer_list<std::pair<T, std::string_view>> list) {
    std::vector<std::pair<T, std::string>> out;
    for (const auto& [v, key] : list) out.emplace_back(v, std::string(i18n::tr(key)));
    return out;
}

std::vector<std::string> words(std::initializer_list<std::string_view> keys) {
    std::vector<std::string> out;
    for (auto key : keys) out.emplace_back(i18n::tr(key));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Metrics and cameras

std::string_view name(Metric m) { return METRICS[static_cast<size_t>(m)].name; }

std::optional<Metric> metric_from_name(std::string_view name) {
    for (size_t i = 0; i < METRICS.size(); ++i)
        if (METRICS[i].name == name) return static_cast<Metric>(i);
    return std::nullopt;
}

// Speed and distance follow separate flags: with metric_units false and meters true, untranslated
// labels read "Ball Speed (mph)" and "Carry* (m)".
std::string label(Metric m, bool metric_units, bool meters) {
    const MetricInfo& info = METRICS[static_cast<size_t>(m)];
    // The launch angles are known by their short names in every language.
    const std::string_view text = (m == Metric::Vla || m == Metric::Hla) ? info.label : i18n::tr(info.label);
    switch (info.unit) {
        case U::none: return std::string(text);
        case U::speed: return fmt::format("{} ({})", text, metric_units ? "km/h" : "mph");
        case U::degrees: return fmt::format("{} (\u00B0)", text);
        case U::rpm: return fmt::format("{} (rpm)", text);
        case U::distance: return fmt::format("{}* ({})", text, meters ? "m" : "yd");
    }
    // Reached only by a unit value outside the enum.
    return std::string(text);
}

std::string_view name(Camera c) { return CAMERAS[static_cast<size_t>(c)].first; }

std::optional<Camera> camera_from_name(std::string_view name) {
    for (size_t i = 0; i < CAMERAS.size(); ++i)
        if (CAMERAS[i].first == name) return static_cast<Camera>(i);
    return std::nullopt;
}

std::string label(Camera c) { return std::string(i18n::tr(CAMERAS[static_cast<size_t>(c)].second)); }

// ---------------------------------------------------------------------------------------------
// Configs

namespace dispersion {
// The key must be the same in load and store. If they differed, the stored choice would not be
// read back, and set would keep seeing a difference.
Config Config::load(const settings::Tile& tile) { return load_config<Config>(tile, std::pair{std::string_view("total"), &Config::total}); }
void Config::store(settings::Tile& tile) const { store_config(*this, tile, std::pair{std::string_view("total"), &Config::total}); }
void Config::set(settings::Tile& tile, const Config& config) { set_config(tile, config); }
}  // namespace dispersion

namespace table {
Config Config::load(const settings::Tile& tile) { return load_config<Config>(tile, std::pair{std::string_view("averages"), &Config::averages}); }
void Config::store(settings::Tile& tile) const { store_config(*this, tile, std::pair{std::string_view("averages"), &Config::averages}); }
void Config::set(settings::Tile& tile, const Config& config) { set_config(tile, config); }
}  // namespace table

namespace scatter {
// The axes stand or fall together: a valid "x" beside an unreadable "y" gives the default for
// both.
Config Config::load(const settings::Tile& tile) {
    return load_config<Config>(tile, std::pair{std::string_view("x"), &Config::x}, std::pair{std::string_view("y"), &Config::y});
}
void Config::store(settings::Tile& tile) const {
    store_config(*this, tile, std::pair{std::string_view("x"), &Config::x}, std::pair{std::string_view("y"), &Config::y});
}
void Config::set(settings::Tile& tile, const Config& config) { set_config(tile, config); }
}  // namespace scatter

namespace flight3d {
Config Config::load(const settings::Tile& tile) {
    return load_config<Config>(tile, std::pair{std::string_view("camera"), &Config::camera},
                               std::pair{std::string_view("averages"), &Config::averages});
}
void Config::store(settings::Tile& tile) const {
    store_config(*this, tile, std::pair{std::string_view("camera"), &Config::camera},
                 std::pair{std::string_view("averages"), &Config::averages});
}
void Config::set(settings::Tile& tile, const Config& config) { set_config(tile, config); }
}  // namespace flight3d

// ---------------------------------------------------------------------------------------------
// Header switches and option rows

ImVec2 HeaderRow::place(ImVec2 size) {
    // `right_` is the right edge still free, and moves left with each item. With right_ at 300,
    // spacing 10 and an item 40 wide, the item starts at 260 and the next one ends at 250.
    // Vertically the item is centred between min_ and max_.
    right_ -= size.x;
    const ImVec2 at(right_, (min_.y + max_.y - size.y) / 2);
    right_ -= spacing_;
    // The next ImGui item lands here, so the caller must submit its item straight after placing
    // it.
    ImGui::SetCursorScreenPos(at);
    return at;
}

bool header_word(HeaderRow& row, std::string_view word, bool active) {
    ImFont* f = kit::font(kit::Face::body, 13);
    const float size = kit::pt(13);
    const ImVec2 extent = kit::text_size(f, size, word);
    const ImVec2 at = row.place(extent);
    // The shown word is the ID, so words sharing a row must differ or their buttons would collide.
    ImGui::PushID(word.data(), word.data() + word.size());
    // ImGui asserts on a zero-sized button; the floor of one pixel covers an empty word.
    const bool clicked = ImGui::InvisibleButton("word", ImVec2(std::max(extent.x, 1.0f), std::max(extent.y, 1.0f)));
    // Refers to the last submitted item, so it has to be asked before another one follows.
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    // The button paints nothing itself. The text goes to `at`, because the button has already
    // moved the cursor.
    ImGui::GetWindowDrawList()->AddText(f, size, at, active ? kit::WHITE : kit::DIM_TEXT, word.data(),
                                        word.data() + word.size());
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

std::optional<size_t> header_words(HeaderRow& row, std::span<const std::string> list, size_t active) {
    // An index into `list`, whatever the placing order. The loop goes on after a click so that the
    // remaining words are still drawn, and a click on the active word is reported too.
    std::optional<size_t> clicked;
    // Placed right to left, so they read left to right.
    for (size_t k = list.size(); k-- > 0;)
        if (header_word(row, list[k], k == active)) clicked = k;
    return clicked;
}

void option_row(std::string_view label, const std::function<void()>& control) {
    // The untranslated label is the ID, so a row keeps its identity when the language changes.
    ImGui::PushID(label.data(), label.data() + label.size());
    ImGui::BeginGroup();
    kit::setting_label(i18n::tr(label), 34);
    ImGui::SameLine();
    // Runs before the function returns, so controls may capture the caller's locals by reference.
    control();
    ImGui::EndGroup();
    ImGui::PopID();
}

bool metric_choices(Metric& current, bool metric_units, bool meters) {
    bool changed = false;
    for (size_t i = 0; i < METRIC_COUNT; ++i) {
        const Metric m = static_cast<Metric>(i);
        const std::string text = label(m, metric_units, meters);
        // The text doubles as the entry's ID, so no two metrics may have the same label. Picking
        // the current metric again doesn't count as a change.
        if (ImGui::Selectable(text.c_str(), current == m) && current != m) {
            current = m;
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// The kinds' headers and option rows

namespace table {
std::string Table::name() const { return std::string(i18n::tr("Table")); }
void Table::header(HeaderRow& row, settings::Tile& tile, TileView&) const {
    Config c = Config::load(tile);
    const auto list = words({"Shots", "Averages"});
    // Word 0 stands for false and word 1 for true, both when marking the active word and when
    // reading the click.
    if (auto k = header_words(row, list, c.averages ? 1 : 0)) {
        c.averages = *k == 1;
        Config::set(tile, c);
    }
}
void Table::options(settings::Tile& tile, Units) const {
    Config c = Config::load(tile);
    option_row("Shows", [&] {
        const auto opts = choices<bool>({{false, "Shots"}, {true, "Averages"}});
        kit::segmented<bool>(c.averages, opts);
    });
    // Called whether or not the control changed anything; set does the comparing.
    Config::set(tile, c);
}
}  // namespace table

namespace dispersion {
std::string Dispersion::name() const { return std::string(i18n::tr("Dispersion")); }
void Dispersion::header(HeaderRow& row, settings::Tile& tile, TileView&) const {
    Config c = Config::load(tile);
    const auto list = words({"Carry", "Total"});
    if (auto k = header_words(row, list, c.total ? 1 : 0)) {
        c.total = *k == 1;
        Config::set(tile, c);
    }
}
void Dispersion::options(settings::Tile& tile, Units) const {
    Config c = Config::load(tile);
    option_row("Shows", [&] {
        const auto opts = choices<bool>({{false, "Carry"}, {true, "Total"}});
        kit::segmented<bool>(c.total, opts);
    });
    Config::set(tile, c);
}
}  // namespace dispersion

namespace scatter {
std::string Scatter::name() const { return std::string(i18n::tr("Correlation")); }
void Scatter::options(settings::Tile& tile, Units units) const {
    Config c = Config::load(tile);
    option_row("Axes", [&] {
        const auto combo = [&](const char* axis, Metric& m) {
            ImGui::PushID("tile-overlay-axis");
            // Both combos are named "##axis"; the axis ID keeps them apart.
            ImGui::PushID(axis);
            ImGui::SetNextItemWidth(kit::pt(130));
            // Made before the list is shown, so a new choice appears in the preview on the next
            // call. The units affect the labels only, not what is stored.
            const std::string preview = label(m, units.metric, units.meters);
            if (ImGui::BeginCombo("##axis", preview.c_str())) {
                metric_choices(m, units.metric, units.meters);
                ImGui::EndCombo();
            }
            ImGui::PopID();
            ImGui::PopID();
        };
        combo("x", c.x);
        ImGui::SameLine();
        combo("y", c.y);
    });
    Config::set(tile, c);
}
}  // namespace scatter

namespace flight3d {
std::string Flight3d::name() const { return std::string(i18n::tr("3D flight")); }
void Flight3d::header(HeaderRow& row, settings::Tile& tile, TileView&) const {
    Config c = Config::load(tile);
    // The word order must follow Camera's values, since the index is cast directly: a click on the
    // third word, index 2, stores "above".
    const auto list = words({"Tee", "Side view", "Above"});
    if (auto k = header_words(row, list, static_cast<size_t>(c.camera))) {
        c.camera = static_cast<Camera>(*k);
        // The whole config was loaded first, so storing the camera carries the `averages` choice
        // along unchanged.
        Config::set(tile, c);
    }
}
void Flight3d::options(settings::Tile& tile, Units) const {
    Config c = Config::load(tile);
    option_row("Camera", [&] {
        // Each choice carries its own value, so the order here affects only the display, unlike
        // the header's words.
        const auto opts = choices<Camera>({{Camera::Tee, "Tee"}, {Camera::Side, "Side view"}, {Camera::Above, "Above"}});
        kit::segmented<Camera>(c.camera, opts);
    });
    option_row("Shows", [&] {
        const auto opts = choices<bool>({{false, "Shots"}, {true, "Mean"}});
        kit::segmented<bool>(c.averages, opts);
    });
    // Both rows edit the same copy, which is written once after them.
    Config::set(tile, c);
}
}  // namespace flight3d

namespace details {
std::string Details::name() const { return std::string(i18n::tr("Details")); }
}  // namespace details

}  // namespace kestrin::ui::explorer
