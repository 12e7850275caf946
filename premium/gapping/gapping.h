#pragma once
// Gapping: per club of the bag, how far it carries and how much its shots spread over a period,
// with marks where neighbouring clubs are too far apart or too close. Pure computations over
// values passed in (distances in metres); the bag tile's worker runs them off the interface
// thread and caches the result by hub version.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/flight/distances.h"
#include "core/json/json.h"
#include "core/settings/settings.h"
#include "premium/bag/bag.h"
#include "premium/hub/shots.h"

namespace premium::gapping {

// A calendar date without time zone.
using Date = std::chrono::year_month_day;

// "%Y-%m-%d" of a date, and the strict reading of that form.
std::string date_text(Date d);
std::optional<Date> parse_date(std::string_view text);
// The local calendar date of a moment (in the process's time zone).
Date local_date(std::time_t t);

// The shots a gapping covers.
struct Period {
    enum class Kind : uint8_t { Last4Weeks, LastSession, Season, Year, All, Custom };
    Kind kind = Kind::Last4Weeks;
    Date from{};  // Custom only
    Date to{};    // Custom only
    bool operator==(const Period&) const = default;

    static Period custom(Date from, Date to) { return {Kind::Custom, from, to}; }

    // (first day, last day) for the given local date, both inclusive, none for an open end:
    // the last 28 days including today; last session and all open; the season from 1 October
    // (of this year from October on, else of last year); the year from 1 January; custom as given.
    std::pair<std::optional<Date>, std::optional<Date>> days(Date today) const;

    // Stored form: "last4_weeks", "last_session", "season", "year", "all", or
    // {"custom": {"from": "YYYY-MM-DD", "to": "YYYY-MM-DD"}}.
    kestrin::json::Value serialize() const;
    // Reads a text (the five plain kinds) or a map with exactly one key naming any kind ("custom"
    // with its two dates, each given once). The error says what is wrong.
    static std::expected<Period, std::string> read(const kestrin::json::Value& v);
};

namespace gaps {

struct Tolerances {
    double tolerance_irons = 5.0;  // metres
    double tolerance_woods = 8.0;  // metres
    bool operator==(const Tolerances&) const = default;
};

}  // namespace gaps

// The bag tile's options: "period" (absent: last four weeks), "tolerance_irons" and
// "tolerance_woods" (absent: 5 and 8; any number). Other keys are ignored; a key given twice is
// an error (the object form only: a settings map cannot hold one twice).
std::expected<std::pair<gaps::Tolerances, Period>, std::string> read_period_map(const kestrin::json::Value& object);
std::expected<std::pair<gaps::Tolerances, Period>, std::string> read_period_map(const kestrin::settings::Extra& map);

// Median, 10th and 90th percentile.
struct Spread {
    double median = 0;
    double p10 = 0;
    double p90 = 0;
    bool operator==(const Spread&) const = default;
};

struct Stats {
    Spread carry;
    Spread total;
    Spread side;  // carry side, right positive
    double mean_side = 0;
    double mean_carry = 0;
    double major = 0;  // semi-axes of the dispersion ellipse, metres
    double minor = 0;
    double angle = 0;  // radians, of the major axis from the side axis towards the carry axis
    bool operator==(const Stats&) const = default;
};

struct Row {
    std::string code;
    size_t shots = 0;
    bool in_bag = false;
    std::optional<Stats> stats;  // none below 3 shots
    bool operator==(const Row&) const = default;
};

// Remembers per shot what does not change between hub versions: the flight model's landing,
// rest and apex (re-flown only when the shot's ball changes) and the local date of its time
// text. With it a new hub version costs lookups, not a flight per shot. One owner at a time.
class Memo {
public:
    // `position` is the shot's index in the list being walked, when known: the hub's list only
    // grows, so a shot is found again at its place without hashing its key.
    kestrin::history::Distances distances(const kestrin::history::ShotRecord& record, bool use_gspro_results,
                                          size_t position = SIZE_MAX);
    // The local date of the record's time; none when the text is not RFC 3339.
    std::optional<Date> date(const kestrin::history::ShotRecord& record, size_t position = SIZE_MAX);

private:
    struct Entry {
        kestrin::GsBall ball;
        std::pair<double, double> landing{0, 0};
        std::pair<double, double> rest{0, 0};
        double apex = 0;
        bool flown = false;
        bool dated = false;
        std::optional<Date> date;
    };
    struct Slot {
        std::string time;
        uint32_t shot_number = 0;
        bool used = false;
        Entry entry;
    };
    Entry& entry(const kestrin::history::ShotRecord& record, size_t position);
    std::vector<Slot> slots_;  // by position
    std::unordered_map<hub::Key, Entry, hub::KeyHash, hub::KeyEq> others_;  // shots found elsewhere
};

// One row per bag club in bag order (also without shots), then the other clubs the period's
// shots carry, by club rank. Counts settled, not excluded shots with a club code whose local
// date lies in the period; statistics from 3 shots whose carry, total and side are finite
// numbers. `now` gives today's local date.
std::vector<Row> of(const hub::Shots& shots, const bag::Bag& bag, const Period& period, bool use_gspro_results,
                    std::time_t now);
std::vector<Row> of(const hub::Shots& shots, const bag::Bag& bag, const Period& period, bool use_gspro_results,
                    std::time_t now, Memo& memo);

// The distances of each shot, in order (the simulator's when wanted and present).
std::vector<kestrin::history::Distances> metrics(const hub::Shots& shots, bool use_gspro_results);

// Percentiles by linear interpolation at (n − 1) × q of the sorted values; none without values.
std::optional<Spread> spread(std::vector<double> values);
std::optional<double> median(std::vector<double> values);

// The first and last local date of the settled, not excluded shots with a club code and a time
// that reads.
std::optional<Date> first_day(const hub::Shots& shots);
std::optional<Date> last_day(const hub::Shots& shots);

namespace gaps {

enum class Group : uint8_t { Woods, Hybrids, Irons, Wedges };

struct Mark {
    std::string upper;  // the earlier club in bag order
    std::string lower;  // the next club
    double gap = 0;     // |difference of the median carries|, metres
    bool overlap = false;   // true: too small; false: too large
    bool inverted = false;  // the earlier club carries shorter
    bool operator==(const Mark&) const = default;
};

// "DR" and "W<digits>" woods, "H<digits>" hybrids, "I<digits>" irons, PW GW AW SW LW wedges.
std::optional<Group> group(std::string_view code);

// Marks between neighbouring bag clubs with statistics, judged against the median gap of their
// group ± its tolerance (woods and hybrids: tolerance_woods; irons and wedges: tolerance_irons)
// when the group has at least 4 clubs with statistics and 3 gaps, else against 5 to 15 m.
std::vector<Mark> marks(const std::vector<Row>& rows, double tolerance_irons, double tolerance_woods);

}  // namespace gaps
}  // namespace premium::gapping
