// The bag tile's settings in its options, its period labels, the custom range rules, the
// tolerance conversion of the editor and the character limit of its text fields.
#include <bit>
#include <cmath>

#include "core/i18n/i18n.h"
#include "core/text/unicode.h"
#include "premium/bag/tile/tile.h"

namespace premium::bag::tile {

using gapping::Date;
using gapping::Period;
namespace json = kestrin::json;

namespace {

bool same_period(const Period& a, const Period& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Period::Kind::Custom || (a.from == b.from && a.to == b.to);
}

}  // namespace

bool ViewSettings::operator==(const ViewSettings& other) const {
    return same_period(period, other.period) && tolerances == other.tolerances;
}

ViewSettings view_settings(const TileConfig& tile) {
    auto read = gapping::read_period_map(tile.extra);
    if (!read) return {};
    return ViewSettings{read->second, read->first};
}

void write_view_settings(TileConfig& tile, const ViewSettings& settings) {
    tile.extra["period"] = settings.period.serialize();
    tile.extra["tolerance_irons"] = json::Value::number(settings.tolerances.tolerance_irons);
    tile.extra["tolerance_woods"] = json::Value::number(settings.tolerances.tolerance_woods);
}

void set_period(TileConfig& tile, const Period& period) {
    ViewSettings next = view_settings(tile);
    next.period = period;
    if (!(next == view_settings(tile))) write_view_settings(tile, next);
}

void set_tolerance(TileConfig& tile, bool irons, double metres) {
    ViewSettings next = view_settings(tile);
    (irons ? next.tolerances.tolerance_irons : next.tolerances.tolerance_woods) = metres;
    if (!(next == view_settings(tile))) write_view_settings(tile, next);
}

// ---- Periods

std::string period_label(const Period& period) {
    switch (period.kind) {
    case Period::Kind::Last4Weeks: return std::string(kestrin::i18n::tr("Last 4 weeks"));
    case Period::Kind::LastSession: return std::string(kestrin::i18n::tr("Last Gapping session"));
    case Period::Kind::Season: return std::string(kestrin::i18n::tr("Season"));
    case Period::Kind::Year: return std::string(kestrin::i18n::tr("Year"));
    case Period::Kind::All: return std::string(kestrin::i18n::tr("All"));
    case Period::Kind::Custom: break;
    }
    return gapping::date_text(period.from) + " \u2013 " + gapping::date_text(period.to);
}

std::vector<Period> period_choices(bool has_sessions) {
    std::vector<Period> out;
    if (has_sessions) out.push_back({Period::Kind::LastSession});
    for (auto kind : {Period::Kind::Last4Weeks, Period::Kind::Season, Period::Kind::Year, Period::Kind::All})
        out.push_back({kind});
    return out;
}

std::pair<std::string, std::string> range_prefill(const Period& current, Date today) {
    const auto [first, last] = current.days(today);
    return {first ? gapping::date_text(*first) : std::string(), gapping::date_text(last ? *last : today)};
}

std::string_view range_error_text(RangeError error) {
    return error == RangeError::BadForm ? "Dates as YYYY-MM-DD, please." : "The first day is after the last.";
}

std::expected<Period, RangeError> read_range(std::string_view from, std::string_view to) {
    const auto first = gapping::parse_date(kestrin::text::trim_white_space(from));
    const auto last = gapping::parse_date(kestrin::text::trim_white_space(to));
    if (!first || !last) return std::unexpected(RangeError::BadForm);
    if (std::chrono::sys_days(*first) > std::chrono::sys_days(*last)) return std::unexpected(RangeError::FirstAfterLast);
    return Period::custom(*first, *last);
}

// ---- Tolerances

float tolerance_shown(double metres, const units::Distance& unit) {
    const double shown = std::round(metres * unit.factor);  // half away from zero
    if (!(shown >= TOLERANCE_MIN)) return TOLERANCE_MIN;  // NaN too
    if (shown > TOLERANCE_MAX) return TOLERANCE_MAX;
    return static_cast<float>(shown);
}

double tolerance_stored(float shown, const units::Distance& unit) { return static_cast<double>(shown) / unit.factor; }

// ---- Characters

namespace {

// The length of the UTF-8 sequence at the start of `s`, or 1 for a byte that starts none.
size_t sequence_length(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    size_t n = 1;
    unsigned min = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, min = 0x10000;
    else return 1;
    if (s.size() < n) return 1;
    unsigned cp = b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return 1;
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
    return n;
}

}  // namespace

size_t char_count(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) at += sequence_length(text.substr(at));
    return count;
}

std::string_view clip_chars(std::string_view text, size_t max_chars) {
    size_t at = 0;
    for (size_t n = 0; n < max_chars && at < text.size(); ++n) at += sequence_length(text.substr(at));
    return text.substr(0, at);
}

}  // namespace premium::bag::tile
