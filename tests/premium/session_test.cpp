/*
 * Drives a Session by hand over an in-memory shot list, then feeds record vectors to replay and
 * finished. A Session stores only the keys of its members, so its counts and the asked club are
 * worked out from the list passed with each call; editing a shot therefore changes the answers
 * without telling the session. Each accepted shot yields an Outcome together with the Record that
 * stands for it in the journal, and the Replay and Finished tests start from such records. The new
 * way of listing finished sessions is held against a plain search kept here as a reference.
 */
#include "premium/session/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kestrin;
using namespace premium::session;
using premium::hub::Shot;
using premium::hub::Shots;
using OKind = Outcome::Kind;

namespace {

const std::string ID = "2026-10-19T18:02:41+02:00";

// A hub list the test appends to; each shot settled, numbered from 1.
struct Hub {
    Shots shots;
    // Every shot gets the same time, so within one Hub the shot number alone tells two member keys
    // apart. The number is the index plus one: the shot at index 3 has number 4.
    const Shot& hit(std::optional<std::string> club, bool excluded = false) {
        history::ShotRecord r;
        r.time = "2026-10-19T18:10:00+02:00";
        r.shot_number = static_cast<uint32_t>(shots.size() + 1);
        r.club_code = std::move(club);
        r.excluded = excluded;
        shots.push_back({r, true});
        return shots.back();
    }
    // Lets a test change a shot behind the session's back, as a correction in the history would.
    Shot& at(size_t i) { return shots.at_mut(i); }
};

// Hits a shot and hands it to the session as the runner does.
std::optional<std::pair<Outcome, Record>> play(Session& s, Hub& hub, std::optional<std::string> club, bool excluded = false) {
    hub.hit(std::move(club), excluded);
    // The shot is picked by the session's cursor, not taken from the end of the list. The two
    // agree only if the session started at cursor 0 on an empty hub and has taken every shot
    // since; a paused session leaves its cursor behind.
    return s.on_settled(hub.shots[s.cursor], hub.shots);
}

TEST(Session, StartClampsShotsPerClub) {
    // Both ends of the range 3 to 30, their neighbours and values far outside: 2 becomes 3, 31
    // becomes 30.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 3}, {2, 3}, {3, 3}, {10, 10}, {30, 30}, {31, 30}, {100, 30}};
    for (auto [given, want] : cases) {
        auto [s, record] = Session::start(ID, given, {"DR"}, 7);
        EXPECT_EQ(s.n, want);
        // The record must carry the clamped count, not the given one, so that the journal and the
        // running session agree.
        EXPECT_EQ(record, (Record{Start{ID, want, {"DR"}}}));
        EXPECT_EQ(s.cursor, 7u);
        EXPECT_FALSE(s.paused);
    }
}

TEST(Session, AsksClubByClubAndCountsTheClubEachShotCarries) {
    Hub hub;
    auto s = Session::start(ID, 3, {"DR", "I7", "PW"}, 0).first;
    EXPECT_EQ(s.asked(hub.shots), "DR");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(play(s, hub, "DR")->first, (Outcome{OKind::Counted, "DR"}));
    // Two of three drivers are in, so the asked club has not moved and there is no next club to
    // announce.
    EXPECT_FALSE(s.next_club);
    auto third = play(s, hub, "DR");
    EXPECT_EQ(third->first, (Outcome{OKind::Counted, "DR"}));
    // The record holds only the session id and the shot's time and number. The club is left out
    // because it is read from the list when counting.
    EXPECT_EQ(third->second, (Record{Member{ID, "2026-10-19T18:10:00+02:00", 3}}));
    EXPECT_EQ(s.asked(hub.shots), "I7");
    EXPECT_EQ(s.done_club, "DR");
    EXPECT_EQ(s.next_club, "I7");
    // Another driver: counted for DR, outside the asked club; nothing moves, so both clear.
    EXPECT_EQ(play(s, hub, "DR")->first, (Outcome{OKind::OtherClub, "DR"}));
    EXPECT_FALSE(s.done_club);
    EXPECT_FALSE(s.next_club);
    // I9 while I7 is asked counts for I9; I7 stays asked.
    EXPECT_EQ(play(s, hub, "I9")->first, (Outcome{OKind::OtherClub, "I9"}));
    EXPECT_EQ(s.asked(hub.shots), "I7");
    // I9 is not one of the session's clubs, yet progress has an entry for it. The rows below list
    // only DR, I7 and PW, with DR at 4: the three asked for and the extra one.
    EXPECT_EQ(s.progress(hub.shots).at("I9"), 1u);
    EXPECT_EQ(s.club_rows(hub.shots),
              (std::vector<ClubRow>{{"DR", 4, false}, {"I7", 0, false}, {"PW", 0, false}}));
    // A shot without a club is a member that counts for nothing.
    EXPECT_EQ(play(s, hub, std::nullopt)->first, (Outcome{OKind::NoClub, ""}));
    // Four drivers, the I9 and the shot without a club: whatever the outcome, each one became a
    // member.
    EXPECT_EQ(s.members.size(), 6u);
    // Shot 4 was a driver hit while I7 was asked. What is kept is the club asked at that moment,
    // not the club hit.
    EXPECT_EQ(s.asked_at.at({"2026-10-19T18:10:00+02:00", 4}), "I7");
}

TEST(Session, WithEveryClubDoneBagClubsCountAndOthersDoNot) {
    Hub hub;
    auto s = Session::start(ID, 3, {"DR", "I7"}, 0).first;
    for (int i = 0; i < 3; ++i) play(s, hub, "DR");
    // DR is full, so the skip falls on I7 and leaves no club to ask for. A further skip then
    // returns false and adds no second entry.
    ASSERT_TRUE(s.skip(hub.shots));
    EXPECT_EQ(s.next_club, std::nullopt);
    EXPECT_FALSE(s.asked(hub.shots));
    EXPECT_FALSE(s.skip(hub.shots));
    EXPECT_EQ(s.skipped, std::vector<std::string>{"I7"});
    // With nothing asked, a club of the session still counts, even a skipped one; W3 is not among
    // its clubs and gives OtherClub.
    EXPECT_EQ(play(s, hub, "I7")->first, (Outcome{OKind::Counted, "I7"}));
    EXPECT_EQ(play(s, hub, "W3")->first, (Outcome{OKind::OtherClub, "W3"}));
}

TEST(Session, ExcludedShotsAreMembersThatCountOnceTheyAreIncludedAgain) {
    Hub hub;
    auto s = Session::start(ID, 3, {"DR", "I7"}, 0).first;
    for (int i = 0; i < 3; ++i) play(s, hub, "DR");
    ASSERT_EQ(s.next_club, "I7");
    EXPECT_EQ(play(s, hub, "I7", true)->first, (Outcome{OKind::Excluded, ""}));
    // Unlike a shot with another club, an excluded shot leaves the next and done clubs as they
    // were.
    EXPECT_EQ(s.next_club, "I7");
    EXPECT_EQ(s.done_club, "DR");
    // A club with nothing counted has no entry at all, so this looks for a missing key rather than
    // a zero.
    EXPECT_EQ(s.progress(hub.shots).count("I7"), 0u);
    hub.at(3).edit().excluded = false;
    EXPECT_EQ(s.progress(hub.shots).at("I7"), 1u);
    // A club correction in the history moves the count.
    hub.at(0).edit().club_code = "W3";
    // DR falls from 3 to 2, below the three wanted, so the session asks for DR again although it
    // had already moved on to I7.
    EXPECT_EQ(s.progress(hub.shots).at("DR"), 2u);
    EXPECT_EQ(s.asked(hub.shots), "DR");
}

TEST(Session, PausedSessionTakesNothing) {
    Hub hub;
    auto s = Session::start(ID, 3, {"DR"}, 0).first;
    s.paused = true;
    hub.hit("DR");
    // Calls on_settled directly to see the empty result. The cursor must stay at 0 and no member
    // may be added.
    EXPECT_FALSE(s.on_settled(hub.shots[0], hub.shots));
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_TRUE(s.members.empty());
}

TEST(Session, TakeBackRemovesTheNewestCountedMember) {
    Hub hub;
    auto s = Session::start(ID, 3, {"DR", "I7"}, 0).first;
    for (int i = 0; i < 3; ++i) play(s, hub, "DR");
    play(s, hub, std::nullopt);
    // The newest member has no club: that is what a take-back would meet.
    ASSERT_EQ(s.member_shot(hub.shots)->record->shot_number, 4u);
    EXPECT_FALSE(s.member_shot(hub.shots)->record->club_code);
    play(s, hub, "I7");
    // Three drivers, one shot without a club, then this I7: it is the fifth shot.
    const MemberKey last{"2026-10-19T18:10:00+02:00", 5};
    EXPECT_EQ(s.member_shot(hub.shots)->record->shot_number, 5u);
    s.taken_back(last, hub.shots);
    // Taking back the same key again must change nothing: the key is listed once and the counts
    // stay the same.
    s.taken_back(last, hub.shots);
    EXPECT_EQ(s.taken_back_keys, std::vector<MemberKey>{last});
    EXPECT_EQ(s.progress(hub.shots).count("I7"), 0u);
    // With shot 5 taken back, the newest remaining member is shot 4, the one without a club.
    EXPECT_EQ(s.member_shot(hub.shots)->record->shot_number, 4u);
    // Taking back a driver moves the asked club back, which clears next and done club.
    play(s, hub, "I7");
    // A marker value, so that the check below sees it being cleared and cannot pass on a field
    // that was already empty.
    s.next_club = "x";
    // Shot 3 is not the newest member; any member can be taken back by its key. DR drops from 3 to
    // 2 and is asked again.
    s.taken_back({"2026-10-19T18:10:00+02:00", 3}, hub.shots);
    EXPECT_EQ(s.asked(hub.shots), "DR");
    EXPECT_FALSE(s.next_club);
    EXPECT_EQ(Session{}.member_shot(hub.shots), nullptr);
}

TEST(Session, MembersAreFoundInAnotherListOfTheSameShots) {
    Hub hub;
    auto s = Session::start(ID, 3, {"DR"}, 0).first;
    for (int i = 0; i < 3; ++i) play(s, hub, "DR");
    // The same shots with others in front: every member is found again by its key.
    Hub other;
    other.hit("I9");
    // The I9 was given number 1 and the common time, the same key as the first driver. Without
    // another time here, that member could be found as the I9.
    other.shots.at_mut(0).edit().time = "2026-10-19T18:00:00+02:00";
    for (const Shot& sh : hub.shots) other.shots.push_back(sh);
    EXPECT_EQ(s.progress(other.shots).at("DR"), 3u);
    EXPECT_EQ(s.index_of(s.members[0], other.shots), 1u);
    // Going back to the first list must still find all three, so positions found in the other list
    // must not carry over.
    EXPECT_EQ(s.progress(hub.shots).at("DR"), 3u);
}

std::vector<Record> journal(std::initializer_list<Record> records) { return records; }

TEST(Replay, RebuildsTheUnfinishedLastSessionPaused) {
    const auto records = journal({
        Record{Start{"a", 5, {"DR"}}},
        Record{Member{"a", "t", 1}},
        Record{End{"a"}},
        Record{Start{"b", 40, {"DR", "I7"}}},
        Record{Member{"b", "t", 2}},
        Record{Member{"a", "t", 9}},
        Record{Member{"b", "t", 2}},
        Record{Skip{"b", "DR"}},
        Record{Skip{"b", "DR"}},
        Record{Pause{"b"}},
        Record{Resume{"b"}},
        Record{Member{"b", "t", 3}},
    });
    auto s = replay(records);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "b");
    // The count is clamped on replay too: the 40 in the journal becomes 30.
    EXPECT_EQ(s->n, 30u);
    // Paused although the last of its pause records is a Resume: a rebuilt session never runs on
    // by itself.
    EXPECT_TRUE(s->paused);
    // The repeated key 2 is kept once, and the 9 belongs to session a, which had ended.
    EXPECT_EQ(s->members, (std::vector<MemberKey>{{"t", 2}, {"t", 3}}));
    EXPECT_EQ(s->skipped, std::vector<std::string>{"DR"});
    // The records hold neither the cursor nor the club asked at each shot, so both come back at
    // their defaults.
    EXPECT_EQ(s->cursor, 0u);
    EXPECT_TRUE(s->asked_at.empty());

