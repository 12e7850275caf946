/*
 * Trims white space, checks and counts UTF-8 characters, upper-cases text and shortens it until a
 * caller's test accepts it. The trims and the validity check decode with ICU macros that give a
 * negative code point for malformed bytes, while char_count relies on a decoder of its own.
 * Trimming copies nothing: the views point into the caller's buffer and last no longer than it
 * does.
 */
#include "core/text/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "core/text/texts.h"

namespace kestrin::text {

std::string_view trim_end_white_space(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    auto end = static_cast<int32_t>(s.size());
    while (end > 0) {
        int32_t at = end;
        UChar32 c;
        // Steps `at` back over one character; `end` follows only when that was white space, so a
        // malformed byte stops the trim and stays in the result.
        U8_PREV(p, 0, at, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = at;
    }
    return s.substr(0, static_cast<size_t>(end));
}

std::string_view trim_white_space(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t start = 0;
    while (start < n) {
        int32_t at = start;
        UChar32 c;
        U8_NEXT(p, at, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = at;
    }
    return trim_end_white_space(s.substr(static_cast<size_t>(start)));
}

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

namespace {

// The length of the UTF-8 sequence at the start of `s`, or 1 for a byte that starts none.
std::size_t sequence_length(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = 1;
    // The smallest code point that needs this many bytes: E0 80 80 decodes to 0, below 0x800, so
    // it is overlong and gives 1.
    unsigned min = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, min = 0x10000;
    else return 1;
    if (s.size() < n) return 1;
    // The mask keeps the lead byte's payload bits: for E2 82 AC it is 0x0F, and cp goes 0x2, 0x82,
    // 0x20AC.
    unsigned cp = b & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return 1;
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
    return n;
}

}  // namespace

std::size_t char_count(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < s.size(); ++count) at += sequence_length(s.substr(at));
    return count;
}

std::string to_upper(std::string_view s) {
    std::string out;
    // The root locale keeps "i" becoming "I" even on a Turkish system. Malformed bytes come out as
    // U+FFFD.
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::optional<std::string> with_ellipsis(std::string_view s, const std::function<bool(std::string_view)>& fits) {
    // The starts that end between characters, shortest first ("" and `s` itself included).
    std::vector<std::size_t> ends{0};
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        U8_FWD_1(p, i, n);
        ends.push_back(static_cast<std::size_t>(i));
    }
    const auto candidate = [&](std::size_t k) {
        std::string out(trim_end_white_space(s.substr(0, ends[k])));
        out += ELLIPSIS;
        return out;
    };
    if (!fits(candidate(0))) return std::nullopt;
    // A longer start is never narrower, so the longest that fits is found by halving: the starts
    // before `lo` fit, those from `hi` on do not.
    std::size_t lo = 1, hi = ends.size();
    // Index 0 has already passed. With "aé", `ends` is {0, 1, 3}; if just one letter fits, mid 2
    // fails, mid 1 passes and lo - 1 gives "a…".
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(candidate(mid))) lo = mid + 1;
        else hi = mid;
    }
    return candidate(lo - 1);
}

std::optional<std::string> shortened(std::string_view s, const std::function<bool(std::string_view)>& fits) {
    // Tried bare first, since with_ellipsis adds "…" even to the whole text.
    if (fits(s)) return std::string(s);
    return with_ellipsis(s, fits);
}

}  // namespace kestrin::text
