// The record reader decodes straight from the bytes. Here it is held against the way records were
// read before: a whole JSON tree from json::parse, then the record taken from the tree. Over a
// corpus of writer lines, every JSON test-suite file put in the place of each value, and cut or
// damaged lines, both must give the same record or both must refuse.
#include "core/history/record.h"

#include "core/files/files.h"
#include "core/json/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "record_fixture.h"

using namespace kestrin;
using history::ShotRecord;

namespace {

// ---- The tree reader --------------------------------------------------------------------------

namespace tree {

// Integers and reals both pass, and null is refused; `opt_real` is the one that lets null through.
// On refusal `out` keeps its old value.
bool real(const json::Value& v, double& out) {
    if (!v.is_number()) return false;
    out = v.as_f64();
    return true;
}

// Null is a good value here: the comma expression empties the optional, then returns true. A
// number goes through a local double first, so the optional is filled only after the read has
// succeeded.
bool opt_real(const json::Value& v, std::optional<double>& out) {
    if (v.is_null()) return out.reset(), true;
    double d = 0;
    if (!real(v, d)) return false;
    out = d;
    return true;
}

// Nothing is converted: 0, 1 and null are refused. So `"excluded":null` fails, although leaving
// the key out is fine.
bool boolean(const json::Value& v, bool& out) {
    if (!v.is_bool()) return false;
    out = v.as_bool();
    return true;
}

bool string(const json::Value& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.str();
    return true;
}

// An empty string is not the same as null: `""` fills the optional with an empty text, null leaves
// it without a value.
bool opt_string(const json::Value& v, std::optional<std::string>& out) {
    if (v.is_null()) return out.reset(), true;
    if (!v.is_string()) return false;
    out = v.str();
    return true;
}

// The number must count as an integer and must also fit 32 bits. 4294967295 passes; 4294967296 is
// refused, and so is 1.0, although its value is whole.
bool u32(const json::Value& v, uint32_t& out) {
    if (!v.is_number() || !v.is_integer()) return false;
    auto n = v.as_u32();
    if (!n) return false;
    out = *n;
    return true;
}

// A reason comes as a string, `"SpinAxis"`, or as an object with that one name and a null value,
// `{"SpinAxis":null}`. The size is tested before the first member is touched, so `{}` is refused
// without reading past the end. A name that `misread_from_name` doesn't know refuses the whole
// record.
bool misread(const json::Value& v, std::optional<history::Misread>& out) {
    if (v.is_null()) return out.reset(), true;
    std::string_view name;
    if (v.is_string()) name = v.str();
    else if (v.is_object() && v.members().size() == 1 && v.members()[0].value.is_null()) name = v.members()[0].key;
    else return false;
    auto m = history::misread_from_name(name);
    if (!m) return false;
    out = *m;
    return true;
}

// Object form (keys in any order, unknown ones skipped, repeated ones refused) or positional form.
template <class Set>
bool fields(const json::Value& v, std::span<const std::string_view> keys, std::span<const bool> required,
            size_t min_items, Set&& set) {
    // An item's index is its key's index, so the order of `keys` is also the order of the array.
    // `min_items` does the work of `required` here: items may be left off at the end, but not in
    // the middle, where a null or a default has to hold the place. A record therefore takes 7 to
    // 11 items.
    if (v.is_array()) {
        const auto& items = v.items();
        if (items.size() < min_items || items.size() > keys.size()) return false;
        for (size_t i = 0; i < items.size(); ++i)
            if (!set(i, items[i])) return false;
        return true;
    }
    // The repeat check covers the whole object before a field is set, so `"x":1,"x":2` is refused
    // even though `x` is none of the known keys.
    if (!v.is_object() || v.first_duplicate()) return false;
    // Bit i stands for `keys[i]`. The longest table has 11 names, so 32 bits are enough; a table
    // of more than 32 would need a wider type.
    uint32_t seen = 0;
    for (const auto& m : v.members()) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != m.key) continue;
            if (!set(i, m.value)) return false;
            // Set after the value was taken, whatever that value was: an optional key given as
            // null counts as seen too.
            seen |= 1u << i;
            break;
        }
    }
    // Without `ball` bit 5 stays clear and the record is refused. Without `tempo` bit 7 stays
    // clear, which its `required` entry allows.
    for (size_t i = 0; i < keys.size(); ++i)
        if (required[i] && !(seen & (1u << i))) return false;
    return true;
}

