/*
 * Builds and parses GFDI frames, which hold a little-endian length, a message id, the payload and
 * a closing CRC. Going out, the message builders lay out a payload, `build_frame` puts the other
 * fields around it, and `wrap_cobs` makes the result ready for the stream. Coming in,
 * `StreamBuffer` collects bytes until `next_frame` can cut out one delimited frame, undo COBS and
 * hand it to `parse_frame`; the payload parsers then read its contents. Only `StreamBuffer` keeps
 * state between calls.
 */
#include "corvane/gfdi.h"

#include "corvane/cobs.h"
#include "corvane/crc.h"

#include <algorithm>
#include <cassert>
#include <string_view>

namespace corvane::gfdi {

namespace {

using error::Error;

// ---- Little-endian fields ----------------------------------------------------------------------

void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Does no bounds check, so callers must make sure that `at + 1` lies inside `b`. The bytes 34 12
// read as 0x1234.
std::uint16_t get_u16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get_u32(ByteView b, std::size_t at) {
    // Each byte is widened to 32 unsigned bits before the shift; a plain byte would promote to
    // signed int, and shifting it by 24 could reach the sign bit.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// ---- Texts of the device information -----------------------------------------------------------

constexpr std::string_view REPLACEMENT_CHARACTER = "\uFFFD";

// UTF-8 with each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(ByteView b) {
    std::string out;
    out.reserve(b.size());
    std::size_t i = 0;
    while (i < b.size()) {
        const std::uint8_t lead = b[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Continuation bytes needed, and the allowed range of the first one (which excludes
        // overlong forms, surrogates and values beyond U+10FFFF).
        std::size_t need = 0;
        // Only the first continuation byte has a narrowed range; later ones use the full 0x80 to
        // 0xBF. A lead that matches no case keeps `need` at 0 and is replaced on its own.
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) need = 1;
        else if (lead == 0xE0) need = 2, lo = 0xA0;
        else if (lead == 0xED) need = 2, hi = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) need = 2;
        else if (lead == 0xF0) need = 3, lo = 0x90;
        else if (lead == 0xF4) need = 3, hi = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
        std::size_t j = i + 1;
        std::size_t got = 0;
        // Stops at the first byte that does not fit and leaves it unconsumed, so it is examined
        // again as a lead. E2 82 41 therefore gives one U+FFFD followed by "A", and the 41 is not
        // swallowed.
        while (got < need && j < b.size() && b[j] >= (got == 0 ? lo : 0x80) && b[j] <= (got == 0 ? hi : 0xBF)) {
            ++got;
            ++j;
        }
        if (need > 0 && got == need) out.append(reinterpret_cast<const char*>(b.data() + i), j - i);
        else out += REPLACEMENT_CHARACTER;
        i = j;
    }
    return out;
}

void put_text(Bytes& out, std::string_view text) {
    // The length goes into a single byte, so longer texts are cut to 255 bytes to keep the prefix
    // and the data in step.
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// The numbers take 2 + 2 + 4 + 2 + 2 = 12 bytes, the fixed part that `parse_device_info` reads by
// offset. Order and widths must change in both places together.
Bytes device_info_payload(const DeviceInfo& info) {
    Bytes out;
    put_u16(out, info.number1);
    put_u16(out, info.number2);
    put_u32(out, info.number3);
    put_u16(out, info.number4);
    put_u16(out, info.number5);
    put_text(out, info.text1);
    put_text(out, info.text2);
    put_text(out, info.text3);
    return out;
}

// Expects bytes whose length and CRC `parse_frame` has already checked; the offsets used here need
// at least six bytes.
Frame frame_of(ByteView bytes) {
    Frame f;
    // A set top bit marks the compact form: bits 8 to 14 carry the sequence and the low byte is an
    // offset from `msg::RESPONSE`. The word 0x8305 gives sequence 3 and message id `msg::RESPONSE`
    // + 5.
    const std::uint16_t word = get_u16(bytes, 2);
    f.compact = (word & 0x8000) != 0;
    if (f.compact) {
        f.message_id = static_cast<std::uint16_t>((word & 0xFF) + msg::RESPONSE);
        f.sequence = static_cast<std::uint8_t>((word >> 8) & 0x7F);
    } else {
        f.message_id = word;
    }
    f.payload.assign(bytes.begin() + 4, bytes.end() - 2);
    return f;
}

bool crc_holds(ByteView bytes) {
    return crc::arc16(bytes.first(bytes.size() - 2)) == get_u16(bytes, bytes.size() - 2);
}

}  // namespace

// ---- Frames ------------------------------------------------------------------------------------

Bytes build_frame(std::uint16_t message_id, ByteView payload) {
    assert(payload.size() <= MAX_PAYLOAD_BYTES);
    Bytes out;
    out.reserve(payload.size() + MIN_FRAME_BYTES);
    // The length counts the whole frame, its own two bytes and the CRC included. `parse_frame`
    // depends on this when it compares the field with a candidate's size.
    put_u16(out, static_cast<std::uint16_t>(payload.size() + MIN_FRAME_BYTES));
    put_u16(out, message_id);
    out.insert(out.end(), payload.begin(), payload.end());
    // The checksum is computed before `put_u16` appends it, so it covers the length, the id and
    // the payload but not itself.
    put_u16(out, crc::arc16(out));
    return out;
}

Bytes wrap_cobs(ByteView frame) {
    Bytes out;
    // COBS adds at most n/254 + 1 bytes and the two delimiters add two more, hence the 3.
    out.reserve(frame.size() + frame.size() / 254 + 3);
    out.push_back(0x00);
    const Bytes encoded = cobs::encode(frame);
    out.insert(out.end(), encoded.begin(), encoded.end());
    out.push_back(0x00);
    return out;
}

std::expected<Frame, error::Error> parse_frame(ByteView decoded) {
    if (decoded.size() < MIN_FRAME_BYTES)
        return std::unexpected(Error{Error::FrameTooShort{decoded.size(), MIN_FRAME_BYTES}});
    // Our own frames are plain COBS, so a frame whose CRC ends in 0x00 keeps that zero. A sender
    // that appends one zero to each frame before encoding is understood as well: its frames pass
    // the CRC both with and without that zero (the CRC of data followed by the low CRC byte is the
    // high byte), so the length field decides between the two readings.
    const bool whole_holds = crc_holds(decoded);
    const ByteView stripped = decoded.first(decoded.size() - 1);
    const bool stripped_holds =
        decoded.back() == 0x00 && stripped.size() >= MIN_FRAME_BYTES && crc_holds(stripped);
    // The length field matters only when both readings pass. A 9-byte frame sent with an extra
    // zero arrives as 10 bytes; its field says 9, which equals the stripped size, so the zero is
    // dropped.
    if (stripped_holds && (!whole_holds || get_u16(decoded, 0) == stripped.size())) return frame_of(stripped);
    if (whole_holds) return frame_of(decoded);
    const ByteView body = decoded.first(decoded.size() - 2);
    return std::unexpected(Error{Error::CrcMismatch{crc::arc16(body), get_u16(decoded, decoded.size() - 2)}});
}

std::expected<void, error::Error> StreamBuffer::append(ByteView data) {
    // Filling the buffer to exactly `MAX_STREAM_BYTES` is allowed. Going beyond it discards both
    // the buffered bytes and the new ones.
    if (bytes_.size() + data.size() > MAX_STREAM_BYTES) {
        bytes_.clear();
        return std::unexpected(Error{Error::FrameTooShort{data.size(), 0}});
    }
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return {};
}

std::expected<std::optional<Frame>, error::Error> StreamBuffer::next_frame() {
    for (;;) {
        const auto open = std::find(bytes_.begin(), bytes_.end(), std::uint8_t{0});
        if (open == bytes_.end() || open + 1 == bytes_.end()) return std::nullopt;
        const auto close = std::find(open + 1, bytes_.end(), std::uint8_t{0});
        // Without a closing zero the frame is still arriving, so the buffer stays untouched and a
        // later call searches it again.
        if (close == bytes_.end()) return std::nullopt;
        if (close == open + 1) {
            // Two zeros in a row: a closing zero met the next opening one, or a stray pair.
            bytes_.erase(bytes_.begin(), close + 1);
            continue;
        }
        const Bytes encoded(open + 1, close);
        // The frame leaves the buffer before it is decoded, so a bad one is reported once and the
        // next call moves on. The copy above is needed because erasing invalidates `open` and
        // `close`.
        bytes_.erase(bytes_.begin(), close + 1);
        auto decoded = cobs::decode(encoded);
        if (!decoded) return std::unexpected(decoded.error());
        auto frame = parse_frame(*decoded);
        if (!frame) return std::unexpected(frame.error());
        // Hands out one frame per call; further complete frames stay buffered for the following
        // calls.
        return std::move(*frame);
    }
}

// ---- Responses ---------------------------------------------------------------------------------

Bytes build_ack(std::uint16_t message, std::uint8_t status, ByteView data) {
    Bytes payload;
    payload.reserve(3 + data.size());
    put_u16(payload, message);
    payload.push_back(status);
    payload.insert(payload.end(), data.begin(), data.end());
    return build_frame(msg::RESPONSE, payload);
}

std::optional<Ack> parse_ack(ByteView payload) {
    // Three bytes are the message id and the status; the data after them may be empty.
    if (payload.size() < 3) return std::nullopt;
    return Ack{get_u16(payload, 0), payload[2], Bytes(payload.begin() + 3, payload.end())};
}

// ---- Device information ------------------------------------------------------------------------

std::expected<DeviceInfo, error::Error> parse_device_info(ByteView payload) {
    constexpr std::size_t fixed = 12;
    if (payload.size() < fixed) return std::unexpected(Error{Error::FrameTooShort{payload.size(), fixed}});
    DeviceInfo info{get_u16(payload, 0), get_u16(payload, 2), get_u32(payload, 4), get_u16(payload, 8),
                    get_u16(payload, 10)};
    std::size_t at = fixed;
    // Texts that are absent stay empty, which is not an error. With 05 01 41 left, the first text
    // announces 5 bytes but only 2 remain, so it stays empty; the second then reads length 1 and
    // becomes "A".
    for (std::string* text : {&info.text1, &info.text2, &info.text3}) {
        if (at >= payload.size()) break;
        const std::size_t len = payload[at++];
        if (len > payload.size() - at) continue;  // announced more than remains: empty, length byte passed
        *text = utf8_lossy(payload.subspan(at, len));
        at += len;
    }
    return info;
}

Bytes build_device_info_response() {
    const DeviceInfo host{150, 0xFFFF, 0xFFFFFFFF, 100, 0xFFFF, "turfwright", "Linux", "Desktop"};
    Bytes data = device_info_payload(host);
    // This byte follows the three texts in the host's answer only; `build_device_info` does not
    // write it.
    data.push_back(1);
    return build_ack(msg::DEVICE_INFO, 0, data);
}

Bytes build_device_info(const DeviceInfo& info) {
    return build_frame(msg::DEVICE_INFO, device_info_payload(info));
}

// ---- Capabilities ------------------------------------------------------------------------------

std::vector<std::size_t> parse_capabilities(ByteView payload) {
    std::vector<std::size_t> numbers;
    if (payload.empty()) return numbers;
    // The first byte announces the number of masks, but no more are read than are present, so a
    // short payload yields fewer numbers instead of an error.
    const std::size_t masks = std::min<std::size_t>(payload[0], payload.size() - 1);
    // Bit b of mask k stands for number 8k + b, and the result is in ascending order. The payload
    // 02 01 40 gives 0 and 14.
    for (std::size_t k = 0; k < masks; ++k)
        for (std::size_t bit = 0; bit < 8; ++bit)
            if (payload[1 + k] & (1u << bit)) numbers.push_back(8 * k + bit);
    return numbers;
}

Bytes build_capabilities(ByteView masks) {
    Bytes payload;
    payload.reserve(1 + masks.size());
    payload.push_back(static_cast<std::uint8_t>(masks.size()));
    payload.insert(payload.end(), masks.begin(), masks.end());
    return build_frame(msg::CAPABILITIES, payload);
}

Bytes build_host_capabilities() {
    Bytes masks(13, 0x00);
    // Number 30 falls in mask 3 as bit 6, so that byte becomes 0x40 and `parse_capabilities` reads
    // back just 30.
    masks[30 / 8] = 1u << (30 % 8);
    return build_capabilities(masks);
}

// ---- Protobuf fragments ------------------------------------------------------------------------

std::expected<FragHeader, error::Error> parse_frag_header(ByteView payload) {
    if (payload.size() < FRAG_HEADER_BYTES)
        return std::unexpected(Error{Error::FrameTooShort{payload.size(), FRAG_HEADER_BYTES}});
    FragHeader h{get_u16(payload, 0), get_u32(payload, 2), get_u32(payload, 6), get_u32(payload, 10), {}};
    // The announced length is limited to the bytes that follow the header, so `data` can be
    // shorter than `data_length`. Callers that need the full content must compare the two.
    const std::size_t n = std::min<std::size_t>(h.data_length, payload.size() - FRAG_HEADER_BYTES);
    h.data.assign(payload.begin() + FRAG_HEADER_BYTES, payload.begin() + static_cast<std::ptrdiff_t>(FRAG_HEADER_BYTES + n));
    return h;
}

Bytes build_protobuf_fragment(std::uint16_t message_id, std::uint16_t request_id, ByteView protobuf) {
    Bytes payload;
    payload.reserve(FRAG_HEADER_BYTES + protobuf.size());
    put_u16(payload, request_id);
    // The whole protobuf travels in one fragment, so a 5-byte message writes 0, 5 and 5 here, in
    // the order `parse_frag_header` reads them.
    put_u32(payload, 0);
    put_u32(payload, static_cast<std::uint32_t>(protobuf.size()));
    put_u32(payload, static_cast<std::uint32_t>(protobuf.size()));
    payload.insert(payload.end(), protobuf.begin(), protobuf.end());
    return build_frame(message_id, payload);
}

Bytes build_protobuf_request(std::uint16_t request_id, ByteView protobuf) {
    return build_protobuf_fragment(msg::PROTOBUF_REQUEST, request_id, protobuf);
}

}  // namespace corvane::gfdi
