/*
 * Checks JSON reading and writing, largely by holding one route through the library against
 * another: json::parse is the yardstick for ObjectPuller and parse_prefix, and read_again is the
 * one for StreamReader. Small helpers turn results into plain strings and vectors, so that a fault
 * becomes text that can be compared with a literal. Other tests are tables of input and exact
 * expected output, including the wording and position of each error, so a changed message or
 * column count shows up here at once. The conformance tests take their input from the suite
 * directory and mostly gather failures into a list before asserting, so one run names several bad
 * files. The tests share no mutable state and can run in any order.
 */
#include "core/json/json.h"

#include "core/files/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/read_again.h"

using namespace kestrin;
using json::Position;
using json::Style;
using json::Value;
using Status = json::StreamRead::Status;

namespace {

// Builds `depth` opening brackets, the inner text and as many closing ones: nested(2, "1") is
// "[[1]]". The depth must not be negative, because the cast to size_t would turn it into an
// enormous count.
std::string nested(int depth, std::string_view inner = "") {
    return std::string(static_cast<size_t>(depth), '[') + std::string(inner) + std::string(static_cast<size_t>(depth), ']');
}

// Reduces a parse to one string for the error tables. A text that unexpectedly parses gives
// "(parsed)", which matches none of the expected messages, so it fails the comparison instead of
// dereferencing an error that isn't there.
std::string error_of(std::string_view text) {
    auto r = json::parse(text);
    return r ? std::string("(parsed)") : r.error().text();
}

// Members pulled one by one, or the error text that stopped the pulling.
struct Pulled {
    std::vector<json::Member> members;
    // Empty when the pulling reached the end of the object without a fault; `members` holds what
    // came before the fault otherwise.
    std::string error;
};

// Calls next() until it stops giving members and keeps those already received when a fault comes,
// which lets tests compare both the members and the error of one broken text.
Pulled pull_all(std::string_view text) {
    Pulled out;
    json::ObjectPuller puller(text);
    for (;;) {
        // There are three outcomes: an error, an empty optional for the end of the object, or a
        // member. The error has to be tested first, since the optional exists only when there is
        // none.
        auto next = puller.next();
        if (!next) {
            out.error = next.error().text();
            return out;
        }
        if (!*next) return out;
        // The first star opens the result, the second the optional inside it; the member is moved
        // out because `next` is dropped at the end of this pass.
        out.members.push_back(std::move(**next));
    }
}

// Whether `part` is what a read of a cut of `whole`'s text completed: values closed before the cut
// are equal, and each open container (`open` of them down the last-child line) holds the first
// elements or members of its counterpart, the last one open or whole.
bool completed_part_of(const Value& part, const Value& whole, int open) {
    // Nothing is open at this level, so the value was closed before the cut and must equal its
    // counterpart in full. Equality does not look at positions, which is why the next check
    // compares them separately for open containers.
    if (open == 0) return part == whole;
    if (part.type() != whole.type() || part.pos() != whole.pos()) return false;
    // Compares children pairwise and passes `open - 1` to the last one, 0 to the others. Take
    // [1,[2]] with open 2 against [1,[2,3],4]: the 1 must be equal, [2] is checked with open 1,
    // and inside it the 2 must be equal again. The missing 3 and 4 are allowed because `got` may
    // be shorter than `all`.
    const auto fits = [&](const auto& got, const auto& all, auto same) {
        if (got.size() > all.size()) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (!same(got[i], all[i], i + 1 == got.size() ? open - 1 : 0)) return false;
        // With no children there is nothing further down that could be open, so an empty container
        // fits only as the innermost open one. With open 2 an empty list would claim an open child
        // it doesn't have.
        return got.empty() ? open == 1 : true;
    };
    if (part.is_array())
        return fits(part.items(), whole.items(),
                    [](const Value& a, const Value& b, int o) { return completed_part_of(a, b, o); });
    // A key is complete once its member is kept, so key and key position must match exactly even
    // if the value is still open.
    if (part.is_object())
        return fits(part.members(), whole.members(), [](const json::Member& a, const json::Member& b, int o) {
            return a.key == b.key && a.key_pos == b.key_pos && completed_part_of(a.value, b.value, o);
        });
    // Strings, numbers, booleans and null cannot be open, so reaching this point with `open` above
    // 0 is a mismatch.
    return false;
}

// Picks the suite files whose names start with the given letter and an underscore: 'y' for must be
// accepted, 'n' for must be rejected, 'i' for either.
std::vector<std::filesystem::path> suite_files(char kind) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = std::filesystem::path(KESTRIN_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first so that both index reads stay within the name.
        if (name.size() > 2 && name[0] == kind && name[1] == '_') files.push_back(entry.path());
    }
    // A directory iterator gives entries in no specified order; sorting keeps failure lists the
    // same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// A file that can't be read records a test failure and yields an empty string, so the calling loop
// goes on with the remaining files.
std::string contents(const std::filesystem::path& path) {
    auto bytes = files::read_all(path);
    EXPECT_TRUE(bytes) << path;
    return bytes ? *bytes : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conformance with the JSON test suite
// ---------------------------------------------------------------------------------------------

TEST(JsonConformance, AcceptsEveryValidAndRejectsEveryInvalidSuiteFile) {
    const auto valid = suite_files('y');
    const auto invalid = suite_files('n');
    // The loops below would pass without checking anything if the directory were empty or the
    // prefix matched nothing. These lower bounds turn that into a failure.
    ASSERT_GT(valid.size(), 50u);
    ASSERT_GT(invalid.size(), 100u);

    std::vector<std::string> rejected, accepted;
    for (const auto& path : valid) {
        auto r = json::parse(contents(path));
        if (!r) rejected.push_back(path.filename().string() + ": " + r.error().text());
    }
    for (const auto& path : invalid)
        if (json::parse(contents(path))) accepted.push_back(path.filename().string());

    EXPECT_TRUE(rejected.empty()) << "valid files rejected:\n" << ::testing::PrintToString(rejected);
    EXPECT_TRUE(accepted.empty()) << "invalid files accepted:\n" << ::testing::PrintToString(accepted);
}

// Either verdict is fine for these files. What counts is that each read returns at all, and that a
// text which was accepted can be written and parsed again; the results of read_next and pull_all
// are therefore discarded.
TEST(JsonConformance, ImplementationDefinedSuiteFilesEndWithAResult) {
    const auto files = suite_files('i');
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const std::string text = contents(path);
        auto r = json::parse(text);
        if (r) {
            EXPECT_TRUE(json::parse(json::write(*r))) << path.filename();
        }
        (void)json::read_next(text);
        (void)pull_all(text);
    }
}

// Every cut of a valid text is either a whole value or a value still to come, never a fault.
TEST(JsonConformance, StreamReadOfEveryPrefixOfValidFilesIsNeverInvalid) {
    std::vector<std::string> faults;
    for (const auto& path : suite_files('y')) {
        const std::string text = contents(path);
        // Runs from the empty text up to and including the whole text. A top-level number at the
        // very end is still counted as incomplete there, which this loop permits because it looks
        // for Invalid alone.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            const auto r = json::read_next(std::string_view(text).substr(0, cut));
            if (r.status == Status::Invalid) {
                faults.push_back(path.filename().string() + " cut at " + std::to_string(cut) + ": " + r.error.text());
                // One cut per file is enough to report; later cuts of the same file would mostly
                // repeat the same fault.
                break;
            }
        }
        // The newline ends a top-level number. Without it "12" would be Incomplete, since more
        // digits could follow, and the assertion below would fail for files that hold just a
        // number.
        const auto whole = json::read_next(text + "\n");
        ASSERT_EQ(whole.status, Status::Value) << path.filename();
        EXPECT_EQ(whole.value, *json::parse(text)) << path.filename();
    }
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// A read that keeps what it completed stops at the fault parse reports, and at every cut of a
// valid text it holds exactly the values closed before the cut.
TEST(JsonConformance, PrefixReadAgreesWithParseAndKeepsWhatEveryCutCompleted) {
    for (char kind : {'y', 'n', 'i'}) {
        for (const auto& path : suite_files(kind)) {
            const std::string text = contents(path);
            const auto parsed = json::parse(text);
            const auto prefix = json::parse_prefix(text);
            if (parsed) {
                EXPECT_EQ(prefix.error, std::nullopt) << path.filename();
                EXPECT_EQ(prefix.value, *parsed) << path.filename();
                EXPECT_EQ(prefix.open, 0) << path.filename();
            } else {
                // Asserted, not merely expected, because the next line dereferences the optional
                // error.
                ASSERT_TRUE(prefix.error) << path.filename();
                EXPECT_EQ(prefix.error->text(), parsed.error().text()) << path.filename();
            }
        }
    }
    // The second half cuts valid files at each byte and compares what was kept with the whole
    // value, using `prefix.open` to tell which containers may be shorter.
    std::vector<std::string> wrong;
    for (const auto& path : suite_files('y')) {
        const std::string text = contents(path);
        const Value whole = *json::parse(text);
        const auto in_number = [](char c) { return std::strchr("0123456789.eE+-", c) != nullptr; };
        // Stops before the full length, as the uncut text was already compared with parse above.
        for (size_t cut = 0; cut < text.size(); ++cut) {
            // A number cut short is a whole number of the cut text.
            if (cut > 0 && in_number(text[cut - 1]) && in_number(text[cut])) continue;
            // For example "[[1],2]" cut after the comma keeps [[1]] with open 1: the inner list
            // closed before the cut and must be equal, while the outer one may lack its 2.
            const auto prefix = json::parse_prefix(std::string_view(text).substr(0, cut));
            // A cut inside a top-level scalar or in trailing white space completes it or nothing.
            if (prefix.open == 0 && (prefix.value == whole || prefix.value.is_null())) continue;
            // Reached for containers that are still open, and for a closed value that is neither
            // null nor equal to the whole, which then fails inside on the equality test.
            if (!completed_part_of(prefix.value, whole, prefix.open)) {
                wrong.push_back(path.filename().string() + " cut at " + std::to_string(cut) + ": " +
                                json::write(prefix.value));
                break;
            }
        }
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// Pulling members agrees with reading the whole object: same members, same first error.
TEST(JsonConformance, ObjectPullerAgreesWithParseOnSuiteObjects) {
    for (char kind : {'y', 'n', 'i'}) {
        for (const auto& path : suite_files(kind)) {
            const std::string text = contents(path);
            const size_t first = text.find_first_not_of(" \t\r\n");
            // Skips texts that don't begin with an object. The puller answers those with "expected
            // `{`", while parse may accept them or report something else, so the two could not
            // agree.
            if (first == std::string::npos || text[first] != '{') continue;
            const auto parsed = json::parse(text);
            const auto pulled = pull_all(text);
            if (parsed) {
                EXPECT_EQ(pulled.error, "") << path.filename();
                EXPECT_EQ(pulled.members, parsed->members()) << path.filename();
            } else {
                // Compares error texts alone: parse returns no value on a fault, so there are no
                // members to hold the pulled ones against.
                EXPECT_EQ(pulled.error, parsed.error().text()) << path.filename();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

TEST(Json, ObjectsKeepDuplicateMembersInDocumentOrder) {
    auto v = json::parse(R"({"b":1,"a":2,"b":3,"c":{"x":true,"x":false}})");
    ASSERT_TRUE(v);
    const auto& m = v->members();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].key, "b");
    EXPECT_EQ(m[1].key, "a");
    EXPECT_EQ(m[2].key, "b");
    EXPECT_EQ(m[2].value.number_text(), "3");
    // find gives the first member with the key, so the later "b":3 stays hidden from it and can be
    // reached through members() alone.
    EXPECT_EQ(v->find("b")->number_text(), "1");
    EXPECT_EQ(v->find("z"), nullptr);
    ASSERT_NE(v->first_duplicate(), nullptr);
    // The pointer leads to the repeat, not to the first use of the key: "b" at index 0 is the
    // original and index 2 the duplicate. It points into the value's own member list, hence the
    // comparison of addresses.
    EXPECT_EQ(v->first_duplicate(), &m[2]);
    // The pair of "x" members is found by asking the inner object itself; the outer call above
    // answered with its own "b".
    EXPECT_NE(v->find("c")->first_duplicate(), nullptr);
    EXPECT_EQ(json::parse(R"({"a":1,"b":2})")->first_duplicate(), nullptr);
    EXPECT_EQ(json::write(*v), R"({"b":1,"a":2,"b":3,"c":{"x":true,"x":false}})");
}

TEST(Json, NumbersKeepTheirTextAndCheckRanges) {
    using std::nullopt;
    // One number text and what each accessor must return for it. A nullopt means that the text
    // isn't an integer or that its value doesn't fit the type.
    struct Case {
        const char* text;
        bool integer;
        std::optional<int64_t> i64;
        std::optional<uint64_t> u64;
        std::optional<uint32_t> u32;
        std::optional<uint8_t> u8;
        double f64;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Whether a number is an integer depends on its spelling, so 120.0 and 1e2 are none although
    // their values are whole. The rows walk over the edge of each type: 255 fits u8 and 256
    // doesn't, and 18446744073709551616 is one past the largest uint64_t but remains an integer
    // with a double value. Overflow and underflow are not errors: 123456789e302 is about 1.2e310,
    // above the largest double, and becomes infinity, while 1e-400 becomes zero. A zero mantissa
    // stays zero however large the exponent.
    const Case cases[] = {
        {"120", true, 120, 120, 120, 120, 120.0},
        {"120.0", false, nullopt, nullopt, nullopt, nullopt, 120.0},
        {"1e2", false, nullopt, nullopt, nullopt, nullopt, 100.0},
        {"1E+2", false, nullopt, nullopt, nullopt, nullopt, 100.0},
        {"0", true, 0, 0, 0, 0, 0.0},
        {"-0", true, 0, 0, 0, 0, -0.0},
        {"-1", true, -1, nullopt, nullopt, nullopt, -1.0},
        {"255", true, 255, 255, 255, 255, 255.0},
        {"256", true, 256, 256, 256, nullopt, 256.0},
        {"4294967295", true, 4294967295, 4294967295u, 4294967295u, nullopt, 4294967295.0},
        {"4294967296", true, 4294967296, 4294967296u, nullopt, nullopt, 4294967296.0},
        {"9223372036854775807", true, INT64_MAX, 9223372036854775807u, nullopt, nullopt, 9223372036854775807.0},
        {"-9223372036854775808", true, INT64_MIN, nullopt, nullopt, nullopt, -9223372036854775808.0},
        {"9223372036854775808", true, nullopt, 9223372036854775808u, nullopt, nullopt, 9223372036854775808.0},
        {"-9223372036854775809", true, nullopt, nullopt, nullopt, nullopt, -9223372036854775809.0},
        {"18446744073709551615", true, nullopt, UINT64_MAX, nullopt, nullopt, 18446744073709551615.0},
        {"18446744073709551616", true, nullopt, nullopt, nullopt, nullopt, 18446744073709551616.0},
        {"0.5", false, nullopt, nullopt, nullopt, nullopt, 0.5},
        {"-2.5e-3", false, nullopt, nullopt, nullopt, nullopt, -0.0025},
        {"1e400", false, nullopt, nullopt, nullopt, nullopt, inf},
        {"-1e400", false, nullopt, nullopt, nullopt, nullopt, -inf},
        {"123456789e302", false, nullopt, nullopt, nullopt, nullopt, inf},
        {"1e-400", false, nullopt, nullopt, nullopt, nullopt, 0.0},
        {"-0.000001e-400", false, nullopt, nullopt, nullopt, nullopt, -0.0},
        {"100000000000000000000000000000000000000e-400", false, nullopt, nullopt, nullopt, nullopt, 0.0},
        {"1e99999999999999999999", false, nullopt, nullopt, nullopt, nullopt, inf},
        {"0e99999999999999999999", false, nullopt, nullopt, nullopt, nullopt, 0.0},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        ASSERT_TRUE(v->is_number()) << c.text;
        EXPECT_EQ(v->number_text(), c.text);
        EXPECT_EQ(v->is_integer(), c.integer) << c.text;
        EXPECT_EQ(v->as_i64(), c.i64) << c.text;
        EXPECT_EQ(v->as_u64(), c.u64) << c.text;
        EXPECT_EQ(v->as_u32(), c.u32) << c.text;
        EXPECT_EQ(v->as_u8(), c.u8) << c.text;
        EXPECT_EQ(v->as_f64(), c.f64) << c.text;
        // 0.0 and -0.0 compare equal, so the line above can't tell them apart; the sign bit does,
        // for "-0" and for a negative number that underflows to zero.
        EXPECT_EQ(std::signbit(v->as_f64()), std::signbit(c.f64)) << c.text;
    }
    // Non-numbers are no integers.
    for (const char* text : {"\"5\"", "true", "null", "[5]"}) {
        // A string holding digits is not converted, and a list with one number does not stand for
        // that number.
        auto v = json::parse(text);
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->is_integer()) << text;
        EXPECT_EQ(v->as_i64(), std::nullopt) << text;
        EXPECT_EQ(v->as_u8(), std::nullopt) << text;
    }
}

TEST(Json, BuiltNumbersWriteTheirShortestText) {
    // The magnitude of INT64_MIN is one more than INT64_MAX, so a writer that negated the value
    // before printing its digits would overflow on this input.
    EXPECT_EQ(Value::number(int64_t{INT64_MIN}).number_text(), "-9223372036854775808");
    EXPECT_EQ(Value::number(uint64_t{UINT64_MAX}).number_text(), "18446744073709551615");
    EXPECT_EQ(Value::number(-7).number_text(), "-7");
    EXPECT_EQ(Value::number(7u).number_text(), "7");
    EXPECT_TRUE(Value::number(7).is_integer());
    // The added ".0" keeps a real a real: written as "120" it would read back as an integer and no
    // longer equal the original by text.
    EXPECT_EQ(Value::number(120.0).number_text(), "120.0");
    EXPECT_FALSE(Value::number(120.0).is_integer());
    // A float needs its own shortest form. Widened to double first, 0.1f would be written as
    // 0.10000000149011612.
    EXPECT_EQ(Value::number_f32(0.1f).number_text(), "0.1");
    // JSON has no spelling for NaN or infinity, so building a number from one gives null; callers
    // can't assume that number() returns a number.
    EXPECT_TRUE(Value::number(std::nan("")).is_null());
    EXPECT_TRUE(Value::number(-std::numeric_limits<double>::infinity()).is_null());
    EXPECT_TRUE(Value::number_f32(std::numeric_limits<float>::infinity()).is_null());
    EXPECT_EQ(Value::number_text("-1.5e3").as_f64(), -1500.0);
}

TEST(Json, StringsDecodeEscapesAndKeepUtf8) {
    // The wanted text is a std::string because one case holds a zero byte, at which a plain C
    // string would end.
    struct Case { const char* text; std::string want; };
    // The surrogate pair combines as 0x10000 + (0xD834 - 0xD800) * 0x400 + (0xDD1E - 0xDC00) =
    // 0x1D11E, which is F0 9D 84 9E in UTF-8. The byte 0x7F may stand unescaped, as JSON bars just
    // the control characters below 0x20.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud834\udd1e")", "\xF0\x9D\x84\x9E"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {"\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8F\x8C\"", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8F\x8C"},
        {"\"\x7F\"", "\x7F"},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        ASSERT_TRUE(v) << c.text << ": " << v.error().text();
        EXPECT_EQ(v->str(), c.want) << c.text;
    }
}

TEST(Json, DescribesValuesForErrorTexts) {
    struct Case { const char* text; const char* want; };
    // Numbers are described by spelling, so 2e3 is a floating point although it is whole. Lists
    // and objects are named by kind without their contents, which keeps error texts short for
    // large values.
    const Case cases[] = {
        {R"("abc")", "string \"abc\""}, {"5", "integer `5`"},     {"1.5", "floating point `1.5`"},
        {"2e3", "floating point `2e3`"}, {"true", "boolean `true`"}, {"false", "boolean `false`"},
        {"null", "null"},                {"[1]", "sequence"},       {"{}", "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::parse(c.text)->describe(), c.want) << c.text;
}

TEST(Json, EqualityIsStructuralWithNumbersByText) {
    // The second text has blanks that shift the values to other columns, so this also shows that
    // positions take no part in equality.
    EXPECT_EQ(*json::parse(R"({"a":[1,"x",null]})"), *json::parse(" { \"a\" : [ 1 , \"x\" , null ] } "));
    EXPECT_NE(*json::parse("1"), *json::parse("1.0"));
    // Members are compared in order. Two objects with the same members in another order are
    // different values, and code that wants them equal has to compare their sorted text.
    EXPECT_NE(*json::parse(R"({"a":1,"b":2})"), *json::parse(R"({"b":2,"a":1})"));
    EXPECT_NE(*json::parse("[]"), *json::parse("{}"));
    EXPECT_NE(*json::parse("true"), *json::parse("false"));
}

// ---------------------------------------------------------------------------------------------
// Positions and errors
// ---------------------------------------------------------------------------------------------

TEST(Json, ValuesCarryLineAndCharacterColumn) {
    // Columns count characters: "é" and "🏌" are one column each.
    const std::string text = "{\n  \"n\u00e9\": \"\xF0\x9F\x8F\x8C\", \"x\": [1, true],\n\t\"y\": {\"z\": null}\n}";
    auto v = json::parse(text);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->pos(), (Position{1, 1}));
    const auto& m = v->members();
    EXPECT_EQ(m[0].key_pos, (Position{2, 3}));
    EXPECT_EQ(m[0].value.pos(), (Position{2, 9}));
    EXPECT_EQ(m[1].key_pos, (Position{2, 14}));
    EXPECT_EQ(m[1].value.pos(), (Position{2, 19}));
    EXPECT_EQ(m[1].value.items()[0].pos(), (Position{2, 20}));
    EXPECT_EQ(m[1].value.items()[1].pos(), (Position{2, 23}));
    EXPECT_EQ(m[2].key_pos, (Position{3, 2}));
    EXPECT_EQ(m[2].value.pos(), (Position{3, 7}));
    EXPECT_EQ(m[2].value.members()[0].value.pos(), (Position{3, 13}));
    // A value that was built, not parsed, has the position of the start of a text.
    EXPECT_EQ(Value::number(3).pos(), (Position{1, 1}));
}

TEST(Json, ErrorsNameTheFaultAndWhereItIs) {
    // The text is a std::string so that the last case can hold a zero byte.
    struct Case { std::string text; const char* want; };
    // The position is where reading had to stop, and what that means depends on the fault. A
    // trailing comma is reported at the closing bracket, so "[1,]" gives column 4. A wrong literal
    // is reported at its first character ("nulx" at 1), but one that merely ends early at the end
    // of the text ("nul" at 4). A bad escape is placed at the offending character, whereas a lone
    // surrogate is placed at the backslash of its first escape. Invalid UTF-8 is reported where
    // the broken sequence begins.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"  \n ", "EOF while parsing a value at line 2 column 2"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 , \n }", "trailing comma at line 2 column 2"},
        {"[01]", "invalid number at line 1 column 3"},
        {"-01", "invalid number at line 1 column 3"},
        {"1.x", "invalid number at line 1 column 3"},
        {"[1e]", "invalid number at line 1 column 4"},
        {"-a", "invalid number at line 1 column 2"},
        {".5", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"-", "EOF while parsing a value at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,,2]", "expected value at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\uDC00\"", "invalid unicode code point at line 1 column 2"},
        {"\"\\uD800\"", "invalid unicode code point at line 1 column 2"},
        {"\"\\uD800\\n\"", "invalid unicode code point at line 1 column 2"},
        {"\"\\uD800\\u0041\"", "invalid unicode code point at line 1 column 2"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"\"\xC3\xA9\xFF\"", "invalid UTF-8 at line 1 column 3"},
        {"\"\xC0\xAF\"", "invalid UTF-8 at line 1 column 2"},           // overlong
        {"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},       // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},   // above U+10FFFF
        {"\"\xE2\x82\"", "invalid UTF-8 at line 1 column 2"},           // cut sequence
        {"\"abc", "EOF while parsing a string at line 1 column 5"},
        {"\"ab\\", "EOF while parsing a string at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 5"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 6"},
        {"[1", "EOF while parsing a list at line 1 column 3"},
        {"[1,", "EOF while parsing a list at line 1 column 4"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
        {"[\"\xC3\xA9\", x]", "expected value at line 1 column 7"},
        {"nul", "EOF while parsing a value at line 1 column 4"},
        {"nulx", "expected value at line 1 column 1"},
        {"True", "expected value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"[\f]", "expected value at line 1 column 2"},
        {"'a'", "expected value at line 1 column 1"},
        {"[1]]", "trailing characters at line 1 column 4"},
        {std::string("[1,\0]", 5), "expected value at line 1 column 4"},
    };
    // PrintToString escapes the unprintable bytes, so a failing case with broken UTF-8 or a zero
    // byte can still be recognised in the output.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.want) << ::testing::PrintToString(c.text);
    EXPECT_EQ((json::Error{"trailing comma", {2, 5}}.text()), "trailing comma at line 2 column 5");
}

TEST(Json, NestingDeeperThanTheLimitIsAnErrorOnEveryRead) {
    EXPECT_TRUE(json::parse(nested(json::MAX_DEPTH)));
    // Each bracket takes one column, so an error at column 128 means that 127 levels are accepted
    // and the next opening bracket is refused.
    EXPECT_EQ(error_of(nested(json::MAX_DEPTH + 1)), "recursion limit exceeded at line 1 column 128");

    // The same limit for objects. A level takes five characters, so 127 of them fill 635 columns
    // and the brace that goes too deep is at 636. The scalar 1 at the bottom adds no level, which
    // is why the text just below parses.
    std::string objects;
    for (int i = 0; i < json::MAX_DEPTH; ++i) objects += "{\"a\":";
    EXPECT_TRUE(json::parse(objects + "1" + std::string(json::MAX_DEPTH, '}')));
    EXPECT_EQ(error_of(objects + "{}" + std::string(json::MAX_DEPTH, '}')),
              "recursion limit exceeded at line 1 column 636");

    // Huge inputs end in the same error instead of overflowing the stack.
    const std::string deep(100'000, '[');
    EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 128");
    // The second brace stands where a key must be, so this text fails at column 2 long before its
    // depth matters. Reaching the limit needs a key at every level, as in the next text: four
    // characters each, 127 * 4 + 1 = 509.
    EXPECT_EQ(error_of(std::string(100'000, '{') ), "key must be a string at line 1 column 2");
    std::string deep_objects;
    for (int i = 0; i < 100'000; ++i) deep_objects += "{\"\":";
    EXPECT_EQ(error_of(deep_objects), "recursion limit exceeded at line 1 column 509");

    // A deep stream is a fault, not a value still to come.
    const auto r = json::read_next(deep);
    EXPECT_EQ(r.status, Status::Invalid);
    EXPECT_EQ(r.error.message, "recursion limit exceeded");
    EXPECT_EQ(json::read_next(nested(json::MAX_DEPTH)).status, Status::Value);

    // Members of a pulled object sit one level down.
    EXPECT_EQ(pull_all("{\"a\":" + nested(json::MAX_DEPTH - 1) + "}").error, "");
    EXPECT_EQ(pull_all("{\"a\":" + nested(json::MAX_DEPTH) + "}").error,
              "recursion limit exceeded at line 1 column 132");
    EXPECT_EQ(pull_all("{\"a\":" + deep).error, "recursion limit exceeded at line 1 column 132");
}

// ---------------------------------------------------------------------------------------------
// ObjectPuller
// ---------------------------------------------------------------------------------------------

TEST(JsonObjectPuller, GivesMembersInOrderBeforeALaterFault) {
    json::ObjectPuller puller("{\"b\": 1,\n \"a\": [true],\n \"b\": 2,\n \"c\": }");
    std::vector<std::string> seen;
    // The three complete members arrive although the text is broken further on, which a full parse
    // would refuse as a whole. The repeated "b" is delivered as a member of its own.
    for (int i = 0; i < 3; ++i) {
        auto next = puller.next();
        ASSERT_TRUE(next) << next.error().text();
        ASSERT_TRUE(next->has_value());
        seen.push_back((*next)->key + "=" + json::write((*next)->value));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"b=1", "a=[true]", "b=2"}));
    auto fault = puller.next();
    ASSERT_FALSE(fault);
    EXPECT_EQ(fault.error().text(), "expected value at line 4 column 7");
    // The fault stays.
    auto again = puller.next();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), "expected value at line 4 column 7");
}

TEST(JsonObjectPuller, PositionsMatchTheWholeText) {
    const std::string text = "  {\n  \"\xC3\xA9\": 1, \"k\":\n    \"v\"\n}\n";
    auto pulled = pull_all(text);
    ASSERT_EQ(pulled.error, "");
    ASSERT_EQ(pulled.members.size(), 2u);
    EXPECT_EQ(pulled.members[0].key_pos, (Position{2, 3}));
    EXPECT_EQ(pulled.members[0].value.pos(), (Position{2, 8}));
    EXPECT_EQ(pulled.members[1].key_pos, (Position{2, 11}));
    EXPECT_EQ(pulled.members[1].value.pos(), (Position{3, 5}));
}

TEST(JsonObjectPuller, EndsAtTheClosingBraceAndChecksWhatFollows) {
    struct Case { const char* text; size_t members; const char* error; };
    // `members` is the number delivered before the end or the fault. What follows the closing
    // brace is examined by the call that would report the end, so `{"a":1} x` gives its member
    // first and then fails. A list at the top level is refused here although parse accepts it.
    const Case cases[] = {
        {"{}", 0, ""},
        {" \n{ } \r\n", 0, ""},
        {"{\"a\":{\"x\":[1,2]},\"a\":null}", 2, ""},
        {"{\"a\":1} x", 1, "trailing characters at line 1 column 9"},
        {"{\"a\":1}{}", 1, "trailing characters at line 1 column 8"},
        {"{} x", 0, "trailing characters at line 1 column 4"},
        {"{\"a\":1,}", 1, "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", 1, "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1", 1, "EOF while parsing an object at line 1 column 7"},
        {"{\"a\":1,", 1, "EOF while parsing an object at line 1 column 8"},
        {"{", 0, "EOF while parsing an object at line 1 column 2"},
        {"{1:2}", 0, "key must be a string at line 1 column 2"},
        {"[1]", 0, "expected `{` at line 1 column 1"},
        {"", 0, "EOF while parsing a value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const auto pulled = pull_all(c.text);
        EXPECT_EQ(pulled.members.size(), c.members) << c.text;
        EXPECT_EQ(pulled.error, c.error) << c.text;
    }
    // Once the end was reported, further calls report it again, so a loop that calls next() once
    // too often does no harm.
    json::ObjectPuller done("{\"a\":1}");
    ASSERT_TRUE(done.next());
    ASSERT_EQ(done.next().value(), std::nullopt);
    EXPECT_EQ(done.next().value(), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Reading what was completed before a fault
// ---------------------------------------------------------------------------------------------

TEST(JsonPrefix, KeepsTheValuesCompletedBeforeTheFault) {
    // `kept` is the completed part in compact form, `open` the number of containers not yet closed
    // at the stop, and an empty `error` means that the text was whole.
    struct Case { const char* text; const char* kept; int open; const char* error; };
    // In the first case the outer list, the object and the inner list are open, hence 3; `nul` is
    // no finished value and leaves no trace. A member without a value is dropped but its object
    // stays, so `[{"k": }]` keeps [{}]. An `open` of 0 does not mean success: `{"a": 1} x` has a
    // closed value and an error, and "tru" gives null with an error, so callers must look at
    // `error` as well.
    const Case cases[] = {
        {R"([1, 2, {"a": [true, nul)", R"([1,2,{"a":[true]}])", 3, "EOF while parsing a value at line 1 column 24"},
        {R"({"a": 1, "b": )", R"({"a":1})", 1, "EOF while parsing a value at line 1 column 15"},
        {R"({"a": {"b": 1}, "c": [2, 3], )", R"({"a":{"b":1},"c":[2,3]})", 1,
         "EOF while parsing an object at line 1 column 30"},
        {R"({"a": [1, 2,]})", R"({"a":[1,2]})", 2, "trailing comma at line 1 column 13"},
        {R"([[1], "x)", "[[1]]", 1, "EOF while parsing a string at line 1 column 9"},
        {R"([{"k": }])", "[{}]", 2, "expected value at line 1 column 8"},
        {R"({"a": 1, 2: 3})", R"({"a":1})", 1, "key must be a string at line 1 column 10"},
        {"[1 2]", "[1]", 1, "expected `,` or `]` at line 1 column 4"},
        {"[\n[],\n{\"x\": \"\\q\"}]", "[[],{}]", 2, "invalid escape at line 3 column 9"},
        {"{", "{}", 1, "EOF while parsing an object at line 1 column 2"},
        {"tru", "null", 0, "EOF while parsing a value at line 1 column 4"},
        {"", "null", 0, "EOF while parsing a value at line 1 column 1"},
        {R"({"a": 1} x)", R"({"a":1})", 0, "trailing characters at line 1 column 10"},
        {R"([1, {"b": null}])", R"([1,{"b":null}])", 0, ""},
    };
    for (const auto& c : cases) {
        const auto prefix = json::parse_prefix(c.text);
        EXPECT_EQ(json::write(prefix.value), c.kept) << c.text;
        EXPECT_EQ(prefix.open, c.open) << c.text;
        EXPECT_EQ(prefix.error ? prefix.error->text() : "", c.error) << c.text;
    }
}

TEST(JsonPrefix, OpenContainersRunDownTheLastChildWithTheirPositions) {
    const auto prefix = json::parse_prefix("{\"a\": 1,\n \"b\": [{}, {\"c\": [5, ");
    // Asserted because the count decides how far open_containers walks and which elements are read
    // below. The four are the outer object, the list of "b", the second object in it and the list
    // of "c".
    ASSERT_EQ(prefix.open, 4);
    // The result runs from the outermost container to the innermost and holds pointers into
    // `prefix.value`, so that value must stay alive and unmoved while they are used.
    const auto open = json::open_containers(prefix.value, prefix.open);
    ASSERT_EQ(open.size(), 4u);
    EXPECT_EQ(open[0], &prefix.value);
    EXPECT_EQ(json::write(*open[1]), R"([{},{"c":[5]}])");
    EXPECT_EQ(open[1]->pos(), (Position{2, 7}));
    EXPECT_EQ(json::write(*open[2]), R"({"c":[5]})");
    EXPECT_EQ(open[2]->pos(), (Position{2, 12}));
    EXPECT_EQ(json::write(*open[3]), "[5]");
    EXPECT_EQ(open[3]->pos(), (Position{2, 18}));
    // The closed {} before them is not open.
    EXPECT_EQ(std::count(open.begin(), open.end(), &open[1]->items()[0]), 0);
    // With nothing open, even the top-level value is left out, although it is a container.
    EXPECT_TRUE(json::open_containers(prefix.value, 0).empty());
}

TEST(JsonPrefix, NestingDeeperThanTheLimitStopsWithEveryLevelOpen) {
    // The bracket that breaks the limit is not kept: 127 lists are open and the fault is at the
    // 128th. Writing the kept value closes them all, which gives the same text as
    // nested(MAX_DEPTH).
    const auto deep = json::parse_prefix(std::string(100'000, '['));
    ASSERT_TRUE(deep.error);
    EXPECT_EQ(deep.error->text(), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(deep.open, json::MAX_DEPTH);
    EXPECT_EQ(json::open_containers(deep.value, deep.open).size(), static_cast<size_t>(json::MAX_DEPTH));
    EXPECT_EQ(json::write(deep.value), nested(json::MAX_DEPTH));

    const auto limit = json::parse_prefix(nested(json::MAX_DEPTH));
    EXPECT_EQ(limit.error, std::nullopt);
    EXPECT_EQ(limit.open, 0);
}

TEST(JsonObjectPuller, KeepsTheMemberAFaultStoppedInsideOf) {
    json::ObjectPuller puller(R"({"a": 1, "b": [1, {"c": 2}, {"d": ]}, "e": 3})");
    ASSERT_TRUE(puller.next());
    // A member that was pulled whole is not a partial one, so nothing is set until a fault stops
    // inside a value.
    EXPECT_EQ(puller.partial(), std::nullopt);
    auto fault = puller.next();
    ASSERT_FALSE(fault);
    EXPECT_EQ(fault.error().text(), "expected value at line 1 column 35");
    ASSERT_TRUE(puller.partial());
    EXPECT_EQ(puller.partial()->member.key, "b");
    EXPECT_EQ(puller.partial()->member.key_pos, (Position{1, 10}));
    EXPECT_EQ(json::write(puller.partial()->member.value), R"([1,{"c":2},{}])");
    // Counts from the member's value down: the list of "b" and the object that lacks a value for
    // "d". The object being pulled is open too but isn't included, so the number fits
    // open_containers on `member.value`.
    EXPECT_EQ(puller.partial()->open, 2);

    // A scalar cut short, a fault in a key or between members leaves nothing partial.
    for (const char* text : {R"({"a": tru})", R"({"a": 1, "b)", R"({"a": [1] "b": 2})", R"({"a": [1]} x)"}) {
        // Each of these texts ends in a fault; the loop also stops at a regular end, so it can't
        // run on if one of them were accepted.
        json::ObjectPuller p(text);
        while (true) {
            auto next = p.next();
            if (!next || !*next) break;
        }
        EXPECT_EQ(p.partial(), std::nullopt) << text;
    }
}

// ---------------------------------------------------------------------------------------------
// Stream reads
// ---------------------------------------------------------------------------------------------

TEST(JsonReadNext, TellsValuesIncompleteAndInvalidApart) {
    // `consumed` is the number of bytes to drop from the front of the buffer before the next read,
    // and 0 unless a value was read.
    struct Case { std::string bytes; Status status; size_t consumed; };
    // Leading blanks count as consumed and trailing ones don't: four blanks and seven characters
    // make 11. A number is finished only when another byte follows it, so "12" waits while "12,"
    // gives 2 bytes, and the comma is left for the next read to judge. Literals, strings and
    // containers end by themselves. A cut escape or UTF-8 sequence is incomplete as long as some
    // continuation would be valid, and invalid from the first byte that rules this out. The last
    // row keeps just the opening brackets, one more than allowed.
    const Case cases[] = {
        {"{\"a\":1}{\"b\":2}", Status::Value, 7},
        {" \r\n\t{\"a\":1} ", Status::Value, 11},
        {"[1]\n", Status::Value, 3},
        {"12 ", Status::Value, 2},
        {"12,", Status::Value, 2},
        {"\"s\"", Status::Value, 3},
        {"true", Status::Value, 4},
        {"null{", Status::Value, 4},
        {"", Status::Incomplete, 0},
        {" \n \r\t", Status::Incomplete, 0},
        {"{", Status::Incomplete, 0},
        {"{\"a\"", Status::Incomplete, 0},
        {"{\"a\":", Status::Incomplete, 0},
        {"{\"a\":1,", Status::Incomplete, 0},
        {"{\"a\":tr", Status::Incomplete, 0},
        {"[12", Status::Incomplete, 0},
        {"12", Status::Incomplete, 0},
        {"-", Status::Incomplete, 0},
        {"1.", Status::Incomplete, 0},
        {"1.5", Status::Incomplete, 0},
        {"1e+", Status::Incomplete, 0},
        {"\"ab", Status::Incomplete, 0},
        {"\"\\", Status::Incomplete, 0},
        {"\"\\u12", Status::Incomplete, 0},
        {"\"\\ud834", Status::Incomplete, 0},
        {"\"\\ud834\\", Status::Incomplete, 0},
        {"\"\\ud834\\udd", Status::Incomplete, 0},
        {"\"\xF0\x9D\x84", Status::Incomplete, 0},
        {"}", Status::Invalid, 0},
        {"]", Status::Invalid, 0},
        {"{\"a\":tx", Status::Invalid, 0},
        {"{\"a\" 1}", Status::Invalid, 0},
        {"{1", Status::Invalid, 0},
        {"[1,]", Status::Invalid, 0},
        {"[1 2", Status::Invalid, 0},
        {"01", Status::Invalid, 0},
        {"-x", Status::Invalid, 0},
        {"\"\xFF", Status::Invalid, 0},
        {"\"\xF0\x28", Status::Invalid, 0},
        {"\"\\ud834x", Status::Invalid, 0},
        {"\"\\q", Status::Invalid, 0},
        {"\"a\nb\"", Status::Invalid, 0},
        {nested(json::MAX_DEPTH + 1).substr(0, json::MAX_DEPTH + 1), Status::Invalid, 0},
    };
    for (const auto& c : cases) {
        const auto r = json::read_next(c.bytes);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(r.consumed, c.consumed) << ::testing::PrintToString(c.bytes);
        if (c.status == Status::Invalid) {
            EXPECT_FALSE(r.error.message.empty()) << c.bytes;
        }
    }
    const auto r = json::read_next("\n  {\"a\":x}");
    EXPECT_EQ(r.error.text(), "expected value at line 2 column 8");
    const auto v = json::read_next(" {\"a\":[1,2]} {");
    ASSERT_EQ(v.status, Status::Value);
    EXPECT_EQ(json::write(v.value), "{\"a\":[1,2]}");
    // The blank before the value counts for its position, as it does for `consumed`.
    EXPECT_EQ(v.value.pos(), (Position{1, 2}));
}

// The simulator's replies arrive back to back and cut at any byte.
TEST(JsonReadNext, RebuildsConcatenatedValuesFromEveryChunkSize) {
    const std::string stream =
        "{\"Code\":200,\"Message\":\"Shot received successfully\"}"
        "{\"Code\":201,\"Message\":\"GSPro Player Information\",\"Player\":{\"Handed\":\"RH\",\"Club\":\"DR\"}}\n"
        "  {\"Code\":501,\"Message\":\"caf\xC3\xA9 \\u00e9 \\ud83c\\udfcc\"}\r\n[1,2.5e3,-0]\"end\"";
    // The expected values come from reading the uncut stream, advancing by `consumed` each time
    // until no value is left. The stream ends in a string, which needs no byte after it; a final
    // number would stay incomplete.
    std::vector<std::string> want;
    for (std::string_view rest = stream;;) {
        const auto r = json::read_next(rest);
        if (r.status != Status::Value) break;
        want.push_back(json::write(r.value));
        rest.remove_prefix(r.consumed);
    }
    ASSERT_EQ(want.size(), 5u);
    // The literal é and its escape give the same bytes, and the surrogate pair is written as
    // UTF-8. The writer doesn't restore the escapes of the input.
    EXPECT_EQ(want[2], "{\"Code\":501,\"Message\":\"caf\xC3\xA9 \xC3\xA9 \xF0\x9F\x8F\x8C\"}");

    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        std::string buffer;
        std::vector<std::string> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            buffer += stream.substr(at, chunk);
            // One chunk can finish several values, so the buffer is read until it runs short.
            // Leaving after the first value would hold back the others until more bytes arrive.
            for (;;) {
                const auto r = json::read_next(buffer);
                ASSERT_NE(r.status, Status::Invalid) << "chunk " << chunk << ": " << r.error.text();
                if (r.status == Status::Incomplete) break;
                got.push_back(json::write(r.value));
                // Removes just the bytes of the value; the start of the next one stays and is
                // completed by later chunks.
                buffer.erase(0, r.consumed);
            }
        }
        EXPECT_EQ(got, want) << "chunk " << chunk;
    }
}

// ---------------------------------------------------------------------------------------------
// A stream that arrives in pieces
// ---------------------------------------------------------------------------------------------

namespace {

using test_support::read_again;

// Feeds `stream` in pieces of `piece` bytes to a stream reader and checks it against reading again
// after every piece; the failures, described.
std::vector<std::string> differences(const std::string& stream, size_t piece) {
    std::vector<std::string> out;
    json::StreamReader reader;
    std::string held;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const std::string_view bytes = std::string_view(stream).substr(at, piece);
        held.append(bytes);
        const std::vector<Value> want = read_again(held);
        const json::StreamReader::Drained got = reader.feed(bytes);
        // Three things must agree after each piece: the values given, the bytes still waiting and,
        // if a fault was reported, that nothing is held any more. The last test goes one way,
        // since an empty `held` without a fault is normal after a finished value.
        if (got.values != want || reader.pending() != held || (got.error && !held.empty()))
            out.push_back(::testing::PrintToString(stream) + " in pieces of " + std::to_string(piece) + ", after byte " +
                          std::to_string(at + bytes.size()));
    }
    return out;
}

}  // namespace

// The stream reader goes on where the last piece ended; after every piece it holds and gives
// exactly what reading everything held again from its start gives, faults and the nesting limit
// included.
TEST(JsonStreamReader, AgreesWithReadingAgainAfterEveryPieceOfEverySize) {
    // Each stream is cut at every piece size, so tokens, escapes and UTF-8 sequences get split at
    // each possible byte. Several put a valid value behind a fault to see that both ways pick up
    // again at the same place. The last two sit at the nesting limit and one level beyond it.
    const std::string streams[] = {
        "{\"Code\":200,\"Message\":\"Shot received successfully\"}"
        "{\"Code\":201,\"Player\":{\"Handed\":\"RH\",\"Club\":\"DR\"}}\n"
        "  {\"Code\":501,\"Message\":\"caf\xC3\xA9 \\u00e9 \\ud83c\\udfcc \\\" \\\\ \\/\"}\r\n[1,2.5e3,-0,1E-2,0.5]\"end\"",
        "12 -0.5e+7 true false null \"\" [] {} [[],{}] {\"a\":{\"b\":[null]}} 7",
        "{\"a\":1} {\"b\" x} {\"c\":3}",  // a fault drops what is held; later pieces start afresh
        "[1,] [2]", "[1 2] [3]", "01 2", "-x", "1.e5", "1e", "tru e", "nul", "{\"a\":1,}", "{,}", "{\"a\"::1}",
        "\"\\ud834\\udd1e\" \"\\ud834x\"", "\"\\udd1e\"", "\"\\q\"", "\"a\nb\"", "\"\xC3\x28\"", "\"\xE0\x80\x80\"",
        "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF0\x9D\x84\x9E\" \"\xF0\x9D\x84\"", "}", "]", ",", ":",
        nested(json::MAX_DEPTH) + " 1", nested(json::MAX_DEPTH + 1),
    };
    std::vector<std::string> failures;
    for (const std::string& stream : streams)
        for (size_t piece = 1; piece <= stream.size(); ++piece)
            for (auto& f : differences(stream, piece)) failures.push_back(std::move(f));
    // The message is evaluated when the check fails, and then the list has an element, so front()
    // isn't called on an empty vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " differences, first:\n" << failures.front();
}

// Byte by byte; the two nesting stress files (100 and 250 kB) in larger pieces, as reading again
// after every byte would take minutes.
TEST(JsonStreamReader, AgreesWithReadingAgainOnEverySuiteFile) {
    std::vector<std::string> failures;
    for (char kind : {'y', 'n', 'i'})
        for (const auto& path : suite_files(kind)) {
            // The newline finishes a top-level number, which would otherwise stay pending to the
            // end and never be compared as a value.
            const std::string text = contents(path) + "\n";
            // Reading again costs the length of what is held after every piece. At 997 bytes a 250
            // kB file takes about 250 such reads, not 250,000.
            for (auto& f : differences(text, text.size() > 1000 ? 997 : 1))
                failures.push_back(path.filename().string() + ": " + f);
        }
    EXPECT_TRUE(failures.empty()) << failures.size() << " differences, first:\n" << failures.front();
}

TEST(JsonStreamReader, FaultsAreReportedAndTheReaderStartsAfresh) {
    json::StreamReader reader;
    auto first = reader.feed("{\"a\":1} [1,");
    // The blank between the value and "[1," is gone from pending(), which begins with the first
    // byte of the unfinished value.
    ASSERT_EQ(first.values.size(), 1u);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(reader.pending(), "[1,");
    // The bracket is the first byte of this piece but is reported at column 4, because positions
    // count from the start of the unfinished value "[1,". The fault also discards the rest of the
    // piece: `{"b":` is not pending afterwards, so the next feed starts with a new value.
    auto fault = reader.feed("]{\"b\":");
    EXPECT_TRUE(fault.values.empty());
    ASSERT_TRUE(fault.error);
    EXPECT_EQ(fault.error->text(), "trailing comma at line 1 column 4");
    EXPECT_EQ(reader.pending(), "");
    auto after = reader.feed("[2]");
    ASSERT_EQ(after.values.size(), 1u);
    EXPECT_EQ(json::write(after.values[0]), "[2]");
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

TEST(JsonWrite, FormatsRealsInTheShortestFormThatReadsBack) {
    struct Case { double v; const char* want; };
    const double inf = std::numeric_limits<double>::infinity();
    // The plain form runs from 0.00001 up to 1000000000000000.0; 1e-6 and 1e16 already take an
    // exponent. Plain whole numbers get ".0" to stay reals, while 1e20 needs none as the exponent
    // marks it. The table includes the smallest and the largest finite double, where a digit too
    // few would read back as another value, and the non-finite ones, which become null.
    const Case cases[] = {
        {120.0, "120.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e20, "1e20"},
        {1e16, "1e16"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {0.001, "0.001"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e-7, "1e-7"},
        {1e300, "1e300"},
        {-1.25e-300, "-1.25e-300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {0.30000000000000004, "0.30000000000000004"},
        {98.7, "98.7"},
        {inf, "null"},
        {-inf, "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::format_f64(c.v), c.want) << c.want;

    // Floats have their own table because fewer digits identify them: 33.3f is written as 33.3,
    // though its exact value lies slightly beside that.
    struct Case32 { float v; const char* want; };
    const Case32 cases32[] = {
        {0.1f, "0.1"},       {2.5f, "2.5"},         {120.0f, "120.0"},     {-0.0f, "-0.0"},
        {1e-7f, "1e-7"},     {16777216.0f, "16777216.0"}, {3.4028235e38f, "3.4028235e38"},
        {1e-45f, "1e-45"},   {33.3f, "33.3"},       {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases32) EXPECT_EQ(json::format_f32(c.v), c.want) << c.want;
}

TEST(JsonWrite, RealsReadBackToTheSameBits) {
    // A fixed seed draws the same numbers on each run, so a failure can be repeated. Random bit
    // patterns spread over all exponents, subnormals included, which random values from a range
    // would rarely reach.
    std::mt19937_64 rng(20260321);
    for (int i = 0; i < 20'000; ++i) {
        const uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // NaN and infinity are written as null and can't read back to a number.
        if (!std::isfinite(d)) continue;
        const std::string text = json::format_f64(d);
        auto v = json::parse(text);
        ASSERT_TRUE(v) << text;
        ASSERT_FALSE(v->is_integer()) << text;
        // Compares bits, not values, so that a lost sign of zero would be noticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(v->as_f64()), bits) << text;

        // Takes the low half of the same draw as a float. It can be non-finite when the double was
        // not, so it has its own check.
        const auto fbits = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isfinite(f)) continue;
        const std::string ftext = json::format_f32(f);
        float back = 0;
        // Read straight into a float, as going through as_f64 would round twice, first to double
        // and then to float. If from_chars fails it leaves `back` at 0, which then shows as a
        // difference for other numbers.
        std::from_chars(ftext.data(), ftext.data() + ftext.size(), back);
        EXPECT_EQ(std::bit_cast<uint32_t>(back), fbits) << ftext;
        ASSERT_TRUE(json::parse(ftext)) << ftext;
    }
}

TEST(JsonWrite, QuotesOnlyWhatJsonRequires) {
    struct Case { std::string s; const char* want; };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"/ \x7f \xC3\xA9 \xF0\x9F\x8F\x8C", "\"/ \x7f \xC3\xA9 \xF0\x9F\x8F\x8C\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json::quote(c.s), c.want) << c.want;
    std::string out = "x";
    // Appends to the string and keeps what is already there, which lets a longer text be built in
    // one buffer.
    json::append_quoted(out, "y\n");
    EXPECT_EQ(out, "x\"y\\n\"");
}

TEST(JsonWrite, CompactSortedAndPrettyForms) {
    // Adds the members out of alphabetical order and nests empty containers, so the three styles
    // below differ where they should.
    Value v = Value::object();
    v.add("b", Value::number(1));
    v.add("a", Value::array({Value::boolean(true), Value(), Value::number(2.5), Value::array(), Value::object()}));
    Value inner = Value::object();
    inner.add("\xC3\xA9", Value::string("x"));
    inner.add("Z", Value::string("y\n"));
    inner.add("_", Value::array({Value::object({json::Member{"k", Value::number(-1)}})}));
    v.add("c", std::move(inner));

    EXPECT_EQ(json::write(v), R"({"b":1,"a":[true,null,2.5,[],{}],"c":{"é":"x","Z":"y\n","_":[{"k":-1}]}})");
    // Sorting reaches nested objects but leaves list elements in place. It goes by the bytes of
    // the key: Z is 0x5A, the underscore 0x5F and é begins with 0xC3, so they come in that order
    // whatever a language's alphabet says.
    EXPECT_EQ(json::write(v, Style::Sorted), R"({"a":[true,null,2.5,[],{}],"b":1,"c":{"Z":"y\n","_":[{"k":-1}],"é":"x"}})");
    // Two blanks per level, and a blank after the colon but none at line ends. Empty containers
    // stay on one line, since [] and {} have nothing to indent.
    EXPECT_EQ(json::write(v, Style::Pretty),
              "{\n"
              "  \"b\": 1,\n"
              "  \"a\": [\n"
              "    true,\n"
              "    null,\n"
              "    2.5,\n"
              "    [],\n"
              "    {}\n"
              "  ],\n"
              "  \"c\": {\n"
              "    \"é\": \"x\",\n"
              "    \"Z\": \"y\\n\",\n"
              "    \"_\": [\n"
              "      {\n"
              "        \"k\": -1\n"
              "      }\n"
              "    ]\n"
              "  }\n"
              "}");
    EXPECT_EQ(json::write(Value::array(), Style::Pretty), "[]");
    EXPECT_EQ(json::write(Value::object(), Style::Pretty), "{}");
    EXPECT_EQ(json::write(Value::string("s"), Style::Pretty), "\"s\"");
    // Duplicate keys keep their order when sorted.
    EXPECT_EQ(json::write(*json::parse(R"({"b":2,"a":1,"b":1})"), Style::Sorted), R"({"a":1,"b":2,"b":1})");
}

TEST(JsonWrite, WrittenTextsReadBackToTheSameBytes) {
    const std::string text =
        R"({"time":"2026-03-21T14:03:07+01:00","shot_number":17,"club":"DR","delivered":true,)"
        R"("ball":{"speed":148.3,"spin":2650,"axis":-3.2,"vla":11.0},"misread":null,)"
        R"("notes":["é \"q\" \\ \u0001 \t",[],{},-0,1e-7,12345678901234567890],"x":{"b":1,"a":{"d":[],"c":0.5}}})";
    auto v = json::parse(text);
    ASSERT_TRUE(v) << v.error().text();
    for (Style style : {Style::Compact, Style::Sorted, Style::Pretty}) {
        // Writing, reading and writing again must give the same bytes in each style. That catches
        // a form the parser accepts but understands differently.
        const std::string once = json::write(*v, style);
        auto back = json::parse(once);
        ASSERT_TRUE(back) << once;
        EXPECT_EQ(json::write(*back, style), once);
        // Sorting changes the order of members, and equality depends on that order, so the sorted
        // text can't equal the original value.
        if (style != Style::Sorted) {
            EXPECT_EQ(*back, *v);
        }
    }
    // Holds because the input is already in compact form with its escapes spelled as the writer
    // spells them. The number 12345678901234567890 is above INT64_MAX and survives because numbers
    // are kept as text.
    EXPECT_EQ(json::write(*v), text);
}

TEST(JsonWriter, StreamsTheCompactForm) {
    std::string out;
    json::Writer w(out);
    // Each call returns the writer, so calls can be chained. The caller gives just keys, values
    // and matching begin and end calls; commas and colons come from the writer. A parsed value can
    // be put in anywhere a value may stand, and loses the blanks of its source text.
    w.begin_object()
        .key("DeviceID").string("Kestrin \"K\"")
        .key("ShotNumber").number(17)
        .key("Big").number(uint64_t{UINT64_MAX})
        .key("Neg").number(int64_t{-5})
        .key("Ball").begin_object()
            .key("Speed").number_f64(148.3)
            .key("Spin").number_f32(0.1f)
            .key("Whole").number_f64(120.0)
            .key("Bad").number_f64(std::nan(""))
        .end_object()
        .key("List").begin_array().number(1).null().boolean(false).begin_array().end_array()
            .begin_object().end_object().value(*json::parse("{\"x\": [1, 2]}")).end_array()
        .key("Empty").begin_object().end_object()
        .end_object();
    EXPECT_EQ(out,
              R"({"DeviceID":"Kestrin \"K\"","ShotNumber":17,"Big":18446744073709551615,"Neg":-5,)"
              R"("Ball":{"Speed":148.3,"Spin":0.1,"Whole":120.0,"Bad":null},)"
              R"("List":[1,null,false,[],{},{"x":[1,2]}],"Empty":{}})");
    // The writer works on the caller's string itself, so the text is there without a closing call.
    EXPECT_EQ(&w.out(), &out);

    std::string top;
    // The temporary writer lives until the end of this statement, which covers the whole chain,
    // and the text stays in `top` after it is gone. A list may be the outermost value as well as
    // an object.
    json::Writer(top).begin_array().string("a").number_f64(1e20).end_array();
    EXPECT_EQ(top, R"(["a",1e20])");
}
