#pragma once
// The session journal: "gapping-sessions.jsonl" in the premium folder, one record per line,
// appended in the order the steps of a session happen and never rewritten.
//
// Written form: one compact JSON object, "kind" first, then the variant's fields in order:
//   {"kind":"start","session":ID,"n":10,"codes":["DR","I7"]}
//   {"kind":"member","session":ID,"time":T,"shot_number":57}
//   {"kind":"skip","session":ID,"code":"W3"}
//   {"kind":"pause","session":ID}   {"kind":"resume","session":ID}   {"kind":"end","session":ID}
// Reading is strict: "kind" exactly once (anywhere) with one of the six lower-case texts, every
// field of the variant present once with its exact type (integers 0 to 4294967295 without
// fraction or exponent), other keys ignored; or the array form [kind, fields…] with exactly the
// variant's fields. Nothing is checked beyond the form.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.h"

namespace premium::session {

// The journal's module name.
inline constexpr std::string_view JOURNAL = "gapping-sessions";

struct Start {
    std::string session;
    uint32_t n = 0;
    std::vector<std::string> codes;
    bool operator==(const Start&) const = default;
};
struct Member {
    std::string session;
    std::string time;
    uint32_t shot_number = 0;
    bool operator==(const Member&) const = default;
};
struct Skip {
    std::string session;
    std::string code;
    bool operator==(const Skip&) const = default;
};
struct Pause {
    std::string session;
    bool operator==(const Pause&) const = default;
};
struct Resume {
    std::string session;
    bool operator==(const Resume&) const = default;
};
struct End {
    std::string session;
    bool operator==(const End&) const = default;
};

struct Record {
    std::variant<Start, Member, Skip, Pause, Resume, End> v;
    bool operator==(const Record&) const = default;

    // The session id every variant carries.
    const std::string& session() const;
    kestrin::json::Value to_json() const;
    static std::expected<Record, kestrin::json::Error> from_json(const kestrin::json::Value& v);
};

}  // namespace premium::session