// The order of each key table is a contract with the code below: entry i must name the field that
// entry i of the pointer array `f` points to. For the ball, index 2 is `TotalSpin` in both.
// Swapping two names in one place alone would read values into the wrong fields.
constexpr std::string_view BALL_KEYS[] = {"Speed", "SpinAxis", "TotalSpin", "BackSpin", "SideSpin", "HLA", "VLA"};
constexpr bool BALL_REQUIRED[] = {true, true, true, true, true, true, true};
constexpr std::string_view CLUB_KEYS[] = {"Speed", "SpeedAtImpact", "AngleOfAttack", "FaceToTarget", "Path"};
constexpr bool CLUB_REQUIRED[] = {true, true, true, true, true};
constexpr std::string_view TEMPO_KEYS[] = {"backswing", "downswing"};
constexpr bool TEMPO_REQUIRED[] = {true, true};
constexpr std::string_view RESULT_KEYS[] = {"carry", "total", "side", "apex", "descent", "to_pin"};
// The last entry is false because the distance to the pin may be left out; the five before it may
// not.
constexpr bool RESULT_REQUIRED[] = {true, true, true, true, true, false};
// The index here is the `case` number in `record` and the item's place in a positional line, so
// the three must change together.
constexpr std::string_view RECORD_KEYS[] = {"time", "shot_number", "club_code", "club_gspro", "delivered", "ball",
                                            "club", "tempo", "excluded", "gspro", "misread"};
// A key marked false that is left out never reaches the setter, so its field keeps the value a new
// `ShotRecord` starts with.
constexpr bool RECORD_REQUIRED[] = {true, true, false, false, true, true, false, false, false, false, false};

// Values land in `b` one by one, so a refusal halfway leaves it partly filled. That does no harm,
// since `record` then drops the whole record. With 7 keys and a minimum of 7, the positional form
// must have exactly seven items.
bool ball(const json::Value& v, GsBall& b) {
    double* f[] = {&b.Speed, &b.SpinAxis, &b.TotalSpin, &b.BackSpin, &b.SideSpin, &b.HLA, &b.VLA};
    return fields(v, BALL_KEYS, BALL_REQUIRED, 7, [&](size_t i, const json::Value& x) { return real(x, *f[i]); });
}

// Built in a local and moved over at the end, so the optional has a value only if all five numbers
// were read. Null gives a record without a club.
bool club(const json::Value& v, std::optional<GsClub>& out) {
    if (v.is_null()) return out.reset(), true;
    GsClub c;
    double* f[] = {&c.Speed, &c.SpeedAtImpact, &c.AngleOfAttack, &c.FaceToTarget, &c.Path};
    if (!fields(v, CLUB_KEYS, CLUB_REQUIRED, 5, [&](size_t i, const json::Value& x) { return real(x, *f[i]); }))
        return false;
    out = c;
    return true;
}

bool tempo(const json::Value& v, std::optional<Tempo>& out) {
    if (v.is_null()) return out.reset(), true;
    Tempo t;
    double* f[] = {&t.backswing, &t.downswing};
    if (!fields(v, TEMPO_KEYS, TEMPO_REQUIRED, 2, [&](size_t i, const json::Value& x) { return real(x, *f[i]); }))
        return false;
    out = t;
    return true;
}

// The pointer array holds the five required numbers; index 5 must take the other branch, both
// because `to_pin` accepts null and because `f[5]` would lie outside the array. An array of five
// items leaves `to_pin` empty.
bool result(const json::Value& v, std::optional<GsproResult>& out) {
    if (v.is_null()) return out.reset(), true;
    GsproResult r;
    double* f[] = {&r.carry, &r.total, &r.side, &r.apex, &r.descent};
    if (!fields(v, RESULT_KEYS, RESULT_REQUIRED, 5, [&](size_t i, const json::Value& x) {
            return i < 5 ? real(x, *f[i]) : opt_real(x, r.to_pin);
        }))
        return false;
    out = r;
    return true;
}

