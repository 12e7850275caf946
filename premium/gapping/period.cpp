/*
 * Translates dates, periods and the tile's options between values and their stored form, and works
 * out which days a period covers. Reading descends from the options map to the period and then to
 * its dates, and the first error is passed up as text, so a partly read result is never returned.
 * Writing and reading share one table of names, which keeps the two directions in step.
 */
#include "premium/gapping/gapping.h"

#include <array>
#include <charconv>

namespace premium::gapping {

namespace json = kestrin::json;
using namespace std::chrono;

namespace {

// A new kind needs a row here, or it is written as an empty name and cannot be read back.
constexpr std::array<std::pair<std::string_view, Period::Kind>, 6> KINDS = {{
    {"last4_weeks", Period::Kind::Last4Weeks},
    {"last_session", Period::Kind::LastSession},
    {"season", Period::Kind::Season},
    {"year", Period::Kind::Year},
    {"all", Period::Kind::All},
    {"custom", Period::Kind::Custom},
}};

std::string_view kind_name(Period::Kind k) {
    for (const auto& [name, kind] : KINDS)
        if (kind == k) return name;
    return {};
}

std::expected<Period::Kind, std::string> kind_named(std::string_view name) {
    for (const auto& [n, kind] : KINDS)
        if (n == name) return kind;
    // The names in this message are spelled out separately from the table and have to be extended
    // with it.
    return std::unexpected("unknown variant `" + std::string(name) +
                           "`, expected one of `last4_weeks`, `last_session`, `season`, `year`, `all`, `custom`");
}

std::expected<Date, std::string> date_field(const json::Value& v) {
    if (!v.is_string()) return std::unexpected("invalid type: " + v.describe() + ", expected a date");
    auto d = parse_date(v.str());
    if (!d) return std::unexpected("invalid date " + json::quote(v.str()) + ", expected YYYY-MM-DD");
    return *d;
}

std::expected<Period, std::string> custom_of(const json::Value& v) {
    if (!v.is_object()) return std::unexpected("invalid type: " + v.describe() + ", expected struct Custom");
    const json::Value* from = nullptr;
    const json::Value* to = nullptr;
    for (const json::Member& m : v.members()) {
        // Selecting the pointer to fill lets one test catch a repeat of either key; other keys are
        // ignored.
        const json::Value** slot = m.key == "from" ? &from : m.key == "to" ? &to : nullptr;
        if (!slot) continue;
        if (*slot) return std::unexpected("duplicate field `" + m.key + "`");
        *slot = &m.value;
    }
    if (!from) return std::unexpected(std::string("missing field `from`"));
    if (!to) return std::unexpected(std::string("missing field `to`"));
    auto f = date_field(*from);
    if (!f) return std::unexpected(f.error());
    auto t = date_field(*to);
    if (!t) return std::unexpected(t.error());
    // The order of the dates is not checked. With from after to, no day meets both bounds and the
    // period covers no shots.
    return Period::custom(*f, *t);
}

// Any number is a tolerance.
std::expected<double, std::string> tolerance(const json::Value& v) {
    if (!v.is_number()) return std::unexpected("invalid type: " + v.describe() + ", expected f64");
    return v.as_f64();
}

}  // namespace

std::string date_text(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

std::optional<Date> parse_date(std::string_view text) {
    // The fixed length makes the offsets read below valid and forces leading zeros: "2024-3-1" is
    // refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](size_t at, size_t len) -> std::optional<int> {
        int v = 0;
        const char* first = text.data() + at;
        auto [end, ec] = std::from_chars(first, first + len, v);
        // from_chars accepts a minus sign, so "-123" would otherwise pass as a year; comparing the
        // end refuses trailing characters such as in "20x4".
        if (ec != std::errc() || end != first + len || *first == '+' || *first == '-') return std::nullopt;
        return v;
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d) return std::nullopt;
    const Date date{year(*y), month(static_cast<unsigned>(*m)), day(static_cast<unsigned>(*d))};
    // The digits alone would allow 2023-02-30 or month 13; ok() checks against the calendar.
    if (!date.ok()) return std::nullopt;
    return date;
}

Date local_date(std::time_t t) {
    std::tm tm{};
    // Fills the caller's own buffer, so concurrent calls do not overwrite each other's result. The
    // fields count years from 1900 and months from 0, hence the corrections below.
    localtime_r(&t, &tm);
    return Date{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                day(static_cast<unsigned>(tm.tm_mday))};
}

std::pair<std::optional<Date>, std::optional<Date>> Period::days(Date today) const {
    switch (kind) {
    // Today is one of the 28 days, so 27 are subtracted: 28 March gives 1 March. The detour
    // through sys_days is needed because a year_month_day has no day arithmetic.
    case Kind::Last4Weeks: return {Date{sys_days(today) - std::chrono::days(27)}, std::nullopt};
    // The last session sets no bounds of its own, so the date filter treats it just like all
    // shots.
    case Kind::LastSession:
    case Kind::All: return {std::nullopt, std::nullopt};
    case Kind::Season: {
        // 15 March 2024 gives 1 October 2023, and 3 November 2024 gives 1 October 2024.
        const year y = today.month() >= October ? today.year() : today.year() - years(1);
        return {Date{y, October, day(1)}, std::nullopt};
    }
    case Kind::Year: return {Date{today.year(), January, day(1)}, std::nullopt};
    case Kind::Custom: return {from, to};
    }
    return {std::nullopt, std::nullopt};
}

// Both shapes written here, the plain name and the single-key map, are accepted by read.
json::Value Period::serialize() const {
    if (kind != Kind::Custom) return json::Value::string(std::string(kind_name(kind)));
    return json::Value::object({{"custom", json::Value::object({{"from", json::Value::string(date_text(from))},
                                                               {"to", json::Value::string(date_text(to))}})}});
}

std::expected<Period, std::string> Period::read(const json::Value& v) {
    if (v.is_string()) {
        auto kind = kind_named(v.str());
        if (!kind) return std::unexpected(kind.error());
        // The bare text "custom" carries no dates, so only the map form can name this kind.
        if (*kind == Kind::Custom) return std::unexpected(std::string("invalid type: unit variant, expected struct variant"));
        // The dates keep their zero defaults, so two periods of the same plain kind compare equal.
        return Period{*kind};
    }
    if (!v.is_object()) return std::unexpected("invalid type: " + v.describe() + ", expected string or map");
    if (v.members().size() != 1) return std::unexpected(std::string("invalid type: map, expected a map with a single key"));
    const json::Member& m = v.members().front();
    auto kind = kind_named(m.key);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::Custom) return custom_of(m.value);
    // A plain kind may also be given as a key, but only with null: {"year": null} reads the same
    // as "year".
    if (!m.value.is_null()) return std::unexpected("invalid type: " + m.value.describe() + ", expected unit");
    return Period{*kind};
}

