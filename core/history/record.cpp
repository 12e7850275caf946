#include "core/history/record.h"

#include "core/json/json.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <span>

namespace kestrin::history {

// ---- Misread reasons ------------------------------------------------------------------------

namespace {
constexpr std::array<std::string_view, 5> MISREAD_NAMES = {"Spin", "Launch", "Direction", "SpinAxis", "Smash"};
}

std::string_view misread_name(Misread m) { return MISREAD_NAMES[static_cast<size_t>(m)]; }

std::optional<Misread> misread_from_name(std::string_view name) {
    for (size_t i = 0; i < MISREAD_NAMES.size(); ++i)
        if (MISREAD_NAMES[i] == name) return static_cast<Misread>(i);
    return std::nullopt;
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

void write_real(json::Writer& w, double v, NonFinite non_finite = NonFinite::Readable) {
    if (std::isfinite(v) || non_finite == NonFinite::Null) {
        w.number_f64(v);
    } else if (std::isinf(v)) {
        // JSON has no infinity; 1e999 is a number that reads back as one.
        w.value(json::Value::number_text(v > 0 ? "1e999" : "-1e999"));
    } else {
        // JSON has no NaN either, and null would make the whole line unreadable.
        w.number_f64(0.0);
    }
}

void member(json::Writer& w, std::string_view key, double v, NonFinite non_finite = NonFinite::Readable) {
    w.key(key);
    write_real(w, v, non_finite);
}

void write_tempo(json::Writer& w, const Tempo& t) {
    w.begin_object();
    member(w, "backswing", t.backswing);
    member(w, "downswing", t.downswing);
    w.end_object();
}

void write_result(json::Writer& w, const GsproResult& r) {
    w.begin_object();
    member(w, "carry", r.carry);
    member(w, "total", r.total);
    member(w, "side", r.side);
    member(w, "apex", r.apex);
    member(w, "descent", r.descent);
    if (r.to_pin) member(w, "to_pin", *r.to_pin);
    w.end_object();
}

}  // namespace

void write_ball(json::Writer& w, const GsBall& b, NonFinite nf) {
    w.begin_object();
    member(w, "Speed", b.Speed, nf);
    member(w, "SpinAxis", b.SpinAxis, nf);
    member(w, "TotalSpin", b.TotalSpin, nf);
    member(w, "BackSpin", b.BackSpin, nf);
    member(w, "SideSpin", b.SideSpin, nf);
    member(w, "HLA", b.HLA, nf);
    member(w, "VLA", b.VLA, nf);
    w.end_object();
}

void write_club(json::Writer& w, const GsClub& c, NonFinite nf) {
    w.begin_object();
    member(w, "Speed", c.Speed, nf);
    member(w, "SpeedAtImpact", c.SpeedAtImpact, nf);
    member(w, "AngleOfAttack", c.AngleOfAttack, nf);
    member(w, "FaceToTarget", c.FaceToTarget, nf);
    member(w, "Path", c.Path, nf);
    w.end_object();
}

std::string to_json(const ShotRecord& r) {
    std::string out;
    out.reserve(400);
    json::Writer w(out);
    w.begin_object();
    w.key("time").string(r.time);
    w.key("shot_number").number(static_cast<uint64_t>(r.shot_number));
    w.key("club_code");
    if (r.club_code) w.string(*r.club_code);
    else w.null();
    if (r.club_gspro) w.key("club_gspro").string(*r.club_gspro);
    w.key("delivered").boolean(r.delivered);
    w.key("ball");
    write_ball(w, r.ball);
    w.key("club");
    if (r.club) write_club(w, *r.club);
    else w.null();
    if (r.tempo) {
        w.key("tempo");
        write_tempo(w, *r.tempo);
    }
    if (r.excluded) w.key("excluded").boolean(true);
    if (r.gspro) {
        w.key("gspro");
        write_result(w, *r.gspro);
    }
    if (r.misread) w.key("misread").string(misread_name(*r.misread));
    w.end_object();
    return out;
}

// ---- Reading ------------------------------------------------------------------------------------

namespace {

using Status = std::expected<void, std::string>;

std::string where(const json::Value& v) { return fmt::format(" at line {} column {}", v.pos().line, v.pos().column); }

std::unexpected<std::string> wrong_type(const json::Value& v, std::string_view expected) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}{}", v.describe(), expected, where(v)));
}

