#pragma once
// Byte strings of the launch-monitor link: owned as a vector, read through a span.
#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace corvane
