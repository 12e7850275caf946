/*
 * Sorts shots into clubs, reduces each club's distances to percentiles and a dispersion ellipse,
 * and marks neighbouring clubs whose carries lie too far apart or too close. A shot must pass the
 * counting test and the period's date bounds before it joins a group; its distances then come
 * through the memo, and three finite results are needed for statistics. The marks are worked out
 * from the finished rows alone and rely on their bag order. The memo is the only state that
 * outlives a call, and it fills itself as shots are asked for.
 */
#include "premium/gapping/gapping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/club/club.h"
#include "core/flight/flight.h"
#include "core/timetext/timetext.h"

namespace premium::gapping {

using kestrin::history::Distances;
using kestrin::history::ShotRecord;

namespace {

// Sort key of the IEEE total order: negative NaN < −∞ < … < −0 < +0 < … < +∞ < NaN.
int64_t total_order_key(double v) {
    const auto bits = std::bit_cast<int64_t>(v);
    // For a negative number the mask is every bit but the sign, so larger magnitudes become
    // smaller integers; other values are left alone. −0.0 becomes −1 and so sorts just before
    // +0.0, which is 0.
    return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

// Needs at least one value, since size() - 1 would wrap on an empty list. With 100, 110, 130 and q
// = 0.9 the position is 1.8, giving 110 + 0.8 × 20 = 126.
double at_fraction(const std::vector<double>& sorted, double q) {
    const double k = static_cast<double>(sorted.size() - 1);
    const double pos = k * q;
    const double lower = std::floor(pos);
    const size_t i = static_cast<size_t>(lower);
    // Keeps the upper neighbour inside the list when the position falls on the last element, as it
    // does for a single value.
    const size_t j = std::min(i + 1, sorted.size() - 1);
    return sorted[i] + (pos - lower) * (sorted[j] - sorted[i]);
}

// A plain < is no strict weak ordering once a NaN is present, and std::sort requires one.
void sort_total(std::vector<double>& values) {
    std::sort(values.begin(), values.end(), [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

// The day is taken from the UTC moment in the process's time zone, so an offset written in the
// text does not decide it.
std::optional<Date> date_of(const ShotRecord& r) {
    auto t = kestrin::timetext::parse_rfc3339(r.time);
    if (!t) return std::nullopt;
    return local_date(t->utc);
}

// The club code test is what lets the grouping dereference club_code without asking again.
bool counts(const hub::Shot& s) { return s.settled && !s.record->excluded && s.record->club_code.has_value(); }

// The caller guarantees at least three entries: the spreads are dereferenced unchecked and the
// variances divide by n - 1.
Stats stats_of(const std::vector<Distances>& d) {
    const double n = static_cast<double>(d.size());
    std::vector<double> carry, total, side;
    carry.reserve(d.size());
    total.reserve(d.size());
    side.reserve(d.size());
    double sum_side = 0, sum_carry = 0;
    for (const Distances& x : d) {
        carry.push_back(x.carry);
        total.push_back(x.total);
        side.push_back(x.carry_side);
        sum_side += x.carry_side;
        sum_carry += x.carry;
    }
    Stats s;
    // Carry and side are passed as copies because the loop below pairs them by index in their
    // original order; total is not read again and can be moved.
    s.carry = *spread(carry);
    s.total = *spread(std::move(total));
    s.side = *spread(side);
    s.mean_side = sum_side / n;
    s.mean_carry = sum_carry / n;
    double ss = 0, cc = 0, sc = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        const double ds = side[i] - s.mean_side;
        const double dc = carry[i] - s.mean_carry;
        ss += ds * ds;
        cc += dc * dc;
        sc += ds * dc;
    }
    const double var_s = ss / (n - 1), var_c = cc / (n - 1), cov = sc / (n - 1);
    // The eigenvalues of the covariance matrix are m + h and m - h. Variances 9 and 25 with
    // covariance 6 give h = hypot(-8, 6) = 10 and m = 17, hence 27 and 7.
    const double h = std::hypot((var_s - var_c) / 2, cov);
    // Halving first keeps the sum finite for variances near the largest double.
    constexpr double HUGE_HALF = 8.988465674311579e307;
    const double m = std::abs(var_s) > HUGE_HALF || std::abs(var_c) > HUGE_HALF ? var_s / 2 + var_c / 2
                                                                                 : (var_s + var_c) / 2;
    s.major = 1.794 * std::sqrt(m + h);
    // When the shots lie almost on a line, rounding can push m - h just below zero, and the root
    // would be NaN.
    s.minor = 1.794 * std::sqrt(std::max(m - h, 0.0));
    // The variances 9 and 25 with covariance 6 give atan2(12, -16) / 2, about 71.6 degrees, so the
    // major axis leans towards carry.
    s.angle = std::atan2(2 * cov, var_s - var_c) / 2;
    return s;
}

}  // namespace

// ---- Memo ----

Memo::Entry& Memo::entry(const ShotRecord& record, size_t position) {
    if (position != SIZE_MAX) {
        // Growing the vector can move the slots, so a reference to a slot's entry holds only until
        // the next call.
        if (position >= slots_.size()) slots_.resize(position + 1);
        Slot& slot = slots_[position];
        // A slot stays with the first shot that claimed it. A different shot arriving at the same
        // position falls through to the map, so a changed list costs speed but does not mix up
        // entries.
        if (slot.used && slot.shot_number == record.shot_number && slot.time == record.time) return slot.entry;
        if (!slot.used) {
            slot.used = true;
            slot.time = record.time;
            slot.shot_number = record.shot_number;
            // A shot met earlier without its position brings its remembered flight and date along.
            if (auto it = others_.find(hub::key_ref(record)); it != others_.end()) slot.entry = it->second;
            return slot.entry;
        }
    }
    auto it = others_.find(hub::key_ref(record));
    if (it == others_.end()) it = others_.emplace(hub::key_of(record), Entry{}).first;
    return it->second;
}

Distances Memo::distances(const ShotRecord& record, bool use_gspro_results, size_t position) {
    Entry& e = entry(record, position);
    // The flown flag is needed because a fresh entry's default ball could equal the record's.
    if (!e.flown || !(e.ball == record.ball)) {
        const kestrin::flight::Flight f = kestrin::flight::fly(record.ball);
        e.landing = f.landing;
        e.rest = f.rest;
        e.apex = f.apex;
        e.ball = record.ball;
        e.flown = true;
    }
    // Only the flight is remembered. The simulator's results are applied anew on each call, so
    // switching use_gspro_results needs no reset.
    kestrin::flight::Flight f;
    f.landing = e.landing;
    f.rest = e.rest;
    f.apex = e.apex;
    return Distances::of_flight(f, record.gspro, use_gspro_results);
}

std::optional<Date> Memo::date(const ShotRecord& record, size_t position) {
    Entry& e = entry(record, position);
    // The separate flag also remembers a time that could not be read, which would otherwise be
    // parsed again each time.
    if (!e.dated) {
        e.date = date_of(record);
        e.dated = true;
    }
    return e.date;
}

// ---- Statistics ----

std::optional<Spread> spread(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    sort_total(values);
    return Spread{at_fraction(values, 0.5), at_fraction(values, 0.1), at_fraction(values, 0.9)};
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    sort_total(values);
    return at_fraction(values, 0.5);
}

// Nothing is filtered here, so result i belongs to shot i.
std::vector<Distances> metrics(const hub::Shots& shots, bool use_gspro_results) {
    std::vector<Distances> out;
    out.reserve(shots.size());
    for (const hub::Shot& s : shots) out.push_back(Distances::of(*s.record, use_gspro_results));
    return out;
}

std::vector<Row> of(const hub::Shots& shots, const bag::Bag& bag, const Period& period, bool use_gspro_results,
                    std::time_t now) {
    Memo memo;
    return of(shots, bag, period, use_gspro_results, now, memo);
}

std::vector<Row> of(const hub::Shots& shots, const bag::Bag& bag, const Period& period, bool use_gspro_results,
                    std::time_t now, Memo& memo) {
    const auto [first, last] = period.days(local_date(now));
    struct Group {
        std::string code;
        bool in_bag = false;
        std::vector<size_t> shots;  // positions in the list
    };
    std::vector<Group> groups;
    // Keys view the bag's and the shots' own texts, which outlive the walk (the groups move).
    std::unordered_map<std::string_view, size_t> by_code;
    groups.reserve(bag.clubs.size());
    for (const bag::Club& c : bag.clubs) {
        // If a code occurs twice in the bag, the first entry collects the shots and the later one
        // keeps an empty row.
        by_code.try_emplace(c.code, groups.size());
        groups.push_back({c.code, true, {}});
    }
    const size_t bag_groups = groups.size();

    for (size_t i = 0; i < shots.size(); ++i) {
        const hub::Shot& s = shots[i];
        if (!counts(s)) continue;
        // With both ends open no date is read, so a shot with an unreadable time still counts;
        // with a bound set it is dropped.
        if (first || last) {
            const auto d = memo.date(*s.record, i);
            if (!d || (first && *d < *first) || (last && *d > *last)) continue;
        }
        const std::string& code = *s.record->club_code;
        auto it = by_code.find(code);
        if (it == by_code.end()) {
            it = by_code.emplace(code, groups.size()).first;
            groups.push_back({code, false, {}});
        }
        groups[it->second].shots.push_back(i);
    }
    // Only the groups after the bag's are sorted, which preserves bag order; clubs of equal rank
    // stay in order of first appearance.
    std::stable_sort(groups.begin() + static_cast<std::ptrdiff_t>(bag_groups), groups.end(),
                     [](const Group& a, const Group& b) { return kestrin::club::rank(a.code) < kestrin::club::rank(b.code); });

    std::vector<Row> rows;
    rows.reserve(groups.size());
    std::vector<Distances> d;
    for (const Group& g : groups) {
        Row row{g.code, g.shots.size(), g.in_bag, std::nullopt};
        if (g.shots.size() >= 3) {
            d.clear();
            for (size_t i : g.shots) {
                const Distances x = memo.distances(*shots[i].record, use_gspro_results, i);
                // A distance that is not a finite number (a ball or result edited by hand) is
                // absent: the shot counts, but takes no part in the statistics.
                if (std::isfinite(x.carry) && std::isfinite(x.total) && std::isfinite(x.carry_side)) d.push_back(x);
            }
            // Tested again after the finite check: four shots of which two are not finite give a
            // row showing 4 shots and no statistics.
            if (d.size() >= 3) row.stats = stats_of(d);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Compares every counting shot's day instead of relying on list order; none when no such shot has
// a readable time.
std::optional<Date> first_day(const hub::Shots& shots) {
    std::optional<Date> out;
    for (const hub::Shot& s : shots)
        if (counts(s))
            if (auto d = date_of(*s.record); d && (!out || *d < *out)) out = d;
    return out;
}

std::optional<Date> last_day(const hub::Shots& shots) {
    std::optional<Date> out;
    for (const hub::Shot& s : shots)
        if (counts(s))
            if (auto d = date_of(*s.record); d && (!out || *d > *out)) out = d;
    return out;
}

// ---- Gaps ----

namespace gaps {

std::optional<Group> group(std::string_view code) {
    if (code == "DR") return Group::Woods;
    if (code == "PW" || code == "GW" || code == "AW" || code == "SW" || code == "LW") return Group::Wedges;
    if (code.size() < 2) return std::nullopt;
    // The length check above guarantees a letter and at least one more character, so "I7" is an
    // iron while "I" alone has no group.
    const std::string_view digits = code.substr(1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    switch (code[0]) {
    case 'W': return Group::Woods;
    case 'H': return Group::Hybrids;
    case 'I': return Group::Irons;
    default: return std::nullopt;
    }
}

std::vector<Mark> marks(const std::vector<Row>& rows, double tolerance_irons, double tolerance_woods) {
    struct Item {
        const std::string* code;
        std::optional<Group> group;
        double carry = 0;
    };
    std::vector<Item> items;
    for (const Row& r : rows) {
        if (!r.in_bag || !gaps::group(r.code)) continue;
        // A club without statistics stays in the list with no group, so no gap is measured across
        // it. Clubs of unknown group were dropped above, which makes the clubs on either side
        // neighbours.
        items.push_back({&r.code, r.stats ? gaps::group(r.code) : std::nullopt, r.stats ? r.stats->carry.median : 0});
    }
    struct Pair {
        const std::string* upper;
        const std::string* lower;
        double gap;
        std::optional<Group> shared;
        bool inverted;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        const Item& a = items[i];
        const Item& b = items[i + 1];
        if (!a.group || !b.group) continue;
        // A pair spanning two groups has no shared group and is judged by the fixed limits.
        pairs.push_back({a.code, b.code, std::abs(a.carry - b.carry),
                         a.group == b.group ? a.group : std::nullopt, a.carry < b.carry});
    }
    std::vector<Mark> out;
    for (const Pair& p : pairs) {
        double low = 5, high = 15;
        if (p.shared) {
            const auto members = std::count_if(items.begin(), items.end(), [&](const Item& it) { return it.group == p.shared; });
            if (members >= 4) {
                std::vector<double> gaps;
                for (const Pair& q : pairs)
                    if (q.shared == p.shared) gaps.push_back(q.gap);
                // Four members can still give fewer gaps: I5, I6, I7 without statistics, I8, I9
                // leaves two pairs, and the fixed limits apply.
                if (gaps.size() >= 3) {
                    // Iron gaps of 10, 11, 12 and 20 have the median 11.5; a tolerance of 5 allows
                    // 6.5 to 16.5, so the 20 is marked.
                    const double m = *median(std::move(gaps));
                    const double t = *p.shared == Group::Woods || *p.shared == Group::Hybrids ? tolerance_woods : tolerance_irons;
                    low = m - t;
                    high = m + t;
                }
            }
        }
        // A gap exactly on a limit gets no mark.
        if (p.gap > high) out.push_back({*p.upper, *p.lower, p.gap, false, p.inverted});
        else if (p.gap < low) out.push_back({*p.upper, *p.lower, p.gap, true, p.inverted});
    }
    return out;
}

}  // namespace gaps
}  // namespace premium::gapping