Status read_real(const json::Value& v, double& out) {
    if (!v.is_number()) return wrong_type(v, "f64");
    out = v.as_f64();
    return {};
}

Status read_opt_real(const json::Value& v, std::optional<double>& out) {
    if (v.is_null()) return out.reset(), Status{};
    double d = 0;
    if (auto s = read_real(v, d); !s) return s;
    out = d;
    return {};
}

Status read_bool(const json::Value& v, bool& out) {
    if (!v.is_bool()) return wrong_type(v, "a boolean");
    out = v.as_bool();
    return {};
}

Status read_string(const json::Value& v, std::string& out) {
    if (!v.is_string()) return wrong_type(v, "a string");
    out = v.str();
    return {};
}

Status read_opt_string(const json::Value& v, std::optional<std::string>& out) {
    if (v.is_null()) return out.reset(), Status{};
    if (!v.is_string()) return wrong_type(v, "a string");
    out = v.str();
    return {};
}

Status read_u32(const json::Value& v, uint32_t& out) {
    if (!v.is_number() || !v.is_integer()) return wrong_type(v, "u32");
    auto n = v.as_u32();
    if (!n) return std::unexpected(fmt::format("invalid value: {}, expected u32{}", v.describe(), where(v)));
    out = *n;
    return {};
}

Status read_misread(const json::Value& v, std::optional<Misread>& out) {
    if (v.is_null()) return out.reset(), Status{};
    std::string_view name;
    if (v.is_string()) {
        name = v.str();
    } else if (v.is_object() && v.members().size() == 1 && v.members()[0].value.is_null()) {
        name = v.members()[0].key;
    } else {
        return wrong_type(v, "enum Misread");
    }
    auto m = misread_from_name(name);
    if (!m)
        return std::unexpected(fmt::format(
            "unknown variant `{}`, expected one of `Spin`, `Launch`, `Direction`, `SpinAxis`, `Smash`{}", name, where(v)));
    out = *m;
    return {};
}

// Reads a record or one of its parts from its object form (keys in any order, unknown keys
// skipped, repeated keys refused) or its positional array form. `set(i, value)` stores field i.
// An object must hold every key whose `required` flag is set; an array must hold at least
// `min_items` values and no more than there are fields.
template <class Set>
Status read_fields(const json::Value& v, std::string_view name, std::span<const std::string_view> keys,
                   std::span<const bool> required, size_t min_items, Set&& set) {
    if (v.is_array()) {
        const auto& items = v.items();
        if (items.size() < min_items || items.size() > keys.size())
            return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements{}", items.size(), name,
                                               items.size() < min_items ? min_items : keys.size(), where(v)));
        for (size_t i = 0; i < items.size(); ++i)
            if (auto s = set(i, items[i]); !s) return s;
        return {};
    }
    if (!v.is_object()) return wrong_type(v, name);
    if (const json::Member* dup = v.first_duplicate())
        return std::unexpected(fmt::format("duplicate field `{}`{}", dup->key, where(dup->value)));
    uint32_t seen = 0;
    for (const auto& m : v.members()) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != m.key) continue;
            if (auto s = set(i, m.value); !s) return s;
            seen |= 1u << i;
            break;
        }
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (required[i] && !(seen & (1u << i))) return std::unexpected(fmt::format("missing field `{}`{}", keys[i], where(v)));
    return {};
}

constexpr std::array<std::string_view, 7> BALL_KEYS = {"Speed", "SpinAxis", "TotalSpin", "BackSpin", "SideSpin", "HLA", "VLA"};
constexpr std::array<bool, 7> BALL_REQUIRED = {true, true, true, true, true, true, true};

Status read_ball(const json::Value& v, GsBall& b) {
    double* fields[] = {&b.Speed, &b.SpinAxis, &b.TotalSpin, &b.BackSpin, &b.SideSpin, &b.HLA, &b.VLA};
    return read_fields(v, "struct GsBall", BALL_KEYS, BALL_REQUIRED, BALL_KEYS.size(),
                       [&](size_t i, const json::Value& x) { return read_real(x, *fields[i]); });
}

constexpr std::array<std::string_view, 5> CLUB_KEYS = {"Speed", "SpeedAtImpact", "AngleOfAttack", "FaceToTarget", "Path"};
constexpr std::array<bool, 5> CLUB_REQUIRED = {true, true, true, true, true};

