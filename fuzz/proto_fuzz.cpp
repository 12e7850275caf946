// The device's protobuf messages: what decodes is encoded, and that encoding decodes to itself;
// the client's reduction of a message never faults.
#include "corvane/proto.h"
#include "fuzz/fuzz.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = fuzz::bytes(data, size);
    (void)corvane::proto::decode_smart(input);
    auto message = corvane::proto::parse_smart(input);
    if (!message) return 0;
    const corvane::Bytes encoded = corvane::proto::encode_smart(*message);
    auto again = corvane::proto::parse_smart(encoded);
    fuzz::check(again.has_value(), "an encoded message decodes");
    // Compared as bytes: a decoded float may be NaN, which never equals itself.
    fuzz::check(corvane::proto::encode_smart(*again) == encoded, "a message reads back to the same bytes");
    return 0;
}
