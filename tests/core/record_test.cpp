/*
 * Holds the shot record code to fixed answers: the exact text of a written line, which lines are
 * read or refused, when two records are equal, and what an edit or a list copy changes. The tests
 * start from the bare or full record of the fixture or from hand-written JSON, and compare whole
 * records with `==`, so the equality tests carry the weight of the others. `record_from_str` is
 * used where the error text matters and `parse_line` where a plain optional is enough; the refusal
 * test asks both. No test leaves state behind for another, so their order is free.
 */
#include "core/history/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "record_fixture.h"

using namespace kestrin;
using history::ShotChange;
using history::ShotRecord;

namespace {

using test_support::bare_record;
using test_support::full_record;

// The ball of both fixture records, in the writer's key order and with a fraction on whole numbers
// (`120.0`). A change to the fixture's ball must be made here too.
const std::string BALL_JSON =
    R"({"Speed":120.0,"SpinAxis":-2.5,"TotalSpin":6500.0,"BackSpin":6480.5,"SideSpin":-350.25,"HLA":1.2,"VLA":18.3})";

}  // namespace

// ---- Writing ------------------------------------------------------------------------------------

TEST(ShotRecordJson, WritesTheExactCompactForm) {
    struct Case { const char* name; ShotRecord record; std::string json; };
    // An empty code is not a missing one: it is written as `"club_gspro":""`, while a record
    // without the code leaves the key out.
    ShotRecord empty_gspro = bare_record();
    empty_gspro.club_gspro = "";
    ShotRecord excluded = bare_record();
    excluded.excluded = true;
    // `to_pin` is not named in the initialiser and so stays empty; the written result then ends at
    // `descent`, with no null in its place.
    ShotRecord no_pin = bare_record();
    no_pin.gspro = GsproResult{.carry = 1, .total = 2, .side = 3, .apex = 4, .descent = 5};
    // Quote, backslash and newline must come out escaped, while the two UTF-8 bytes pass through
    // as they are.
    ShotRecord quoted = bare_record();
    quoted.club_code = "a\"b\\c\n\xC3\xA9";
    // Missing fields are written in two ways. `club_code` and `club` appear as null, but
    // `club_gspro`, `tempo`, `gspro` and `misread` vanish, and so does `excluded` when it is
    // false. The text is compared byte for byte, so key order and number form count as well.
    const Case cases[] = {
        {"bare", bare_record(),
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":null,"delivered":true,"ball":)" +
             BALL_JSON + R"(,"club":null})"},
        {"full", full_record(),
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":"I8","club_gspro":"I7","delivered":true,"ball":)" +
             BALL_JSON +
             R"(,"club":{"Speed":85.5,"SpeedAtImpact":85.0,"AngleOfAttack":-3.1,"FaceToTarget":0.5,"Path":-1.0},)"
             R"("tempo":{"backswing":0.85,"downswing":0.3},"excluded":true,)"
             R"("gspro":{"carry":150.5,"total":160.0,"side":-3.25,"apex":28.0,"descent":45.5,"to_pin":12.0},)"
             R"("misread":"SpinAxis"})"},
        {"empty club_gspro", empty_gspro,
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":null,"club_gspro":"","delivered":true,"ball":)" +
             BALL_JSON + R"(,"club":null})"},
        {"excluded", excluded,
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":null,"delivered":true,"ball":)" +
             BALL_JSON + R"(,"club":null,"excluded":true})"},
        {"result without pin", no_pin,
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":null,"delivered":true,"ball":)" +
             BALL_JSON + R"(,"club":null,"gspro":{"carry":1.0,"total":2.0,"side":3.0,"apex":4.0,"descent":5.0}})"},
        {"escaped text", quoted,
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":"a\"b\\c\n)"
         "\xC3\xA9"
         R"(","delivered":true,"ball":)" +
             BALL_JSON + R"(,"club":null})"},
    };
    // Goes round in full: record to text, text to record, and that record to text again. The
    // `ASSERT` stands before `*back`, which must not be read when there is no value.
    for (const auto& c : cases) {
        EXPECT_EQ(history::to_json(c.record), c.json) << c.name;
        auto back = history::record_from_str(c.json);
        ASSERT_TRUE(back) << c.name << ": " << back.error();
        EXPECT_EQ(*back, c.record) << c.name;
        EXPECT_EQ(history::to_json(*back), c.json) << c.name;
    }
}

