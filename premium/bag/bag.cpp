/*
 * Edits the ordered club list, works out which codes can still join it, proposes clubs from
 * recorded shots, and converts the bag to and from JSON. Both kinds of shot container run through
 * the same templates, which reach each element's ShotRecord through record_of. Reading goes from
 * the outer value down to each club and each string, and the first error ends it, carrying a
 * position in the text. Reading checks shapes and types but not codes, so tidy() has to follow
 * where unique, non-empty codes matter.
 */
#include "premium/bag/bag.h"

#include <algorithm>

#include "core/club/club.h"

namespace premium::bag {

namespace json = kestrin::json;
using kestrin::history::ShotRecord;

namespace {

// These two overloads let one template serve both containers. A hub shot reaches its record
// through a pointer, which must not be null here.
const ShotRecord& record_of(const ShotRecord& r) { return r; }
const ShotRecord& record_of(const hub::Shot& s) { return *s.record; }

// A shot the bag lists may use: not excluded, with a club code (an empty one is no club: the
// bag cannot hold it).
const std::string* usable_code(const ShotRecord& r) {
    if (r.excluded || !r.club_code || r.club_code->empty()) return nullptr;
    // Points into the record itself, so it holds only while that shot lives unchanged; the callers
    // copy the string.
    return &*r.club_code;
}

// Stable, so codes of equal rank keep the order in which they were gathered.
void sort_by_rank(std::vector<std::string>& codes) {
    std::stable_sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
        return kestrin::club::rank(a) < kestrin::club::rank(b);
    });
}

bool holds(const std::vector<std::string>& codes, std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// With "DR" in the bag and shots hit with "DR" and "X1", the 26 standard codes grow to 27 and the
// bag's "DR" leaves 26.
template <class Range>
std::vector<std::string> addable_of(const Bag& bag, const Range& shots) {
    std::vector<std::string> codes(STANDARD_CODES.begin(), STANDARD_CODES.end());
    for (const auto& shot : shots)
        if (const std::string* code = usable_code(record_of(shot)); code && !holds(codes, *code)) codes.push_back(*code);
    // Runs after the shots are gathered, so a code that came from a shot is dropped too when the
    // bag has it.
    std::erase_if(codes, [&](const std::string& c) {
        return std::any_of(bag.clubs.begin(), bag.clubs.end(), [&](const Club& club) { return club.code == c; });
    });
    sort_by_rank(codes);
    return codes;
}

template <class Range>
std::vector<Club> propose_of(const Range& shots) {
    std::vector<std::string> codes;
    for (const auto& shot : shots)
        if (const std::string* code = usable_code(record_of(shot)); code && *code != "PT" && !holds(codes, *code))
            codes.push_back(*code);
    sort_by_rank(codes);
    std::vector<Club> out;
    out.reserve(codes.size());
    for (auto& c : codes) out.push_back({std::move(c), {}});
    return out;
}

std::unexpected<json::Error> error(const json::Value& at, std::string message) {
    return std::unexpected(json::Error{std::move(message), at.pos()});
}

// A duplicate key makes the object unreadable; the error stands at the repeated key.
std::expected<void, json::Error> no_duplicates(const json::Value& object) {
    // Looks at unknown keys as well: {"x": 1, "x": 2} fails although neither value would be used.
    if (const json::Member* dup = object.first_duplicate())
        return std::unexpected(json::Error{"duplicate field `" + dup->key + "`", dup->key_pos});
    return {};
}

std::expected<std::string, json::Error> string_of(const json::Value& v) {
    if (!v.is_string()) return error(v, "invalid type: " + v.describe() + ", expected a string");
    return v.str();
}

std::expected<Club, json::Error> club_from(const json::Value& v) {
    Club club;
    // The positional form: ["DR", "Driver"] fills code, then description; a shorter array leaves
    // the rest empty.
    if (v.is_array()) {
        // This limit also keeps the index into the two-entry fields array in range.
        if (v.items().size() > 2) return error(v, "invalid length " + std::to_string(v.items().size()) + ", expected at most 2 elements");
        std::string* fields[] = {&club.code, &club.description};
        for (size_t i = 0; i < v.items().size(); ++i) {
            auto s = string_of(v.items()[i]);
            if (!s) return std::unexpected(s.error());
            *fields[i] = std::move(*s);
        }
        return club;
    }
    if (!v.is_object()) return error(v, "invalid type: " + v.describe() + ", expected a club");
    if (auto d = no_duplicates(v); !d) return std::unexpected(d.error());
    for (const json::Member& m : v.members()) {
        std::string* field = m.key == "code" ? &club.code : m.key == "description" ? &club.description : nullptr;
        // The value of an unknown key is skipped without a type check.
        if (!field) continue;
        auto s = string_of(m.value);
        if (!s) return std::unexpected(s.error());
        *field = std::move(*s);
    }
    return club;
}

std::expected<Bag, json::Error> clubs_from(const json::Value& v) {
    if (!v.is_array()) return error(v, "invalid type: " + v.describe() + ", expected a sequence");
    Bag bag;
    for (const json::Value& item : v.items()) {
        auto club = club_from(item);
        // One unreadable club fails the whole bag; the clubs read so far are discarded.
        if (!club) return std::unexpected(club.error());
        bag.clubs.push_back(std::move(*club));
    }
    return bag;
}

}  // namespace

