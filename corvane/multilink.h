#pragma once
// MultiLink: the channel registration that precedes the GFDI stream. After registration every
// data notification and data write begins with the handle byte the device assigned.
#include "corvane/bytes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace corvane::multilink {

// The 13-byte registration request: handle 0, type 0 (request), client identifier 1 (64 bits),
// service 1 (GFDI, 16 bits), flag 0. Written once per connection to the register characteristic.
inline constexpr std::array<std::uint8_t, 13> REGISTRATION_REQUEST = {
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
};

inline constexpr std::size_t REGISTRATION_ANSWER_BYTES = 15;

struct RegistrationAnswer {
    std::uint8_t status = 0;  // 0 accepted; 1 to 4 refused
    std::uint8_t handle = 0;  // the assigned handle (meaningful when accepted)
    bool operator==(const RegistrationAnswer&) const = default;
};

// A notification of at least 15 bytes with type 1 (byte 1) and a status of at most 4 (byte 12) is a
// registration answer, its handle at byte 13; anything else gives nothing.
std::optional<RegistrationAnswer> parse_registration_answer(ByteView notification);

// Device side: the 15-byte answer to a registration request with the given status and handle.
Bytes build_registration_answer(std::uint8_t status, std::uint8_t handle);

// Device side: the bytes are the registration request above.
bool is_registration_request(ByteView write);

}  // namespace corvane::multilink