TEST(ShotRecordJson, EveryMisreadReasonRoundTrips) {
    // Runs in step with `names`: entry i of one belongs to entry i of the other, so a new reason
    // needs a line in both.
    const history::Misread all[] = {history::Misread::Spin, history::Misread::Launch, history::Misread::Direction,
                                    history::Misread::SpinAxis, history::Misread::Smash};
    const char* names[] = {"Spin", "Launch", "Direction", "SpinAxis", "Smash"};
    for (size_t i = 0; i < std::size(all); ++i) {
        ShotRecord r = bare_record();
        r.misread = all[i];
        std::string json = history::to_json(r);
        // The name is looked up in the text itself, because a wrong name shared by writer and
        // reader would still make the round trip.
        EXPECT_NE(json.find(std::string(R"("misread":")") + names[i] + "\""), std::string::npos) << json;
        EXPECT_EQ(history::parse_line(json), r) << names[i];
    }
}

// Records never hold these, but a line that was written must still read back.
TEST(ShotRecordJson, NonFiniteNumbersStillGiveAReadableLine) {
    ShotRecord r = bare_record();
    // Both infinities come back with their sign, but NaN comes back as 0.0. The fields are
    // therefore checked one by one; the record read is not equal to the one written.
    r.ball.Speed = std::numeric_limits<double>::infinity();
    r.ball.HLA = -std::numeric_limits<double>::infinity();
    r.ball.VLA = std::nan("");
    auto back = history::parse_line(history::to_json(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ball.Speed, std::numeric_limits<double>::infinity());
    EXPECT_EQ(back->ball.HLA, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(back->ball.VLA, 0.0);
}

// ---- Reading --------------------------------------------------------------------------------------

TEST(ShotRecordJson, ReadsOtherFormsOfTheSameRecord) {
    const ShotRecord want = bare_record();
    // The same seven values as in `BALL_JSON`, with the keys moved about and 120 for 120.0.
    const std::string ball_ints =
        R"({"VLA":18.3,"HLA":1.2,"Speed":120,"SpinAxis":-2.5,"TotalSpin":6500,"BackSpin":6480.5,"SideSpin":-350.25})";
    // Without names the order decides: this is the order of `BALL_JSON`, not that of `ball_ints`
    // above.
    const std::string ball_array = R"([120,-2.5,6500,6480.5,-350.25,1.2,18.3])";
    struct Case { const char* name; std::string text; };
    // The shortest array ends at the seventh item, the club. The longest has false, not null, for
    // `excluded`, since that field doesn't accept null.
    const Case cases[] = {
        {"keys in another order, integers for reals",
         R"({"ball":)" + ball_ints + R"(,"delivered":true,"shot_number":42,"time":"2026-10-21T14:03:07+02:00"})"},
        {"unknown keys skipped",
         R"({"time":"2026-10-21T14:03:07+02:00","extra":{"a":[1,{"b":null}]},"shot_number":42,"delivered":true,)"
         R"("ball":)" + ball_ints + R"(,"note":"x"})"},
        {"nulls for optional fields",
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"club_code":null,"club_gspro":null,"delivered":true,)"
         R"("ball":)" + BALL_JSON + R"(,"club":null,"tempo":null,"gspro":null,"misread":null})"},
        {"white space around the value", " \t\r\n" + history::to_json(want) + " \r\n\t "},
        {"positional record, shortest", R"(["2026-10-21T14:03:07+02:00",42,null,null,true,)" + ball_array + ",null]"},
        {"positional record, all eleven",
         R"(["2026-10-21T14:03:07+02:00",42,null,null,true,)" + ball_array + ",null,null,false,null,null]"},
        {"positional ball inside an object",
         R"({"time":"2026-10-21T14:03:07+02:00","shot_number":42,"delivered":true,"ball":)" + ball_array + "}"},
    };
    // All forms must equal one and the same record, so a key left out, a null and an array cut
    // short have to leave the same values behind.
    for (const auto& c : cases) {
        auto r = history::record_from_str(c.text);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(*r, want) << c.name;
    }
}

TEST(ShotRecordJson, ReadsPartsAndMisreadForms) {
    // The object is left open, so that a case can add its members and the closing brace.
    const std::string head = R"({"time":"t","shot_number":0,"delivered":false,"ball":)" + BALL_JSON;
    struct Case { const char* name; std::string text; };
    // Both cases carry the same values, once by name with the keys shuffled and once by position,
    // so one expected record serves for both.
    const Case cases[] = {
        {"named parts", head + R"(,"club_code":"I8","club_gspro":"I7","club":{"Path":-1,"FaceToTarget":0.5,)"
                               R"("AngleOfAttack":-3.1,"SpeedAtImpact":85,"Speed":85.5},"tempo":{"downswing":0.3,)"
                               R"("backswing":0.85},"excluded":true,"gspro":{"carry":150.5,"total":160,"side":-3.25,)"
                               R"("apex":28,"descent":45.5,"to_pin":12},"misread":"SpinAxis"})"},
        {"positional parts, misread as an object",
         head + R"(,"club_code":"I8","club_gspro":"I7","club":[85.5,85,-3.1,0.5,-1],"tempo":[0.85,0.3],)"
                R"("excluded":true,"gspro":[150.5,160,-3.25,28,45.5,12],"misread":{"SpinAxis":null}})"},
    };
    // The parts come from the fixture; the three fields set next follow `head`, which differs from
    // the full record in them.
    ShotRecord want = full_record();
    want.time = "t";
    want.shot_number = 0;
    want.delivered = false;
    for (const auto& c : cases) {
        auto r = history::record_from_str(c.text);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(*r, want) << c.name;
    }
    // The distance to the pin may be missing or null.
    for (const char* gspro : {R"({"carry":1,"total":2,"side":3,"apex":4,"descent":5})",
                              R"({"carry":1,"total":2,"side":3,"apex":4,"descent":5,"to_pin":null})",
                              R"([1,2,3,4,5])", R"([1,2,3,4,5,null])"}) {
        auto r = history::record_from_str(head + R"(,"gspro":)" + gspro + "}");
        ASSERT_TRUE(r) << gspro << ": " << r.error();
        // The four texts are the four ways to say "no pin": key left out, key null, five items,
        // and a sixth item that is null. They must all end as an empty optional, not as a distance
        // of 0.
        EXPECT_EQ(r->gspro, (GsproResult{1, 2, 3, 4, 5, std::nullopt})) << gspro;
    }
}

TEST(ShotRecordJson, RefusesBrokenLines) {
    // A good record but for its braces. What a case adds to it is thus the one fault in the line,
    // and a refusal can't come from something else.
    const std::string ok_head = R"("time":"t","shot_number":1,"delivered":true,"ball":)" + BALL_JSON;
    struct Case { const char* name; std::string text; };
    // Some faults lie in the form and not in the value: 1.0 is whole but no integer, and
    // 4294967296 is one more than 32 bits hold. A repeated key is refused even when the key is
    // unknown. The short positional record has six items where seven are needed, the long one
    // twelve where eleven are allowed.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"missing time", R"({"shot_number":1,"delivered":true,"ball":)" + BALL_JSON + "}"},
        {"missing shot_number", R"({"time":"t","delivered":true,"ball":)" + BALL_JSON + "}"},
        {"missing delivered", R"({"time":"t","shot_number":1,"ball":)" + BALL_JSON + "}"},
        {"missing ball", R"({"time":"t","shot_number":1,"delivered":true})"},
        {"repeated key", "{" + ok_head + R"(,"delivered":false})"},
        {"repeated unknown key", "{" + ok_head + R"(,"x":1,"x":2})"},
        {"repeated key in a part", R"({"time":"t","shot_number":1,"delivered":true,"ball":{"Speed":1,"Speed":1,)"
                                   R"("SpinAxis":0,"TotalSpin":0,"BackSpin":0,"SideSpin":0,"HLA":0,"VLA":0}})"},
        {"text after the closing brace", "{" + ok_head + "}x"},
        {"second value after the record", "{" + ok_head + "} {}"},
        {"null for a ball value", R"({"time":"t","shot_number":1,"delivered":true,"ball":{"Speed":null,)"
                                  R"("SpinAxis":0,"TotalSpin":0,"BackSpin":0,"SideSpin":0,"HLA":0,"VLA":0}})"},
        {"string for a ball value", R"({"time":"t","shot_number":1,"delivered":true,"ball":{"Speed":"1",)"
                                    R"("SpinAxis":0,"TotalSpin":0,"BackSpin":0,"SideSpin":0,"HLA":0,"VLA":0}})"},
        {"ball value missing", R"({"time":"t","shot_number":1,"delivered":true,"ball":{"Speed":1,)"
                               R"("SpinAxis":0,"TotalSpin":0,"BackSpin":0,"SideSpin":0,"HLA":0}})"},
        {"unknown misread reason", "{" + ok_head + R"(,"misread":"Wind"})"},
        {"misread object with a value", "{" + ok_head + R"(,"misread":{"Spin":1}})"},
        {"misread object with two names", "{" + ok_head + R"(,"misread":{"Spin":null,"Smash":null}})"},
        {"lower-case misread", "{" + ok_head + R"(,"misread":"spin"})"},
        {"null time", R"({"time":null,"shot_number":1,"delivered":true,"ball":)" + BALL_JSON + "}"},
        {"null delivered", R"({"time":"t","shot_number":1,"delivered":null,"ball":)" + BALL_JSON + "}"},
        {"null excluded", "{" + ok_head + R"(,"excluded":null})"},
        {"number for excluded", "{" + ok_head + R"(,"excluded":1})"},
        {"negative shot number", R"({"time":"t","shot_number":-1,"delivered":true,"ball":)" + BALL_JSON + "}"},
        {"shot number too large", R"({"time":"t","shot_number":4294967296,"delivered":true,"ball":)" + BALL_JSON + "}"},
        {"real shot number", R"({"time":"t","shot_number":1.0,"delivered":true,"ball":)" + BALL_JSON + "}"},
        {"result without descent", "{" + ok_head + R"(,"gspro":{"carry":1,"total":2,"side":3,"apex":4}})"},
        {"tempo with one value", "{" + ok_head + R"(,"tempo":[0.8]})"},
        {"positional record too short", R"(["t",1,null,null,true,)" + BALL_JSON + "]"},
        {"positional record too long", R"(["t",1,null,null,true,)" + BALL_JSON + ",null,null,false,null,null,1]"},
        {"positional ball too long", R"({"time":"t","shot_number":1,"delivered":true,"ball":[1,2,3,4,5,6,7,8]})"},
        {"top-level string", R"("shot")"},
        {"bad UTF-8 in a text", "{" + ok_head + ",\"club_code\":\"I\xFF\"}"},
        // The record is the first level: an unknown key holding 127 arrays makes 128.
        {"nested 128 deep", "{" + ok_head + ",\"x\":" + std::string(127, '[') + std::string(127, ']') + "}"},
    };
    // `EXPECT` and not `ASSERT`, so one run reports all the cases that fail.
    for (const auto& c : cases) {
        EXPECT_FALSE(history::record_from_str(c.text)) << c.name;
        EXPECT_FALSE(history::parse_line(c.text)) << c.name;
    }
}

