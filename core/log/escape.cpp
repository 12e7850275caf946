/*
 * Rewrites control characters as visible escapes in one pass over the bytes, so that a text stays
 * on one line; other bytes are copied as they are.
 */
#include <fmt/format.h>

#include "core/log/log.h"

namespace kestrin::log {

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since with a signed char the bytes from 0x80 up would be negative and pass the
        // test for c < 0x20.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:02X}}}", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C1 controls: U+0080 to U+009F, two bytes in UTF-8.
            out += fmt::format("\\u{{{:02X}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace kestrin::log
