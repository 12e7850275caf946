// Reading a shot record straight from the bytes of its line: no JSON tree and no copy of the
// line, because the whole history is read this way whenever the explorer or the training hub
// loads it. The rules are the strict ones of the tree reader: exactly one JSON value with only
// JSON white space around it, every string, number and nesting level checked as json::parse
// checks them (its own pieces do it), keys matched after unescaping, a repeated key refused, and
// keys the record does not define skipped with their values.
#include "core/history/read.h"

#include "core/json/json.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fmt/format.h>
#include <span>
#include <string>
#include <vector>

namespace kestrin::history {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that are exact doubles, for the quick path of real numbers.
constexpr double EXACT_POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of a valid number text [b, e). The history's own numbers ("98.3", "-2.5", "6500.0")
// have at most fifteen digits and no exponent: the digits form an exact integer, and one division
// by an exact power of ten rounds once, to the nearest double, as the general conversion does.
double real_value(const char* b, const char* e) {
    const char* q = b;
    const bool negative = *q == '-';
    if (negative) ++q;
    uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    for (; q < e && is_digit(*q); ++q, ++count) digits = digits * 10 + static_cast<uint64_t>(*q - '0');
    if (q < e && *q == '.') {
        for (++q; q < e && is_digit(*q); ++q, ++count, ++fraction) digits = digits * 10 + static_cast<uint64_t>(*q - '0');
    }
    if (q == e && count <= 15) {
        double v = static_cast<double>(digits);
        if (fraction > 0) v /= EXACT_POW10[fraction];
        return negative ? -v : v;
    }
    return json::number_f64(std::string_view(b, static_cast<size_t>(e - b)));
}

// A record or one of its parts: its keys in field order, the keys its object form must hold
// (bit i for keys[i]), and how many values its positional form needs at least.
struct Form {
    std::string_view name;
    std::span<const std::string_view> keys;
    uint32_t required;
    size_t min_items;
};

constexpr std::array<std::string_view, 11> RECORD_KEYS = {"time",     "shot_number", "club_code", "club_gspro",
                                                          "delivered", "ball",       "club",      "tempo",
                                                          "excluded",  "gspro",      "misread"};
constexpr std::array<std::string_view, 7> BALL_KEYS = {"Speed", "SpinAxis", "TotalSpin", "BackSpin",
                                                       "SideSpin", "HLA", "VLA"};
constexpr std::array<std::string_view, 5> CLUB_KEYS = {"Speed", "SpeedAtImpact", "AngleOfAttack", "FaceToTarget",
                                                       "Path"};
constexpr std::array<std::string_view, 2> TEMPO_KEYS = {"backswing", "downswing"};
constexpr std::array<std::string_view, 6> RESULT_KEYS = {"carry", "total", "side", "apex", "descent", "to_pin"};

// In the object form a missing club code or club data simply means none.
constexpr Form RECORD{"struct ShotRecord", RECORD_KEYS, 0b110011, 7};
constexpr Form BALL{"struct GsBall", BALL_KEYS, 0b1111111, 7};
constexpr Form CLUB{"struct GsClub", CLUB_KEYS, 0b11111, 5};
constexpr Form TEMPO{"struct Tempo", TEMPO_KEYS, 0b11, 2};
constexpr Form RESULT{"struct GsproResult", RESULT_KEYS, 0b11111, 5};

class Reader {
public:
    // With `error`, a refusal describes itself there; without, nothing is built for it.
    Reader(std::string_view text, std::string* error)
        : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), error_(error) {}

    bool record(ShotRecord& r) {
        ws();
        if (p_ == end_) return fail(p_, "EOF while parsing a value");
        const bool ok = fields(RECORD, 0, [&](size_t i) {
            switch (i) {
                case 0: return string(r.time);
                case 1: return u32(r.shot_number);
                case 2: return opt_string(r.club_code);
                case 3: return opt_string(r.club_gspro);
                case 4: return boolean(r.delivered);
                case 5: return ball(r.ball);
                case 6: return club(r.club);
                case 7: return tempo(r.tempo);
                case 8: return boolean(r.excluded);
                case 9: return result(r.gspro);
                default: return misread(r.misread);
            }
        });
        if (!ok) return false;
        ws();
        if (p_ != end_) return fail(p_, "trailing characters");
        return true;
    }

private:
    // ---- Faults --------------------------------------------------------------------------------

