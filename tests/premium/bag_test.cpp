/*
 * Checks the bag as a plain value: its edits, the codes it offers to add, the proposal made from
 * shots, and its JSON form. The edits and tidy keep codes unique and non-empty, while reading JSON
 * lets empty codes through, so a bag that was just read still needs tidying. The last tests go
 * from fixed bytes to a real file in a temporary HOME, where unreadable content is set aside and
 * an empty bag takes its place.
 */
#include "premium/bag/bag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "premium/files/files.h"
#include "support/temp_home.h"

using namespace kestrin;
using premium::bag::Bag;
using premium::bag::Club;
using test_support::read_file;
using test_support::write_file;

namespace {

// Goes around add on purpose, so that tests can build the duplicates and empty codes which add
// refuses.
Bag bag_of(std::vector<std::string> codes) {
    Bag b;
    for (auto& c : codes) b.clubs.push_back({std::move(c), {}});
    return b;
}

std::vector<std::string> codes_of(const Bag& b) {
    std::vector<std::string> out;
    for (const auto& c : b.clubs) out.push_back(c.code);
    return out;
}

// A shot without a club, with an empty one, or marked as excluded should count for neither the
// addable codes nor the proposal; the arguments make these kinds.
history::ShotRecord shot(std::optional<std::string> club, bool excluded = false) {
    history::ShotRecord r;
    r.time = "2026-10-19T18:03:05+02:00";
    r.club_code = std::move(club);
    r.excluded = excluded;
    return r;
}

TEST(Bag, EditsKeepCodesUniqueAndNonEmpty) {
    Bag b = bag_of({"I7"});
    EXPECT_FALSE(b.add("I7"));
    EXPECT_FALSE(b.add(""));
    // Codes are compared exactly, so i7 is a different club from I7.
    EXPECT_TRUE(b.add("i7"));
    EXPECT_EQ(codes_of(b), (std::vector<std::string>{"I7", "i7"}));
    EXPECT_EQ(b.clubs.back().description, "");

    Bag twice = bag_of({"DR", "I7", "DR", "PW"});
    // Removes the first match and stops, so the DR at the third place stays.
    EXPECT_TRUE(twice.remove("DR"));
    EXPECT_EQ(codes_of(twice), (std::vector<std::string>{"I7", "DR", "PW"}));
    EXPECT_FALSE(twice.remove("W3"));

    Bag messy = bag_of({"DR", "", "I7", "DR"});
    // Marks the later DR, so the checks below can tell which of the two tidy keeps: the first,
    // with its empty description.
    messy.clubs[3].description = "second";
    EXPECT_TRUE(messy.tidy());
    EXPECT_EQ(codes_of(messy), (std::vector<std::string>{"DR", "I7"}));
    EXPECT_EQ(messy.clubs[0].description, "");
    // The result says whether anything was changed, so a second run over a tidy bag gives false.
    EXPECT_FALSE(messy.tidy());
}

TEST(Bag, AddableListsStandardAndShotCodesByRank) {
    const std::vector<std::string> standard(premium::bag::STANDARD_CODES.begin(), premium::bag::STANDARD_CODES.end());
    EXPECT_EQ(Bag{}.addable(std::vector<history::ShotRecord>{}), standard);

    // I7 is a standard code already and must not be listed twice; DR is in the bag; X9 is
    // excluded. That leaves ZZ and AA as additions.
    const std::vector<history::ShotRecord> shots = {shot("I7"), shot("ZZ"), shot("DR"), shot("AA"),
                                                    shot("X9", true), shot(std::nullopt), shot("")};
    std::vector<std::string> want;
    for (const auto& c : standard)
        if (c != "DR" && c != "PW") want.push_back(c);
    // Codes outside the standard list come after it in the order of the shots, not by alphabet, so
    // ZZ stands before AA.
    want.push_back("ZZ");
    want.push_back("AA");
    EXPECT_EQ(bag_of({"DR", "PW"}).addable(shots), want);
}

TEST(Bag, ProposalTakesUsableShotClubsButThePutter) {
    // I7 appears twice but is proposed once, and after DR because the order is by club rank, not
    // by shot. PT is the putter, and the one W3 is excluded.
    const std::vector<history::ShotRecord> shots = {shot("I7"), shot("DR"), shot("I7"), shot("PT"), shot("W3", true),
                                                    shot(""), shot(std::nullopt)};
    EXPECT_EQ(premium::bag::propose(shots), (std::vector<Club>{{"DR", ""}, {"I7", ""}}));
    // The same shots in the hub's own form must give the same proposal.
    premium::hub::Shots hub_shots;
    for (const auto& s : shots) hub_shots.push_back({s, false});
    EXPECT_EQ(premium::bag::propose(hub_shots), (std::vector<Club>{{"DR", ""}, {"I7", ""}}));
}

TEST(BagFile, WritesTheDocumentedBytes) {
    Bag b = bag_of({"DR", "I7"});
    b.clubs[0].description = "10.5";
    // The exact text matters because it is the stored format: code comes before description, an
    // empty description is still written, and no newline follows the last brace.
    EXPECT_EQ(json::write(b.to_json(), json::Style::Pretty),
              "{\n"
              "  \"clubs\": [\n"
              "    {\n"
              "      \"code\": \"DR\",\n"
              "      \"description\": \"10.5\"\n"
              "    },\n"
              "    {\n"
              "      \"code\": \"I7\",\n"
              "      \"description\": \"\"\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(json::write(Bag{}.to_json(), json::Style::Pretty), "{\n  \"clubs\": []\n}");
}

TEST(BagFile, ReadsLenientlyWhereMissingAndStrictlyInTypes) {
    struct Case {
        std::string_view text;
        std::optional<std::vector<Club>> want;  // none: unreadable
    };
    // A missing field becomes empty and an unknown key is ignored, but null, a wrong type or a
    // repeated key rejects the whole document, even when the key is unknown. Arrays are read by
    // position: [["DR","10.5"]] inside the outer array is the clubs list, so [[],[]] has one
    // element too many for a bag.
    const Case cases[] = {
        {R"({"clubs":[{"code":"DR","description":"10.5"},{"code":"I7"}]})", std::vector<Club>{{"DR", "10.5"}, {"I7", ""}}},
        {R"({})", std::vector<Club>{}},
        {R"({"clubs":[{"description":"x","extra":1}],"other":[1]})", std::vector<Club>{{"", "x"}}},
        {R"([[["DR","10.5"],["I7"],[]]])", std::vector<Club>{{"DR", "10.5"}, {"I7", ""}, {"", ""}}},
        {R"([])", std::vector<Club>{}},
        {R"({"clubs":null})", std::nullopt},
        {R"({"clubs":{}})", std::nullopt},
        {R"({"clubs":[{"code":null}]})", std::nullopt},
        {R"({"clubs":[{"code":7}]})", std::nullopt},
        {R"({"clubs":[["DR","a","b"]]})", std::nullopt},
        {R"({"clubs":["DR"]})", std::nullopt},
        {R"({"clubs":[],"clubs":[]})", std::nullopt},
        {R"({"clubs":[{"code":"DR","code":"I7"}]})", std::nullopt},
        {R"({"x":1,"x":2})", std::nullopt},
        {R"([[],[]])", std::nullopt},
        {R"("clubs")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        // Repeated keys pass the parser; it is from_json that turns them down.
        ASSERT_TRUE(v) << c.text;
        auto bag = Bag::from_json(*v);
        if (!c.want) {
            EXPECT_FALSE(bag) << c.text;
            continue;
        }
        // The message is built only when the check fails, so error() is not called on a bag that
        // was read.
        ASSERT_TRUE(bag) << c.text << ": " << bag.error().text();
        EXPECT_EQ(bag->clubs, *c.want) << c.text;
    }
}

TEST(BagFile, StoredThroughTheTrainingFiles) {
    test_support::TempHome home;
    const auto file = home.data() / "premium" / "bag.json";
    write_file(file, R"({"clubs":[{"code":"DR","unknown":true}]})");
    auto loaded = premium::files::load_json<Bag>(premium::bag::MODULE);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->clubs, (std::vector<Club>{{"DR", ""}}));
    ASSERT_TRUE(premium::files::save_json(premium::bag::MODULE, *loaded));
    // The unknown key is gone after the round trip and the missing description is written out as
    // empty.
    EXPECT_EQ(read_file(file), "{\n  \"clubs\": [\n    {\n      \"code\": \"DR\",\n      \"description\": \"\"\n    }\n  ]\n}");

    write_file(file, R"({"clubs":null})");
    // Valid JSON of the wrong shape is treated like broken JSON: loading succeeds with an empty
    // bag, and the old text is kept in bag.json.bad.
    auto defaulted = premium::files::load_json<Bag>(premium::bag::MODULE);
    ASSERT_TRUE(defaulted);
    EXPECT_TRUE(defaulted->clubs.empty());
    EXPECT_EQ(read_file(home.data() / "premium" / "bag.json.bad"), R"({"clubs":null})");
}

}  // namespace
