#pragma once
// Consistent Overhead Byte Stuffing: the encoding that keeps 0x00 free to delimit GFDI frames.
#include "corvane/bytes.h"
#include "corvane/error.h"

#include <expected>

namespace corvane::cobs {

// Encodes `data` in blocks of at most 254 data bytes; the result never contains 0x00 and is at
// most n + n/254 + 1 bytes long. Empty input gives the single byte 0x01.
Bytes encode(ByteView data);

// The inverse of `encode`: the bytes between two delimiters back to the original bytes, a zero
// byte that ends the input included. A block that announces more bytes than remain gives
// `CobsDecode`; a zero code byte ends decoding.
std::expected<Bytes, error::Error> decode(ByteView data);

}  // namespace corvane::cobs
