/*
 * Turns hex text into bytes and joins byte strings for the tests; hex() first keeps just the hex
 * digits, whatever separates them, then reads them in pairs.
 */
#pragma once
// Byte strings written as hex in tests: "09 00 88 13" (blanks ignored).
#include "corvane/bytes.h"

#include <cctype>
#include <string>
#include <string_view>

namespace corvane::testing {

inline Bytes hex(std::string_view text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    // A last digit without a partner is dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace corvane::testing