// Syntax is settled first: bad JSON anywhere in the text gives no record, even if the fault lies
// behind the last field. The minimum of 7 means that the shortest positional record ends with the
// club.
std::optional<ShotRecord> record(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return std::nullopt;
    ShotRecord r;
    const bool ok = fields(*doc, RECORD_KEYS, RECORD_REQUIRED, 7, [&](size_t i, const json::Value& v) {
        switch (i) {
            case 0: return string(v, r.time);
            case 1: return u32(v, r.shot_number);
            case 2: return opt_string(v, r.club_code);
            case 3: return opt_string(v, r.club_gspro);
            case 4: return boolean(v, r.delivered);
            case 5: return ball(v, r.ball);
            case 6: return club(v, r.club);
            case 7: return tempo(v, r.tempo);
            case 8: return boolean(v, r.excluded);
            case 9: return result(v, r.gspro);
            // Index 10, the misread reason. `fields` calls the setter with an index below the
            // number of keys, so nothing else arrives here.
            default: return misread(v, r.misread);
        }
    });
    if (!ok) return std::nullopt;
    return r;
}

}  // namespace tree

// ---- Comparing --------------------------------------------------------------------------------

// Tallies of one corpus, so that a corpus that never reads (or never refuses) shows itself.
struct Tally {
    // Both counts follow the tree reader's verdict and rise before the checks, so a line on which
    // the readers differ is counted as well.
    size_t read = 0;
    size_t refused = 0;
};

// Both readers give the same record (to the sign of a zero), or both refuse.
void expect_same(std::string_view text, Tally& tally, const std::string& what) {
    // The direct reader has two entrances, one that carries an error text and one that gives a
    // plain optional. Both are held against the tree.
    const auto want = tree::record(text);
    const auto got = history::record_from_str(text);
    const auto quiet = history::parse_line(text);
    if (want) {
        ++tally.read;
        ASSERT_TRUE(got) << what << ": " << got.error() << "\n" << text;
        // `==` on doubles takes 0.0 and -0.0 as equal, so the written text is compared besides the
        // records. An `ASSERT` leaves just this function; a caller that must stop its loop wraps
        // the call in `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_EQ(history::to_json(*got), history::to_json(*want)) << what << "\n" << text;
        ASSERT_EQ(*got, *want) << what;
        ASSERT_EQ(quiet, want) << what;
    } else {
        ++tally.refused;
        ASSERT_FALSE(got) << what << " reads, the tree reader refuses:\n" << text;
        ASSERT_FALSE(quiet) << what;
    }
}

// ---- The corpus -------------------------------------------------------------------------------

using test_support::full_record;

// Records as the writers make them, with numbers from every corner: long fractions, exponents,
// subnormals, the largest double, negative zero, infinity.
std::vector<ShotRecord> writer_records() {
    // `base_lines` takes element 0 as its short line, so the bare record has to stay first.
    std::vector<ShotRecord> out;
    ShotRecord bare;
    bare.time = "2026-01-02T03:04:05-08:00";
    bare.ball.Speed = 98.3;
    out.push_back(bare);
    out.push_back(full_record());
    // Some need all 17 digits to come back unchanged, such as 0.30000000000000004.
    // 9007199254740993 is 2^53 + 1, which no double holds, so the literal itself is already
    // rounded to the even neighbour.
    const double numbers[] = {0.1, -0.0, 1e-7, 1.5e-300, 5e-324, 1.7976931348623157e308, 123456789012345.6,
                              0.30000000000000004, 1e15, 1e16, 9007199254740993.0, -2.5e-5,
                              std::numeric_limits<double>::infinity(), 1.0 / 3, 2.675, 6480.5};
    uint32_t n = 0;
    for (double x : numbers) {
        ShotRecord r = full_record();
        // The unsigned sum may wrap. n = 0 gives 4294967295, the largest shot number; n = 1 gives
        // 613; n = 3 gives 1839 + 4294967292, which wraps to 1835.
        r.shot_number = n * 613u + (n % 3 == 0 ? 4294967295u - n : 0);
        r.ball.SpinAxis = x;
        // The sums make further corner values: negating -0.0 gives plain zero, three times the
        // largest double overflows to infinity, and a seventh of 5e-324 rounds to zero.
        r.ball.VLA = -x;
        r.club->Path = x * 3;
        r.tempo->downswing = x / 7;
        r.gspro->to_pin = n % 2 ? std::optional<double>(x) : std::nullopt;
        r.misread = static_cast<history::Misread>(n % 5);
        // The text mixes characters that need escaping in JSON with UTF-8 sequences of two, three
        // and four bytes.
        if (n % 4 == 1) r.club_code = "a\"b\\c\n\t\x01\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x8C";
        if (n % 4 == 2) r.club_gspro = "";
        // Must come after the lines above, which write through `club`, `tempo` and `gspro` and
        // need them filled.
        if (n % 3 == 1) r.club.reset(), r.tempo.reset(), r.gspro.reset(), r.misread.reset();
        r.excluded = n % 2 == 0;
        out.push_back(r);
        ++n;
    }
    return out;
}

