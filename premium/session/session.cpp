/*
 * Decides which club a gapping session asks for, which shots count, and how a session is rebuilt
 * from its journal records. Counts are worked out from the members and the shot list on each call,
 * so a shot excluded in that list stops counting without further bookkeeping. on_settled and skip
 * change the session and hand back the record to journal; replay reads such records back. The
 * queries that count share places_, a cache of where each member sits in the list, which locate
 * fills and index_of checks.
 */
#include "premium/session/session.h"

#include <algorithm>
#include <unordered_set>

namespace premium::session {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

// Clamps n to 3..30, so 2 becomes 3 and 50 becomes 30. The record is built from the clamped
// session before that is moved out, so both carry the same values.
std::pair<Session, Record> Session::start(std::string id, uint32_t n, std::vector<std::string> codes, size_t cursor) {
    Session s;
    s.id = std::move(id);
    s.n = std::clamp<uint32_t>(n, 3, 30);
    s.codes = std::move(codes);
    s.cursor = cursor;
    Record r{Start{s.id, s.n, s.codes}};
    return {std::move(s), std::move(r)};
}

// Searches only for members without a place, and only in shots added since the last call: with 10
// scanned and 12 in the list, it looks at indexes 10 and 11.
void Session::locate(const hub::Shots& shots) const {
    Places& p = places_;
    // Another list, or a shorter one, than the one searched before: search again.
    if (p.scanned > shots.size() || (p.scanned > 0 && !hub::has_key(*shots[p.scanned - 1].record, p.last_scanned)))
        p = Places{};
    if (p.at.size() < members.size() && p.scanned < shots.size()) {
        std::unordered_set<hub::KeyRef, hub::KeyHash, hub::KeyEq> missing;
        for (const MemberKey& k : members)
            if (!p.at.contains(hub::KeyRef(k))) missing.insert(hub::KeyRef(k));
        for (size_t i = p.scanned; i < shots.size() && !missing.empty(); ++i) {
            const auto& r = *shots[i].record;
            if (auto it = missing.find(hub::key_ref(r)); it != missing.end()) {
                missing.erase(it);
                p.at.emplace(hub::key_of(r), i);
            }
        }
    }
    // The mark moves to the end even if the search stopped early or was not needed, so a member
    // added later is not looked for in that part. on_settled must therefore store its place or
    // clear the cache.
    if (p.scanned != shots.size() && !shots.empty()) {
        p.scanned = shots.size();
        p.last_scanned = hub::key_of(*shots.back().record);
    }
}

// Checks a cached place against the key before using it, as locate compares only the last scanned
// shot. Empty when the shot is not in the list.
std::optional<size_t> Session::index_of(const MemberKey& key, const hub::Shots& shots) const {
    locate(shots);
    auto it = places_.at.find(hub::KeyRef(key));
    if (it == places_.at.end()) return std::nullopt;
    if (it->second < shots.size() && hub::has_key(*shots[it->second].record, key)) return it->second;
    // A place from another list: find every member afresh.
    places_ = Places{};
    locate(shots);
    it = places_.at.find(hub::KeyRef(key));
    if (it == places_.at.end()) return std::nullopt;
    return it->second;
}

// Keeps a taken-back shot out of the count even while the given list still shows it as not
// excluded.
bool Session::is_taken_back(const hub::Shot& s) const {
    return std::any_of(taken_back_keys.begin(), taken_back_keys.end(),
                       [&](const MemberKey& k) { return hub::has_key(*s.record, k); });
}

std::vector<CountedShot> Session::counted(const hub::Shots& shots) const {
    std::vector<size_t> at;
    at.reserve(members.size());
    for (const MemberKey& k : members)
        if (auto i = index_of(k, shots)) at.push_back(*i);
    // Index order is hub order, whatever order the members are in. The results point into `shots`,
    // which must outlive them.
    std::sort(at.begin(), at.end());
    std::vector<CountedShot> out;
    out.reserve(at.size());
    for (size_t i : at) {
        const hub::Shot& s = shots[i];
        if (s.record->excluded || !s.record->club_code || is_taken_back(s)) continue;
        out.push_back({&s, i, *s.record->club_code});
    }
    return out;
}

std::unordered_map<std::string, uint32_t> Session::progress(const hub::Shots& shots) const {
    std::unordered_map<std::string, uint32_t> counts;
    for (const CountedShot& c : counted(shots)) ++counts[std::string(c.code)];
    return counts;
}

// The first club in bag order that is not skipped and is below n: with n 10, DR at 10 and W3 at 4,
// it is W3. Empty once none is left.
std::optional<std::string> Session::asked(const hub::Shots& shots) const {
    const auto counts = progress(shots);
    for (const std::string& code : codes) {
        if (contains(skipped, code)) continue;
        auto it = counts.find(code);
        if ((it == counts.end() ? 0 : it->second) < n) return code;
    }
    return std::nullopt;
}

std::vector<ClubRow> Session::club_rows(const hub::Shots& shots) const {
    const auto counts = progress(shots);
    std::vector<ClubRow> rows;
    rows.reserve(codes.size());
    for (const std::string& code : codes) {
        auto it = counts.find(code);
        rows.push_back({code, it == counts.end() ? 0 : it->second, contains(skipped, code)});
    }
    return rows;
}

std::optional<std::pair<Outcome, Record>> Session::on_settled(const hub::Shot& shot, const hub::Shots& shots) {
    if (paused) return std::nullopt;
    ++cursor;
    // Must be read before the shot joins the members, since its own count can change the club
    // asked.
    const std::optional<std::string> before = asked(shots);
    MemberKey key = hub::key_of(*shot.record);
    members.push_back(key);
    asked_at[key] = before;
    // The runner hands over the shot at the cursor: remember its place at once.
    if (cursor - 1 < shots.size() && hub::has_key(*shots[cursor - 1].record, key)) places_.at.emplace(key, cursor - 1);
    else places_ = Places{};
    Record record{Member{id, shot.record->time, shot.record->shot_number}};

    // An excluded shot still becomes a member and moves the cursor, but leaves next_club and
    // done_club as they were.
    if (shot.record->excluded) return std::pair{Outcome{Outcome::Kind::Excluded, {}}, std::move(record)};
    if (!shot.record->club_code) {
        next_club.reset();
        done_club.reset();
        return std::pair{Outcome{Outcome::Kind::NoClub, {}}, std::move(record)};
    }
    const std::string& code = *shot.record->club_code;
    // With no club asked, any club of the bag is accepted and only one outside it gives OtherClub.
    const bool on_asked = before ? code == *before : contains(codes, code);
    const std::optional<std::string> after = asked(shots);
    if (after == before) {
        next_club.reset();
        done_club.reset();
    } else {
        done_club.reset();
        // With n 10, the tenth DR shot moves the asked club from DR to W3: done_club becomes DR
        // and next_club W3. After the last club next_club is empty.
        if (before) {
            const auto counts = progress(shots);
            auto it = counts.find(*before);
            if (it != counts.end() && it->second >= n) done_club = before;
        }
        next_club = after;
    }
    return std::pair{Outcome{on_asked ? Outcome::Kind::Counted : Outcome::Kind::OtherClub, code}, std::move(record)};
}

std::optional<Record> Session::skip(const hub::Shots& shots) {
    auto code = asked(shots);
    if (!code) return std::nullopt;
    skipped.push_back(*code);
    next_club = asked(shots);
    done_club.reset();
    return Record{Skip{id, *code}};
}

void Session::taken_back(const MemberKey& key, const hub::Shots& shots) {
    const auto before = asked(shots);
    if (std::find(taken_back_keys.begin(), taken_back_keys.end(), key) == taken_back_keys.end())
        taken_back_keys.push_back(key);
    if (asked(shots) != before) {
        next_club.reset();
        done_club.reset();
    }
}

// Searches from the newest member back. A shot without a club is returned too, so the caller must
// check for one.
const hub::Shot* Session::member_shot(const hub::Shots& shots) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        const auto i = index_of(*it, shots);
        if (!i) continue;
        const hub::Shot& s = shots[*i];
        if (s.record->excluded || is_taken_back(s)) continue;
        return &s;
    }
    return nullptr;
}

