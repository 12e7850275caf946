// The JSON reader and writers on any bytes: what reads is written and read back to the same value
// in every style, and the readers that stop early agree with the whole-text reader.
#include "core/json/json.h"
#include "fuzz/fuzz.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::text(fuzz::bytes(data, size));
    auto value = json::parse(text);
    const json::Prefix prefix = json::parse_prefix(text);
    fuzz::check(value.has_value() == !prefix.error, "parse and parse_prefix agree on faults");
    if (!value) {
        fuzz::check(prefix.error->message == value.error().message && prefix.error->pos == value.error().pos,
                    "parse_prefix reports parse's fault");
        return 0;
    }
    fuzz::check(prefix.value == *value, "parse_prefix reads what parse reads");

    const std::string compact = json::write(*value);
    for (json::Style style : {json::Style::Compact, json::Style::Sorted, json::Style::Pretty}) {
        auto again = json::parse(json::write(*value, style));
        fuzz::check(again.has_value(), "written JSON reads");
        // Sorting may reorder members; the sorted form is compared in its own style.
        if (style == json::Style::Sorted)
            fuzz::check(json::write(*again, style) == json::write(*value, style), "sorted form is stable");
        else
            fuzz::check(json::write(*again) == compact, "written JSON reads back to the same value");
    }

    // A whole value at the front of a stream is cut off as itself (a number may go on, so it
    // waits for the next byte).
    json::StreamRead next = json::read_next(text);
    if (!value->is_number()) {
        fuzz::check(next.status == json::StreamRead::Status::Value, "read_next cuts a whole value");
        fuzz::check(next.value == *value, "read_next reads what parse reads");
    }
    return 0;
}
