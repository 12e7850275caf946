#include "corvane/cobs.h"

namespace corvane::cobs {

namespace {

constexpr std::size_t MAX_RUN = 254;

}  // namespace

Bytes encode(ByteView data) {
    const std::size_t n = data.size();
    Bytes out;
    out.reserve(n + n / MAX_RUN + 2);
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        while (i < n && data[i] != 0 && i - start < MAX_RUN) ++i;
        const std::size_t run = i - start;
        out.push_back(static_cast<std::uint8_t>(run == MAX_RUN ? 0xFF : run + 1));
        out.insert(out.end(), data.begin() + start, data.begin() + i);
        if (i == n) return out;
        // A full block implies no zero; the next run starts right after it.
        if (run == MAX_RUN) continue;
        ++i;  // the zero that ended the run
        // A zero as the last byte still needs the empty block that stands for it.
        if (i == n) {
            out.push_back(0x01);
            return out;
        }
    }
}

std::expected<Bytes, error::Error> decode(ByteView data) {
    Bytes out;
    out.reserve(data.size());
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t code = data[i++];
        if (code == 0) break;
        const std::size_t len = code - 1u;
        if (data.size() - i < len) return std::unexpected(error::Error{error::Error::CobsDecode{}});
        out.insert(out.end(), data.begin() + i, data.begin() + i + len);
        i += len;
        if (i < data.size() && code != 0xFF) out.push_back(0x00);
    }
    return out;
}

}  // namespace corvane::cobs
