#pragma once
// Time as text: RFC 3339 local times with a numeric offset (never "Z"), strftime patterns in
// a given offset, local or UTC.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::timetext {

// A moment and the UTC offset it was written in.
struct OffsetTime {
    std::time_t utc = 0;
    int offset_seconds = 0;
};

// The local time of `t` as "2026-10-21T14:03:07+02:00" (whole seconds; a zero offset is "+00:00").
std::string rfc3339_local(std::time_t t);
std::string rfc3339_now();
// Reads an RFC 3339 time with offset ("Z" accepted, fraction of seconds accepted and dropped).
std::optional<OffsetTime> parse_rfc3339(std::string_view text);
// The local UTC offset of `t` in seconds.
int local_offset(std::time_t t);

// strftime patterns (GNU flags such as "%-m" included) for a moment shown in a given offset,
// in local time, or in UTC.
std::string format_in_offset(const OffsetTime& t, const char* pattern);
std::string format_local(std::time_t t, const char* pattern);
std::string format_utc(std::time_t t, const char* pattern);

// "HH:MM:SS" local time of day.
std::string time_of_day(std::time_t t);

}  // namespace kestrin::timetext