using Members = std::vector<std::pair<std::string, std::string>>;

// Keys are quoted, but values are pasted in as they stand, so a broken value makes a broken line,
// which is what the suite files need. The comma is left out while `out` holds just the opening
// brace.
std::string object_text(const Members& members) {
    std::string out = "{";
    for (const auto& [k, v] : members) out += (out.size() > 1 ? "," : "") + json::quote(k) + ":" + v;
    return out + "}";
}

std::string array_text(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const auto& v : items) out += (out.size() > 1 ? "," : "") + v;
    return out + "]";
}

// A mark for "put the part's own members here". It is no JSON, so a line in which it was left
// standing would be refused.
constexpr std::string_view PART = "<part>";

// The full record's line as its members, the parts' members beside it, so that any value can be
// put in the place of any other.
struct Shape {
    Members record, ball, club, tempo, gspro;
    std::string misread = "\"SpinAxis\"";

    // Needs a record with all four parts, as `full_record` gives. The text comes from the writer,
    // so the parse is taken to succeed and `doc` is used without a test.
    static Shape of(const ShotRecord& r) {
        Shape s;
        const auto doc = json::parse(history::to_json(r));
        for (const auto& m : doc->members()) {
            Members* part = m.key == "ball"    ? &s.ball
                            : m.key == "club"  ? &s.club
                            : m.key == "tempo" ? &s.tempo
                            : m.key == "gspro" ? &s.gspro
                                               : nullptr;
            if (part) {
                for (const auto& pm : m.value.members()) part->emplace_back(pm.key, json::write(pm.value));
                s.record.emplace_back(m.key, PART);
            } else {
                s.record.emplace_back(m.key, json::write(m.value));
            }
        }
        return s;
    }

    // Fills in a copy, so the shape can be changed and written again. A part whose mark was
    // overwritten with other text no longer equals `PART` and goes out as that text.
    std::string line() const {
        Members members = record;
        for (auto& [k, v] : members) {
            if (v != PART) continue;
            v = object_text(k == "ball" ? ball : k == "club" ? club : k == "tempo" ? tempo : gspro);
        }
        return object_text(members);
    }

    // The pointers lead into this very object. After copying a shape, take them from the copy, or
    // the edits go to the old one.
    std::vector<Members*> parts() { return {&record, &ball, &club, &tempo, &gspro}; }
};

// The positional form of the full record, every part positional too.
std::vector<std::string> positional_items() {
    // Eleven items in the order of `RECORD_KEYS`. Whole numbers stand for reals in several places,
    // and the reason uses its object form.
    return {"\"t\"", "42", "\"I8\"", "\"I7\"", "true", "[120,-2.5,6500,6480.5,-350.25,1.2,18.3]",
            "[85.5,85,-3.1,0.5,-1]", "[0.85,0.3]", "true", "[150.5,160,-3.25,28,45.5,12]", "{\"SpinAxis\":null}"};
}

std::vector<std::pair<std::string, std::string>> suite_files() {
    std::vector<std::pair<std::string, std::string>> out;
    const auto dir = std::filesystem::path(KESTRIN_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        auto bytes = files::read_all(entry.path());
        // An unreadable file fails the test, but the remaining files are still tried.
        EXPECT_TRUE(bytes) << entry.path();
        if (bytes) out.emplace_back(entry.path().filename().string(), std::move(*bytes));
    }
    // A directory gives its entries in no fixed order; sorting by name makes the runs, and their
    // failures, come in the same order.
    std::sort(out.begin(), out.end());
    return out;
}