Status read_club(const json::Value& v, std::optional<GsClub>& out) {
    if (v.is_null()) return out.reset(), Status{};
    GsClub c;
    double* fields[] = {&c.Speed, &c.SpeedAtImpact, &c.AngleOfAttack, &c.FaceToTarget, &c.Path};
    auto s = read_fields(v, "struct GsClub", CLUB_KEYS, CLUB_REQUIRED, CLUB_KEYS.size(),
                         [&](size_t i, const json::Value& x) { return read_real(x, *fields[i]); });
    if (!s) return s;
    out = c;
    return {};
}

constexpr std::array<std::string_view, 2> TEMPO_KEYS = {"backswing", "downswing"};
constexpr std::array<bool, 2> TEMPO_REQUIRED = {true, true};

Status read_tempo(const json::Value& v, std::optional<Tempo>& out) {
    if (v.is_null()) return out.reset(), Status{};
    Tempo t;
    double* fields[] = {&t.backswing, &t.downswing};
    auto s = read_fields(v, "struct Tempo", TEMPO_KEYS, TEMPO_REQUIRED, TEMPO_KEYS.size(),
                         [&](size_t i, const json::Value& x) { return read_real(x, *fields[i]); });
    if (!s) return s;
    out = t;
    return {};
}

constexpr std::array<std::string_view, 6> RESULT_KEYS = {"carry", "total", "side", "apex", "descent", "to_pin"};
constexpr std::array<bool, 6> RESULT_REQUIRED = {true, true, true, true, true, false};

Status read_result(const json::Value& v, std::optional<GsproResult>& out) {
    if (v.is_null()) return out.reset(), Status{};
    GsproResult r;
    double* fields[] = {&r.carry, &r.total, &r.side, &r.apex, &r.descent};
    auto s = read_fields(v, "struct GsproResult", RESULT_KEYS, RESULT_REQUIRED, 5, [&](size_t i, const json::Value& x) {
        return i < 5 ? read_real(x, *fields[i]) : read_opt_real(x, r.to_pin);
    });
    if (!s) return s;
    out = r;
    return {};
}

constexpr std::array<std::string_view, 11> RECORD_KEYS = {"time",  "shot_number", "club_code", "club_gspro",
                                                          "delivered", "ball", "club", "tempo",
                                                          "excluded", "gspro", "misread"};
// In the object form a missing club code or club data simply means none.
constexpr std::array<bool, 11> RECORD_REQUIRED = {true, true, false, false, true, true,
                                                  false, false, false, false, false};

}  // namespace

std::expected<ShotRecord, std::string> record_from_str(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected(doc.error().text());
    ShotRecord r;
    auto s = read_fields(*doc, "struct ShotRecord", RECORD_KEYS, RECORD_REQUIRED, 7,
                         [&](size_t i, const json::Value& v) -> Status {
                             switch (i) {
                                 case 0: return read_string(v, r.time);
                                 case 1: return read_u32(v, r.shot_number);
                                 case 2: return read_opt_string(v, r.club_code);
                                 case 3: return read_opt_string(v, r.club_gspro);
                                 case 4: return read_bool(v, r.delivered);
                                 case 5: return read_ball(v, r.ball);
                                 case 6: return read_club(v, r.club);
                                 case 7: return read_tempo(v, r.tempo);
                                 case 8: return read_bool(v, r.excluded);
                                 case 9: return read_result(v, r.gspro);
                                 default: return read_misread(v, r.misread);
                             }
                         });
    if (!s) return std::unexpected(std::move(s.error()));
    return r;
}

std::optional<ShotRecord> parse_line(std::string_view text) {
    auto r = record_from_str(text);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// ---- Edits ------------------------------------------------------------------------------------

void apply_change(const ShotChange& change, ShotRecord& record) {
    if (const auto* ex = std::get_if<ShotChange::Exclude>(&change.change)) {
        record.excluded = ex->value;
        return;
    }
    const auto& code = std::get<ShotChange::Club>(change.change).code;
    if (record.club_code && *record.club_code == code) return;
    // Only the first correction remembers what the simulator sent.
    if (!record.club_gspro) record.club_gspro = record.club_code.value_or(std::string());
    record.club_code = code;
    if (*record.club_gspro == code) record.club_gspro.reset();
}

void clone_records_into(const std::vector<ShotRecord>& records, std::vector<ShotRecord>& target) {
    // assign copies over the existing elements, so their strings keep their buffers.
    target.assign(records.begin(), records.end());
}

}  // namespace kestrin::history
