// Tile configurations in the settings tile, and the metric labels.
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

// Checks how a tile's settings, a kind plus loose JSON keys, become a typed configuration and go
// back again. Config::load reads the keys its tile knows and falls back to the defaults when one
// of them is bad; Config::set compares with what load would show and writes only on a change. The
// keys of other kinds pass through both untouched, so a tile can change its kind and keep them.
// The last test covers the names used in those keys and the labels shown for them.
json::Value str(std::string s) { return json::Value::string(std::move(s)); }
json::Value boolean(bool b) { return json::Value::boolean(b); }
// {"name": null}, the other form a named value may take.
json::Value named(std::string name, json::Value v = {}) { return json::Value::object({json::Member{std::move(name), std::move(v)}}); }

settings::Tile tile(std::string kind, settings::Extra extra) { return {.kind = std::move(kind), .extra = std::move(extra)}; }

}  // namespace

TEST(TileConfig, ReadingFallsBackToTheWholeDefaultOnAnyBadKey) {
    using flight3d::Config;
    struct Case {
        const char* what;
        settings::Extra extra;
        Config expected;
    };
    // In several rows "averages" is a valid true beside a bad camera, yet the default is expected:
    // a bad key discards the good ones too, so a half-read configuration is not shown.
    const std::vector<Case> cases = {
        {"no keys", {}, {}},
        {"both keys", {{"camera", str("side")}, {"averages", boolean(true)}}, {Camera::Side, true}},
        {"object form", {{"camera", named("above")}}, {Camera::Above, false}},
        {"object form with a value", {{"camera", named("above", json::Value::number(1))}, {"averages", boolean(true)}}, {}},
        {"unknown camera", {{"camera", str("drone")}, {"averages", boolean(true)}}, {}},
        {"wrong type", {{"camera", str("side")}, {"averages", str("yes")}}, {}},
        {"object with two keys", {{"camera", json::Value::object({{"above", {}}, {"side", {}}})}}, {}},
        {"foreign keys are skipped", {{"camera", str("side")}, {"total", str("not a flag")}}, {Camera::Side, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(Config::load(tile("flight", c.extra)), c.expected) << c.what;

    // One bad axis takes the other with it.
    EXPECT_EQ(scatter::Config::load(tile("scatter", {{"x", str("wind")}, {"y", str("apex")}})), scatter::Config{});
    // A missing key is not a bad one: x takes its default, HLA, and y is still read.
    EXPECT_EQ(scatter::Config::load(tile("scatter", {{"y", str("apex")}})), (scatter::Config{Metric::Hla, Metric::Apex}));
    EXPECT_EQ(table::Config::load(tile("table", {{"averages", boolean(true)}})).averages, true);
    // The number 1 does not count as true; a flag has to be a JSON boolean.
    EXPECT_EQ(dispersion::Config::load(tile("dispersion", {{"total", json::Value::number(1)}})).total, false);
}

TEST(TileConfig, StoringWritesAllKeysKeepsOthersAndSetAtTheDefaultWritesNothing) {
    settings::Tile t = tile("dispersion", {});
    dispersion::Config::set(t, {});  // "Carry" clicked while it is active
    EXPECT_TRUE(t.extra.empty());
    dispersion::Config::set(t, {.total = true});
    EXPECT_EQ(t.extra, (settings::Extra{{"total", boolean(true)}}));

    // Kind changed to table: the dispersion key stays, the table reads only its own.
    t.kind = "table";
    EXPECT_EQ(table::Config::load(t), table::Config{});
    table::Config::set(t, {.averages = true});
    EXPECT_EQ(t.extra, (settings::Extra{{"averages", boolean(true)}, {"total", boolean(true)}}));

    // A bad value stays until the user changes anything of that kind; then every key is written.
    settings::Tile s = tile("scatter", {{"x", str("wind")}, {"y", str("apex")}, {"note", str("kept")}});
    // "wind" is no metric, so c holds the defaults here and not the stored "apex". Setting y to
    // Carry then differs from what was shown, and the store replaces "wind" with "hla" as well.
    scatter::Config c = scatter::Config::load(s);
    c.y = Metric::Carry;
    scatter::Config::set(s, c);
    EXPECT_EQ(s.extra, (settings::Extra{{"note", str("kept")}, {"x", str("hla")}, {"y", str("carry")}}));

    // The same for a camera: choosing the default it already shows writes nothing.
    settings::Tile f = tile("flight", {{"camera", str("drone")}});
    // "drone" loads as the default camera, so setting the default changes nothing on show and the
    // unreadable value stays on disk as it was.
    flight3d::Config::set(f, {});
    EXPECT_EQ(f.extra, (settings::Extra{{"camera", str("drone")}}));
    flight3d::Config::set(f, {.camera = Camera::Above});
    EXPECT_EQ(f.extra, (settings::Extra{{"averages", boolean(false)}, {"camera", str("above")}}));
}

TEST(TileConfig, MetricNamesRoundTripAndLabelsCarryTheirUnits) {
    // Running up to METRIC_COUNT brings a newly added metric into the check without a change here,
    // as long as the count includes it.
    for (size_t i = 0; i < METRIC_COUNT; ++i) {
        const auto m = static_cast<Metric>(i);
        EXPECT_EQ(metric_from_name(name(m)), m);
    }
    EXPECT_EQ(metric_from_name("wind"), std::nullopt);
    for (auto c : {Camera::Tee, Camera::Side, Camera::Above}) EXPECT_EQ(camera_from_name(name(c)), c);

    struct Case {
        Metric m;
        bool metric_units, meters;
        const char* en;
    };
    // Speeds follow metric_units and distances follow meters, two separate choices: Carry with
    // metric speeds but without metres is still in yards. Angles, spin and ratios ignore both.
    const std::vector<Case> cases = {
        {Metric::BallSpeed, true, true, "Ball Speed (km/h)"},
        {Metric::ClubSpeed, false, true, "Club Speed (mph)"},
        {Metric::Apex, true, true, "Apex* (m)"},
        {Metric::Carry, true, false, "Carry* (yd)"},
        {Metric::Hla, true, true, "HLA (\u00B0)"},
        {Metric::Spin, true, true, "Total Spin (rpm)"},
        {Metric::Smash, true, true, "Smash Factor"},
        {Metric::Tempo, true, true, "Tempo"},
    };
    for (const auto& c : cases) EXPECT_EQ(label(c.m, c.metric_units, c.meters), c.en);

    i18n::set(i18n::Language("de"));
    EXPECT_EQ(label(Metric::Hla, true, true), "HLA (\u00B0)");  // not translated
    EXPECT_EQ(label(Metric::Tempo, true, true), std::string(i18n::tr("Tempo")));
    EXPECT_NE(label(Metric::Smash, true, true), "Smash Factor");
    EXPECT_EQ(label(Camera::Side), std::string(i18n::tr("Side view")));
    // The language is shared by the whole process, so it goes back to English for the tests that
    // run after this one.
    i18n::set(i18n::Language("en"));
}