    EXPECT_FALSE(replay(journal({Record{Start{"a", 5, {"DR"}}}, Record{End{"a"}}})));
    EXPECT_FALSE(replay({}));
    // Two starts with one id: the later wins.
    auto twice = replay(journal({Record{Start{"a", 5, {"DR"}}}, Record{Member{"a", "t", 1}},
                                 Record{Start{"a", 6, {"I7"}}}, Record{Member{"a", "t", 2}}}));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->codes, std::vector<std::string>{"I7"});
    // The second start begins afresh: member 1, recorded under the first start, is gone.
    EXPECT_EQ(twice->members, (std::vector<MemberKey>{{"t", 2}}));
}

TEST(Finished, ListsEndedSessionsWithMembersNewestFirst) {
    const auto records = journal({
        Record{Start{"a", 5, {"DR"}}},
        Record{Member{"a", "t", 1}},
        Record{Member{"a", "t", 1}},
        Record{End{"a"}},
        Record{Member{"a", "t", 7}},  // after its end: ignored
        Record{Start{"b", 5, {"I7"}}},
        Record{End{"b"}},             // no members: left out
        Record{Start{"c", 5, {"PW"}}},
        Record{Member{"c", "t", 2}},  // never ended: left out
        Record{Member{"x", "t", 3}},  // unknown session
        Record{Start{"d", 5, {"W3", "I7"}}},
        Record{Member{"d", "t", 4}},
        Record{End{"d"}},
    });
    // The last field is the position of the start among all starts, counting those left out: a is
    // 0, b 1, c 2, d 3.
    EXPECT_EQ(finished(records), (std::vector<Finished>{{"d", {"W3", "I7"}, {{"t", 4}}, 3}, {"a", {"DR"}, {{"t", 1}}, 0}}));
}

