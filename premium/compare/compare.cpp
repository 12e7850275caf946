/*
 * Sets the clubs of one finished session beside an earlier session and beside all shots, and puts
 * the differences into words. The row builder picks each session's shots out of the hub shots by
 * key, runs gapping on both selections and on the full list with the same bag and memo, and joins
 * the results by club code. The text functions take the statistics from such rows; they hold
 * metres until a number is shown.
 */
#include "premium/compare/compare.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "premium/text/texts.h"

namespace premium::compare {

namespace {

constexpr std::string_view PLUS_MINUS = "\u00B1";

bag::Bag bag_of(const session::Finished& s) {
    bag::Bag bag;
    bag.clubs.reserve(s.codes.size());
    for (const auto& c : s.codes) bag.clubs.push_back({c, {}});
    return bag;
}

// A club without a row gives empty stats and 0 shots, so a club that the other side never hit
// needs no special case.
Figures figures_of(const std::vector<gapping::Row>& rows, const std::string& code) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const gapping::Row& r) { return r.code == code; });
    if (it == rows.end()) return {};
    return {it->stats, it->shots};
}

// The whole number the player sees (num: halves away from zero) as a number.
double shown_whole(double v) { return std::round(v); }

}  // namespace

// Walks the shots and not the keys: this keeps hub order, lets a repeated key count once and
// passes over keys that match no shot.
hub::Shots members(const hub::Shots& shots, const session::Finished& session) {
    std::unordered_set<hub::KeyRef, hub::KeyHash, hub::KeyEq> keys;
    keys.reserve(session.members.size());
    for (const auto& k : session.members) keys.insert(hub::KeyRef(k));
    hub::Shots out;
    if (keys.empty()) return out;
    for (const hub::Shot& s : shots)
        if (keys.contains(hub::key_ref(*s.record))) out.push_back(s);
    return out;
}

std::vector<Row> of(const hub::Shots& shots, const session::Finished& session,
                    const std::optional<session::Finished>& earlier, bool use_gspro_results) {
    // Lives for this call only, shared by its gapping runs. A caller that compares repeatedly can
    // keep its own memo and use the other overload.
    gapping::Memo memo;
    return of(shots, session, earlier, use_gspro_results, memo);
}

std::vector<Row> of(const hub::Shots& shots, const session::Finished& session,
                    const std::optional<session::Finished>& earlier, bool use_gspro_results, gapping::Memo& memo) {
    // The earlier session is measured with this bag too, not with one made from its own codes.
    const bag::Bag bag = bag_of(session);
    const gapping::Period all{gapping::Period::Kind::All};
    // The date does not matter over all dates.
    const std::time_t now = 0;
    const auto rows_s = gapping::of(members(shots, session), bag, all, use_gspro_results, now, memo);
    std::optional<std::vector<gapping::Row>> rows_e;
    if (earlier) rows_e = gapping::of(members(shots, *earlier), bag, all, use_gspro_results, now, memo);
    const auto rows_a = gapping::of(shots, bag, all, use_gspro_results, now, memo);
    std::vector<Row> out;
    for (const gapping::Row& r : rows_s) {
        // The shown session alone decides which clubs appear; one hit only in the earlier session
        // gets no row.
        if (r.shots == 0) continue;
        Row row{r.code, {r.stats, r.shots}, figures_of(rows_a, r.code), std::nullopt};
        if (rows_e) row.earlier = figures_of(*rows_e, r.code);
        out.push_back(std::move(row));
    }
    return out;
}

std::string fill_words(std::string_view label, std::string_view phrase, double n) {
    const std::string number = kestrin::num(0, n);
    return kestrin::i18n::fill(phrase, {{"{n}", number}, {"{unit}", label}});
}

std::string words(const gapping::Stats& now, const gapping::Stats& before, const units::Distance& unit) {
    using kestrin::i18n::tr;
    std::vector<std::string> parts;
    // Rounded before subtracting, so the difference agrees with the two numbers on screen: 150.4
    // and 150.6 show as 150 and 151 and count as 1 longer.
    const double d = shown_whole(now.carry.median * unit.factor) - shown_whole(before.carry.median * unit.factor);
    if (d >= 1) parts.push_back(fill_words(unit.label, tr(text::LONGER), d));
    else if (d <= -1) parts.push_back(fill_words(unit.label, tr(text::SHORTER), -d));
    else parts.emplace_back(tr(text::SAME_CARRY));

    const double w_before = before.carry.p90 - before.carry.p10;
    const double w_now = now.carry.p90 - now.carry.p10;
    // Without a positive earlier width there is no ratio to take; any spread now counts as wider.
    if (!(w_before > 0)) {
        if (w_now > 0) parts.emplace_back(tr(text::WIDER));
    } else {
        // A change under a tenth is not mentioned: from 20 m, 16 gives 0.8 and is tighter, 21
        // gives 1.05 and says nothing, 23 gives 1.15 and is wider.
        const double r = w_now / w_before;
        if (r <= 0.9) parts.emplace_back(tr(text::TIGHTER));
        else if (r >= 1.1) parts.emplace_back(tr(text::WIDER));
    }

    const double s = now.side.median - before.side.median;
    // Tested in metres, so the unit does not change whether a side shift is mentioned. The number
    // uses rounded medians: 1.4 to 3.5 m is 2.1 apart and reads as 4 - 1 = 3 more right.
    if (std::abs(s) >= 2) {
        const double n = std::abs(shown_whole(now.side.median * unit.factor) - shown_whole(before.side.median * unit.factor));
        parts.push_back(fill_words(unit.label, tr(s < 0 ? text::MORE_LEFT : text::MORE_RIGHT), n));
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

std::string figures(const gapping::Stats& stats, const units::Distance& unit) {
    std::string out = unit.whole(stats.carry.median);
    out += ' ';
    out += unit.label;
    out += ' ';
    out += PLUS_MINUS;
    // Half the 10-to-90 width: 144 to 160 gives ±8. It need not be symmetric about the median.
    out += unit.whole((stats.carry.p90 - stats.carry.p10) / 2);
    out += ' ';
    out += kestrin::text::MIDDLE_DOT;
    out += ' ';
    out += unit.side(stats.side.median);
    return out;
}

}  // namespace premium::compare
