/*
 * Renders the package's errors as fixed display text. `Error::message` dispatches on the variant
 * held in `kind`, and a protobuf failure embeds the text that `DecodeError::message` builds.
 */
#include "corvane/error.h"

#include <fmt/format.h>

namespace corvane::error {

namespace {

// Inherits the call operator of each lambda, so `std::visit` picks one by the alternative's type.
// A new alternative in `Error::Kind` without a lambda here does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's arguments yet (clang 16).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string DecodeError::message() const {
    std::string out = "failed to decode Protobuf message: ";
    // Pairs print in stored order: (B, y) then (A, x) gives "B.y: A.x: " before the reason.
    for (const auto& [msg, field] : path) out += fmt::format("{}.{}: ", msg, field);
    out += reason;
    return out;
}

std::string Error::message() const {
    return std::visit(
        Overloaded{
            [](const CrcMismatch& e) { return fmt::format("CRC mismatch: expected {:#06x}, got {:#06x}", e.expected, e.got); },
            [](const CobsDecode&) { return std::string("COBS decode failed"); },
            [](const FrameTooShort& e) { return fmt::format("frame too short: {} bytes (minimum {})", e.len, e.min); },
            [](const GfdiNak& e) { return fmt::format("GFDI NAK for message {}: status {}", e.message, e.status); },
            [](const MultiLinkRegistration& e) { return fmt::format("MultiLink registration failed: status {}", e.status); },
            [](const ProtobufDecode& e) { return fmt::format("protobuf decode failed: {}", e.error.message()); },
            [](const Transport& e) { return fmt::format("transport error: {}", e.message); },
        },
        kind);
}

}  // namespace corvane::error