// The list as it was found before it took time linear in the journal: each record searched the
// sessions from the newest for its own.
std::vector<Finished> finished_by_search(const std::vector<Record>& records) {
    struct Entry {
        Finished f;
        bool ended = false;
    };
    std::vector<Entry> work;
    for (const Record& record : records) {
        if (const auto* start = std::get_if<Start>(&record.v)) {
            work.push_back({Finished{start->session, start->codes, {}, static_cast<uint32_t>(work.size())}});
            continue;
        }
        // Searching from the back gives a reused id's records to its latest start.
        auto it = std::find_if(work.rbegin(), work.rend(), [&](const Entry& e) { return e.f.id == record.session(); });
        // If that latest start has ended, the record is dropped and not passed to an earlier
        // session with the same id.
        if (it == work.rend() || it->ended) continue;
        if (const auto* member = std::get_if<Member>(&record.v)) {
            MemberKey key{member->time, member->shot_number};
            if (std::find(it->f.members.begin(), it->f.members.end(), key) == it->f.members.end())
                it->f.members.push_back(std::move(key));
        } else if (std::holds_alternative<End>(record.v)) {
            it->ended = true;
        }
    }
    std::vector<Finished> out;
    // Walking backwards puts the newest start first.
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        if (it->ended && !it->f.members.empty()) out.push_back(std::move(it->f));
    return out;
}