    bool fail(const char* at, std::string_view message) {
        if (error_) *error_ = fmt::format("{}{}", message, where(at));
        return false;
    }

    template <class... Args>
    bool failf(const char* at, fmt::format_string<Args...> format, Args&&... args) {
        if (error_) *error_ = fmt::format(format, std::forward<Args>(args)...) + where(at);
        return false;
    }

    // What stands at `p`, for a type error.
    std::string_view found(const char* p) const {
        if (p == end_) return "nothing";
        switch (*p) {
            case '{': return "map";
            case '[': return "sequence";
            case '"': return "string";
            case 't':
            case 'f': return "boolean";
            case 'n': return "null";
            default: return *p == '-' || is_digit(*p) ? "number" : "not a value";
        }
    }

    bool wrong_type(std::string_view expected) {
        return failf(p_, "invalid type: {}, expected {}", found(p_), expected);
    }

    // " at line L column C": lines counted at line feeds, columns in characters, from 1.
    std::string where(const char* at) const {
        uint32_t line = 1;
        const char* line_start = begin_;
        for (const char* q = begin_; q < at; ++q)
            if (*q == '\n') ++line, line_start = q + 1;
        uint32_t column = 1;
        for (const char* q = line_start; q < at; ++q) column += (static_cast<unsigned char>(*q) & 0xC0) != 0x80;
        return fmt::format(" at line {} column {}", line, column);
    }

    // ---- Syntax --------------------------------------------------------------------------------

    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool at(char c) const { return p_ < end_ && *p_ == c; }

    bool literal(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return fail(p_, "expected value");
        p_ += word.size();
        return true;
    }

    // A null at p_ (only called when p_ is at 'n').
    bool null() { return literal("null"); }

    // A key at p_, decoded: a view of the line when it holds no escape, else of `scratch_`.
    bool key(std::string_view& out) {
        if (!at('"')) return fail(p_, "key must be a string");
        const char* e = json::string_end(p_, end_);
        if (!e) return fail(p_, "invalid string");
        const std::string_view raw(p_ + 1, static_cast<size_t>(e - p_ - 2));
        if (raw.find('\\') == std::string_view::npos) {
            out = raw;
        } else {
            scratch_.clear();
            json::string_end(p_, end_, &scratch_);
            out = scratch_;
        }
        p_ = e;
        return true;
    }

    bool colon() {
        ws();
        if (!at(':')) return fail(p_, "expected `:`");
        ++p_;
        ws();
        return true;
    }

    // Any JSON value, checked and passed over; `depth` counts the arrays and objects around it.
    bool skip_value(int depth) {
        if (p_ == end_) return fail(p_, "EOF while parsing a value");
        switch (*p_) {
            case '{':
            case '[': return skip_container(depth);
            case '"': {
                const char* e = json::string_end(p_, end_);
                if (!e) return fail(p_, "invalid string");
                p_ = e;
                return true;
            }
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: {
                const char* e = (*p_ == '-' || is_digit(*p_)) ? json::number_end(p_, end_) : nullptr;
                if (!e) return fail(p_, "expected value");
                p_ = e;
                return true;
            }
        }
    }

    bool skip_container(int depth) {
        if (depth >= json::MAX_DEPTH) return fail(p_, "recursion limit exceeded");
        const bool object = *p_ == '{';
        const char close = object ? '}' : ']';
        ++p_;
        ws();
        if (at(close)) return ++p_, true;
        for (;;) {
            if (object) {
                if (!at('"')) return fail(p_, "key must be a string");
                const char* e = json::string_end(p_, end_);
                if (!e) return fail(p_, "invalid string");
                p_ = e;
                if (!colon()) return false;
            }
            if (!skip_value(depth + 1)) return false;
            ws();
            if (at(close)) return ++p_, true;
            if (!at(',')) return fail(p_, object ? "expected `,` or `}`" : "expected `,` or `]`");
            ++p_;
            ws();
        }
    }