// Rebuilds only the session of the last Start, and gives nothing if that has an End. The cursor
// stays at 0.
std::optional<Session> replay(const std::vector<Record>& records) {
    auto last_start = std::find_if(records.rbegin(), records.rend(),
                                   [](const Record& r) { return std::holds_alternative<Start>(r.v); });
    if (last_start == records.rend()) return std::nullopt;
    const Start& start = std::get<Start>(last_start->v);
    Session s = Session::start(start.session, start.n, start.codes, 0).first;
    std::unordered_set<MemberKey, hub::KeyHash, hub::KeyEq> seen;
    for (auto it = last_start.base() - 1; it != records.end(); ++it) {
        if (it->session() != s.id) continue;
        if (const auto* m = std::get_if<Member>(&it->v)) {
            MemberKey key{m->time, m->shot_number};
            // A repeated Member record must be dropped, because counted would count the same shot
            // once per entry.
            if (seen.insert(key).second) s.members.push_back(std::move(key));
        } else if (const auto* k = std::get_if<Skip>(&it->v)) {
            if (!contains(s.skipped, k->code)) s.skipped.push_back(k->code);
        } else if (std::holds_alternative<End>(it->v)) {
            return std::nullopt;
        }
    }
    s.paused = true;
    return s;
}

}  // namespace premium::session
