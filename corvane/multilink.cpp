/*
 * Recognises and builds the fixed-layout messages of the registration by byte position alone, so
 * an answer built here with a status up to 4 is accepted by the parser.
 */
#include "corvane/multilink.h"

#include <algorithm>

namespace corvane::multilink {

namespace {

constexpr std::uint8_t TYPE_ANSWER = 1;
constexpr std::size_t TYPE_AT = 1;
constexpr std::size_t STATUS_AT = 12;
constexpr std::size_t HANDLE_AT = 13;
constexpr std::uint8_t MAX_STATUS = 4;

}  // namespace

std::optional<RegistrationAnswer> parse_registration_answer(ByteView notification) {
    // The size test comes first because the reads at 1 and 12 rely on it; bytes beyond 15 are
    // ignored.
    if (notification.size() < REGISTRATION_ANSWER_BYTES || notification[TYPE_AT] != TYPE_ANSWER ||
        notification[STATUS_AT] > MAX_STATUS)
        return std::nullopt;
    return RegistrationAnswer{notification[STATUS_AT], notification[HANDLE_AT]};
}

Bytes build_registration_answer(std::uint8_t status, std::uint8_t handle) {
    // The request echoed with the answer type, then status, handle and a zero flag.
    Bytes out(REGISTRATION_REQUEST.begin(), REGISTRATION_REQUEST.begin() + STATUS_AT);
    out[TYPE_AT] = TYPE_ANSWER;
    out.push_back(status);
    out.push_back(handle);
    out.push_back(0x00);
    return out;
}

bool is_registration_request(ByteView write) {
    return std::ranges::equal(write, REGISTRATION_REQUEST);
}

}  // namespace corvane::multilink