    // ---- Forms ---------------------------------------------------------------------------------

    // Reads the form at p_ (white space skipped) in its object or positional form; `set(i)`
    // reads field i's value at p_. `depth` counts the arrays and objects around the form.
    template <class Set>
    bool fields(const Form& form, int depth, Set&& set) {
        const char* start = p_;
        if (at('[')) {
            ++p_;
            ws();
            size_t n = 0;
            if (at(']')) {
                ++p_;
            } else {
                for (;;) {
                    if (n == form.keys.size())
                        return failf(start, "invalid length, expected {} with {} elements", form.name, form.keys.size());
                    if (!set(n)) return false;
                    ++n;
                    ws();
                    if (at(']')) {
                        ++p_;
                        break;
                    }
                    if (!at(',')) return fail(p_, "expected `,` or `]`");
                    ++p_;
                    ws();
                }
            }
            if (n < form.min_items)
                return failf(start, "invalid length {}, expected {} with {} elements", n, form.name, form.min_items);
            return true;
        }
        if (!at('{')) return wrong_type(form.name);
        ++p_;
        ws();
        uint32_t seen = 0;
        size_t hint = 0;
        std::vector<std::string> unknown;  // keys the form does not define, for the repeat check
        if (at('}')) {
            ++p_;
        } else {
            for (;;) {
                const char* key_at = p_;
                std::string_view k;
                if (!key(k) || !colon()) return false;
                const size_t i = find(form.keys, k, hint);
                if (i < form.keys.size()) {
                    if (seen & (1u << i)) return failf(key_at, "duplicate field `{}`", k);
                    seen |= 1u << i;
                    hint = i + 1;
                    if (!set(i)) return false;
                } else {
                    unknown.emplace_back(k);
                    if (!skip_value(depth + 1)) return false;
                }
                ws();
                if (at('}')) {
                    ++p_;
                    break;
                }
                if (!at(',')) return fail(p_, "expected `,` or `}`");
                ++p_;
                ws();
            }
        }
        if (unknown.size() > 1) {
            std::sort(unknown.begin(), unknown.end());
            if (auto dup = std::adjacent_find(unknown.begin(), unknown.end()); dup != unknown.end())
                return failf(start, "duplicate field `{}`", *dup);
        }
        for (size_t i = 0; i < form.keys.size(); ++i)
            if ((form.required & (1u << i)) && !(seen & (1u << i)))
                return failf(start, "missing field `{}`", form.keys[i]);
        return true;
    }

