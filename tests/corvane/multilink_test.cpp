/*
 * Checks the registration handshake as raw bytes: the fixed request, the reader of the device's
 * answer, and the builder of such an answer, whose output is fed back through that reader.
 */
#include "corvane/multilink.h"

#include "corvane/hex_bytes.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::hex;

TEST(MultiLink, RegistrationRequestBytes) {
    EXPECT_EQ(Bytes(multilink::REGISTRATION_REQUEST.begin(), multilink::REGISTRATION_REQUEST.end()),
              hex("00 00 01 00 00 00 00 00 00 00 01 00 00"));
    EXPECT_TRUE(multilink::is_registration_request(hex("00 00 01 00 00 00 00 00 00 00 01 00 00")));
    // One byte short of the request, so a matching prefix is not enough.
    EXPECT_FALSE(multilink::is_registration_request(hex("00 00 01 00 00 00 00 00 00 00 01 00")));
}

TEST(MultiLink, RecognisesRegistrationAnswers) {
    using Answer = multilink::RegistrationAnswer;
    struct Case { Bytes notification; std::optional<Answer> want; };
    // An answer takes 15 bytes; its two values, such as 3 and 0x22, are the 13th and 14th. A first
    // value of 5, a missing last byte or a request's second byte gives no answer, while extra
    // bytes at the end are ignored.
    const Case cases[] = {
        {hex("00 01 01 00 00 00 00 00 00 00 01 00 00 22 00"), Answer{0, 0x22}},
        {hex("00 01 01 00 00 00 00 00 00 00 01 00 03 22 00"), Answer{3, 0x22}},
        {hex("00 01 01 00 00 00 00 00 00 00 01 00 05 22 00"), std::nullopt},
        {hex("00 01 01 00 00 00 00 00 00 00 01 00 00 22"), std::nullopt},
        {hex("00 00 01 00 00 00 00 00 00 00 01 00 00 22 00"), std::nullopt},
        {hex("00 01 01 00 00 00 00 00 00 00 01 00 00 22 00 99 98"), Answer{0, 0x22}},
    };
    for (const auto& c : cases) EXPECT_EQ(multilink::parse_registration_answer(c.notification), c.want);
}

TEST(MultiLink, DeviceAnswerIsReadBack) {
    const Bytes answer = multilink::build_registration_answer(0, 0x22);
    EXPECT_EQ(answer.size(), multilink::REGISTRATION_ANSWER_BYTES);
    EXPECT_EQ(multilink::parse_registration_answer(answer), (multilink::RegistrationAnswer{0, 0x22}));
    EXPECT_EQ(multilink::parse_registration_answer(multilink::build_registration_answer(4, 0)),
              (multilink::RegistrationAnswer{4, 0}));
}
