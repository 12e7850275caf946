/*
 * Converts UUIDs between short form, text and 16 bytes kept in printed order, so str() gives back
 * what parse() read, in lower case.
 */
#include "corvane/ble/central.h"

#include <fmt/format.h>

namespace corvane::ble {

Uuid Uuid::from_short(uint16_t short_id) {
    // 0000xxxx-0000-1000-8000-00805f9b34fb
    Uuid u{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb}};
    // High byte first: 0x180f gives 0x18 and 0x0f, printed as 0000180f-...
    u.bytes[2] = static_cast<uint8_t>(short_id >> 8);
    u.bytes[3] = static_cast<uint8_t>(short_id & 0xff);
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid u;
    size_t out = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Every group has an even number of digits, so a pair cannot straddle a hyphen position
        // and i + 1 stays below 36. The 32 digits fill exactly 16 bytes; "f1" becomes 15 << 4 | 1
        // = 0xf1.
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[out++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

std::string Uuid::str() const {
    const auto& b = bytes;
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                       b[15]);
}

}  // namespace corvane::ble
