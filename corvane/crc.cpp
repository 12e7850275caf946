#include "corvane/crc.h"

#include <array>

namespace corvane::crc {

namespace {

// Entry i is the register after shifting in the 4-bit value i; the device computes the CRC a
// nibble at a time with this table, and so do we.
constexpr std::array<std::uint16_t, 16> NIBBLE_TABLE = {
    0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
    0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400,
};

}  // namespace

std::uint16_t arc16(ByteView data, std::uint16_t crc) {
    for (std::uint8_t b : data) {
        crc = static_cast<std::uint16_t>((crc >> 4) ^ NIBBLE_TABLE[crc & 0xF] ^ NIBBLE_TABLE[b & 0xF]);
        crc = static_cast<std::uint16_t>((crc >> 4) ^ NIBBLE_TABLE[crc & 0xF] ^ NIBBLE_TABLE[b >> 4]);
    }
    return crc;
}

}  // namespace corvane::crc
