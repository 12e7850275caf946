/*
 * Checks the COBS encoder and decoder against fixed vectors in both directions, then with a long
 * round trip, overlong blocks and a zero inside the encoded data.
 */
#include "corvane/cobs.h"

#include "corvane/hex_bytes.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::concat;
using corvane::testing::hex;

namespace {

Bytes non_zero_run(std::size_t n) {
    Bytes b(n);
    // Gives 1 to 255 and then starts again at 1, so no byte is zero at any length.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 255 + 1);
    return b;
}

}  // namespace

TEST(Cobs, EncodesAndDecodesTheKnownVectors) {
    const Bytes run254 = non_zero_run(254);
    struct Case { Bytes plain; Bytes encoded; };
    // A code byte is the distance to the next zero: 11 22 00 33 becomes 03 11 22, then 02 33. FF
    // stands for 254 bytes with no zero implied.
    const Case cases[] = {
        {hex("11 22 33"), hex("04 11 22 33")},
        {hex("11 22 00 33"), hex("03 11 22 02 33")},
        {hex("11 00"), hex("02 11 01")},
        {hex("00"), hex("01 01")},
        {{}, hex("01")},
        {hex("00 00"), hex("01 01 01")},
        {run254, concat({hex("FF"), run254})},
        {concat({run254, hex("00")}), concat({hex("FF"), run254, hex("01 01")})},
        {concat({run254, hex("07")}), concat({hex("FF"), run254, hex("02 07")})},
        {hex("09 00 88 13 BA 13 00 51 4E"), hex("02 09 05 88 13 BA 13 03 51 4E")},
    };
    for (const auto& c : cases) {
        const Bytes encoded = cobs::encode(c.plain);
        EXPECT_EQ(encoded, c.encoded) << "input of " << c.plain.size() << " bytes";
        EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 0), 0);
        // The bound is reached by 254 bytes plus 07: 255 + 1 + 1 = 257.
        EXPECT_LE(encoded.size(), c.plain.size() + c.plain.size() / 254 + 1);
        const auto decoded = cobs::decode(c.encoded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.plain) << "input of " << c.plain.size() << " bytes";
    }
}

TEST(Cobs, LongInputsRoundTrip) {
    Bytes data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0 : i));
    // With the five bytes before it this makes 605 without a zero, split into blocks of 254, 254
    // and 97.
    data.insert(data.end(), 600, 0x5A);
    data.push_back(0);
    const auto back = cobs::decode(cobs::encode(data));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
}

TEST(Cobs, RejectsABlockLongerThanTheInput) {
    // 03 promises two more bytes but one follows.
    for (const Bytes& bad : {hex("03 11"), hex("02"), hex("05 11 22 01")}) {
        const auto decoded = cobs::decode(bad);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), "COBS decode failed");
    }
}

TEST(Cobs, ZeroCodeByteEndsDecoding) {
    // Decoding stops before 05, which would otherwise be an overlong block.
    EXPECT_EQ(cobs::decode(hex("02 11 00 05")).value(), hex("11 00"));
}
