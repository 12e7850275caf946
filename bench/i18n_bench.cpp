// Interface texts are translated many times per drawn frame.
#include "core/i18n/i18n.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string_view>

using namespace kestrin;

namespace {

// The last entry's own text claims it has no translation, so keep at least one such text among the
// eight when changing the list.
constexpr std::string_view TEXTS[] = {
    "Ball Speed", "Club Speed", "Spin Axis", "Carry", "Total", "Searching for R10 …",
    "Columns and units like the Garmin Golf app's export", "Not in the catalogue",
};

void translate_all(benchmark::State& state) {
    for (auto _ : state)
        for (auto t : TEXTS) benchmark::DoNotOptimize(i18n::tr(t));
    // One iteration translates the whole list, so items are iterations times eight and the
    // reported rate is per text, not per pass.
    state.SetItemsProcessed(state.iterations() * std::size(TEXTS));
}

void English(benchmark::State& state) {
    i18n::set(i18n::Language("en"), i18n::FixedPreferredLanguages({}));
    translate_all(state);
}

void German(benchmark::State& state) {
    i18n::set(i18n::Language("de"), i18n::FixedPreferredLanguages({}));
    translate_all(state);
}

void Registered(benchmark::State& state) {
    // The benchmark library may call this function several times while it settles the iteration
    // count; the static initializer runs the registration once per process, outside the timed
    // loop.
    static const bool registered = [] {
        i18n::register_provider("pt", [](std::string_view s) -> std::optional<std::string_view> {
            if (s == i18n::NATIVE_NAME) return "Português";
            if (s == "Carry") return "Carry";
            // Of the listed texts only "Carry" gets an answer here; the other seven end in
            // nullopt.
            return std::nullopt;
        });
        return true;
    }();
    benchmark::DoNotOptimize(registered);
    i18n::set(i18n::Language("pt"), i18n::FixedPreferredLanguages({}));
    translate_all(state);
}

}  // namespace

BENCHMARK(English);
BENCHMARK(German);
BENCHMARK(Registered);