// A journal of `count` records over ids drawn from `ids` (and one no start names), every kind of
// record mixed as a seeded sequence picks them.
std::vector<Record> mixed_journal(size_t count, uint32_t ids, uint32_t seed) {
    std::vector<Record> out;
    uint32_t x = seed;
    // The unsigned arithmetic wraps by definition, so a seed gives the same journal on every run.
    // The low eight bits are dropped because they repeat after short cycles in such a generator.
    const auto next = [&] { return x = x * 1664525u + 1013904223u, x >> 8; };
    for (size_t i = 0; i < count; ++i) {
        // The remainder runs from 0 to ids inclusive, so 12 gives the 13 names s0 to s12.
        const std::string id = "s" + std::to_string(next() % (ids + 1));
        switch (next() % 8) {
            case 0: out.push_back(Record{Start{id, 3, {"DR", "I7"}}}); break;
            case 1: out.push_back(Record{End{id}}); break;
            case 2: out.push_back(Record{Skip{id, "I7"}}); break;
            case 3: out.push_back(next() % 2 ? Record{Pause{id}} : Record{Resume{id}}); break;
            // Four of the eight values land here, so about half the records are members. Three
            // times and five numbers make only 15 keys, so duplicates are frequent. Braces
            // evaluate left to right, which keeps the sequence fixed.
            default: out.push_back(Record{Member{id, "t" + std::to_string(next() % 3), next() % 5}});
        }
    }
    return out;
}

