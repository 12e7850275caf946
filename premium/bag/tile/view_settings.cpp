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

// The dates count only for a custom range. Two periods of another kind are equal whatever from and
// to hold, so leftover dates do not look like a change.
bool same_period(const Period& a, const Period& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Period::Kind::Custom || (a.from == b.from && a.to == b.to);
}

}  // namespace

bool ViewSettings::operator==(const ViewSettings& other) const {
    return same_period(period, other.period) && tolerances == other.tolerances;
}

// The map yields the tolerances first and the period second, hence the swapped order here. When it
// yields nothing, period and tolerances both fall back to their defaults.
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

// Writes only on a real change: choosing the period already in force leaves the options untouched,
// so defaults are not stored just because they were picked again. A change writes the tolerances
// along with the period.
void set_period(TileConfig& tile, const Period& period) {
    ViewSettings next = view_settings(tile);
    next.period = period;
    if (!(next == view_settings(tile))) write_view_settings(tile, next);
}

// Takes metres, not the displayed unit; the editor's number goes through tolerance_stored first.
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
    // Only a custom period gets here, as the other kinds return in the switch.
    return gapping::date_text(period.from) + " \u2013 " + gapping::date_text(period.to);
}

// The custom range is not among these choices, and the last session is offered only when there is
// one.
std::vector<Period> period_choices(bool has_sessions) {
    std::vector<Period> out;
    if (has_sessions) out.push_back({Period::Kind::LastSession});
    for (auto kind : {Period::Kind::Last4Weeks, Period::Kind::Season, Period::Kind::Year, Period::Kind::All})
        out.push_back({kind});
    return out;
}

// A period with no first day leaves the first field empty; one with no last day fills in today.
std::pair<std::string, std::string> range_prefill(const Period& current, Date today) {
    const auto [first, last] = current.days(today);
    return {first ? gapping::date_text(*first) : std::string(), gapping::date_text(last ? *last : today)};
}

std::string_view range_error_text(RangeError error) {
    return error == RangeError::BadForm ? "Dates as YYYY-MM-DD, please." : "The first day is after the last.";
}

// Both dates must parse before their order is checked, so a malformed date reports BadForm. Equal
// dates pass and give a range of one day.
std::expected<Period, RangeError> read_range(std::string_view from, std::string_view to) {
    const auto first = gapping::parse_date(kestrin::text::trim_white_space(from));
    const auto last = gapping::parse_date(kestrin::text::trim_white_space(to));
    if (!first || !last) return std::unexpected(RangeError::BadForm);
    if (std::chrono::sys_days(*first) > std::chrono::sys_days(*last)) return std::unexpected(RangeError::FirstAfterLast);
    return Period::custom(*first, *last);
}

// ---- Tolerances

float tolerance_shown(double metres, const units::Distance& unit) {
    // Rounds before clamping: with a factor of 1.1, 4.6 m becomes 5.06 and shows as 5.
    const double shown = std::round(metres * unit.factor);  // half away from zero
    if (!(shown >= TOLERANCE_MIN)) return TOLERANCE_MIN;  // NaN too
    if (shown > TOLERANCE_MAX) return TOLERANCE_MAX;
    return static_cast<float>(shown);
}

// Not rounded, so the shown number survives the round trip: 5 at a factor of 1.1 is stored as
// about 4.545 m and shows as 5 again.
double tolerance_stored(float shown, const units::Distance& unit) { return static_cast<double>(shown) / unit.factor; }

}  // namespace premium::bag::tile
