/*
 * Converts journal records to and from JSON. Each variant has a Fields specialisation that pairs
 * key names with pointers to members, and reading and writing both walk that list, so it alone
 * fixes the keys, their order and their types. Record::from_json finds the kind first, looks it up
 * in KINDS and calls that kind's object or array reader, which passes each value to the matching
 * read_field overload. The first error ends the reading and carries the position of the JSON value
 * it concerns.
 */
#include "premium/session/record.h"

#include <array>
#include <optional>
#include <tuple>

namespace premium::session {

namespace json = kestrin::json;

namespace {

using Unexpected = std::unexpected<json::Error>;

// Takes the position from the value given, so callers pass the innermost value they can blame: the
// bad list item rather than the list, or the whole object when a field is missing.
Unexpected error(const json::Value& at, std::string message) { return Unexpected(json::Error{std::move(message), at.pos()}); }

// One field's reader: fills the variant's member from a JSON value.
std::expected<void, json::Error> read_field(const json::Value& v, std::string& out) {
    if (!v.is_string()) return error(v, "invalid type: " + v.describe() + ", expected a string");
    out = v.str();
    return {};
}
// A number that does not fit yields no value and becomes an error instead of wrapping: 4294967295
// is accepted, 4294967296 is refused.
std::expected<void, json::Error> read_field(const json::Value& v, uint32_t& out) {
    const auto n = v.is_number() && v.is_integer() ? v.as_u32() : std::nullopt;
    if (!n) return error(v, "invalid value: " + v.describe() + ", expected u32");
    out = *n;
    return {};
}
// The first item that is not a string ends the read and leaves `out` partly filled. The readers
// below then return the error and drop the half-read record.
std::expected<void, json::Error> read_field(const json::Value& v, std::vector<std::string>& out) {
    if (!v.is_array()) return error(v, "invalid type: " + v.describe() + ", expected a sequence");
    out.clear();
    for (const json::Value& item : v.items()) {
        if (!item.is_string()) return error(item, "invalid type: " + item.describe() + ", expected a string");
        out.push_back(item.str());
    }
    return {};
}

// Field names and members of each variant, in written order.
template <class T>
struct Fields;
// The pairs hold pointers into `r`, so a list must not outlive its record. The order matters
// twice: it is the order of the written keys and the order of the values in the array form.
template <>
struct Fields<Start> {
    static constexpr std::string_view kind = "start";
    static auto list(Start& r) {
        return std::make_tuple(std::pair{"session", &r.session}, std::pair{"n", &r.n}, std::pair{"codes", &r.codes});
    }
};
template <>
struct Fields<Member> {
    static constexpr std::string_view kind = "member";
    static auto list(Member& r) {
        return std::make_tuple(std::pair{"session", &r.session}, std::pair{"time", &r.time},
                               std::pair{"shot_number", &r.shot_number});
    }
};
template <>
struct Fields<Skip> {
    static constexpr std::string_view kind = "skip";
    static auto list(Skip& r) { return std::make_tuple(std::pair{"session", &r.session}, std::pair{"code", &r.code}); }
};
template <>
struct Fields<Pause> {
    static constexpr std::string_view kind = "pause";
    static auto list(Pause& r) { return std::make_tuple(std::pair{"session", &r.session}); }
};
template <>
struct Fields<Resume> {
    static constexpr std::string_view kind = "resume";
    static auto list(Resume& r) { return std::make_tuple(std::pair{"session", &r.session}); }
};
template <>
struct Fields<End> {
    static constexpr std::string_view kind = "end";
    static auto list(End& r) { return std::make_tuple(std::pair{"session", &r.session}); }
};

// These overloads mirror read_field: a member type used in a field list needs one of each, or the
// templates will not compile.
json::Value field_value(const std::string& s) { return json::Value::string(s); }
json::Value field_value(uint32_t n) { return json::Value::number(static_cast<uint64_t>(n)); }
json::Value field_value(const std::vector<std::string>& codes) {
    std::vector<json::Value> items;
    items.reserve(codes.size());
    for (const auto& c : codes) items.push_back(json::Value::string(c));
    return json::Value::array(std::move(items));
}

// Searches the object's members once per listed field. Each search runs to the end even after a
// match, which is how a duplicate key is noticed. Keys outside the list are never looked at, so
// extra ones do no harm.
template <class T>
std::expected<Record, json::Error> read_object(const json::Value& v) {
    T r;
    auto fields = Fields<T>::list(r);
    std::expected<void, json::Error> outcome;
    std::apply(
        [&](auto&... f) {
            auto one = [&](auto& field) {
                // After a failure the remaining fields are passed over, so the error returned
                // belongs to the first bad field in list order, not in the order of the text.
                if (!outcome) return;
                const json::Value* found = nullptr;
                for (const json::Member& m : v.members()) {
                    if (m.key != field.first) continue;
                    if (found) {
                        outcome = error(m.value, std::string("duplicate field `") + field.first + "`");
                        return;
                    }
                    found = &m.value;
                }
                if (!found) {
                    outcome = error(v, std::string("missing field `") + field.first + "`");
                    return;
                }
                outcome = read_field(*found, *field.second);
            };
            (one(f), ...);
        },
        fields);
    if (!outcome) return std::unexpected(outcome.error());
    return Record{std::move(r)};
}

// Element 0 is the kind, so field values start at index 1 and are matched by place alone.
template <class T>
std::expected<Record, json::Error> read_array(const json::Value& v) {
    T r;
    auto fields = Fields<T>::list(r);
    constexpr size_t count = std::tuple_size_v<decltype(fields)>;
    // The length is checked before any element is indexed. A start record has three fields and
    // needs four elements, such as ["start", ID, 10, ["DR"]].
    if (v.items().size() != count + 1)
        return error(v, "invalid length " + std::to_string(v.items().size()) + ", expected " +
                            std::to_string(count + 1) + " elements");
    std::expected<void, json::Error> outcome;
    size_t i = 1;
    std::apply(
        [&](auto&... f) {
            auto one = [&](auto& field) {
                if (outcome) outcome = read_field(v.items()[i], *field.second);
                ++i;
            };
            (one(f), ...);
        },
        fields);
    if (!outcome) return std::unexpected(outcome.error());
    return Record{std::move(r)};
}

using Reader = std::expected<Record, json::Error> (*)(const json::Value&);
// Ties a kind's text to its two readers, so that a text found at run time can select code made for
// one variant type.
struct Kind {
    std::string_view text;
    Reader object;
    Reader array;
};
template <class T>
constexpr Kind kind_of() {
    return {Fields<T>::kind, &read_object<T>, &read_array<T>};
}
// A new variant must be added here as well as given a Fields specialisation. With the
// specialisation alone it could be written, but reading it back would fail as an unknown variant.
constexpr std::array<Kind, 6> KINDS = {kind_of<Start>(), kind_of<Member>(), kind_of<Skip>(),
                                       kind_of<Pause>(), kind_of<Resume>(), kind_of<End>()};

// The pointer returned refers to the constant table, so it stays valid for the whole run. The
// comparison is exact, including case.
std::expected<const Kind*, json::Error> kind_named(const json::Value& v) {
    if (!v.is_string()) return error(v, "invalid type: " + v.describe() + ", expected a record kind");
    for (const Kind& k : KINDS)
        if (k.text == v.str()) return &k;
    return error(v, "unknown variant `" + v.str() + "`");
}

}  // namespace

// The reference points into this record and is valid only as long as the record keeps its current
// variant.
const std::string& Record::session() const {
    return std::visit([](const auto& r) -> const std::string& { return r.session; }, v);
}

json::Value Record::to_json() const {
    return std::visit(
        [](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            std::vector<json::Member> members;
            members.push_back({"kind", json::Value::string(std::string(Fields<T>::kind))});
            // The field list hands out pointers for reading; writing only reads through them.
            auto fields = Fields<T>::list(const_cast<T&>(r));
            // The fold runs from left to right, so the keys follow "kind" in the order of the
            // field list.
            std::apply([&](auto&... f) { (members.push_back({f.first, field_value(*f.second)}), ...); }, fields);
            return json::Value::object(std::move(members));
        },
        v);
}

std::expected<Record, json::Error> Record::from_json(const json::Value& v) {
    if (v.is_array()) {
        if (v.items().empty()) return error(v, "invalid length 0, expected a record kind");
        auto kind = kind_named(v.items().front());
        if (!kind) return std::unexpected(kind.error());
        return (*kind)->array(v);
    }
    if (!v.is_object()) return error(v, "invalid type: " + v.describe() + ", expected a record");
    // The kind is searched for among all members before any field is read, because it decides
    // which fields are expected and may stand anywhere in the object.
    const json::Value* kind_value = nullptr;
    for (const json::Member& m : v.members()) {
        if (m.key != "kind") continue;
        if (kind_value) return error(m.value, "duplicate field `kind`");
        kind_value = &m.value;
    }
    if (!kind_value) return error(v, "missing field `kind`");
    auto kind = kind_named(*kind_value);
    if (!kind) return std::unexpected(kind.error());
    return (*kind)->object(v);
}

}  // namespace premium::session
