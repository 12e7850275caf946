#pragma once
// CRC-16/ARC, the checksum that closes every GFDI frame.
#include "corvane/bytes.h"

#include <cstdint>

namespace corvane::crc {

// CRC-16/ARC (polynomial 0x8005 reflected, initial value 0, no final XOR) of `data`, continuing
// from `crc` so that a checksum can be built over several pieces. "123456789" gives 0xBB3D.
std::uint16_t arc16(ByteView data, std::uint16_t crc = 0);

}  // namespace corvane::crc
