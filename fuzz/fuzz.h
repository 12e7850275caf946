#pragma once
// What the fuzz targets share: a failed property stops the run with a message, and the input's
// own bytes choose where a stream is cut into pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace kestrin::fuzz {

// Ends the run with `what` when a property does not hold; libFuzzer keeps the input.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

// The input as bytes, and the input after its first `n` bytes (fewer when it is shorter).
inline std::span<const uint8_t> bytes(const uint8_t* data, size_t size) { return {data, size}; }
inline std::string_view text(std::span<const uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Cuts `stream` into pieces whose sizes come from `sizes` (each byte: 1 to 256 bytes, used in
// turn); with no size bytes the stream is one piece.
inline std::vector<std::span<const uint8_t>> cut(std::span<const uint8_t> stream, std::span<const uint8_t> sizes) {
    std::vector<std::span<const uint8_t>> pieces;
    size_t at = 0, k = 0;
    while (at < stream.size()) {
        const size_t n = sizes.empty() ? stream.size() : size_t{sizes[k++ % sizes.size()]} + 1;
        const size_t take = n < stream.size() - at ? n : stream.size() - at;
        pieces.push_back(stream.subspan(at, take));
        at += take;
    }
    return pieces;
}

}  // namespace kestrin::fuzz