TEST(ShotRecordJson, ReadsAnUnknownKeyJustBelowTheNestingLimit) {
    const std::string line = history::to_json(bare_record());
    // Takes off the closing brace, adds the unknown key and closes again. The record is level 1
    // and the 126 arrays reach level 127, one less than the depth refused above.
    const std::string deep = line.substr(0, line.size() - 1) + ",\"x\":" + std::string(126, '[') +
                             std::string(126, ']') + "}";
    EXPECT_EQ(history::parse_line(deep), bare_record());
}

TEST(ShotRecordJson, ShotNumberLimits) {
    // Zero is a proper shot number, and 4294967295 is the largest that `uint32_t` holds.
    for (uint32_t n : {0u, 1u, 4294967295u}) {
        ShotRecord r = bare_record();
        r.shot_number = n;
        EXPECT_EQ(history::parse_line(history::to_json(r)), r) << n;
    }
}

TEST(ShotRecordJson, ErrorNamesTheFault) {
    // The text is well formed and lacks just one key, so the message has to name that key.
    auto r = history::record_from_str(R"({"time":"t","delivered":true,"ball":)" + BALL_JSON + "}");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("shot_number"), std::string::npos) << r.error();
    // Here the JSON itself breaks off after the colon, so the message has to give the place. Only
    // parts of the messages are compared, which leaves their wording free.
    auto syntax = history::record_from_str("{\"time\":");
    ASSERT_FALSE(syntax);
    EXPECT_NE(syntax.error().find("line 1"), std::string::npos) << syntax.error();
}

