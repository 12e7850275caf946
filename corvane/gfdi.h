#pragma once
// GFDI: the frames the launch monitor and the client exchange (length, message id, payload,
// CRC-16), their COBS-delimited form on the link, the stream buffer that cuts received bytes into
// frames, and the builders and parsers of the messages the client knows. All fields little-endian.
// Builders for the device's side of the exchange are here too, so a simulated device speaks the
// same frames.
#include "corvane/bytes.h"
#include "corvane/error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace corvane::gfdi {

// ---- Message numbers ---------------------------------------------------------------------------

namespace msg {
inline constexpr std::uint16_t RESPONSE = 5000;
inline constexpr std::uint16_t UNINTERPRETED_5011 = 5011;
inline constexpr std::uint16_t UNINTERPRETED_5012 = 5012;
inline constexpr std::uint16_t DEVICE_INFO = 5024;
inline constexpr std::uint16_t PROTOBUF_REQUEST = 5043;
inline constexpr std::uint16_t PROTOBUF_MESSAGE = 5044;
inline constexpr std::uint16_t CAPABILITIES = 5050;
}  // namespace msg

// ---- Frames ------------------------------------------------------------------------------------

inline constexpr std::size_t MIN_FRAME_BYTES = 6;          // length, message id, CRC
inline constexpr std::size_t MAX_PAYLOAD_BYTES = 65529;    // the length field has 16 bits
inline constexpr std::size_t MAX_STREAM_BYTES = 65536;     // received bytes kept while no frame completes

// A received frame.
struct Frame {
    std::uint16_t message_id = 0;  // the message number, compact form already expanded
    bool compact = false;          // the id arrived in the compact form (bit 15 set)
    std::uint8_t sequence = 0;     // bits 8 to 14 of the id word; meaningful only when compact
    Bytes payload;
    bool operator==(const Frame&) const = default;
};

// The complete frame: length (payload + 6), message id, payload, CRC-16/ARC of all bytes before
// it. Precondition: payload.size() <= MAX_PAYLOAD_BYTES.
Bytes build_frame(std::uint16_t message_id, ByteView payload);

// The link form of a frame: 0x00, the COBS encoding of the frame, 0x00.
Bytes wrap_cobs(ByteView frame);

// Reads one decoded frame (the bytes between two delimiters after COBS decoding): fewer than 6
// bytes give `FrameTooShort` (len, 6), a wrong CRC gives `CrcMismatch` (computed, carried). The
// length field is not compared with the real length. A frame that was given one extra 0x00 before
// encoding is accepted too: when the CRC fails and the bytes end in 0x00, the bytes without it are
// checked once more.
std::expected<Frame, error::Error> parse_frame(ByteView decoded);

// Received stream bytes that do not yet form a complete frame. Every frame travels between its own
// opening and closing zero; bytes in front of an opening zero are discarded with that frame.
class StreamBuffer {
public:
    // Appends the data bytes of one notification. When the buffer would grow beyond
    // MAX_STREAM_BYTES it is emptied instead, the new bytes are dropped too, and the result is
    // `FrameTooShort` (len = data.size(), min = 0).
    std::expected<void, error::Error> append(ByteView data);

    // Takes the next complete frame: nothing while no closing zero has arrived; a frame; or the
    // error of a damaged frame (`CobsDecode`, `FrameTooShort`, `CrcMismatch`). The examined bytes
    // are removed either way, so the next call goes on with the bytes that follow.
    std::expected<std::optional<Frame>, error::Error> next_frame();

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    void clear() { bytes_.clear(); }

private:
    Bytes bytes_;
};

// ---- Responses (5000) --------------------------------------------------------------------------

struct Ack {
    std::uint16_t message = 0;  // the message answered
    std::uint8_t status = 0;    // 0 accepted; anything else is a refusal
    Bytes data;
    bool operator==(const Ack&) const = default;
};

// Frame 5000: the answered message number, the status, the data.
Bytes build_ack(std::uint16_t message, std::uint8_t status, ByteView data = {});

// Reads a response payload; fewer than 3 bytes give nothing (such a response is ignored).
std::optional<Ack> parse_ack(ByteView payload);

// ---- Device information (5024) -----------------------------------------------------------------

// Five numbers and three texts; the client reads them and uses none.
struct DeviceInfo {
    std::uint16_t number1 = 0;
    std::uint16_t number2 = 0;
    std::uint32_t number3 = 0;
    std::uint16_t number4 = 0;
    std::uint16_t number5 = 0;
    std::string text1;
    std::string text2;
    std::string text3;
    bool operator==(const DeviceInfo&) const = default;
};

// Reads a 5024 payload; fewer than 12 bytes give `FrameTooShort` (len, 12). A text whose length
// byte announces more than remains is empty and only its length byte is passed; texts without a
// length byte are empty; invalid UTF-8 becomes U+FFFD.
std::expected<DeviceInfo, error::Error> parse_device_info(ByteView payload);

// Frame 5000 answering 5024 with status 0 and the host information (47 bytes in all).
Bytes build_device_info_response();

// Device side: frame 5024 carrying `info` (each text cut to 255 bytes).
Bytes build_device_info(const DeviceInfo& info);

// ---- Capabilities (5050) -----------------------------------------------------------------------

// The numbers of all set bits (bit i of mask byte k is 8k + i), ascending; examines at most as many
// mask bytes as the count byte says and the payload holds. Never fails.
std::vector<std::size_t> parse_capabilities(ByteView payload);

// Frame 5050: a count byte, then the mask bytes.
Bytes build_capabilities(ByteView masks);

// Frame 5050 with the host capabilities: 13 mask bytes, only capability 30 set.
Bytes build_host_capabilities();

// ---- Protobuf fragments (5043, 5044) -----------------------------------------------------------

inline constexpr std::size_t FRAG_HEADER_BYTES = 14;

struct FragHeader {
    std::uint16_t request_id = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t total_length = 0;
    std::uint32_t data_length = 0;
    Bytes data;  // at most data_length bytes; fewer when the payload ends sooner
    bool operator==(const FragHeader&) const = default;
};

// Reads a 5043/5044 payload; fewer than 14 bytes give `FrameTooShort` (len, 14).
std::expected<FragHeader, error::Error> parse_frag_header(ByteView payload);

// Frame `message_id` (5043 or 5044) carrying `protobuf` whole in one fragment: offset 0, total
// length = data length = its size.
Bytes build_protobuf_fragment(std::uint16_t message_id, std::uint16_t request_id, ByteView protobuf);

// Frame 5043: the client's protobuf request with the given request id.
Bytes build_protobuf_request(std::uint16_t request_id, ByteView protobuf);

}  // namespace corvane::gfdi