bool Bag::add(std::string_view code) {
    if (code.empty()) return false;
    if (std::any_of(clubs.begin(), clubs.end(), [&](const Club& c) { return c.code == code; })) return false;
    clubs.push_back({std::string(code), {}});
    return true;
}

bool Bag::remove(std::string_view code) {
    auto it = std::find_if(clubs.begin(), clubs.end(), [&](const Club& c) { return c.code == code; });
    if (it == clubs.end()) return false;
    clubs.erase(it);
    return true;
}

bool Bag::tidy() {
    // Holds copies, not views: erase_if moves later clubs into the freed places while it runs,
    // which would change the strings behind a view.
    std::vector<std::string> seen;
    const size_t before = clubs.size();
    std::erase_if(clubs, [&](const Club& c) {
        if (c.code.empty() || holds(seen, c.code)) return true;
        seen.push_back(c.code);
        return false;
    });
    return clubs.size() != before;
}

std::vector<std::string> Bag::addable(const hub::Shots& shots) const { return addable_of(*this, shots); }
std::vector<std::string> Bag::addable(const std::vector<ShotRecord>& shots) const { return addable_of(*this, shots); }

std::vector<Club> propose(const hub::Shots& shots) { return propose_of(shots); }
std::vector<Club> propose(const std::vector<ShotRecord>& shots) { return propose_of(shots); }

json::Value Bag::to_json() const {
    std::vector<json::Value> items;
    items.reserve(clubs.size());
    for (const Club& c : clubs)
        items.push_back(json::Value::object({{"code", json::Value::string(c.code)},
                                             {"description", json::Value::string(c.description)}}));
    return json::Value::object({{"clubs", json::Value::array(std::move(items))}});
}

std::expected<Bag, json::Error> Bag::from_json(const json::Value& v) {
    // The array form wraps the list once more: [[{"code": "DR"}]] gives one club, while [{"code":
    // "DR"}] fails because its only element is not an array.
    if (v.is_array()) {
        if (v.items().empty()) return Bag{};
        if (v.items().size() > 1) return error(v, "invalid length " + std::to_string(v.items().size()) + ", expected at most 1 element");
        return clubs_from(v.items().front());
    }
    if (!v.is_object()) return error(v, "invalid type: " + v.describe() + ", expected a bag");
    if (auto d = no_duplicates(v); !d) return std::unexpected(d.error());
    const json::Value* clubs = v.find("clubs");
    // Only a missing key means no clubs; a "clubs" value of another type is an error from
    // clubs_from.
    if (!clubs) return Bag{};
    return clubs_from(*clubs);
}

}  // namespace premium::bag