// ---- Equality and identity -------------------------------------------------------------------------

TEST(ShotRecordEquality, AllFieldsTakePart) {
    const ShotRecord base = full_record();
    std::vector<std::pair<const char*, ShotRecord>> changed;
    // Copies the base, changes the copy and keeps it under a name for the failure message.
    auto with = [&](const char* name, auto edit) {
        ShotRecord r = base;
        edit(r);
        changed.emplace_back(name, r);
    };
    // An edit proves something only if it differs from the fixture: `delivered` and `excluded` are
    // true there, `Path` is -1 and `downswing` 0.3. If the fixture changes, check that none of
    // these edits sets the value already there.
    with("time", [](ShotRecord& r) { r.time += " "; });
    with("shot_number", [](ShotRecord& r) { r.shot_number++; });
    with("club_code none", [](ShotRecord& r) { r.club_code.reset(); });
    // The base has `I7` here; the case that an empty code differs from none is left to the writing
    // and edit tests.
    with("club_gspro empty", [](ShotRecord& r) { r.club_gspro = ""; });
    with("delivered", [](ShotRecord& r) { r.delivered = false; });
    with("ball", [](ShotRecord& r) { r.ball.VLA += 0.1; });
    with("club", [](ShotRecord& r) { r.club->Path = 0; });
    with("club none", [](ShotRecord& r) { r.club.reset(); });
    with("tempo", [](ShotRecord& r) { r.tempo->downswing = 0.31; });
    with("excluded", [](ShotRecord& r) { r.excluded = false; });
    with("gspro to_pin", [](ShotRecord& r) { r.gspro->to_pin.reset(); });
    with("misread", [](ShotRecord& r) { r.misread = history::Misread::Smash; });
    // Two separate calls must give equal records, otherwise the inequalities below would mean
    // nothing.
    EXPECT_EQ(base, full_record());
    for (const auto& [name, r] : changed) EXPECT_NE(base, r) << name;

    // NaN is unequal to itself, and the record takes that over. A record holding one can't be
    // found again with `==`.
    ShotRecord nan = base;
    nan.ball.Speed = std::nan("");
    EXPECT_NE(nan, nan);
}

