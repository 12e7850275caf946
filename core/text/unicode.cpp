#include "core/text/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace kestrin::text {

std::string_view trim_end_white_space(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    auto end = static_cast<int32_t>(s.size());
    while (end > 0) {
        int32_t at = end;
        UChar32 c;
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

std::string to_upper(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

}  // namespace kestrin::text
