// COBS and the GFDI frame stream: encoding always decodes back; a stream of notifications, cut
// anywhere, yields frames and errors without fault, and each frame's payload is taken apart by
// every reader that may meet it.
#include "corvane/cobs.h"
#include "corvane/gfdi.h"
#include "corvane/multilink.h"
#include "fuzz/fuzz.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = fuzz::bytes(data, size);

    const corvane::Bytes encoded = corvane::cobs::encode(input);
    auto decoded = corvane::cobs::decode(encoded);
    fuzz::check(decoded.has_value() && *decoded == corvane::Bytes(input.begin(), input.end()),
                "COBS decodes what it encoded");
    if (auto d = corvane::cobs::decode(input)) {
        auto again = corvane::cobs::decode(corvane::cobs::encode(*d));
        fuzz::check(again.has_value() && *again == *d, "decoded bytes encode and decode back");
    }
    (void)corvane::multilink::parse_registration_answer(input);
    (void)corvane::multilink::is_registration_request(input);

    // The stream: the first byte holds how many size bytes follow.
    if (input.empty()) return 0;
    const size_t n_sizes = std::min<size_t>(input[0] % 8, input.size() - 1);
    corvane::gfdi::StreamBuffer stream;
    for (const auto piece : fuzz::cut(input.subspan(1 + n_sizes), input.subspan(1, n_sizes))) {
        if (!stream.append(piece)) continue;
        for (;;) {
            auto frame = stream.next_frame();
            if (frame && !*frame) break;
            if (!frame) continue;
            const corvane::ByteView payload = (*frame)->payload;
            (void)corvane::gfdi::parse_ack(payload);
            (void)corvane::gfdi::parse_device_info(payload);
            (void)corvane::gfdi::parse_capabilities(payload);
            (void)corvane::gfdi::parse_frag_header(payload);
        }
        fuzz::check(stream.size() <= corvane::gfdi::MAX_STREAM_BYTES, "the stream keeps at most its limit");
    }
    return 0;
}
