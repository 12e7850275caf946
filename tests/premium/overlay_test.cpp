/*
 * Feeds hand-built runner views and settings to the gapping overlay's functions and compares the
 * results with written-out values. overlay::view turns a runner::View and a distance unit into an
 * optional Figure, overlay::size and overlay::headline_size work out dimensions from widths the
 * test supplies, and overlay::last_pos and overlay::apply read and change the overlay's entry in
 * the settings. The view cases build on one another: a block sets up one session, copies it into
 * the case list and then alters it for the following case, so reordering the statements changes
 * what later cases check.
 */
#include "premium/session/overlay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/settings/settings.h"

using namespace kestrin;
namespace overlay = premium::session::overlay;
namespace runner = premium::session::runner;
using overlay::Figure;
using overlay::Headline;
using overlay::Tone;
using premium::session::ClubRow;
using premium::session::Outcome;
using premium::units::Distance;
using settings::OverlayPos;

namespace {

using HK = Headline::Kind;
using OK = Outcome::Kind;

// A running session of `n` shots per club over eight clubs, I7 second.
runner::View running(uint32_t n = 10) {
    runner::View v;
    v.loaded = v.linked = true;
    runner::SessionView s;
    s.n = n;
    // The order of the codes matters: a card's position text comes from the row's place here, so
    // I7 gives "club 2 of 8", I6 "club 3 of 8" and I5 "club 4 of 8".
    for (const char* code : {"W3", "I7", "I6", "I5", "I8", "I9", "PW", "SW"}) s.rows.push_back(ClubRow{code, 0, false});
    v.session = s;
    return v;
}

// Keeps the two places that describe a club's shots in step: the row's count becomes the number of
// carries, and the carries go into the map under the code. The view must hold a session. The loop
// has to run before the move, since the size of a moved-from vector can't be relied on.
void counted(runner::View& v, std::string_view code, std::vector<double> carries) {
    for (auto& row : v.session->rows)
        if (row.code == code) row.count = static_cast<uint32_t>(carries.size());
    v.session->carries[std::string(code)] = std::move(carries);
}

TEST(GappingOverlay, FigureOfTheRunnersView) {
    struct Case {
        const char* name;
        runner::View view;
        Distance unit;
        std::optional<Figure> want;
    };
    std::vector<Case> cases;
    cases.push_back({"no session", runner::View{}, Distance::metres(), std::nullopt});
    {
        // A session back after a restart while the hub has not loaded the history: its clubs at
        // zero would be a bag just begun.
        auto v = running();
        v.loaded = false;
        v.session->asked = "W3";
        cases.push_back({"a session before the history is loaded", v, Distance::metres(), std::nullopt});
    }
    {
        auto v = running();
        v.session->rows[0].count = 10;
        // Sorted, the carries are 140, 146, 150, so the median is 146; the mean, about 145.3,
        // would show as 145 m. Three of ten shots fill the bar to 0.3.
        counted(v, "I7", {150, 140, 146});
        v.session->asked = "I7";
        cases.push_back({"asked I7, 3 of 10, second of 8", v, Distance::metres(),
                         Figure{"146 m", "club 2 of 8", std::nullopt, {HK::Asked, "I7", 3, 10}, 0.3f}});
        v.last = Outcome{OK::Counted, "I7"};
        // 146.4 m is about 160.1 yd and the median of 146 m about 159.7 yd, so both texts round to
        // 160 yd.
        v.last_carry = 146.4;
        cases.push_back({"the last shot counted", v, Distance::yards(),
                         Figure{"160 yd", "club 2 of 8", std::pair{Tone::Good, std::string("Last shot 160 yd \u00b7 counted for I7")},
                                {HK::Asked, "I7", 3, 10}, 0.3f}});
        v.last = Outcome{OK::OtherClub, "I6"};
        // Without a carry the status line shows a dash in its place. The median and the 3/10 stay
        // as they were, because the shot went to I6 and not to the asked club.
        v.last_carry.reset();
        cases.push_back({"GSPro had another club, no carry", v, Distance::metres(),
                         Figure{"146 m", "club 2 of 8",
                                std::pair{Tone::Warn, std::string("Last shot \u2013 \u00b7 GSPro had I6: counted for I6")},
                                {HK::Asked, "I7", 3, 10}, 0.3f}});
        v.last = Outcome{OK::NoClub, ""};
        cases.push_back({"no club from GSPro", v, Distance::metres(),
                         Figure{"146 m", "club 2 of 8", std::pair{Tone::Muted, std::string("No club from GSPro: not counted")},
                                {HK::Asked, "I7", 3, 10}, 0.3f}});
        // The link value picks the reason: 0 names the R10, 1 names GSPro and 2 gives none. The
        // copy p has a last shot counted for I7 to show that the pause text takes the place of the
        // shot's line.
        for (auto [link, text] : {std::pair{0, "Paused: R10 lost"}, {1, "Paused: GSPro quit"}, {2, "Paused"}}) {
            auto p = v;
            p.session->paused = true;
            p.link = static_cast<uint8_t>(link);
            p.last = Outcome{OK::Counted, "I7"};
            cases.push_back({"paused", p, Distance::metres(),
                             Figure{"146 m", "club 2 of 8", std::pair{Tone::Warn, std::string(text)},
                                    {HK::Asked, "I7", 3, 10}, 0.3f}});
        }
    }
    {
        // The shot that completes I7 makes I6 the asked club.
        auto v = running();
        counted(v, "I7", {150, 151, 149, 152, 148, 150, 153, 147, 150, 150});
        // With next_club set, the card mixes two clubs: the median 150, the status line and the
        // full bar belong to I7, the done club, while the headline and "club 3 of 8" belong to I6.
        // Just one row is complete here, so the 3 is I6's place in the rows and not a count of
        // finished clubs.
        v.session->asked = v.session->next_club = "I6";
        v.session->done_club = "I7";
        v.last = Outcome{OK::Counted, "I7"};
        v.last_carry = 150;
        cases.push_back({"I7 done, I6 next", v, Distance::metres(),
                         Figure{"150 m", "club 3 of 8", std::pair{Tone::Good, std::string("I7 done \u00b7 10/10")},
                                {HK::Next, "I6", 0, 0}, 1.0f}});
        // After the first I6 shot the card is about I6 again.
        counted(v, "I6", {141});
        // Clearing next_club hands the whole card to I6: its single carry is the median, and 1 of
        // 10 gives the bar 0.1.
        v.session->next_club.reset();
        v.session->done_club.reset();
        v.last = Outcome{OK::Counted, "I6"};
        v.last_carry = 141;
        cases.push_back({"first I6 shot", v, Distance::metres(),
                         Figure{"141 m", "club 3 of 8", std::pair{Tone::Good, std::string("Last shot 141 m \u00b7 counted for I6")},
                                {HK::Asked, "I6", 1, 10}, 0.1f}});
        // A done club that is not fresh any more (another club asked, not just made next).
        v.session->done_club = "I7";
        // The expected figure equals the previous one: with I6 asked and next_club empty,
        // done_club changes nothing.
        cases.push_back({"stale done club", v, Distance::metres(),
                         Figure{"141 m", "club 3 of 8", std::pair{Tone::Good, std::string("Last shot 141 m \u00b7 counted for I6")},
                                {HK::Asked, "I6", 1, 10}, 0.1f}});
    }
    {
        // The asked club stays unset, which gives the AllDone headline even though the other seven
        // rows still have zero shots. The done club supplies the median 61 and the 3/3 line, and
        // there is no position because no club is asked.
        auto v = running(3);
        counted(v, "SW", {60, 62, 61});
        v.session->done_club = "SW";
        cases.push_back({"every club done", v, Distance::metres(),
                         Figure{"61 m", std::nullopt, std::pair{Tone::Good, std::string("SW done \u00b7 3/3")},
                                {HK::AllDone, "", 0, 0}, 1.0f}});
        // With no done club either, there are no carries to take a median from: a dash stands in
        // and the status line is absent, but the bar stays full.
        v.session->done_club.reset();
        cases.push_back({"done by skipping", v, Distance::metres(),
                         Figure{"\u2013", std::nullopt, std::nullopt, {HK::AllDone, "", 0, 0}, 1.0f}});
    }
    {
        auto v = running();
        // I5 has no key in the carries map, so a missing entry must read as no shots: a dash, 0/10
        // and an empty bar.
        v.session->asked = "I5";
        cases.push_back({"a club without carries", v, Distance::metres(),
                         Figure{"\u2013", "club 4 of 8", std::nullopt, {HK::Asked, "I5", 0, 10}, 0.0f}});
        v.session->asked = "LW";  // not among the session's clubs
        // LW has no row, so the position is left out, but the headline still takes its 10 from the
        // session's n.
        cases.push_back({"asked club outside the list", v, Distance::metres(),
                         Figure{"\u2013", std::nullopt, std::nullopt, {HK::Asked, "LW", 0, 10}, 0.0f}});
    }
    for (const auto& c : cases) EXPECT_EQ(overlay::view(c.view, c.unit), c.want) << c.name;
}

TEST(GappingOverlay, HeadlineTexts) {
    Figure f;
    f.headline = {HK::Asked, "I7", 3, 10};
    EXPECT_EQ(f.text(), "I7 \u00b7 3/10");
    // The zeros are not printed: for Next and AllDone the wording depends on the kind, and Next
    // adds the club.
    f.headline = {HK::Next, "I6", 0, 0};
    EXPECT_EQ(f.text(), "I6 NEXT");
    f.headline = {HK::AllDone, "", 0, 0};
    EXPECT_EQ(f.text(), "All clubs done");
}

TEST(GappingOverlay, SizeFollowsTheStatusLine) {
    // Every character 8 points wide: 32 characters fill one wrapped line of 256 points.
    const overlay::Measure measure = [](ui::kit::Face, float, std::string_view t) { return 8.0f * t.size(); };
    // The width stays 300 while the height grows from 108: a one-row status line adds 34 and a
    // second row 14 more, giving 142 and 156.
    Figure f;
    EXPECT_EQ(overlay::size(std::nullopt, measure), std::nullopt);
    EXPECT_EQ(overlay::size(f, measure), (overlay::Vec2{300, 108}));
    f.line = {Tone::Good, "short"};
    EXPECT_EQ(overlay::size(f, measure), (overlay::Vec2{300, 142}));
    // These 41 characters are 328 points wide, over the 256 of a row, so the text breaks at the
    // space into two rows of 160 points.
    f.line = {Tone::Good, std::string(20, 'a') + " " + std::string(20, 'b')};
    EXPECT_EQ(overlay::size(f, measure), (overlay::Vec2{300, 156}));
}

TEST(GappingOverlay, HeadlineShrinksToStayLeftOfTheMedian) {
    struct Case {
        float width, left, right, median_left, want;
    };
    // Sizes below 40 follow 40 · room / width. Second case: the room is 200 − 14 − 12 = 174, and
    // 40 · 174 / 348 = 20. Third: 286 − 80 = 206 is left of the median at 250, so the room is 206
    // − 14 − 12 = 180, and 40 · 180 / 360 = 20. Last: the room would be negative, so the floor of
    // 40 applies and 40 · 40 / 400 = 4.
    const Case cases[] = {
        {100, 14, 286, 220, 40},  // fits: the room is 220 − 14 − 12 = 194
        {348, 14, 286, 200, 20},  // twice the room left of the median
        {360, 14, 286, 250, 20},  // at most 80 left of the right edge: room 180
        {400, 14, 100, 30, 4},    // the room never drops below 40
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(overlay::headline_size(c.width, c.left, c.right, c.median_left), c.want) << c.width;
}

// The text must be valid JSON, as the parse result is dereferenced without a check.
json::Value parse(std::string_view text) { return *json::parse(text); }

TEST(GappingOverlay, LastPositionReadsANameOrASingleKeyObject) {
    struct Case {
        std::optional<std::string_view> stored;
        std::optional<OverlayPos> want;
    };
    // A position is read from a bare string or from the key of an object with exactly one member.
    // Two keys, an array, a number or an unknown name give no position.
    const Case cases[] = {
        {R"("bottom_left")", OverlayPos::BottomLeft},
        {R"({"top": null})", OverlayPos::Top},
        {R"("off")", OverlayPos::Off},
        {R"(3)", std::nullopt},
        {R"("middle")", std::nullopt},
        {R"({"top": null, "left": null})", std::nullopt},
        {R"(["top"])", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        settings::Extra values;
        // A missing value stays out of the map, so the last case checks an absent key and not a
        // JSON null.
        if (c.stored) values["last_pos"] = parse(*c.stored);
        EXPECT_EQ(overlay::last_pos(values), c.want) << c.stored.value_or("(missing)");
    }
}

// The last position is passed as JSON text, so a name needs its own quotes and a bare 3 makes an
// unusable value. Without it the last_pos key is absent.
settings::ExtensionOverlay entry(OverlayPos pos, std::optional<std::string_view> last = std::nullopt) {
    settings::ExtensionOverlay e{"gapping-session", pos, std::nullopt, {}};
    if (last) e.extra["last_pos"] = parse(*last);
    return e;
}

TEST(GappingOverlay, ApplyShowsOrRemembersAndKeepsTheArrangement) {
    struct Case {
        const char* name;
        std::optional<OverlayPos> pos;
        std::optional<settings::ExtensionOverlay> before;
        std::optional<settings::ExtensionOverlay> after;
    };
    // No position means show: an entry that is off moves to its last_pos, or to TopRight when that
    // can't be read, and an entry already shown is left alone. A given position means remember:
    // last_pos changes from "right" to "top" while the entry stays at Left, and without an entry
    // none is created.
    const Case cases[] = {
        {"show without an entry", std::nullopt, std::nullopt, entry(OverlayPos::TopRight)},
        {"show an entry that is off", std::nullopt, entry(OverlayPos::Off, R"("bottom_left")"),
         entry(OverlayPos::BottomLeft, R"("bottom_left")")},
        {"unreadable last position", std::nullopt, entry(OverlayPos::Off, "3"), entry(OverlayPos::TopRight, "3")},
        {"already shown", std::nullopt, entry(OverlayPos::Left), entry(OverlayPos::Left)},
        {"remember", OverlayPos::Top, entry(OverlayPos::Left, R"("right")"), entry(OverlayPos::Left, R"("top")")},
        {"remember without an entry", OverlayPos::Top, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::Settings s;
        // Another overlay's entry comes first, so the comparison also catches a change to it or a
        // new entry put in front of it.
        s.extension_overlays.push_back({"other", OverlayPos::Left, std::nullopt, {}});
        if (c.before) s.extension_overlays.push_back(*c.before);
        overlay::apply(c.pos, s);
        std::vector<settings::ExtensionOverlay> want{{"other", OverlayPos::Left, std::nullopt, {}}};
        if (c.after) want.push_back(*c.after);
        EXPECT_EQ(s.extension_overlays, want);
        // The current arrangement keeps the change.
        ASSERT_LT(s.arrangement, s.arrangements.size());
        EXPECT_EQ(s.arrangements[s.arrangement].extension_overlays, want);
    }
}

}  // namespace