TEST(ShotRecordEquality, TheSameMomentInAnotherOffsetIsAnotherShot) {
    ShotRecord a = bare_record();
    ShotRecord b = bare_record();
    // 14:03:07 at +02:00 and 12:03:07 at +00:00 are the same moment, but `same_shot` goes by the
    // text of the time.
    b.time = "2026-10-21T12:03:07+00:00";
    EXPECT_TRUE(a.same_shot("2026-10-21T14:03:07+02:00", 42));
    // The shot number is the same, so the time alone decides; the next line turns this round and
    // changes just the number.
    EXPECT_FALSE(b.same_shot(a.time, a.shot_number));
    EXPECT_FALSE(a.same_shot(a.time, 43));
}

// ---- Edits ----------------------------------------------------------------------------------------

TEST(ShotRecordEdit, ClubCorrectionsRememberTheFirstCode) {
    using Code = std::optional<std::string>;
    // `to` is the new code; the other two are what the record must hold after the step.
    struct Step { const char* to; Code club_code; Code club_gspro; };
    struct Case { const char* name; Code start; std::vector<Step> steps; };
    // The first correction puts the old code into `club_gspro`, later ones leave it there, and
    // going back to it clears the field. From I7: I8 stores I7, I9 keeps I7, I7 clears it, and I8
    // stores I7 again. A shot recorded without a code stores an empty text, so the correction
    // still shows; going back to `""` clears it but leaves `club_code` empty, not missing.
    const Case cases[] = {
        {"recorded with I7", "I7",
         {{"I8", "I8", "I7"}, {"I9", "I9", "I7"}, {"I7", "I7", std::nullopt}, {"I8", "I8", "I7"}}},
        {"recorded without a club", std::nullopt, {{"PW", "PW", ""}, {"GW", "GW", ""}}},
        {"corrected to the code it has", "DR", {{"DR", "DR", std::nullopt}}},
        {"empty code corrected back to empty", std::nullopt, {{"PW", "PW", ""}, {"", "", std::nullopt}}},
    };
    for (const auto& c : cases) {
        ShotRecord r = bare_record();
        r.club_code = c.start;
        // The record is carried from step to step, so the order of the steps is part of the case.
        for (const auto& s : c.steps) {
            ShotRecord before = r;
            history::apply_change(ShotChange{ShotChange::Club{s.to}}, r);
            EXPECT_EQ(r.club_code, s.club_code) << c.name << " -> " << s.to;
            EXPECT_EQ(r.club_gspro, s.club_gspro) << c.name << " -> " << s.to;
            // Takes over the two fields already checked; the comparison of the whole records then
            // shows a change in any other field.
            before.club_code = r.club_code;
            before.club_gspro = r.club_gspro;
            EXPECT_EQ(r, before) << c.name << ": nothing else changes";
        }
    }
}