// Lines to cut and damage: object and positional forms, escaped keys, unknown keys deep down.
std::vector<std::string> base_lines() {
    const ShotRecord full = full_record();
    std::string unknown = history::to_json(full);
    // Goes in right after the opening brace, hence the comma at its end. The key `x` returns at
    // deeper levels, which is no repeat, since each time it sits in an object of its own.
    unknown.insert(1, R"("x":{"a":[1,-0.5e3,"\u00e9\ud83c\udfcc",true,null,{}],"x":{"x":[]}},)");
    std::string escaped = history::to_json(full);
    // Six characters, the name with its quotes, give way to the same name with its first letter
    // escaped. The raw string keeps the backslash for the JSON reader.
    escaped.replace(escaped.find("\"time\""), 6, R"("\u0074ime")");
    return {history::to_json(full), history::to_json(writer_records()[0]), array_text(positional_items()), unknown,
            escaped};
}

}  // namespace

TEST(RecordReader, MatchesTheTreeReaderOnWriterLines) {
    Tally tally;
    for (const auto& r : writer_records()) {
        const std::string line = history::to_json(r);
        expect_same(line, tally, "written");
        // Agreement alone would miss a mistake both readers share, so the result is also held
        // against the record that was written.
        ASSERT_EQ(history::parse_line(line), r) << line;
        // The same line with white space after every comma, colon and opening bracket.
        std::string spaced;
        // Space may go between tokens but not into a text, so the loop tracks whether it is inside
        // one. In `"a\"b"` the backslash sets `escaped`, and the quote after it doesn't end the
        // text.
        bool in_string = false;
        bool escaped = false;
        for (char c : line) {
            spaced += c;
            if (in_string) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == ',' || c == ':' || c == '{' || c == '[') {
                spaced += " \t\r\n";
            }
        }
        expect_same(spaced, tally, "spaced");
    }
    // Keys in reverse order, positional forms, escaped keys, unknown keys.
    Shape shape = Shape::of(full_record());
    for (Members* part : shape.parts()) std::reverse(part->begin(), part->end());
    expect_same(shape.line(), tally, "reversed");
    expect_same(array_text(positional_items()), tally, "positional");
    for (const auto& line : base_lines()) expect_same(line, tally, "base");
    // All these lines are good. Without this check, two readers that both refused one would pass
    // unnoticed.
    EXPECT_EQ(tally.refused, 0u);
}

TEST(RecordReader, MatchesTheTreeReaderWithEverySuiteFileInEveryPlace) {
    Tally tally;
    const Shape base = Shape::of(full_record());
    for (const auto& [name, text] : suite_files()) {
        expect_same(text, tally, name + " as the line");
        // In the place of each member of the record and of its parts, and as an unknown member.
        for (size_t p = 0; p < 5; ++p) {
            Shape shape = base;
            Members& part = *shape.parts()[p];
            // One step past the last member on purpose: that round appends an unknown key instead
            // of replacing a value.
            for (size_t i = 0; i <= part.size(); ++i) {
                Shape s = shape;
                Members& m = *s.parts()[p];
                if (i == m.size()) m.emplace_back("unknown", text);
                else m[i].second = text;  // for a part's key in the record, the whole part
                ASSERT_NO_FATAL_FAILURE(expect_same(s.line(), tally, name + " in part " + std::to_string(p) + " at " +
                                                                         std::to_string(i)));
            }
        }
        // As a misread name's value, and in each place of the positional form.
        Shape s = base;
        // The reason `Spin` is known, so the verdict hangs on the pasted value: null is accepted,
        // other values are not.
        for (auto& [k, v] : s.record)
            if (k == "misread") v = "{\"Spin\":" + text + "}";
        expect_same(s.line(), tally, name + " in the misread object");
        for (size_t i = 0; i < 11; ++i) {
            auto items = positional_items();
            items[i] = text;
            ASSERT_NO_FATAL_FAILURE(expect_same(array_text(items), tally, name + " at position " + std::to_string(i)));
        }
    }
    // With no files in the directory the loop would compare nothing and pass; these floors catch
    // that.
    EXPECT_GT(tally.read, 100u);
    EXPECT_GT(tally.refused, 1000u);
}

