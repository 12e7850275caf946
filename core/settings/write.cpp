// The settings text: pretty JSON, keys in the record's order, unknown keys after them in key order.
#include <algorithm>
#include <cmath>

#include "core/settings/internal.h"
#include "core/settings/settings.h"
#include "core/text/unicode.h"

namespace kestrin::settings {

namespace detail {

// Brings a kept JSON value into one canonical form by recursion: object keys sorted, repeated keys
// merged, numbers in a settled spelling. Two inputs that differ only in key order therefore
// produce the same text. The input is left untouched and a new value is returned.
json::Value normalize(const json::Value& v) {
    switch (v.type()) {
        case json::Type::Object: {
            std::vector<json::Member> members;
            for (const auto& m : v.members()) {
                // A repeated key overwrites the value stored earlier, so the last one wins:
                // {"b":1,"a":2,"b":3} becomes {"a":2,"b":3} after the sort. The search is linear,
                // which makes the cost quadratic in the number of members.
                auto same = std::find_if(members.begin(), members.end(),
                                         [&](const json::Member& x) { return x.key == m.key; });
                if (same != members.end()) same->value = normalize(m.value);
                else members.push_back(json::Member{m.key, normalize(m.value)});
            }
            // Keys are unique by now, so no two members compare equal and the unstable sort still
            // has just one possible result.
            std::sort(members.begin(), members.end(),
                      [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
            return json::Value::object(std::move(members));
        }
        case json::Type::Array: {
            std::vector<json::Value> items;
            items.reserve(v.items().size());
            // Element order carries meaning in an array, so only the elements themselves are
            // normalized.
            for (const auto& item : v.items()) items.push_back(normalize(item));
            return json::Value::array(std::move(items));
        }
        case json::Type::Number: {
            // Keeping the text avoids a detour through double, which would round large integers:
            // 9007199254740993 would come back as 9007199254740992.
            if (v.is_integer() && (v.as_i64() || v.as_u64())) return json::Value::number_text(std::string(v.number_text()));
            double d = v.as_f64();
            // A number too large for a double keeps its text rather than turning into null.
            if (!std::isfinite(d)) return json::Value::number_text(std::string(v.number_text()));
            // Other finite numbers are rebuilt from the double, so their spelling can differ from
            // the one that was read.
            return json::Value::number(d);
        }
        default: {
            json::Value copy = v;
            // The copy would otherwise carry along the position stored in the original.
            copy.set_pos({});
            return copy;
        }
    }
}

}  // namespace detail

namespace {

using json::Value;

Value str(std::string_view s) { return Value::string(std::string(s)); }

// An absent pair still yields a value, so the caller's key is written either way and the key order
// stays fixed.
Value pair(const std::optional<Pair>& p) {
    if (!p) return Value();
    return Value::array({Value::number_f32((*p)[0]), Value::number_f32((*p)[1])});
}

// Callers run this after adding their own keys, which puts the extra ones last. Extra is a
// std::map, so they arrive in key order; normalize then settles the order inside each value.
void add_extra(Value& obj, const Extra& extra) {
    for (const auto& [k, v] : extra) obj.add(k, detail::normalize(v));
}

// Each column becomes an array of exactly two entries, upper place first. An empty place is
// written as a default Value, not skipped, so the lower one keeps its index: {ImpactSide, nullopt}
// gives "impact_side" followed by the empty entry.
Value style_value(const OverlayStyle& s) {
    Value layout = Value::array();
    for (const auto& col : s.layout) {
        Value c = Value::array();
        for (const auto& place : col) c.push(place ? str(name(*place)) : Value());
        layout.push(std::move(c));
    }
    Value o = Value::object();
    o.add("scale", Value::number_f32(s.scale));
    o.add("one_line", Value::boolean(s.one_line));
    o.add("opacity", Value::number_f32(s.opacity));
    o.add("layout", std::move(layout));
    return o;
}

// Used for explorer pages and for the tile inside an overlay. The default "above" flight tile
// gives "kind", "size" and then "camera".
Value tile_value(const Tile& t) {
    Value o = Value::object();
    o.add("kind", str(t.kind));
    o.add("size", str(name(t.size)));
    add_extra(o, t.extra);
    return o;
}

// Shared by the record and its arrangements. A tile's own options end up inside the nested "tile"
// object, apart from the overlay's keys.
Value tile_overlays_value(const std::vector<TileOverlay>& list) {
    Value a = Value::array();
    for (const auto& t : list) {
        Value o = Value::object();
        o.add("pos", str(name(t.pos)));
        o.add("spot", pair(t.spot));
        o.add("tile", tile_value(t.tile));
        o.add("width", Value::number_f32(t.width));
        o.add("opacity", Value::number_f32(t.opacity));
        o.add("club_only", Value::boolean(t.club_only));
        a.push(std::move(o));
    }
    return a;
}

// Here the extra values sit beside "id", "pos" and "spot" in the same object, unlike those of a
// tile overlay.
Value extension_overlays_value(const std::vector<ExtensionOverlay>& list) {
    Value a = Value::array();
    for (const auto& e : list) {
        Value o = Value::object();
        o.add("id", str(e.id));
        o.add("pos", str(name(e.pos)));
        o.add("spot", pair(e.spot));
        add_extra(o, e.extra);
        a.push(std::move(o));
    }
    return a;
}

// Writes the fields that keep_arrangement copies from the record, through the same helpers as
// to_text, so both places share one format. The tile list is called "tiles" here and
// "tile_overlays" in the record.
Value arrangement_value(const Arrangement& a) {
    Value o = Value::object();
    o.add("name", str(a.name));
    o.add("overlay", str(name(a.overlay)));
    o.add("overlay_spot", pair(a.overlay_spot));
    o.add("overlay_style", style_value(a.overlay_style));
    o.add("tiles", tile_overlays_value(a.tiles));
    // The key is left out for an empty list, whereas "tiles" is written even as an empty array.
    if (!a.extension_overlays.empty()) o.add("extension_overlays", extension_overlays_value(a.extension_overlays));
    return o;
}

// Pages and their tiles keep the order of their vectors. A page without tiles still gets an empty
// "tiles" array.
Value explorer_value(const Explorer& e) {
    Value pages = Value::array();
    for (const auto& p : e.pages) {
        Value tiles = Value::array();
        for (const auto& t : p.tiles) tiles.push(tile_value(t));
        Value o = Value::object();
        o.add("name", str(p.name));
        o.add("tiles", std::move(tiles));
        pages.push(std::move(o));
    }
    Value o = Value::object();
    o.add("pages", std::move(pages));
    return o;
}

}  // namespace

// The order of the add calls is the order of the keys in the file. The whole tree is built in
// memory first, and save asks for the text before it replaces the file, so an error returned here
// leaves the old file in place.
std::expected<std::string, std::string> Settings::to_text() const {
    Value o = Value::object();
    o.add("gspro_addr", str(gspro_addr));
    o.add("tee_distance", Value::number_f32(tee_distance));
    if (launcher_path) {
        const std::string& p = launcher_path->native();
        // A path is raw bytes on this platform and need not be UTF-8, while JSON text must be. The
        // check comes before the bytes enter the tree.
        if (!text::valid_utf8(p)) return std::unexpected("path contains invalid UTF-8 characters");
        o.add("launcher_path", str(p));
    } else {
        o.add("launcher_path", Value());
    }
    o.add("auto_start_gspro", Value::boolean(auto_start_gspro));
    o.add("device", device ? str(*device) : Value());
    o.add("metric", Value::boolean(metric));
    o.add("meters", Value::boolean(meters));
    o.add("debug", Value::boolean(debug));
    o.add("overlay", str(name(overlay)));
    o.add("overlay_spot", pair(overlay_spot));
    o.add("overlay_style", style_value(overlay_style));
    o.add("tile_overlays", tile_overlays_value(tile_overlays));
    if (!extension_overlays.empty()) o.add("extension_overlays", extension_overlays_value(extension_overlays));
    Value arr = Value::array();
    for (const auto& a : arrangements) arr.push(arrangement_value(a));
    o.add("arrangements", std::move(arr));
    // Written as it stands, even when it points past the end of the list; use_arrangement and
    // keep_arrangement both handle such an index.
    o.add("arrangement", Value::number(arrangement));
    o.add("check_updates", Value::boolean(check_updates));
    o.add("window_size", pair(window_size));
    o.add("ui_scale", ui_scale ? Value::number_f32(*ui_scale) : Value());
    o.add("notifications", Value::boolean(notifications));
    o.add("language", str(language.text()));
    o.add("export_format", str(name(export_format)));
    o.add("explorer", explorer_value(explorer));
    o.add("gspro_results", Value::boolean(gspro_results));
    // Has to stay the last addition, so that unknown keys follow the known ones.
    add_extra(o, extra);
    return json::write(o, json::Style::Pretty);
}

}  // namespace kestrin::settings
