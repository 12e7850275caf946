/*
 * Converts between moments, held as UTC seconds, and text. Formatting breaks a moment down with
 * the C library, in local time or UTC, and prints the fields. Parsing goes the other way by its
 * own date arithmetic, so the machine's time zone has no influence on it. The parsed offset
 * travels with the moment, which lets format_in_offset show the wall clock as it was written.
 */
#include "core/timetext/timetext.h"

#include <cstdio>

namespace kestrin::timetext {

namespace {

std::string strftime_tm(const std::tm& tm, const char* pattern) {
    char buf[256];
    // A result that does not fit in the buffer makes strftime return 0, which gives an empty
    // string.
    size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

bool digits(std::string_view s, size_t at, size_t count, int& out) {
    // Checks the length before reading, so callers may ask past the end; `out` is written only on
    // success.
    if (at + count > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969
    // with doy 306, era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

int local_offset(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    // The offset belongs to the moment `t`, so it can differ between summer and winter.
    return static_cast<int>(tm.tm_gmtoff);
}

std::string rfc3339_local(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    long off = tm.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    // The sign is printed apart, so the division must see a positive value: -12600 gives "-03:30".
    if (off < 0) off = -off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 3600, (off % 3600) / 60);
    return buf;
}

std::string rfc3339_now() { return rfc3339_local(std::time(nullptr)); }

std::optional<OffsetTime> parse_rfc3339(std::string_view s) {
    int Y, M, D, h, m, sec;
    // The length test precedes the direct indexing; every fixed position up to 18 then exists.
    if (!digits(s, 0, 4, Y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
        !digits(s, 8, 2, D) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
        s[13] != ':' || !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (M < 1 || M > 12 || D < 1 || D > mdays[M - 1] || h > 23 || m > 59 || sec > 60) return std::nullopt;
    bool leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    if (M == 2 && D == 29 && !leap) return std::nullopt;
    size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    int offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        // "-05:30" gives -19800.
        offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    long long days = days_from_civil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D));
    // A leap second is folded into second 59.
    long long local = days * 86400 + h * 3600 + m * 60 + (sec == 60 ? 59 : sec);
    // Local time is ahead of UTC by the offset, so it is subtracted: 14:03:07+02:00 is 12:03:07
    // UTC.
    return OffsetTime{static_cast<std::time_t>(local - offset), offset};
}

std::string format_in_offset(const OffsetTime& t, const char* pattern) {
    // Adding the offset makes the UTC breakdown yield the wall clock of that offset.
    std::time_t shifted = t.utc + t.offset_seconds;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return strftime_tm(tm, pattern);
}

std::string format_local(std::time_t t, const char* pattern) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return strftime_tm(tm, pattern);
}

std::string format_utc(std::time_t t, const char* pattern) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return strftime_tm(tm, pattern);
}

std::string time_of_day(std::time_t t) {
    if (t < 0) t = 0;
    long long v = (static_cast<long long>(t) + local_offset(t)) % 86400;
    // The remainder keeps the sign: moment 0 at offset -18000 gives -18000, then 68400, shown as
    // 19:00:00.
    if (v < 0) v += 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", v / 3600, (v % 3600) / 60, v % 60);
    return buf;
}

}  // namespace kestrin::timetext
