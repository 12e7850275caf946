// The settings file: a text that reads is written and read back to the same settings, and the
// written text is a fixed point.
#include "core/settings/settings.h"
#include "fuzz/fuzz.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto settings = settings::Settings::from_json(fuzz::text(fuzz::bytes(data, size)));
    if (!settings) return 0;
    auto text = settings->to_text();
    fuzz::check(text.has_value(), "read settings can be written");
    auto again = settings::Settings::from_json(*text);
    fuzz::check(again.has_value(), "written settings read");
    fuzz::check(*again == *settings, "settings read back the same");
    auto text_again = again->to_text();
    fuzz::check(text_again.has_value() && *text_again == *text, "the written text is a fixed point");
    return 0;
}
