// What the training page computes: the body it shows, its layout, the START count, the enable and
// tooltip rules of its buttons, the rows and texts of the running session and the result panel.
#include "premium/training/training.h"

#include <gtest/gtest.h>
#include <time.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/settings/settings.h"
#include "support/env_guard.h"

using namespace kestrin;
namespace training = premium::training;
namespace runner = premium::session::runner;
using premium::bag::Club;
using premium::session::ClubRow;
using premium::session::Finished;
using premium::session::Outcome;
using premium::units::Distance;
using settings::OverlayPos;
using training::Button;
using training::Control;
using training::Rect;
using TB = runner::TakeBackState;

namespace {

// Takes the four edges, left, top, right, bottom, not a width and a height: the 260-high start
// panel below begins at y 20 and so ends at 280.
Rect rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The defaults describe a loaded runner with its links up, so a test names just the condition it
// turns off. The view holds its own copy of the session; a test that also passes the session
// separately must pass the same state in both places.
runner::View with_session(runner::SessionView s = {}, bool loaded = true, bool linked = true) {
    runner::View v;
    v.loaded = loaded;
    v.linked = linked;
    v.session = std::move(s);
    return v;
}

// ---- Page body

TEST(TrainingPage, BodyFollowsTheView) {
    // One view is filled step by step and nothing is cleared in between. The last check therefore
    // has a report and a session at once, and shows that the running session wins.
    runner::View v;
    EXPECT_EQ(training::body_of(v), training::Body::Start);
    // An empty report is enough, because the choice depends on whether the pointer is set and not
    // on what the report contains.
    v.report = std::make_shared<runner::Report>();
    EXPECT_EQ(training::body_of(v), training::Body::Result);
    v.session = runner::SessionView{};
    EXPECT_EQ(training::body_of(v), training::Body::Running);
}

// The start panel takes at most 560 by 260 at the upper left. The finished sessions get the width
// left after a gap of 14, over the full height of the body, and appear only when that is more than
// 120. A body from 10 to 705 leaves 695 - 560 - 14 = 121, just enough.
TEST(TrainingPage, StartPanelAndFinishedSessionsShareTheBody) {
    struct Case {
        Rect body;
        training::StartLayout want;
    };
    const Case cases[] = {
        // 560 + 14 + 120: the finished sessions would be 120 wide, not more: left out.
        {rect(10, 20, 704, 420), {rect(10, 20, 570, 280), std::nullopt}},
        {rect(10, 20, 705, 420), {rect(10, 20, 570, 280), rect(584, 20, 705, 420)}},
        {rect(0, 0, 964, 390), {rect(0, 0, 560, 260), rect(574, 0, 964, 390)}},
        // Lower than 260 and narrower than 560: the start panel takes the whole body.
        {rect(0, 0, 400, 200), {rect(0, 0, 400, 200), std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(training::start_layout(c.body), c.want) << c.body.max.x;
}

TEST(TrainingPage, PanelTitlesStayInsideThePanel) {
    // A title of 10 points a point of size and 20 gaps between letters.
    const auto width = [](float points, float spacing) { return points * 10 + spacing * 20; };
    // Letter spacing is given up before size. At size 15 the letters take 150 and the full spacing
    // 30; with room for 165 the spacing may take 15, which is 0.75 a gap. Below 150 the spacing is
    // already zero and the size shrinks, so room for 120 gives size 12.
    const std::pair<float, training::TitleFit> cases[] = {
        {200, {15, 1.5f}},   // 180 wide: fits as it is
        {180, {15, 1.5f}},   // exactly
        {165, {15, 0.75f}},  // half the spacing
        {150, {15, 0}},      // no spacing
        {120, {12, 0}},      // smaller
        {50, {11, 0}},       // never below 11: cut by the panel instead
    };
    for (const auto& [room, want] : cases) EXPECT_EQ(training::fit_title(room, width), want) << room;
}

// ---- Start panel

TEST(TrainingPage, StartSendsTheStepperValueRoundedAndClamped) {
    // The count is rounded to the nearest whole number and kept within 3 to 30. Halves go up: 10.5
    // gives 11, where rounding halves to even would give 10. Values outside the range are pulled
    // to its nearer end, so 0 becomes 3 and 31 becomes 30.
    const std::pair<float, uint32_t> cases[] = {{10.0f, 10}, {10.5f, 11}, {10.49f, 10}, {2.6f, 3}, {0.0f, 3},
                                                {29.5f, 30}, {31.0f, 30}, {3.0f, 3}};
    for (const auto& [value, want] : cases) EXPECT_EQ(training::start_count(value), want) << value;
}

TEST(TrainingPage, StartIsEnabledOnceTheRunnerAndTheBagHaveLoaded) {
    const std::vector<Club> bag{{"DR", ""}, {"I7", "old"}};
    struct Case {
        const char* name;
        bool loaded;
        std::optional<std::vector<Club>> clubs;
        Control want;
    };
    // A missing list means that the bag is still loading, while an empty list means that it has
    // loaded without clubs. Loading is reported first: with the runner not ready, an empty bag
    // still gives the loading text, not the request to define a bag.
    const Case cases[] = {
        {"both loaded", true, bag, {true, ""}},
        {"runner loading", false, bag, {false, "Loading\u2026"}},
        {"bag loading", true, std::nullopt, {false, "Loading\u2026"}},
        {"both loading", false, std::nullopt, {false, "Loading\u2026"}},
        {"empty bag", true, std::vector<Club>{}, {false, "Define your Bag in SHOTS first."}},
        {"empty bag, runner loading", false, std::vector<Club>{}, {false, "Loading\u2026"}},
    };
    for (const auto& c : cases) {
        runner::View v;
        v.loaded = c.loaded;
        EXPECT_EQ(training::start_control(v, c.clubs), c.want) << c.name;
    }
    // The codes keep the order of the bag and drop the second field of each club. A bag that is
    // still loading gives an empty list, so callers of this function cannot tell it from an empty
    // bag.
    EXPECT_EQ(training::bag_codes(bag), (std::vector<std::string>{"DR", "I7"}));
    EXPECT_TRUE(training::bag_codes(std::nullopt).empty());
    EXPECT_EQ(training::bag_line({"DR", "W3", "I7"}), "DR \u00b7 W3 \u00b7 I7");
}

// The entry's extra fields hold JSON values, so a position name has to be wrapped before it can be
// stored under last_pos.
json::Value name(std::string_view pos) { return json::Value::string(std::string(pos)); }

// The answer has three states. An empty outer optional means that nothing needs saving; a set
// outer with an empty inner one asks for the overlay to be shown; a set inner value is a position
// to remember.
TEST(TrainingPage, OverlayStepShowsOnStartAndRemembersPositions) {
    const auto with = [](std::optional<settings::ExtensionOverlay> e) {
        settings::Settings s;
        if (e) s.extension_overlays.push_back(*e);
        return s;
    };
    // Without a last position the key is left out altogether, which stands for an overlay that is
    // shown but whose place was never remembered.
    const auto entry = [](OverlayPos pos, std::optional<std::string_view> last) {
        settings::ExtensionOverlay e{"gapping-session", pos, std::nullopt, {}};
        if (last) e.extra["last_pos"] = name(*last);
        return e;
    };
    using Save = std::optional<std::optional<OverlayPos>>;
    // The in_place form is needed: building this type from nullopt alone would empty the outer
    // optional, and the expected value would then mean that nothing is to be saved.
    const Save show{std::in_place, std::nullopt};
    struct Case {
        const char* name;
        settings::Settings settings;
        bool start;
        Save want;
    };
    // START asks for a save when the entry is missing or off, and the answer leaves the position
    // open even if "left" is remembered. For a visible overlay the current position is compared
    // with the remembered one: equal gives nothing to save, different or not remembered gives the
    // current position.
    const Case cases[] = {
        {"START without an entry", with(std::nullopt), true, show},
        {"START with the overlay off", with(entry(OverlayPos::Off, "left")), true, show},
        {"off, no START", with(entry(OverlayPos::Off, "left")), false, std::nullopt},
        {"no entry, no START", with(std::nullopt), false, std::nullopt},
        {"shown where it was remembered", with(entry(OverlayPos::TopRight, "top_right")), true, std::nullopt},
        {"shown, nothing remembered", with(entry(OverlayPos::TopRight, std::nullopt)), false, OverlayPos::TopRight},
        {"moved elsewhere", with(entry(OverlayPos::Bottom, "top_right")), false, OverlayPos::Bottom},
    };
    for (const auto& c : cases) EXPECT_EQ(training::overlay_save(c.settings, c.start), c.want) << c.name;
}

// ---- Running session

TEST(RunningPanel, ButtonsStandInARowWithFinishAtTheRightEdge) {
    // Captions: TAKE BACK 150 wide (182 with padding), PAUSE 40 (140), FINISH 120 (152).
    const auto wide = training::running_layout(rect(0, 0, 964, 390), 150, 40, false, 120);
    // The left panel is 300 wide and a gap of 14 follows, so the right panel starts at 314 and
    // gets the remaining 650.
    EXPECT_EQ(wide.left, rect(0, 0, 300, 390));
    EXPECT_EQ(wide.right, rect(314, 0, 964, 390));
    // The clubs get the panel's height less 110, here 390 - 110.
    EXPECT_EQ(wide.clubs_height, 280);
    // Buttons are 40 high, 16 in from the sides of their panel and 14 above its bottom: 390 - 14 =
    // 376, and 376 - 40 = 336.
    EXPECT_EQ(wide.skip, rect(16, 336, 284, 376));
    EXPECT_EQ(wide.take_back, rect(330, 336, 512, 376));
    // PAUSE starts 12 after TAKE BACK, at 512 + 12. Its caption with padding would need just 40 +
    // 32 = 72, so the minimum width of 140 applies.
    EXPECT_EQ(wide.pause, rect(524, 336, 664, 376));
    // FINISH is placed from the right: it ends at 964 - 16 = 948 and starts 152 before that,
    // whatever the widths of the other two.
    EXPECT_EQ(wide.finish, rect(796, 336, 948, 376));
    // RESUME carries an icon: 26 more.
    EXPECT_EQ(training::running_layout(rect(0, 0, 964, 390), 150, 100, true, 120).pause, rect(524, 336, 682, 376));
    const auto narrow = training::running_layout(rect(0, 0, 700, 100), 150, 40, false, 120);
    // The height of 100 less 110 would be negative; the result is held at zero.
    EXPECT_EQ(narrow.clubs_height, 0);  // lower than 110: no room for the clubs
}

// The German captions in the window at its smallest (a body 964 wide, the NOW panel 650): the three
// do not fit in one row, and none may leave the panel or cover another.
TEST(RunningPanel, ButtonsWithNoRoomBesideTheOthersStartARowAbove) {
    struct Case {
        const char* what;
        float width, take_back, pause, finish;
        bool paused;
        int rows;
    };
    // The buttons share one row if their widths and two gaps of 12 fit between the margins. In
    // English at 964 they need 232 + 140 + 182 + 24 = 578 of 618. At 874 only 528 is left, so a
    // second row starts. German while paused needs 315 + 163 + 183 + 24 = 685.
    const Case cases[] = {
        // "LETZTEN SCHLAG ZURÜCKNEHMEN", "FORTSETZEN" with its icon, "SESSION BEENDEN"
        {"German, paused", 964, 283, 105, 151, true, 2},
        {"German at 150 % of a 1366-pixel screen", 874, 283, 105, 151, true, 2},
        {"English", 964, 200, 56, 150, false, 1},
        {"English at 150 % of a 1366-pixel screen", 874, 200, 56, 150, false, 2},
        {"a narrow panel", 700, 150, 40, 120, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto l = training::running_layout(rect(0, 0, c.width, 390), c.take_back, c.pause, c.paused, c.finish);
        const training::Rect buttons[] = {l.take_back, l.pause, l.finish};
        // Buttons of one row share exactly the same top edge, so the number of distinct tops is
        // the number of rows. The set is sorted and y grows downwards, so its first element is the
        // highest row.
        std::set<float> tops;
        for (const auto& b : buttons) {
            // The margins are those of the single row: 16 at either side and 14 at the bottom.
            // They must hold for each button, in whichever row it lands.
            EXPECT_GE(b.min.x, l.right.min.x + 16);
            EXPECT_LE(b.max.x, l.right.max.x - 16);
            EXPECT_LE(b.max.y, l.right.max.y - 14);
            tops.insert(b.min.y);
        }
        // Each pair is compared once. Two buttons are apart if one ends before the other begins on
        // at least one axis; edges that just touch count as apart.
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = i + 1; j < 3; ++j) {
                const bool apart = buttons[i].max.x <= buttons[j].min.x || buttons[j].max.x <= buttons[i].min.x ||
                                   buttons[i].max.y <= buttons[j].min.y || buttons[j].max.y <= buttons[i].min.y;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        EXPECT_EQ(tops.size(), static_cast<size_t>(c.rows));
        EXPECT_EQ(l.finish.max.x, l.right.max.x - 16);  // FINISH keeps to the right edge
        // The last shots stay above the top row.
        EXPECT_LE(training::last_shots_place(l, 100, 4).note.y, *tops.begin() - 6);
    }
}

TEST(RunningPanel, LastShotsTakeTheRowsThatFit) {
    const auto layout = training::running_layout(rect(0, 0, 964, 390), 150, 40, false, 120);
    // b = 336 − 6 = 330; a = b − bottom − 4; a row needs 21 beside the 18 of the header.
    struct Case {
        // The y at which the content above the list ends. The list grows upwards from its fixed
        // bottom edge and must stay 4 below this.
        float content_bottom;
        size_t shots;
        size_t rows;
    };
    // The number of rows is the smaller of what fits and what there is to show. With the content
    // ending at 100, 226 is free and nine rows would fit, so the number of shots sets the limit.
    // At 287 the free 39 is exactly 18 + 21, and one point less loses the row.
    const Case cases[] = {
        {288, 4, 0},   // a = 38: not even one row and the header
        {287, 4, 1},   // a = 39
        {100, 4, 4},   // room for all
        {100, 2, 2},   // only two shots
        {266, 4, 2},   // a = 60: 18 + 42
        {100, 0, 0},
    };
    for (const auto& c : cases) {
        const auto place = training::last_shots_place(layout, c.content_bottom, c.shots);
        EXPECT_EQ(place.rows, c.rows) << c.content_bottom;
        // The note keeps its place even when no row fits or there are no shots, so it does not
        // depend on the list.
        EXPECT_EQ(place.note, (training::Vec2{330, 330}));
        // With no rows the list is absent altogether, so its header is not drawn alone.
        if (c.rows == 0) {
            EXPECT_FALSE(place.list);
        } else {
            ASSERT_TRUE(place.list);
            // The bottom edge stays at 330 and the top moves: four rows need 18 + 84 = 102, so
            // that list starts at 228.
            EXPECT_EQ(*place.list, rect(330, 330 - (18 + 21 * static_cast<float>(c.rows)), 948, 330));
        }
    }
}

TEST(RunningPanel, EnableAndTooltipRules) {
    // The lambdas below each copy this session before changing it, so a flag set for one case
    // cannot leak into the next.
    runner::SessionView asked;
    asked.asked = "I7";
    runner::SessionView done;  // every club done or skipped
    struct Case {
        const char* name;
        Button got;
        Button want;
    };
    const auto take_back = [&](TB state, bool loaded) {
        runner::SessionView s = asked;
        s.take_back = state;
        return training::take_back_button(with_session(s, loaded), s);
    };
    // The link matters to RESUME but not to PAUSE: with neither history nor link the PAUSE case
    // below is still enabled, while RESUME is refused if either is missing.
    const auto pause = [&](bool paused, bool loaded, bool linked) {
        runner::SessionView s = asked;
        s.paused = paused;
        return training::pause_button(with_session(s, loaded, linked), s);
    };
    // Both buttons are built from the same state, because one pending request changes them
    // differently: a waiting pause leaves FINISH usable, but a waiting finish disables PAUSE.
    const auto waiting = [&](bool pausing, bool finishing) {
        runner::SessionView s = asked;
        s.pausing = pausing;
        s.finishing = finishing;
        return std::pair(training::pause_button(with_session(s), s), training::finish_button(s));
    };
    // Loading comes before a button's own state, so a shot that is ready to be taken back still
    // shows the loading text. FINISH is given the session without the view, so neither loading nor
    // a lost link can disable it. A button whose own request is waiting changes its caption; PAUSE
    // keeps its caption while FINISH waits.
    const Case cases[] = {
        {"skip", training::skip_button(with_session(asked), asked), {"SKIP CLUB", 0, false, {true, ""}}},
        {"skip, bag done", training::skip_button(with_session(done), done),
         {"SKIP CLUB", 0, false, {false, "No club left to skip."}}},
        {"skip, loading", training::skip_button(with_session(asked, false), asked),
         {"SKIP CLUB", 0, false, {false, "Loading\u2026"}}},
        {"take back ready", take_back(TB::Ready, true), {"TAKE BACK LAST SHOT", 0, false, {true, ""}}},
        {"take back waiting", take_back(TB::Waiting, true),
         {"Taking back\u2026", 0, false, {false, "Waiting for the shot to settle."}}},
        {"take back, no club", take_back(TB::NoClub, true),
         {"TAKE BACK LAST SHOT", 0, false, {false, "The last shot has no club."}}},
        {"nothing to take back", take_back(TB::None, true),
         {"TAKE BACK LAST SHOT", 0, false, {false, "No shot to take back."}}},
        {"take back, loading", take_back(TB::Ready, false),
         {"TAKE BACK LAST SHOT", 0, false, {false, "Loading\u2026"}}},
        {"pause", pause(false, false, false), {"PAUSE", 0, false, {true, ""}}},
        {"resume", pause(true, true, true), {"RESUME", 2, true, {true, ""}}},
        {"resume, a link lost", pause(true, true, false),
         {"RESUME", 2, true, {false, "Waiting for the R10 and GSPro."}}},
        {"resume, loading", pause(true, false, true), {"RESUME", 2, true, {false, "Loading\u2026"}}},
        {"finish", training::finish_button(asked), {"FINISH SESSION", 0, false, {true, ""}}},
        // PAUSE or FINISH pressed while a shot hit before it settles: they wait for it as TAKE
        // BACK does, and PAUSE has nothing to do while the session ends.
        {"pausing", waiting(true, false).first, {"Pausing\u2026", 0, false, {false, "Waiting for the shot to settle."}}},
        {"finish while pausing", waiting(true, false).second, {"FINISH SESSION", 0, false, {true, ""}}},
        {"pause while finishing", waiting(false, true).first,
         {"PAUSE", 0, false, {false, "Waiting for the shot to settle."}}},
        {"finishing", waiting(false, true).second,
         {"Finishing\u2026", 0, false, {false, "Waiting for the shot to settle."}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(RunningPanel, TitlesCountsAndNotes) {
    runner::SessionView s;
    s.n = 10;
    // Each row is a club code, its counted shots and whether it was skipped. The count text takes
    // the row of the asked club, here the 3 of I7, not the 10 of the first row.
    s.rows = {{"DR", 10, false}, {"I7", 3, false}};
    s.asked = "I7";
    s.next_club = "I7";
    EXPECT_EQ(training::running_title(s), "GAPPING SESSION \u00b7 10 PER CLUB");
    EXPECT_EQ(training::now_title(with_session(s), s), "NOW: 7-IRON");
    // Before the history is loaded the asked club is not known.
    EXPECT_EQ(training::now_title(with_session(s, false), s), "NOW: \u2013");
    EXPECT_EQ(training::count_text(s), "3 / 10");
    EXPECT_EQ(training::next_text(s), "Next: 7-Iron. Switch the club in GSPro.");
    EXPECT_EQ(training::paused_note(with_session(s), s), std::nullopt);
    s.paused = true;
    EXPECT_EQ(training::paused_note(with_session(s, true, true), s), "Paused. RESUME when you're ready.");
    EXPECT_EQ(training::paused_note(with_session(s, true, false), s), "Paused: waiting for the R10 and GSPro.");
    s.asked = "GW";  // asked but not (yet) in the rows
    EXPECT_EQ(training::count_text(s), "0 / 10");
    // With no club asked and none to come, the bag is finished: the title says so, and the count
    // and the next line disappear instead of showing empty text.
    s.asked.reset();
    s.next_club.reset();
    EXPECT_EQ(training::now_title(with_session(s), s), "BAG DONE");
    // An unloaded history wins over a finished bag as well, since the missing club may just not be
    // known yet.
    EXPECT_EQ(training::now_title(with_session(s, false), s), "NOW: \u2013");
    EXPECT_EQ(training::count_text(s), std::nullopt);
    EXPECT_EQ(training::next_text(s), std::nullopt);
}

// A shot hit with another club still counts, for the club GSPro reported, and the line names that
// club. A shot without a club gets a line saying it was not counted, while an excluded shot gets
// no line.
TEST(RunningPanel, OutcomeLines) {
    using K = Outcome::Kind;
    using T = training::Tinted;
    EXPECT_EQ(training::outcome_line({K::Counted, "I7"}), (T{"counted for I7", {61, 220, 106}}));
    EXPECT_EQ(training::outcome_line({K::OtherClub, "I6"}), (T{"GSPro had I6: counted for I6", {242, 179, 61}}));
    EXPECT_EQ(training::outcome_line({K::NoClub, ""}), (T{"No club from GSPro: not counted", {127, 143, 176}}));
    EXPECT_EQ(training::outcome_line({K::Excluded, ""}), std::nullopt);
}

TEST(RunningPanel, ClubRows) {
    using Dot = training::ClubRowLook::Dot;
    struct Case {
        ClubRow row;
        bool current;
        training::ClubRowLook want;
    };
    // Reaching the target marks a row as done, and done wins over current, as the row with 11
    // shots shows. Counts are not capped at the target. A skipped club stays open and keeps its
    // count; an unknown code stands in for its own name.
    const Case cases[] = {
        {{"I7", 3, false}, true, {Dot::Current, true, "7-Iron", "3 / 10"}},
        {{"I7", 3, false}, false, {Dot::Open, false, "7-Iron", "3 / 10"}},
        {{"DR", 10, false}, false, {Dot::Done, true, "Driver", "10 / 10"}},  // complete, not current
        {{"DR", 11, false}, true, {Dot::Done, true, "Driver", "11 / 10"}},
        {{"W3", 2, true}, false, {Dot::Open, false, "3-Wood \u00b7 skipped", "2 / 10"}},
        {{"XX", 0, false}, false, {Dot::Open, false, "XX", "0 / 10"}},
    };
    for (const auto& c : cases) EXPECT_EQ(training::club_row_look(c.row, 10, c.current), c.want) << c.row.code;
}

TEST(RunningPanel, LastShotRows) {
    using L = training::LastShotLook;
    // A null club leaves the field unset. The test is needed because a string must not be built
    // from a null pointer.
    const auto shot = [](const char* club, double carry, uint32_t number, bool struck, bool other) {
        runner::LastShot s;
        if (club) s.club = club;
        s.carry = carry;
        s.shot_number = number;
        s.struck = struck;
        s.other_club = other;
        return s;
    };
    struct Case {
        runner::LastShot shot;
        Distance unit;
        L want;
    };
    // Carries are stored in metres and converted before rounding: 146.4 m is about 160.1 yd, shown
    // as 160, and 150.5 m rounds up to 151. A taken-back shot says so even though it has a club.
    // The last field tells whether another club was used, and is empty for a shot that does not
    // count.
    const Case cases[] = {
        {shot("I7", 146.4, 12, false, false), Distance::metres(), {"#12", "146 m", false, "Counted for I7", false}},
        {shot("I6", 146.4, 13, false, true), Distance::yards(), {"#13", "160 yd", false, "Counted for I6", true}},
        {shot(nullptr, 80, 14, false, false), Distance::metres(), {"#14", "80 m", false, "Not counted", std::nullopt}},
        {shot("I7", 150.5, 15, true, false), Distance::metres(), {"#15", "151 m", true, "Taken back", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(training::last_shot_look(c.shot, c.unit), c.want) << c.want.number;
}

// ---- Result and comparison

Finished finished(std::string id, std::vector<std::string> codes, uint32_t number, size_t members) {
    Finished f{std::move(id), std::move(codes), {}, number};
    // The members differ just in their index; the tests here use how many there are, for the "1
    // shot" and "12 shots" texts.
    for (size_t i = 0; i < members; ++i) f.members.push_back({"2025-05-01T18:05:00+02:00", static_cast<uint32_t>(i)});
    return f;
}

TEST(ResultPanel, SessionTimesAndLabelsInLocalTime) {
    // The zone is spelled out as a rule, one hour ahead of UTC and two in summer, so the expected
    // times depend neither on the machine's own zone nor on its zone database. tzset must follow
    // for the C library to take up the change.
    test_support::EnvGuard tz("TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
    ::tzset();
    const Finished f = finished("2025-05-01T18:04:09+02:00", {"DR", "W3", "I7"}, 2, 1);
    EXPECT_EQ(training::session_time(f.id), "2025-05-01 18:04");
    // The same moment written in UTC gives the same local text: 16:04 plus the two summer hours.
    // Seconds are dropped, not rounded.
    EXPECT_EQ(training::session_time("2025-05-01T16:04:09Z"), "2025-05-01 18:04");
    EXPECT_EQ(training::session_time("2025-12-01T18:04:09+02:00"), "2025-12-01 17:04");  // winter: +01:00
    // Text that is not a time comes back unchanged, which is also why the id "x" appears as it is
    // in the row below.
    EXPECT_EQ(training::session_time("yesterday"), "yesterday");
    EXPECT_EQ(training::session_label(f), "2025-05-01 18:04 \u00b7 DR W3 I7");
    EXPECT_EQ(training::finished_row(f), "2025-05-01 18:04 \u00b7 DR W3 I7 \u00b7 1 shot");
    EXPECT_EQ(training::finished_row(finished("x", {"PW"}, 0, 12)), "x \u00b7 PW \u00b7 12 shots");
    runner::Report report;
    report.session = f;
    EXPECT_EQ(training::result_title(report), "SESSION 2025-05-01 18:04");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(ResultPanel, PickerAndColumns) {
    // The session numbers 3, 2 and 0 differ from the list positions 0, 1 and 2. A command that
    // carried the position instead of the number would fail the checks below.
    const std::vector<Finished> list{finished("c", {"DR"}, 3, 1), finished("b", {"DR"}, 2, 1),
                                     finished("a", {"DR"}, 0, 1)};
    runner::Report oldest;
    oldest.session = list[2];
    EXPECT_EQ(training::picker_text(oldest), "\u2013");
    // The shown session is left out and the others keep their order, including those newer than
    // it.
    EXPECT_EQ(training::other_sessions(list, oldest), (std::vector<Finished>{list[0], list[1]}));
    EXPECT_EQ(training::grid_heads(oldest), (std::vector<std::string_view>{"Club", "This session", "All shots"}));
    EXPECT_EQ(training::pick(oldest, list[1]), runner::Command::of(runner::Command::Kind::CompareWith, 2));

    runner::Report newest;
    newest.session = list[0];
    newest.earlier = list[1];
    EXPECT_EQ(training::picker_text(newest), "b \u00b7 DR");
    EXPECT_EQ(training::pick(newest, list[1]), std::nullopt);  // compared already
    // Zero is an ordinary session number here, so it must still produce a command and not be taken
    // for "none".
    EXPECT_EQ(training::pick(newest, list[2]), runner::Command::of(runner::Command::Kind::CompareWith, 0));
    // The compared session adds a column between the other two; without one the grid has no such
    // column.
    EXPECT_EQ(training::grid_heads(newest),
              (std::vector<std::string_view>{"Club", "This session", "Compared session", "All shots"}));
    // The only session: nothing to pick from.
    EXPECT_TRUE(training::other_sessions({list[0]}, newest).empty());
}

// The three values are a middle, a low and a high. The 8 on either side of the carry appears as
// "±8" in the cells, and the side of 1 as "1 R".
premium::gapping::Stats stats(double carry) {
    premium::gapping::Stats s;
    s.carry = {carry, carry - 8, carry + 8};
    s.total = {carry + 10, carry, carry + 20};
    s.side = {1, -2, 4};
    return s;
}

TEST(ResultPanel, CellsSayHowTheSessionDiffers) {
    using RC = training::ResultCell;
    // Figures pair optional statistics with a shot count. Both none and two lack statistics, so
    // the count alone separates an empty cell from one with too few shots.
    const premium::compare::Figures none{std::nullopt, 0}, two{std::nullopt, 2}, s150{stats(150), 8}, s145{stats(145), 20};
    struct Case {
        const char* name;
        premium::compare::Figures figures;
        const premium::compare::Figures* base;
        RC want;
    };
    // The base is the shown session, and the difference is told from its side: 150 against the
    // column's 145 reads "5 m longer". The session's own column has no base. A base without
    // statistics leaves the figures in place and drops just the difference.
    const Case cases[] = {
        {"club missing from the column", none, &s150, {RC::Kind::Empty, "", std::nullopt}},
        {"below three shots", two, &s150, {RC::Kind::NotEnough, "", std::nullopt}},
        {"the session's own column", s150, nullptr, {RC::Kind::Figures, "150 m \u00b18 \u00b7 1 R", std::nullopt}},
        {"against the session", s145, &s150, {RC::Kind::Figures, "145 m \u00b18 \u00b7 1 R", "5 m longer"}},
        {"the session has too few shots", s145, &two, {RC::Kind::Figures, "145 m \u00b18 \u00b7 1 R", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(training::result_cell(c.figures, c.base, Distance::metres()), c.want) << c.name;
}

}  // namespace
