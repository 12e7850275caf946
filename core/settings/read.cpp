// Reading a settings text. The record's own values are read strictly: a bad one fails the whole
// text. Single entries of its lists, the places of the status overlay's columns and a few single
// values are read one by one: what does not convert is logged as "Settings: left out" and left out
// or replaced, and reading goes on.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

#include "core/log/log.h"
#include "core/settings/internal.h"
#include "core/settings/settings.h"

namespace kestrin::settings {

namespace {

using json::Value;

// A reading error: its text without position, and where the offending value began.
struct Fail {
    std::string message;
    json::Position pos;
};
template <class T>
using R = std::expected<T, Fail>;
using Done = R<void>;

std::unexpected<Fail> fail(const Value& v, std::string message) { return std::unexpected(Fail{std::move(message), v.pos()}); }
std::unexpected<Fail> invalid_type(const Value& v, std::string_view expected) {
    return fail(v, fmt::format("invalid type: {}, expected {}", v.describe(), expected));
}

// Where the fields of an object are taken from: the file's own order (the record itself and its
// "explorer" and "overlay_style"), or ascending key order (inside list entries).
enum class Order : uint8_t { File, Sorted };

// ----------------------------------------------------------------------------------------------
// Plain values

R<float> read_f32(const Value& v) {
    if (!v.is_number()) return invalid_type(v, "f32");
    float f = static_cast<float>(v.as_f64());
    // An infinite value would be written as null, and null is no number: refusing it here keeps
    // every saved file readable.
    if (!std::isfinite(f)) return fail(v, fmt::format("invalid value: {}, expected a finite f32", v.describe()));
    return f;
}

R<std::optional<float>> read_opt_f32(const Value& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) return invalid_type(v, "f32");
    return static_cast<float>(v.as_f64());
}

R<std::optional<float>> usable(std::optional<float> scale, const Value& v) {
    if (!scale || usable_ui_scale(*scale)) return scale;
    return fail(v, fmt::format("invalid value: {}, expected an interface scale from {} to {}", v.describe(),
                               MIN_UI_SCALE, MAX_UI_SCALE));
}

// A number within [min, max], named for the error text.
R<float> read_ranged(const Value& v, float min, float max, std::string_view what) {
    if (!v.is_number()) return invalid_type(v, "f32");
    const auto f = static_cast<float>(v.as_f64());
    if (f >= min && f <= max) return f;
    return fail(v, fmt::format("invalid value: {}, expected {} from {} to {}", v.describe(), what, min, max));
}

R<bool> read_bool(const Value& v) {
    if (!v.is_bool()) return invalid_type(v, "a boolean");
    return v.as_bool();
}

R<std::string> read_string(const Value& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.str();
}

R<std::optional<std::string>> read_opt_string(const Value& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.str();
}

R<std::optional<Pair>> read_opt_pair(const Value& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_array()) return invalid_type(v, "a tuple of size 2");
    if (v.items().size() != 2)
        return fail(v, fmt::format("invalid length {}, expected a tuple of size 2", v.items().size()));
    Pair p{};
    for (size_t i = 0; i < 2; ++i) {
        auto f = read_f32(v.items()[i]);
        if (!f) return std::unexpected(f.error());
        p[i] = *f;
    }
    return p;
}

R<uint64_t> read_u64(const Value& v) {
    if (!v.is_number()) return invalid_type(v, "u64");
    if (!v.is_integer()) return invalid_type(v, "u64");
    if (auto u = v.as_u64()) return *u;
    return fail(v, fmt::format("invalid value: {}, expected u64", v.describe()));
}

// An enum: its name as a string, or an object whose single key is the name and whose value is null.
template <class E>
R<E> read_enum(const Value& v, std::string_view what, std::span<const std::string_view> aliases = {},
               E alias_value = E{}) {
    const Value* unit = nullptr;
    std::string_view text;
    if (v.is_string()) {
        text = v.str();
    } else if (v.is_object()) {
        if (v.members().size() != 1) return fail(v, "invalid value: map, expected map with a single key");
        text = v.members()[0].key;
        unit = &v.members()[0].value;
    } else {
        return invalid_type(v, fmt::format("enum {}", what));
    }
    auto names = names_of(E{});
    std::optional<E> found;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) found = static_cast<E>(i);
    if (!found && std::find(aliases.begin(), aliases.end(), text) != aliases.end()) found = alias_value;
    if (!found) {
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) list += fmt::format("{}`{}`", i ? ", " : "", names[i]);
        return fail(v, fmt::format("unknown variant `{}`, expected one of {}", text, list));
    }
    if (unit && !unit->is_null()) return invalid_type(*unit, "unit variant");
    return *found;
}

