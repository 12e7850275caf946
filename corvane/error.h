#pragma once
// The error of the launch-monitor client package: frames, messages, protobuf contents, transport.
// Each variant has its fixed display text, given by `Error::message`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::error {

// Why protobuf bytes did not decode: the reason, and the (message, field) pairs that lead to the
// offending field, innermost first.
struct DecodeError {
    std::string reason;
    std::vector<std::pair<std::string_view, std::string_view>> path;

    // "failed to decode Protobuf message: " + "Message.field: " for each pair + the reason.
    std::string message() const;
    bool operator==(const DecodeError&) const = default;
};

struct Error {
    // `expected` is the CRC computed over the received bytes, `got` the one the frame carries.
    struct CrcMismatch {
        std::uint16_t expected = 0;
        std::uint16_t got = 0;
        bool operator==(const CrcMismatch&) const = default;
    };
    struct CobsDecode {
        bool operator==(const CobsDecode&) const = default;
    };
    struct FrameTooShort {
        std::size_t len = 0;
        std::size_t min = 0;
        bool operator==(const FrameTooShort&) const = default;
    };
    struct GfdiNak {
        std::uint16_t message = 0;
        std::uint8_t status = 0;
        bool operator==(const GfdiNak&) const = default;
    };
    struct MultiLinkRegistration {
        std::uint8_t status = 0;
        bool operator==(const MultiLinkRegistration&) const = default;
    };
    struct ProtobufDecode {
        DecodeError error;
        bool operator==(const ProtobufDecode&) const = default;
    };
    // An I/O failure of the byte transport, with the transport's own text.
    struct Transport {
        std::string message;
        bool operator==(const Transport&) const = default;
    };

    using Kind = std::variant<CrcMismatch, CobsDecode, FrameTooShort, GfdiNak, MultiLinkRegistration,
                              ProtobufDecode, Transport>;
    Kind kind;

    // The display text, e.g. "CRC mismatch: expected 0x4e51, got 0x0000".
    std::string message() const;
    bool operator==(const Error&) const = default;
};

}  // namespace corvane::error