TEST(Finished, GivesWhatTheSearchOfEverySessionGave) {
    struct Case {
        const char* name;
        std::vector<Record> records;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one id started twice: the later start takes its records",
         journal({Record{Start{"a", 5, {"DR"}}}, Record{Member{"a", "t", 1}}, Record{Start{"a", 6, {"I7"}}},
                  Record{Member{"a", "t", 2}}, Record{End{"a"}}, Record{End{"a"}}})},
        {"an id started again after it ended",
         journal({Record{Start{"a", 5, {"DR"}}}, Record{Member{"a", "t", 1}}, Record{End{"a"}}, Record{Start{"a", 5, {"DR"}}},
                  Record{Member{"a", "t", 1}}, Record{Member{"a", "t", 2}}, Record{End{"a"}}})},
        {"sessions interleaved, records after an end and of unknown ids",
         journal({Record{Start{"a", 5, {"DR"}}}, Record{Start{"b", 5, {"I7"}}}, Record{Member{"b", "t", 1}},
                  Record{Member{"a", "t", 1}}, Record{End{"a"}}, Record{Member{"a", "t", 3}}, Record{Member{"z", "t", 4}},
                  Record{Pause{"b"}}, Record{Resume{"b"}}, Record{Skip{"b", "I7"}}, Record{End{"b"}}, Record{End{"z"}}})},
        {"every session started before any of its records",
         [] {
             std::vector<Record> r;
             // Fifty sessions are open at once, so a record's session is mostly not the newest.
             // Only the first 25 get a member and an end; the rest must not be listed.
             for (int s = 0; s < 50; ++s) r.push_back(Record{Start{"s" + std::to_string(s), 3, {"DR"}}});
             for (int s = 0; s < 25; ++s) {
                 r.push_back(Record{Member{"s" + std::to_string(s), "t", static_cast<uint32_t>(s)}});
                 r.push_back(Record{End{"s" + std::to_string(s)}});
             }
             return r;
         }()},
        {"a few ids reused over a long journal", mixed_journal(5000, 12, 1)},
        {"many ids", mixed_journal(5000, 800, 2)},
        {"one id", mixed_journal(2000, 1, 3)},
    };
    // Compares order as well as content, and the case name tells which journal differed.
    for (const auto& c : cases) EXPECT_EQ(finished(c.records), finished_by_search(c.records)) << c.name;
    // The mixed journals do finish sessions, and some more than once under one id.
    EXPECT_GT(finished(mixed_journal(5000, 12, 1)).size(), 12u);
}

}  // namespace