// ----------------------------------------------------------------------------------------------
// Records

// Reads a record from an object (any key order, missing keys keep the defaults already in `out`)
// or, when `positional`, from an array of its values in table order. `field` reads one known key
// and answers false for a key the record does not define; `unknown` takes such a key.
template <class Field, class Unknown>
Done read_record(const Value& v, std::string_view what, std::span<const std::string_view> fields, bool positional,
                 Order order, Field&& field, Unknown&& unknown) {
    if (v.is_object()) {
        std::vector<const json::Member*> members;
        for (const auto& m : v.members()) members.push_back(&m);
        if (order == Order::Sorted)
            std::stable_sort(members.begin(), members.end(),
                             [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
        std::set<std::string_view> seen;
        for (const json::Member* m : members) {
            bool known = std::find(fields.begin(), fields.end(), m->key) != fields.end();
            if (!known) {
                unknown(*m);
                continue;
            }
            if (!seen.insert(m->key).second)
                return std::unexpected(Fail{fmt::format("duplicate field `{}`", m->key), m->key_pos});
            if (auto r = field(m->key, m->value); !r) return r;
        }
        return {};
    }
    if (positional && v.is_array()) {
        const auto& items = v.items();
        if (items.size() > fields.size())
            return fail(v, fmt::format("invalid length {}, expected fewer elements in array", items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            if (auto r = field(fields[i], items[i]); !r) return r;
        return {};
    }
    return invalid_type(v, fmt::format("struct {}", what));
}

const auto IGNORE_UNKNOWN = [](const json::Member&) {};

// Stores a read value, or hands its failure on.
template <class T, class U>
Done put(R<T> r, U& into) {
    if (!r) return std::unexpected(r.error());
    into = std::move(*r);
    return {};
}

Done need_array(const Value& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    return {};
}

// Reads the record's values. A member whose value holds a JSON fault is read as far as the file was
// read before the fault: the containers left open there (`open`) convert what they completed, so
// that the lines of units before the fault are logged and a strict value before it fails first.
// A unit left open (a list entry, a lenient value) is never converted: units are read whole.
class Reader {
public:
    explicit Reader(const LeftOutSink& sink, std::vector<const Value*> open = {})
        : sink_(sink), open_(std::move(open)) {}

    bool is_open(const Value& v) const { return std::find(open_.begin(), open_.end(), &v) != open_.end(); }

    // The entries of a list that were read whole.
    std::span<const Value> whole_entries(const Value& list) const {
        std::span<const Value> items = list.items();
        if (!items.empty() && is_open(items.back())) items = items.first(items.size() - 1);
        return items;
    }

    // A pair left open by a fault can fail only in what it holds so far.
    R<std::optional<Pair>> pair(const Value& v) {
        if (!is_open(v) || !v.is_array() || v.items().size() > 2) return read_opt_pair(v);
        for (const Value& e : v.items())
            if (auto f = read_f32(e); !f) return std::unexpected(f.error());
        return std::nullopt;
    }

    // A list read entry by entry: the list must be an array; entries that fail are left out.
    template <class T, class Convert>
    Done entries(const Value& v, std::vector<T>& out, Convert&& convert) {
        if (auto r = need_array(v); !r) return r;
        out = drop_bad_entries<T>(
            whole_entries(v),
            [&](const Value& e) -> std::expected<T, std::string> {
                auto r = convert(e);
                if (!r) return std::unexpected(std::move(r.error().message));
                return std::move(*r);
            },
            sink_);
        return {};
    }

    // A lenient value: what does not convert is logged and replaced.
    template <class T>
    T or_else(const Value& v, R<T> r, T fallback) {
        if (is_open(v)) return fallback;
        if (r) return std::move(*r);
        sink_(left_out_line(v, r.error().message));
        return fallback;
    }

    // A number the windows take only within a range: one outside it or of the wrong kind (a
    // string, null) is logged and the default (what `out` holds) is kept, so a value edited by
    // hand costs its holder nothing else.
    Done ranged(const Value& v, float min, float max, std::string_view what, float& out) {
        out = or_else(v, read_ranged(v, min, max, what), out);
        return {};
    }

    // Columns that are no pair are left out first, then places that are no item are emptied.
    Done layout(const Value& v, std::vector<Column>& out) {
        if (auto r = need_array(v); !r) return r;
        std::vector<const Value*> pairs;
        for (const auto& col : whole_entries(v)) {
            if (!col.is_array()) {
                sink_(left_out_line(col, fmt::format("invalid type: {}, expected a tuple of size 2", col.describe())));
            } else if (col.items().size() != 2) {
                sink_(left_out_line(col, fmt::format("invalid length {}, expected a tuple of size 2", col.items().size())));
            } else {
                pairs.push_back(&col);
            }
        }
        // The places are read once the whole list has been.
        if (is_open(v)) return {};
        out.clear();
        for (const Value* col : pairs) {
            Column c;
            for (size_t i = 0; i < 2; ++i) {
                const Value& place = col->items()[i];
                if (place.is_null()) continue;
                c[i] = or_else<std::optional<OverlayItem>>(place, read_enum<OverlayItem>(place, "OverlayItem"),
                                                           std::nullopt);
            }
            out.push_back(c);
        }
        return {};
    }

    R<OverlayStyle> style(const Value& v, Order order) {
        static constexpr std::string_view FIELDS[] = {"scale", "one_line", "opacity", "layout"};
        OverlayStyle s;
        auto r = read_record(v, "OverlayStyle", FIELDS, true, order,
                             [&](std::string_view k, const Value& x) -> Done {
                                 if (k == "scale") return ranged(x, MIN_OVERLAY_SCALE, MAX_OVERLAY_SCALE,
                                                                 "an overlay scale", s.scale);
                                 if (k == "one_line") return put(read_bool(x), s.one_line);
                                 if (k == "opacity") return put(read_f32(x), s.opacity);
                                 return layout(x, s.layout);
                             },
                             IGNORE_UNKNOWN);
        if (!r) return std::unexpected(r.error());
        return s;
    }

    R<Tile> tile(const Value& v) {
        static constexpr std::string_view FIELDS[] = {"kind", "size"};
        Tile t;
        auto r = read_record(v, "Tile", FIELDS, false, Order::Sorted,
                             [&](std::string_view k, const Value& x) -> Done {
                                 if (k == "kind") return put(read_string(x), t.kind);
                                 return put(read_enum<TileSize>(x, "TileSize"), t.size);
                             },
                             [&](const json::Member& m) { t.extra[m.key] = detail::normalize(m.value); });
        if (!r) return std::unexpected(r.error());
        return t;
    }

    R<TileOverlay> tile_overlay(const Value& v) {
        static constexpr std::string_view FIELDS[] = {"pos", "spot", "tile", "width", "opacity", "club_only"};
        TileOverlay t;
        auto r = read_record(v, "TileOverlay", FIELDS, true, Order::Sorted,
                             [&](std::string_view k, const Value& x) -> Done {
                                 if (k == "pos") return put(read_enum<OverlayPos>(x, "OverlayPos"), t.pos);
                                 if (k == "spot") return put(pair(x), t.spot);
                                 if (k == "tile") return put(tile(x), t.tile);
                                 if (k == "width") return ranged(x, MIN_TILE_OVERLAY_WIDTH, MAX_TILE_OVERLAY_WIDTH,
                                                                 "a tile overlay width", t.width);
                                 if (k == "opacity") return put(read_f32(x), t.opacity);
                                 return put(read_bool(x), t.club_only);
                             },
                             IGNORE_UNKNOWN);
        if (!r) return std::unexpected(r.error());
        return t;
    }

    R<ExtensionOverlay> extension_overlay(const Value& v) {
        static constexpr std::string_view FIELDS[] = {"id", "pos", "spot"};
        ExtensionOverlay e;
        auto r = read_record(v, "ExtensionOverlay", FIELDS, false, Order::Sorted,
                             [&](std::string_view k, const Value& x) -> Done {
                                 if (k == "id") return put(read_string(x), e.id);
                                 if (k == "pos") {
                                     e.pos = or_else(x, read_enum<OverlayPos>(x, "OverlayPos"), OverlayPos::Off);
                                     return {};
                                 }
                                 return put(pair(x), e.spot);
                             },
                             [&](const json::Member& m) { e.extra[m.key] = detail::normalize(m.value); });
        if (!r) return std::unexpected(r.error());
        return e;
    }

    R<Arrangement> arrangement(const Value& v) {
        static constexpr std::string_view FIELDS[] = {"name",  "overlay", "overlay_spot", "overlay_style",
                                                      "tiles", "extension_overlays"};
        Arrangement a = Arrangement::defaults();
        auto r = read_record(
            v, "Arrangement", FIELDS, true, Order::Sorted,
            [&](std::string_view k, const Value& x) -> Done {
                if (k == "name") return put(read_string(x), a.name);
                if (k == "overlay") return put(read_enum<OverlayPos>(x, "OverlayPos"), a.overlay);
                if (k == "overlay_spot") return put(pair(x), a.overlay_spot);
                if (k == "overlay_style") return put(style(x, Order::Sorted), a.overlay_style);
                if (k == "tiles") return entries(x, a.tiles, [&](const Value& e) { return tile_overlay(e); });
                return entries(x, a.extension_overlays, [&](const Value& e) { return extension_overlay(e); });
            },
            IGNORE_UNKNOWN);
        if (!r) return std::unexpected(r.error());
        return a;
    }

    R<ExplorerPage> page(const Value& v) {
        static constexpr std::string_view FIELDS[] = {"name", "tiles"};
        ExplorerPage p;
        auto r = read_record(v, "ExplorerPage", FIELDS, true, Order::Sorted,
                             [&](std::string_view k, const Value& x) -> Done {
                                 if (k == "name") return put(read_string(x), p.name);
                                 return entries(x, p.tiles, [&](const Value& e) { return tile(e); });
                             },
                             IGNORE_UNKNOWN);
        if (!r) return std::unexpected(r.error());
        return p;
    }

    R<Explorer> explorer(const Value& v) {
        static constexpr std::string_view FIELDS[] = {"pages"};
        Explorer e;
        auto r = read_record(v, "Explorer", FIELDS, true, Order::File,
                             [&](std::string_view, const Value& x) -> Done {
                                 return entries(x, e.pages, [&](const Value& p) { return page(p); });
                             },
                             IGNORE_UNKNOWN);
        if (!r) return std::unexpected(r.error());
        return e;
    }

    // One member of the record; false for a key the record does not define.
    R<bool> settings_field(Settings& s, std::string_view k, const Value& x) {
        auto known = [](Done d) -> R<bool> {
            if (!d) return std::unexpected(d.error());
            return true;
        };
        if (k == "gspro_addr") return known(put(read_string(x), s.gspro_addr));
        if (k == "tee_distance") return known(put(read_f32(x), s.tee_distance));
        if (k == "launcher_path") {
            auto p = read_opt_string(x);
            if (!p) return std::unexpected(p.error());
            s.launcher_path = *p ? std::optional<std::filesystem::path>(**p) : std::nullopt;
            return true;
        }
        if (k == "auto_start_gspro") return known(put(read_bool(x), s.auto_start_gspro));
        if (k == "device") return known(put(read_opt_string(x), s.device));
        if (k == "metric") return known(put(read_bool(x), s.metric));
        if (k == "meters") return known(put(read_bool(x), s.meters));
        if (k == "debug") return known(put(read_bool(x), s.debug));
        if (k == "overlay") {
            s.overlay = or_else(x, read_enum<OverlayPos>(x, "OverlayPos"), OverlayPos::TopRight);
            return true;
        }
        if (k == "overlay_spot") return known(put(pair(x), s.overlay_spot));
        if (k == "overlay_style") return known(put(style(x, Order::File), s.overlay_style));
        if (k == "tile_overlays")
            return known(entries(x, s.tile_overlays, [&](const Value& e) { return tile_overlay(e); }));
        if (k == "extension_overlays")
            return known(entries(x, s.extension_overlays, [&](const Value& e) { return extension_overlay(e); }));
        if (k == "arrangements")
            return known(entries(x, s.arrangements, [&](const Value& e) { return arrangement(e); }));
        if (k == "arrangement") return known(put(read_u64(x), s.arrangement));
        if (k == "check_updates") return known(put(read_bool(x), s.check_updates));
        if (k == "window_size") return known(put(pair(x), s.window_size));
        if (k == "ui_scale") {
            // A number is the scale; one the interface cannot be drawn at means automatic.
            auto scale = read_opt_f32(x);
            if (!scale) return std::unexpected(scale.error());
            s.ui_scale = or_else<std::optional<float>>(x, usable(*scale, x), std::nullopt);
            return true;
        }
        if (k == "notifications") return known(put(read_bool(x), s.notifications));
        if (k == "language") {
            // A string always converts; former names such as "german" become their codes.
            auto text = read_string(x);
            s.language = text ? i18n::Language(*text) : or_else<i18n::Language>(x, std::unexpected(text.error()), {});
            return true;
        }
        if (k == "export_format") {
            static constexpr std::string_view FORMER[] = {"pellimor"};
            s.export_format =
                or_else(x, read_enum<history::ExportFormat>(x, "ExportFormat", FORMER, history::ExportFormat::KestrinConnect),
                        history::ExportFormat::KestrinConnect);
            return true;
        }
        if (k == "explorer") return known(put(explorer(x), s.explorer));
        if (k == "gspro_results") return known(put(read_bool(x), s.gspro_results));
        return false;
    }

private:
    const LeftOutSink& sink_;
    std::vector<const Value*> open_;  // outermost first
};

constexpr std::string_view KEYS[] = {
    "gspro_addr",    "tee_distance",  "launcher_path", "auto_start_gspro", "device",        "metric",
    "meters",        "debug",         "overlay",       "overlay_spot",     "overlay_style", "tile_overlays",
    "extension_overlays", "arrangements", "arrangement", "check_updates", "window_size",   "ui_scale",
    "notifications", "language",      "export_format", "explorer",         "gspro_results"};

std::string with_pos(const Fail& f) { return json::Error{f.message, f.pos}.text(); }

}  // namespace

std::string left_out_line(const json::Value& unit, std::string_view error) {
    return fmt::format("Settings: left out {} ({})", json::write(unit, json::Style::Sorted), error);
}

namespace {

// A text whose value is not an object is refused naming the record it should hold, as a wrong
// value anywhere else is; a text that is no JSON at all keeps the JSON reader's error.
std::optional<std::string> not_an_object(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] == '{') return std::nullopt;
    auto whole = json::parse(text);
    if (whole) return with_pos(Fail{fmt::format("invalid type: {}, expected struct Settings", whole->describe()), whole->pos()});
    // A value with something after it: the value's kind is the first fault.
    const json::StreamRead head = json::read_next(text);
    if (head.status == json::StreamRead::Status::Value)
        return with_pos(Fail{fmt::format("invalid type: {}, expected struct Settings", head.value.describe()),
                             head.value.pos()});
    return whole.error().text();
}

}  // namespace

std::expected<Settings, std::string> from_json(std::string_view text, const LeftOutSink& left_out) {
    if (auto refused = not_an_object(text)) return std::unexpected(std::move(*refused));
    Settings s;
    std::set<std::string, std::less<>> seen;
    // One member of the record; an error text when it fails the whole file.
    const auto read_member = [&](const json::Member& m, Reader& reader) -> std::optional<std::string> {
        const bool known = std::find(std::begin(KEYS), std::end(KEYS), m.key) != std::end(KEYS);
        if (!known) {
            // Kept for a later version; a repeated one keeps its last value.
            s.extra[m.key] = detail::normalize(m.value);
            return std::nullopt;
        }
        if (!seen.insert(m.key).second)
            return json::Error{fmt::format("duplicate field `{}`", m.key), m.key_pos}.text();
        if (auto r = reader.settings_field(s, m.key, m.value); !r) return with_pos(r.error());
        return std::nullopt;
    };
    Reader reader(left_out);
    json::ObjectPuller puller(text);
    for (;;) {
        auto next = puller.next();
        if (!next) {
            // A fault inside a member's value comes after the units completed before it: they are
            // converted and logged first, and a strict value among them fails the file first.
            if (const auto& partial = puller.partial()) {
                Reader cut(left_out, json::open_containers(partial->member.value, partial->open));
                if (auto failed = read_member(partial->member, cut)) return std::unexpected(std::move(*failed));
            }
            return std::unexpected(next.error().text());
        }
        if (!*next) break;
        if (auto failed = read_member(**next, reader)) return std::unexpected(std::move(*failed));
    }
    return s;
}

std::expected<Settings, std::string> Settings::from_json(std::string_view text) {
    return settings::from_json(text, [](std::string_view line) { log::info(line); });
}

}  // namespace kestrin::settings