std::expected<std::pair<gaps::Tolerances, Period>, std::string> read_period_map(const json::Value& object) {
    if (!object.is_object()) return std::unexpected("invalid type: " + object.describe() + ", expected a map");
    // Keys that are absent leave these defaults in place.
    gaps::Tolerances tol;
    Period period;
    // Repeats are tracked by flag because a value equal to its default would not show that its key
    // had been read.
    bool seen[3] = {false, false, false};
    for (const json::Member& m : object.members()) {
        const int which = m.key == "period" ? 0 : m.key == "tolerance_irons" ? 1 : m.key == "tolerance_woods" ? 2 : -1;
        if (which < 0) continue;
        if (seen[which]) return std::unexpected("duplicate field `" + m.key + "`");
        seen[which] = true;
        if (which == 0) {
            auto p = Period::read(m.value);
            if (!p) return std::unexpected(p.error());
            period = *p;
        } else {
            auto t = tolerance(m.value);
            if (!t) return std::unexpected(t.error());
            (which == 1 ? tol.tolerance_irons : tol.tolerance_woods) = *t;
        }
    }
    return std::pair{tol, period};
}

// Passes on just the three known keys, so both overloads share the same checks and error texts.
std::expected<std::pair<gaps::Tolerances, Period>, std::string> read_period_map(const kestrin::settings::Extra& map) {
    std::vector<json::Member> members;
    for (const auto& [key, value] : map)
        if (key == "period" || key == "tolerance_irons" || key == "tolerance_woods") members.push_back({key, value});
    return read_period_map(json::Value::object(std::move(members)));
}

}  // namespace premium::gapping
