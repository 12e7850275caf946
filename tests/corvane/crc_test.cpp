/*
 * Checks the CRC-16/ARC function against its standard check value, an empty input and the bytes of
 * real frames.
 */
#include "corvane/crc.h"

#include "corvane/hex_bytes.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace corvane;
using corvane::testing::hex;

namespace {

ByteView ascii(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

TEST(Crc, ArcCheckValueAndFrameVectors) {
    EXPECT_EQ(crc::arc16(ascii("123456789")), 0xBB3D);
    EXPECT_EQ(crc::arc16({}), 0x0000);
    EXPECT_EQ(crc::arc16(hex("09 00 88 13 BA 13 00")), 0x4E51);
    EXPECT_EQ(crc::arc16(hex("09 00 88 13 B3 13 00")), 0x4C81);
}

TEST(Crc, ContinuesAcrossPieces) {
    // Passing the first result as the start value must equal one pass over everything.
    EXPECT_EQ(crc::arc16(ascii("6789"), crc::arc16(ascii("12345"))), 0xBB3D);
}
