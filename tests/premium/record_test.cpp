/*
 * Pins down the journal's line format by reading records from JSON text, writing them back and
 * comparing both with expected values. Reading goes through json::parse and Record::from_json,
 * writing through to_json and json::write. Reading accepts more forms than writing produces, so
 * the exact lines are checked in both directions and the tolerated variants in reading alone. The
 * last test sends records through append_jsonl and read_jsonl in a temporary home.
 */
#include "premium/session/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "premium/files/files.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace premium::session;

namespace {

// Must equal the session text in the raw lines below, which spell it out instead of using this
// constant.
const std::string ID = "2026-10-19T18:02:41+02:00";

// Bad JSON and JSON that from_json refuses both come back as nullopt, so a failed expectation
// doesn't tell which step refused the line.
std::optional<Record> read(std::string_view line) {
    auto v = json::parse(line);
    if (!v) return std::nullopt;
    auto r = Record::from_json(*v);
    if (!r) return std::nullopt;
    return *r;
}

std::string write(const Record& r) { return json::write(r.to_json()); }

TEST(JournalRecord, ExampleLinesReadAndWriteByteForByte) {
    // The written key order is fixed: kind, session, then the fields of that kind, with no spaces
    // between. 4294967295 is the largest uint32_t, so the last case shows that n keeps its full
    // range.
    const std::pair<std::string_view, Record> cases[] = {
        {R"({"kind":"start","session":"2026-10-19T18:02:41+02:00","n":10,"codes":["DR","W3","I7","PW"]})",
         Record{Start{ID, 10, {"DR", "W3", "I7", "PW"}}}},
        {R"({"kind":"member","session":"2026-10-19T18:02:41+02:00","time":"2026-10-19T18:03:05+02:00","shot_number":57})",
         Record{Member{ID, "2026-10-19T18:03:05+02:00", 57}}},
        {R"({"kind":"skip","session":"2026-10-19T18:02:41+02:00","code":"W3"})", Record{Skip{ID, "W3"}}},
        {R"({"kind":"pause","session":"2026-10-19T18:02:41+02:00"})", Record{Pause{ID}}},
        {R"({"kind":"resume","session":"2026-10-19T18:02:41+02:00"})", Record{Resume{ID}}},
        {R"({"kind":"end","session":"2026-10-19T18:02:41+02:00"})", Record{End{ID}}},
        {R"({"kind":"start","session":"s","n":4294967295,"codes":[]})", Record{Start{"s", 4294967295u, {}}}},
    };
    for (const auto& [line, record] : cases) {
        EXPECT_EQ(read(line), record) << line;
        EXPECT_EQ(write(record), line);
    }
}

TEST(JournalRecord, ReadableVariants) {
    // An object may have its keys in another order, space around it and keys its kind doesn't use,
    // such as a null codes on a pause. An array gives the kind first and then the fields by
    // position.
    const std::pair<std::string_view, Record> cases[] = {
        {R"({"session":"s","kind":"end"})", Record{End{"s"}}},
        {R"( {"n":3,"codes":["DR"],"session":"s","kind":"start"} )", Record{Start{"s", 3, {"DR"}}}},
        {R"({"kind":"member","session":"s","time":"t","shot_number":57,"club":"I7"})", Record{Member{"s", "t", 57}}},
        {R"({"kind":"skip","session":"s","code":"W3","time":1})", Record{Skip{"s", "W3"}}},
        {R"({"kind":"pause","session":"s","codes":null})", Record{Pause{"s"}}},
        {R"(["end","s"])", Record{End{"s"}}},
        {R"(["start","s",0,[]])", Record{Start{"s", 0, {}}}},
        {R"(["member","s","t",1])", Record{Member{"s", "t", 1}}},
    };
    for (const auto& [line, record] : cases) EXPECT_EQ(read(line), record) << line;
}

TEST(JournalRecord, UnreadableVariants) {
    // Numbers must be plain integers that fit uint32_t: 57.0 and 5e1 are refused although their
    // values are whole, and 4294967296 is one too large. A repeated key is refused even with the
    // same value, and an array needs the exact length: ["end"] is too short and ["end","s","x"]
    // too long.
    const std::string_view lines[] = {
        R"({"kind":"start","session":"s","n":10})",
        R"({"kind":"member","session":"s","time":"t"})",
        R"({"kind":"pause"})",
        R"({"kind":"member","session":"s","time":"t","shot_number":57.0})",
        R"({"kind":"member","session":"s","time":"t","shot_number":-1})",
        R"({"kind":"member","session":"s","time":"t","shot_number":4294967296})",
        R"({"kind":"member","session":"s","time":"t","shot_number":5e1})",
        R"({"kind":"member","session":"s","time":"t","shot_number":"57"})",
        R"({"kind":"start","session":"s","n":3,"codes":null})",
        R"({"kind":"start","session":"s","n":3,"codes":["DR",1]})",
        R"({"kind":"Start","session":"s"})",
        R"({"kind":"finish","session":"s"})",
        R"({"kind":"end","kind":"end","session":"s"})",
        R"({"kind":"end","session":"s","session":"t"})",
        R"({"kind":1,"session":"s"})",
        R"({"session":"s"})",
        R"({"kind":"end","session":null})",
        R"([])",
        R"(["end"])",
        R"(["end","s","x"])",
        R"(["member","s","t","1"])",
        R"("end")",
        R"(null)",
        R"(7)",
    };
    for (auto line : lines) EXPECT_FALSE(read(line)) << line;
}

TEST(JournalRecord, OddTextsSurviveTheJournalFile) {
    test_support::TempHome home;
    // The second record's time holds a real line break, which must be written as an escape: a raw
    // one would split the record over two lines.
    const std::vector<Record> records = {
        Record{Start{"id \"q\" \\ \u00e4", 5, {"I7", "\u00dc\"", "\\"}}},
        Record{Member{"id \"q\" \\ \u00e4", "t\u2013\n", 9}},
        Record{Skip{"id", "c\"\\\u00e9"}},
    };
    for (const auto& r : records) ASSERT_TRUE(premium::files::append_jsonl(JOURNAL, r));
    // A line that is not a record is skipped; the lines around it are still read.
    auto bytes = *test_support::read_file(home.data() / "premium" / "gapping-sessions.jsonl");
    // One past the first line break is where the second line starts, so the insert leaves whole
    // lines on both sides.
    const size_t second = bytes.find('\n') + 1;
    // This is valid JSON but no record: the kind is case-sensitive, and n and codes are missing.
    bytes.insert(second, "{\"kind\":\"Start\",\"session\":\"x\"}\n");
    test_support::write_file(home.data() / "premium" / "gapping-sessions.jsonl", bytes);
    auto back = premium::files::read_jsonl<Record>(JOURNAL);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, records);
}

}  // namespace