TEST(ShotRecordEdit, ExcludeSetsOnlyTheFlag) {
    // All four pairs are tried, so setting the flag to the value it has must leave the record
    // alone too. The full record is used because its parts are filled, and a part lost on the way
    // would show.
    for (bool start : {false, true}) {
        for (bool value : {false, true}) {
            ShotRecord r = full_record();
            r.excluded = start;
            ShotRecord want = r;
            want.excluded = value;
            history::apply_change(ShotChange{ShotChange::Exclude{value}}, r);
            EXPECT_EQ(r, want) << start << " -> " << value;
        }
    }
}

TEST(ShotRecordList, CloneIntoMakesAnExactCopy) {
    std::vector<ShotRecord> source = {full_record(), bare_record(), full_record()};
    // Makes the third record differ from the first, so a copy in the wrong order is caught.
    source[2].shot_number = 7;
    // The target starts empty, shorter than the three source records, equally long and longer, so
    // the copy has to add, overwrite and drop records.
    for (size_t start : {0u, 1u, 3u, 10u}) {
        std::vector<ShotRecord> target(start, bare_record());
        // Room for 16 is made before the address is taken. None of the sizes here needs more, so a
        // changed address means that the copy threw the target's storage away.
        target.reserve(16);
        auto* storage = target.data();
        history::clone_records_into(source, target);
        EXPECT_EQ(target, source) << start;
        EXPECT_EQ(target.data(), storage) << "storage reused, " << start;
    }
    // An empty source must empty the target, not leave the old records in it.
    std::vector<ShotRecord> target = source;
    history::clone_records_into({}, target);
    EXPECT_TRUE(target.empty());
}