    // The index of `k` in `keys` (the writer's order makes `hint` the usual answer), or keys.size().
    static size_t find(std::span<const std::string_view> keys, std::string_view k, size_t hint) {
        if (hint < keys.size() && keys[hint] == k) return hint;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k) return i;
        return keys.size();
    }

    // ---- Values --------------------------------------------------------------------------------

    bool real(double& out) {
        if (!(at('-') || (p_ < end_ && is_digit(*p_)))) return wrong_type("f64");
        const char* e = json::number_end(p_, end_);
        if (!e) return fail(p_, "invalid number");
        out = real_value(p_, e);
        p_ = e;
        return true;
    }

    bool opt_real(std::optional<double>& out) {
        if (at('n')) return out.reset(), null();
        double v = 0;
        if (!real(v)) return false;
        out = v;
        return true;
    }

    bool boolean(bool& out) {
        if (at('t')) return out = true, literal("true");
        if (at('f')) return out = false, literal("false");
        return wrong_type("a boolean");
    }

    bool string(std::string& out) {
        if (!at('"')) return wrong_type("a string");
        out.clear();
        const char* e = json::string_end(p_, end_, &out);
        if (!e) return fail(p_, "invalid string");
        p_ = e;
        return true;
    }

    bool opt_string(std::optional<std::string>& out) {
        if (at('n')) return out.reset(), null();
        return string(out.emplace());
    }

    // An integer from 0 to 4,294,967,295 ("-0" is 0, as for every unsigned read).
    bool u32(uint32_t& out) {
        if (!(at('-') || (p_ < end_ && is_digit(*p_)))) return wrong_type("u32");
        const char* e = json::number_end(p_, end_);
        if (!e) return fail(p_, "invalid number");
        const std::string_view text(p_, static_cast<size_t>(e - p_));
        if (text.find_first_of(".eE") != std::string_view::npos) return wrong_type("u32");
        uint64_t v = 0;
        if (text == "-0") {
            v = 0;
        } else if (text.front() == '-' || text.size() > 10) {
            return failf(p_, "invalid value: integer `{}`, expected u32", text);
        } else {
            for (char c : text) v = v * 10 + static_cast<uint64_t>(c - '0');
            if (v > UINT32_MAX) return failf(p_, "invalid value: integer `{}`, expected u32", text);
        }
        out = static_cast<uint32_t>(v);
        p_ = e;
        return true;
    }

    bool ball(GsBall& b) {
        double* f[] = {&b.Speed, &b.SpinAxis, &b.TotalSpin, &b.BackSpin, &b.SideSpin, &b.HLA, &b.VLA};
        return fields(BALL, 1, [&](size_t i) { return real(*f[i]); });
    }

    bool club(std::optional<GsClub>& out) {
        if (at('n')) return out.reset(), null();
        GsClub c;
        double* f[] = {&c.Speed, &c.SpeedAtImpact, &c.AngleOfAttack, &c.FaceToTarget, &c.Path};
        if (!fields(CLUB, 1, [&](size_t i) { return real(*f[i]); })) return false;
        out = c;
        return true;
    }

    bool tempo(std::optional<Tempo>& out) {
        if (at('n')) return out.reset(), null();
        Tempo t;
        double* f[] = {&t.backswing, &t.downswing};
        if (!fields(TEMPO, 1, [&](size_t i) { return real(*f[i]); })) return false;
        out = t;
        return true;
    }

    bool result(std::optional<GsproResult>& out) {
        if (at('n')) return out.reset(), null();
        GsproResult r;
        double* f[] = {&r.carry, &r.total, &r.side, &r.apex, &r.descent};
        if (!fields(RESULT, 1, [&](size_t i) { return i < 5 ? real(*f[i]) : opt_real(r.to_pin); })) return false;
        out = r;
        return true;
    }

    // A reason's name as a string, or an object holding only that name with null as its value.
    bool misread(std::optional<Misread>& out) {
        if (at('n')) return out.reset(), null();
        const char* start = p_;
        std::string_view name;
        if (at('"')) {
            if (!string(scratch_)) return false;
            name = scratch_;
        } else if (at('{')) {
            ++p_;
            ws();
            if (!key(name) || !colon()) return false;
            if (!at('n') || !null()) return failf(start, "invalid type: map, expected enum Misread");
            ws();
            if (!at('}')) return failf(start, "invalid type: map, expected enum Misread");
            ++p_;
        } else {
            return wrong_type("enum Misread");
        }
        const auto m = misread_from_name(name);
        if (!m)
            return failf(start, "unknown variant `{}`, expected one of `Spin`, `Launch`, `Direction`, `SpinAxis`, `Smash`",
                         name);
        out = *m;
        return true;
    }

    const char* p_;
    const char* const begin_;
    const char* const end_;
    std::string* error_;
    std::string scratch_;  // a key or name that held escapes, decoded
};

}  // namespace

namespace detail {

size_t damaged_start(std::string_view line) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    size_t n = 0;
    for (;;) {
        if (n < line.size() && line[n] == '\0') {
            ++n;
        } else if (line.substr(n).starts_with(BOM)) {
            n += BOM.size();
        } else {
            return n;
        }
    }
}

bool read_record(std::string_view text, ShotRecord& out) { return Reader(text, nullptr).record(out); }

}  // namespace detail

std::expected<ShotRecord, std::string> record_from_str(std::string_view text) {
    ShotRecord r;
    std::string error;
    if (!Reader(text, &error).record(r)) return std::unexpected(std::move(error));
    return r;
}

std::optional<ShotRecord> parse_line(std::string_view text) {
    ShotRecord r;
    if (!detail::read_record(text, r)) return std::nullopt;
    return r;
}

}  // namespace kestrin::history