TEST(RecordReader, MatchesTheTreeReaderOnCutAndDamagedLines) {
    Tally tally;
    // The zero byte is added as a character, because a string built from a literal would end at
    // it. The bytes from 0x80 up are not valid UTF-8 on their own.
    const std::string replacements = std::string("\"\\{}[],:0-.eE+ \n\tntfx\x7F\x80\xBF\xC3\xFF") + '\0';
    for (const auto& line : base_lines()) {
        // Runs from the empty line up to and including the whole one.
        for (size_t n = 0; n <= line.size(); ++n)
            ASSERT_NO_FATAL_FAILURE(expect_same(line.substr(0, n), tally, "cut at " + std::to_string(n)));
        for (size_t i = 0; i < line.size(); ++i) {
            std::string dropped = line;
            dropped.erase(i, 1);
            ASSERT_NO_FATAL_FAILURE(expect_same(dropped, tally, "byte dropped at " + std::to_string(i)));
            std::string doubled = line;
            doubled.insert(i, 1, line[i]);
            ASSERT_NO_FATAL_FAILURE(expect_same(doubled, tally, "byte doubled at " + std::to_string(i)));
            // Not all changes do harm: a letter swapped inside a text, or a byte replaced by
            // itself, still reads. That is why both tallies must rise below.
            for (char c : replacements) {
                std::string changed = line;
                changed[i] = c;
                ASSERT_NO_FATAL_FAILURE(expect_same(changed, tally, "byte changed at " + std::to_string(i)));
            }
        }
    }
    EXPECT_GT(tally.read, 1000u);
    EXPECT_GT(tally.refused, 1000u);
}

TEST(RecordReader, MatchesTheTreeReaderAtTheEdgesOfTheRules) {
    // Seven different values, so two swapped fields would show.
    const std::string ball = R"({"Speed":1,"SpinAxis":2,"TotalSpin":3,"BackSpin":4,"SideSpin":5,"HLA":6,"VLA":7})";
    const std::string head = R"("time":"t","shot_number":1,"delivered":true,"ball":)" + ball;
    // No verdict is written beside a line; the readers only have to agree. The nesting lines sit
    // on both sides of the limit: the record is one level, so 126 brackets reach 127 and 127 reach
    // 128.
    const std::string lines[] = {
        "{" + head + R"(,"x":1,"x":2})",
        "{" + head + R"(,"x":1,"\u0078":2})",
        "{" + head + R"(,"\u0074ime":"u"})",
        "{" + head + R"(,"x":1,"y":{"x":2,"x":3}})",
        R"({"time":"t","shot_number":1,"delivered":true,"ball":{"Speed":1,"Sp\u0065ed":1,"SpinAxis":2,)"
        R"("TotalSpin":3,"BackSpin":4,"SideSpin":5,"HLA":6,"VLA":7}})",
        R"({"time":"t","shot_number":1,"delivered":true,"ball":{"q":0,"q":0,"Speed":1,"SpinAxis":2,)"
        R"("TotalSpin":3,"BackSpin":4,"SideSpin":5,"HLA":6,"VLA":7}})",
        R"({"time":"t","shot_number":-0,"delivered":true,"ball":)" + ball + "}",
        R"({"time":"t","shot_number":1E2,"delivered":true,"ball":)" + ball + "}",
        R"({"time":"t","shot_number":4294967296,"delivered":true,"ball":)" + ball + "}",
        R"({"time":"t","shot_number":18446744073709551616,"delivered":true,"ball":)" + ball + "}",
        R"({"time":"t","shot_number":01,"delivered":true,"ball":)" + ball + "}",
        "{" + head + R"(,"misread":{"Sp\u0069n":null}})",
        "{" + head + R"(,"misread":{"Spin":null,}})",
        "{" + head + R"(,"misread":{}})",
        "{" + head + R"(,"misread":"Sp\u0069n"})",
        "{" + head + R"(,"gspro":[1,2,3,4,5,null],"tempo":[1e400,-1e-400]})",
        "{" + head + R"(,"club":[1,2,3,4,5],"club":null})",
        "{" + head + ",\"x\":" + std::string(126, '[') + std::string(126, ']') + "}",
        "{" + head + ",\"x\":" + std::string(127, '[') + std::string(127, ']') + "}",
        "{" + head + ",\"x\":" + std::string(126, '{') + "}",
        "\xEF\xBB\xBF{" + head + "}",
        "{" + head + "}\x00",
    };
    Tally tally;
    for (const auto& line : lines) ASSERT_NO_FATAL_FAILURE(expect_same(line, tally, "edge"));
    EXPECT_GT(tally.read, 3u);
    EXPECT_GT(tally.refused, 10u);
}
