// The bag store and its worker on real files in a temporary HOME: reading and tidying bag.json,
// coalesced writes, no writes after a failed read, the newest bag written at the end; the edits and
// their hand-off; the gapping service and worker against real hub snapshots.
#include "premium/bag/tile/tile.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/json/json.h"
#include "core/thread/thread.h"
#include "premium/files/files.h"
#include "support/eventually.h"
#include "support/log_mark.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace tile = premium::bag::tile;
namespace fs = std::filesystem;
using premium::bag::Bag;
using premium::bag::Club;

namespace {

// Pushes straight onto the list, so nothing here drops a duplicate or an empty code; the codes are
// stored as given, with empty descriptions.
Bag bag_of(std::vector<std::string> codes) {
    Bag b;
    for (auto& c : codes) b.clubs.push_back({std::move(c), ""});
    return b;
}

// Looked up anew on each call, because the tests make their own temporary HOME and the path has to
// follow it. The result is dereferenced unchecked, so call this while a TempHome is alive.
fs::path premium_dir() { return *premium::files::premium_dir(); }

// A missing file, broken JSON and JSON of the wrong shape all give nullopt, so comparing the
// result with a bag fails in all three cases. The bag is not tidied here, so stray entries in the
// file would show up in a comparison.
std::optional<Bag> bag_on_disk() {
    auto text = test_support::read_file(premium_dir() / "bag.json");
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value) return std::nullopt;
    auto bag = Bag::from_json(*value);
    if (!bag) return std::nullopt;
    return *bag;
}

// Counts the replacements of bag.json (each write renames a finished temporary file onto it).
class Renames {
public:
    // The folder must exist before the watch is added, and renames made before that are not seen,
    // so construct this after create_directories and before the worker runs. IN_NONBLOCK lets of()
    // empty the queue and return instead of waiting for another event.
    explicit Renames(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO);
    }
    ~Renames() { ::close(fd_); }
    int of(std::string_view name) {
        // The events are read in place through a cast, so the buffer needs the alignment of
        // inotify_event.
        alignas(inotify_event) char buf[4096];
        // One read can return several events of different lengths. The outer loop reads until
        // nothing is left (read then returns -1), the inner one walks from event to event.
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // len is 0 when an event carries no name. Otherwise it counts the padding zeros
                // too, so the comparison uses the terminated string and not len.
                if (e->len && std::string_view(e->name) == name) ++seen_;
                p += sizeof(inotify_event) + e->len;
            }
        // The total runs from construction, as reading consumes the events. Asking for a second
        // name later would add to the same count and miss events already read, so keep to one name
        // per object.
        return seen_;
    }

private:
    int fd_;
    int seen_ = 0;
};

// The worker run on the test's own thread over bags queued beforehand.
tile::Shared run_worker(std::vector<Bag> queued) {
    // The caller gets a copy of the state after the worker has returned. That state holds what was
    // read from disk; the queued bags show up in the file, not in it.
    auto shared = std::make_shared<tile::SharedBag>();
    auto [tx, rx] = channel::unbounded<Bag>();
    for (auto& b : queued) tx.send(std::move(b));
    // Drops the one sender, which closes the channel while the queued bags stay readable. With a
    // sender still alive the worker would wait for more and this call would not return.
    tx = {};
    tile::bag_worker(shared, std::move(rx));
    // No lock is needed: the worker ran on this thread and has finished.
    return shared->state;
}

using test_support::eventually;

}  // namespace

TEST(BagWorker, ThreeQueuedBagsAreWrittenOnceTheNewest) {
    test_support::TempHome home;
    // inotify can't watch a folder that doesn't exist yet, and the worker has not had a chance to
    // create it.
    fs::create_directories(premium_dir());
    Renames renames(premium_dir());
    const tile::Shared s = run_worker({bag_of({"DR"}), bag_of({"DR", "W3"}), bag_of({"DR", "W3", "I7"})});
    EXPECT_TRUE(s.loaded);
    EXPECT_FALSE(s.save_failed);
    // Three bags were waiting, yet one rename is seen: the worker takes what is queued and writes
    // the last, so {DR} and {DR, W3} never reach the disk.
    EXPECT_EQ(renames.of("bag.json"), 1);
    EXPECT_EQ(bag_on_disk(), bag_of({"DR", "W3", "I7"}));
    EXPECT_FALSE(fs::exists(premium_dir() / "bag.json.tmp"));
}

TEST(BagWorker, ReadingTidiesInMemoryAndLeavesTheFileUntilTheNextEdit) {
    test_support::TempHome home;
    // Of the three entries the first I7 stays with its description, the second is a duplicate and
    // the third has an empty code, which leaves one club in memory.
    const std::string stored = R"({"clubs": [{"code": "I7", "description": "first"}, {"code": "I7"}, {"code": ""}]})";
    test_support::write_file(premium_dir() / "bag.json", stored);
    const tile::Shared s = run_worker({});
    EXPECT_TRUE(s.loaded);
    EXPECT_FALSE(s.save_failed);
    EXPECT_EQ(s.bag, (Bag{{{"I7", "first"}}}));
    // Compared as text, not as a bag, so that even a rewrite with the same clubs but other
    // formatting would fail.
    EXPECT_EQ(test_support::read_file(premium_dir() / "bag.json"), stored);
}

TEST(BagWorker, MissingOrBrokenFilesGiveTheEmptyBagAndNormalSaving) {
    {
        test_support::TempHome home;
        const tile::Shared s = run_worker({bag_of({"PW"})});
        // The state keeps the bag that was read, here an empty one. The queued PW goes to the
        // file; in the running program the store has already put an edit into the state before
        // sending it.
        EXPECT_TRUE(s.bag.clubs.empty());
        EXPECT_FALSE(s.save_failed);
        EXPECT_EQ(bag_on_disk(), bag_of({"PW"}));
    }
    {
        test_support::TempHome home;
        test_support::write_file(premium_dir() / "bag.json", "{not json");
        const tile::Shared s = run_worker({bag_of({"SW"})});
        EXPECT_TRUE(s.bag.clubs.empty());
        EXPECT_FALSE(s.save_failed);
        // The broken text is kept under another name before bag.json is replaced, so the user's
        // file is not lost to the first save.
        EXPECT_EQ(test_support::read_file(premium_dir() / "bag.json.bad"), "{not json");
        EXPECT_EQ(bag_on_disk(), bag_of({"SW"}));
    }
}

TEST(BagWorker, AnUnreadableFileIsNeverWritten) {
    test_support::TempHome home;
    // bag.json is a folder: reading fails with something other than absence or bad JSON.
    fs::create_directories(premium_dir() / "bag.json");
    test_support::write_file(premium_dir() / "bag.json" / "keep", "x");
    Renames renames(premium_dir());
    test_support::LogMark mark("unreadable bag");
    const tile::Shared s = run_worker({bag_of({"DR"}), bag_of({"I7"})});
    // loaded says that reading is over, not that it worked. The store refuses edits until it is
    // set, so a failed read has to set it as well.
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(s.save_failed);
    EXPECT_TRUE(s.bag.clubs.empty());
    EXPECT_TRUE(fs::is_directory(premium_dir() / "bag.json"));
    // Neither a rename nor a temporary file: after a failed read the worker doesn't even begin a
    // write, so content it could not read is not replaced.
    EXPECT_EQ(renames.of("bag.json"), 0);
    EXPECT_FALSE(fs::exists(premium_dir() / "bag.json.tmp"));
    const auto lines = mark.lines();
    // Two bags were queued but one line is logged, so the message belongs to the failed read and
    // is not repeated per bag.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("Premium: bag.json can't be read (is a directory); the Bag isn't saved")) << lines[0];
}

TEST(BagWorker, AFailedWriteIsReportedUntilALaterWriteSucceeds) {
    test_support::TempHome home;
    auto shared = std::make_shared<tile::SharedBag>();
    auto [tx, rx] = channel::unbounded<Bag>();
    // The worker needs its own thread here because the test edits, waits and repairs the folder
    // while it runs. The lambda is mutable so that the receiver can be moved out of it.
    std::thread worker([shared, rx = std::move(rx)]() mutable { tile::bag_worker(shared, std::move(rx)); });
    // Held in an optional so that the store, and the sender inside it, can be destroyed before the
    // join; joining first would wait forever.
    std::optional<tile::BagStore> store(std::in_place, shared, std::move(tx));
    // Reading must be over before the folder is put in the way. Otherwise the read itself would
    // fail, and after that the worker never writes, so the later recovery could not happen. Edits
    // are also refused until loaded is set.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(shared->mutex);
        return shared->state.loaded;
    }));
    const fs::path blocker = premium_dir() / "bag.json";
    test_support::write_file(blocker / "keep", "x");  // the file cannot take the folder's place
    test_support::LogMark mark("unwritable bag");
    // True means that the bag in memory changed. Whether it was saved is learned later, through
    // save_failed.
    EXPECT_TRUE(store->add_club("DR"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(shared->mutex);
        return shared->state.save_failed;
    }));
    EXPECT_TRUE(fs::is_directory(blocker));  // nothing took the folder's place
    ASSERT_FALSE(mark.lines().empty());
    EXPECT_TRUE(mark.lines()[0].ends_with("Premium: bag.json can't be written (is a directory); the Bag is kept until the app quits"))
        << mark.lines()[0];

    fs::remove_all(blocker);
    // An edit hands over the whole bag, not the difference, so this one write also brings DR to
    // disk although its own write failed.
    EXPECT_TRUE(store->add_club("W3"));
    // The file is read right after this wait, which relies on the worker clearing the flag once
    // the new file is in place.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(shared->mutex);
        return !shared->state.save_failed;
    }));
    EXPECT_EQ(bag_on_disk(), bag_of({"DR", "W3"}));
    store.reset();  // the worker ends once its channel closes
    worker.join();
}

TEST(BagStore, TheLastEditsAreWrittenWhenTheProgramEnds) {
    test_support::TempHome home;
    thread::Group workers;  // stopped as the end of main stops the process's group
    // Given a group, the store starts its own worker in it; the other constructor takes a ready
    // state and sender and leaves the worker to the test.
    tile::BagStore store(workers);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(store.shared()->mutex);
        return store.shared()->state.loaded;
    }));
    // A burst of keystrokes in a description: each one is handed over at once.
    ASSERT_TRUE(store.add_club("I7"));
    std::string typed;
    // Goes byte by byte: the text has 22 bytes in UTF-8, as the degree sign takes two, so 22
    // descriptions are handed over and one of them ends in the middle of that character. The last
    // one is whole again.
    for (char c : std::string("soft shaft, lie 1\u00b0 up")) {
        typed += c;
        store.set_description("I7", typed);
    }
    // The file is checked straight after this without waiting, so the newest bag must be on disk
    // by the time stop returns.
    EXPECT_TRUE(workers.stop().empty());
    EXPECT_EQ(bag_on_disk(), (Bag{{{"I7", typed}}}));
    // After the end nothing is handed over any more; the change stays in memory and says so.
    EXPECT_TRUE(store.add_club("PW"));
    std::lock_guard lock(store.shared()->mutex);
    EXPECT_TRUE(store.shared()->state.save_failed);
    // PW is in memory but not in the file checked above, which is exactly what save_failed tells
    // the user.
    EXPECT_EQ(store.shared()->state.bag, (Bag{{{"I7", typed}, {"PW", ""}}}));
}

TEST(BagStore, AStopWithNothingQueuedEndsWithoutWriting) {
    test_support::TempHome home;
    thread::Group workers;
    tile::BagStore store(workers);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(store.shared()->mutex);
        return store.shared()->state.loaded;
    }));
    EXPECT_TRUE(workers.stop().empty());
    // Reading a missing file and stopping don't create an empty bag.json; it appears with the
    // first edit.
    EXPECT_FALSE(fs::exists(premium_dir() / "bag.json"));
}

// ---- Edits

TEST(BagEdits, EachEditChangesACopyAndHandsItOver) {
    // handed serves twice: it is the value the edit should return and whether a bag should be
    // waiting in the channel. An edit that changes nothing must do neither, which spares a
    // needless write.
    struct Case {
        const char* what;
        std::function<bool(tile::BagStore&)> edit;
        Bag after;
        bool handed;
    };
    const Bag start{{{"DR", ""}, {"W3", "strong"}, {"I7", ""}}};
    // Confirming a proposal replaces the whole bag, descriptions included, so W3 loses "strong".
    // Moves at either end and edits of codes that are not in the bag leave it as it was.
    const Case cases[] = {
        {"add a new code", [](auto& s) { return s.add_club("PW"); }, Bag{{{"DR", ""}, {"W3", "strong"}, {"I7", ""}, {"PW", ""}}}, true},
        {"add a code in the bag", [](auto& s) { return s.add_club("W3"); }, start, false},
        {"add an empty code", [](auto& s) { return s.add_club(""); }, start, false},
        {"confirm a proposal", [](auto& s) { return s.confirm_proposal({{"DR", ""}, {"W3", ""}, {"I7", ""}}); },
         Bag{{{"DR", ""}, {"W3", ""}, {"I7", ""}}}, true},
        {"describe", [](auto& s) { return s.set_description("I7", "7 \u00b7 new"); },
         Bag{{{"DR", ""}, {"W3", "strong"}, {"I7", "7 \u00b7 new"}}}, true},
        {"describe the same", [](auto& s) { return s.set_description("W3", "strong"); }, start, false},
        {"describe a missing code", [](auto& s) { return s.set_description("H4", "x"); }, start, false},
        {"move up", [](auto& s) { return s.move_up("I7"); }, Bag{{{"DR", ""}, {"I7", ""}, {"W3", "strong"}}}, true},
        {"move the first up", [](auto& s) { return s.move_up("DR"); }, start, false},
        {"move down", [](auto& s) { return s.move_down("DR"); }, Bag{{{"W3", "strong"}, {"DR", ""}, {"I7", ""}}}, true},
        {"move the last down", [](auto& s) { return s.move_down("I7"); }, start, false},
        {"remove", [](auto& s) { return s.remove_club("W3"); }, Bag{{{"DR", ""}, {"I7", ""}}}, true},
        {"remove a missing code", [](auto& s) { return s.remove_club("LW"); }, start, false},
    };
    for (const Case& c : cases) {
        // Fresh state and channel for each case, so that no edit or queued bag carries over into
        // the next one.
        auto shared = std::make_shared<tile::SharedBag>();
        shared->state.bag = start;
        shared->state.loaded = true;
        auto [tx, rx] = channel::unbounded<Bag>();
        tile::BagStore store(shared, tx);
        EXPECT_EQ(c.edit(store), c.handed) << c.what;
        EXPECT_EQ(shared->state.bag, c.after) << c.what;
        // No waiting is needed: the store sends on the calling thread, before the edit returns.
        const auto sent = rx.try_recv();
        EXPECT_EQ(sent.has_value(), c.handed) << c.what;
        if (sent) {
            EXPECT_EQ(*sent, c.after) << c.what;
        }
        // Nobody writes the bag in this test, but the receiver is still alive, so the hand-off
        // counts as done.
        EXPECT_FALSE(shared->state.save_failed) << c.what;
    }
}

TEST(BagEdits, NothingBeforeTheBagIsReadAndMemoryOnlyWithoutAWorker) {
    auto shared = std::make_shared<tile::SharedBag>();
    auto [tx, rx] = channel::unbounded<Bag>();
    tile::BagStore store(shared, tx);
    // loaded is false in a new SharedBag. An edit accepted now would start from an empty bag and
    // could overwrite the stored one, so it is refused, neither changing memory nor sending.
    EXPECT_FALSE(store.add_club("DR"));
    EXPECT_FALSE(store.confirm_proposal({{"DR", ""}}));
    EXPECT_TRUE(shared->state.bag.clubs.empty());
    EXPECT_FALSE(rx.try_recv());

    shared->state.loaded = true;
    { auto gone = std::move(rx); }  // the worker is gone
    // Still true without a receiver: the edit took effect in memory, and save_failed reports that
    // it will not be stored.
    EXPECT_TRUE(store.add_club("DR"));
    EXPECT_EQ(shared->state.bag, bag_of({"DR"}));
    EXPECT_TRUE(shared->state.save_failed);
}

// ---- The gapping service and worker

namespace {

// Numbers the shots from 1 and gives them all the same time, so the number is what tells them
// apart. The values grow with it: the first shot has speed 101 and results 121 and 126, the second
// 102, 122 and 127.
std::vector<history::ShotRecord> shots_of(std::vector<std::string> clubs) {
    std::vector<history::ShotRecord> shots;
    uint32_t n = 0;
    for (auto& c : clubs) {
        history::ShotRecord r;
        r.time = "2026-05-04T10:00:00+02:00";
        r.shot_number = ++n;
        r.club_code = c;
        r.ball.Speed = 100 + n;
        r.ball.VLA = 18;
        r.ball.TotalSpin = 6000;
        r.gspro = GsproResult{120.0 + n, 125.0 + n, 1, 20, 40, std::nullopt};
        shots.push_back(std::move(r));
    }
    return shots;
}

// The history is loaded before the hub is built, so the very first snapshot already counts as
// loaded and has these shots.
premium::hub::Hub hub_with(std::vector<std::string> clubs, const clock::Clock& clk) {
    premium::hub::HubState state(false, 6s);
    state.load(shots_of(std::move(clubs)));
    return premium::hub::Hub(std::move(state), clk);
}

// The day is fixed instead of taken from a clock: it is part of the key, and two keys for the same
// bag must be equal on whatever day the test runs.
tile::GappingKey all_key(Bag bag) {
    tile::GappingKey k;
    k.period = premium::gapping::Period{premium::gapping::Period::Kind::All};
    k.today = premium::gapping::Date{std::chrono::year(2026), std::chrono::month(5), std::chrono::day(4)};
    k.bag = std::move(bag);
    return k;
}

}  // namespace

TEST(BagGappingService, OneJobPerKeyAndVersionThenTheSharedResult) {
    clock::ManualClock clk;
    const auto hub = hub_with({"I7", "I7", "I7", "PW"}, clk);
    auto [tx, rx] = channel::unbounded<tile::GappingJob>();
    // In an optional so that the service and its sender can go before the worker is joined.
    std::optional<tile::GappingService> service(std::in_place, hub, std::move(tx));
    const tile::GappingKey key = all_key(bag_of({"I7", "PW"}));
    // Atomic because the worker thread calls the repaint while this thread reads the count.
    std::atomic<int> repaints = 0;
    const tile::Repaint repaint = [&] { ++repaints; };

    // Null means that no answer exists yet; the call has queued a job and marked the key as
    // pending, so the next call with the same key finds it there and sends nothing.
    EXPECT_EQ(service->gapping(repaint, key, 0), nullptr);
    EXPECT_EQ(service->gapping(repaint, key, 0), nullptr);  // a second tile, same settings
    EXPECT_EQ(rx.size(), 1u);

    // The worker answers; both tiles then get the one shared result.
    std::thread worker([rx = std::move(rx), shared = service->shared()]() mutable { tile::gapping_worker(std::move(rx), shared); });
    // The repaint is the signal that the result has been stored, so the next request must find it.
    ASSERT_TRUE(eventually([&] { return repaints == 1; }));
    const tile::GappedRef first = service->gapping(repaint, key, 0);
    ASSERT_NE(first, nullptr);
    // Compares pointers: the tiles share one computed object instead of getting equal copies.
    EXPECT_EQ(service->gapping(repaint, key, 0), first);
    // Rows follow the bag: I7 with three shots, then PW with one.
    ASSERT_EQ(first->rows.size(), 2u);
    EXPECT_EQ(first->rows[0].shots, 3u);
    EXPECT_TRUE(first->rows[0].stats);
    EXPECT_EQ(first->rows[1].shots, 1u);
    service.reset();  // its sender goes: the worker's channel closes
    worker.join();
}

TEST(BagGappingService, ANewHubVersionAsksAgainWhileTheOldJobIsDropped) {
    clock::ManualClock clk;
    const auto hub = hub_with({"I7"}, clk);
    auto [tx, rx] = channel::unbounded<tile::GappingJob>();
    // The service gets a copy of the sender and no worker runs, so the jobs stay in the queue to
    // be counted.
    tile::GappingService service(hub, tx);
    const tile::GappingKey key = all_key(bag_of({"I7"}));
    EXPECT_EQ(service.gapping({}, key, 0), nullptr);
    const uint64_t v = hub.snapshot()->version;

    history::ShotRecord more;
    more.time = "2026-05-04T11:00:00+02:00";
    more.shot_number = 99;
    more.club_code = "I7";
    // Loading another shot gives the hub a new version, so the same key now asks a different
    // question.
    hub.with_state([&](premium::hub::HubState& s) { s.load({more}); });
    EXPECT_EQ(service.gapping({}, key, 0), nullptr);
    // A sent job can't be taken back, so both are still queued. It is the pending entry of the old
    // version that goes; the worker later skips the outdated job by itself.
    EXPECT_EQ(rx.size(), 2u);
    std::lock_guard lock(service.shared()->mutex);
    ASSERT_EQ(service.shared()->state.pending.size(), 1u);  // the old version's entry is gone
    EXPECT_GT(service.shared()->state.pending.begin()->version, v);
}

TEST(BagGappingService, WithoutAWorkerTheResultIsComputedAtOnceAndKept) {
    clock::ManualClock clk;
    const auto hub = hub_with({"DR", "DR", "DR"}, clk);
    // An empty sender stands for having no worker; the service then computes on the calling thread
    // and returns the result from the first call.
    tile::GappingService service(hub, channel::Sender<tile::GappingJob>{});
    const tile::GappingKey key = all_key(bag_of({"DR"}));
    const tile::GappedRef result = service.gapping({}, key, 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->rows.at(0).shots, 3u);
    // The same pointer again, so the second call took the stored result and did not compute a new
    // one.
    EXPECT_EQ(service.gapping({}, key, 0), result);
    std::lock_guard lock(service.shared()->mutex);
    EXPECT_TRUE(service.shared()->state.pending.empty());
}

// Until the hub holds the stored history its shots are no answer: neither the gapping nor the
// proposal is asked of the worker, computed or kept, with a worker or without one. The first answer
// after the load is of the history, also when an empty history leaves the version where it was.
TEST(BagGappingService, NothingIsAskedOrKeptBeforeTheHistoryIsLoaded) {
    struct Case {
        const char* name;
        bool worker;
        std::vector<std::string> history;
    };
    const Case cases[] = {
        {"worker", true, {"I7", "I7", "PW"}},
        {"no worker", false, {"I7", "I7", "PW"}},
        {"worker, empty history", true, {}},
        {"no worker, empty history", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock::ManualClock clk;
        // Built from a state on which load was never called, so its snapshot is not marked as
        // loaded.
        const premium::hub::Hub hub(premium::hub::HubState(false, 6s), clk);
        auto [jobs, job_rx] = channel::unbounded<tile::GappingJob>();
        auto [bags, bag_rx] = channel::unbounded<Bag>();
        auto shared = std::make_shared<tile::SharedBag>();
        shared->state.loaded = true;
        auto service = std::make_unique<tile::GappingService>(hub, c.worker ? jobs : channel::Sender<tile::GappingJob>{});
        // Taken before the service moves into the tile; the worker run below must store its
        // answers in this same object for the tile to find them.
        const std::shared_ptr<tile::SharedGapping> results = service->shared();
        const tile::BagTile t(hub, premium::session::runner::Sessions(), std::make_unique<tile::BagStore>(shared, bags),
                              std::move(service), tile::BagTile::Options{});
        const tile::GappingKey key = all_key(bag_of({"I7", "PW"}));

        // Asked twice, as by two drawn frames, so that a job sent or a result kept by the first
        // would show in the second.
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(t.gapping(key, 0), nullptr);
            EXPECT_EQ(t.proposal(), std::nullopt);
        }
        EXPECT_EQ(job_rx.size(), 0u);
        {
            std::lock_guard lock(t.shared()->mutex);
            // If this were already set, an empty history would never get its proposal: loading it
            // leaves the version unchanged, and the question would count as asked.
            EXPECT_FALSE(t.shared()->state.proposal_asked);
        }

        hub.with_state([&](premium::hub::HubState& s) { s.load(shots_of(c.history)); });
        tile::GappedRef result = t.gapping(key, 0);
        std::optional<tile::Proposal> proposal = t.proposal();
        if (c.worker) {
            EXPECT_EQ(result, nullptr);
            // One job for the gapping and one for the proposal; both go through the same queue.
            ASSERT_EQ(job_rx.size(), 2u);
            // Every job carries the loaded snapshot; the worker's answers are the ones kept.
            auto [tx, rx] = channel::unbounded<tile::GappingJob>();
            // The jobs move to a second channel that can be closed. The first stays open through
            // the senders held by the test and the service, so a worker reading from it would not
            // return.
            while (auto job = job_rx.try_recv()) {
                EXPECT_TRUE(job->snapshot->loaded);
                tx.send(std::move(*job));
            }
            tx = {};
            tile::gapping_worker(std::move(rx), results);
            result = t.gapping(key, 0);
            proposal = t.proposal();
        }
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->rows.size(), 2u);
        // A club without shots still has its row, with a count of 0; an empty history is an
        // answer, unlike one that is not loaded yet.
        EXPECT_EQ(result->rows[0].shots, c.history.empty() ? 0u : 2u);
        EXPECT_EQ(result->rows[1].shots, c.history.empty() ? 0u : 1u);
        ASSERT_TRUE(proposal);
        EXPECT_EQ(proposal->clubs, premium::bag::propose(hub.snapshot()->shots));
        EXPECT_EQ(proposal->clubs.size(), c.history.empty() ? 0u : 2u);
    }
}

TEST(BagGappingWorker, ABatchComputesOnlyItsNewestVersion) {
    auto shared = std::make_shared<tile::SharedGapping>();
    auto [tx, rx] = channel::unbounded<tile::GappingJob>();
    // Such a snapshot has a version and no shots, which is enough here: the test is about which
    // jobs are computed, not about their numbers.
    const auto snapshot = [](uint64_t version) {
        auto s = std::make_shared<premium::hub::Snapshot>();
        s->version = version;
        return std::shared_ptr<const premium::hub::Snapshot>(std::move(s));
    };
    const tile::GappingKey a = all_key(bag_of({"DR"})), b = all_key(bag_of({"I7"}));
    std::vector<std::string> painted;
    // Makes a callback that notes its label, so painted shows which jobs were answered and in what
    // order. It runs on this thread, so the vector needs no lock.
    const auto repaint = [&](std::string what) { return [&painted, what] { painted.push_back(what); }; };
    tx.send({a, snapshot(7), 0, repaint("a7")});
    tx.send({a, snapshot(8), 0, repaint("a8")});
    tx.send({b, snapshot(8), 0, repaint("b8")});
    // The jobs were sent past the service, which would otherwise have made these entries.
    shared->state.pending = {{7, a}, {8, a}, {8, b}};
    tx = {};
    tile::gapping_worker(std::move(rx), shared);  // ends when the queue is empty and closed

    EXPECT_EQ(painted, (std::vector<std::string>{"a8", "b8"}));  // in queue order, the 7 never computed
    EXPECT_EQ(shared->state.version, 8u);
    EXPECT_NE(shared->state.look_up(8, a), nullptr);
    EXPECT_NE(shared->state.look_up(8, b), nullptr);
    // The worker removes the entries it has answered. The one for version 7 is left, and the
    // service drops it when it next asks for a newer version.
    EXPECT_EQ(shared->state.pending, (std::unordered_set<tile::Gapping::Pending, tile::Gapping::PendingHash>{{7, a}}));
}

TEST(BagGappingWorker, LastSessionCoversItsMembersOnly) {
    clock::ManualClock clk;
    // Shots 1 to 4 are I7 and shot 5 is PW.
    const auto hub = hub_with({"I7", "I7", "I7", "I7", "PW"}, clk);
    tile::GappingKey key = all_key(bag_of({"I7", "PW"}));
    key.period = premium::gapping::Period{premium::gapping::Period::Kind::LastSession};
    const auto shots = hub.snapshot()->shots;

    // Without a finished session the period covers no shots; it does not fall back to the whole
    // history. The rows are still there, with counts of 0.
    const tile::Gapped without = tile::compute_gapping(shots, key, 0);  // no finished session
    ASSERT_EQ(without.rows.size(), 2u);
    EXPECT_EQ(without.rows[0].shots + without.rows[1].shots, 0u);

    premium::session::Finished s;
    s.id = "s";
    s.codes = {"I7", "PW"};
    // A member is named by its time and number together. The times are equal here, so 1 picks the
    // first I7 and 5 the PW: one shot each, where the whole history would give 4 and 1.
    s.members = {{"2026-05-04T10:00:00+02:00", 1}, {"2026-05-04T10:00:00+02:00", 5}};
    key.session = s;
    const tile::Gapped with = tile::compute_gapping(shots, key, 0);
    ASSERT_EQ(with.rows.size(), 2u);
    EXPECT_EQ(with.rows[0].shots, 1u);
    EXPECT_EQ(with.rows[1].shots, 1u);
}

// ---- The tile's own state

namespace {

// The senders are taken by value, so a test that passes its own keeps a copy and its channels stay
// open beside the tile.
std::unique_ptr<tile::BagTile> tile_over(const premium::hub::Hub& hub, std::shared_ptr<tile::SharedBag> shared,
                                         channel::Sender<Bag> bags, channel::Sender<tile::GappingJob> jobs) {
    return std::make_unique<tile::BagTile>(hub, premium::session::runner::Sessions(),
                                           std::make_unique<tile::BagStore>(std::move(shared), std::move(bags)),
                                           std::make_unique<tile::GappingService>(hub, std::move(jobs)),
                                           tile::BagTile::Options{});
}

}  // namespace

// Runs the gapping worker on this thread over the jobs queued so far.
void run_queued(channel::Receiver<tile::GappingJob>& queued) {
    // The tile still holds a sender of the first channel, so the jobs are moved to one that can be
    // closed; otherwise the worker would wait here for more.
    auto [tx, rx] = channel::unbounded<tile::GappingJob>();
    while (auto job = queued.try_recv()) tx.send(std::move(*job));
    tx = {};
    // The results object is thrown away, yet proposals reach the tile: they are stored in the
    // SharedBag. Gapping answers would be lost, so use this for proposals.
    tile::gapping_worker(std::move(rx), std::make_shared<tile::SharedGapping>());
}

TEST(BagTileProposal, AskedOncePerHubVersionAndComputedOffTheInterface) {
    clock::ManualClock clk;
    const auto hub = hub_with({"PW", "I7", "X1", "PT"}, clk);
    auto shared = std::make_shared<tile::SharedBag>();
    shared->state.loaded = true;
    auto [bags, bag_rx] = channel::unbounded<Bag>();
    auto [jobs, job_rx] = channel::unbounded<tile::GappingJob>();
    const auto t = tile_over(hub, shared, bags, jobs);

    // Nothing to show until the worker has answered; asked once for the version.
    EXPECT_EQ(t->proposal(), std::nullopt);
    // The second call finds the question already asked for this version, so one job is queued and
    // not one per frame.
    EXPECT_EQ(t->proposal(), std::nullopt);
    EXPECT_EQ(job_rx.size(), 1u);
    run_queued(job_rx);
    const std::optional<tile::Proposal> first = t->proposal();
    ASSERT_TRUE(first);
    const auto shots = hub.snapshot()->shots;
    EXPECT_EQ(first->clubs, premium::bag::propose(shots));  // by club rank, without the putter
    EXPECT_EQ(first->addable, Bag{}.addable(shots));           // the standard codes and X1
    // The version is kept with the proposal; this is how the tile knows that the answer is current
    // and sends no further job.
    EXPECT_EQ(shared->state.proposal_version, hub.snapshot()->version);
    EXPECT_EQ(job_rx.size(), 0u);

    // A new shot is a new version: the old proposal stays shown while the new one is computed.
    history::ShotRecord more;
    more.time = "2026-05-04T12:00:00+02:00";
    more.shot_number = 50;
    more.club_code = "LW";
    hub.with_state([&](premium::hub::HubState& s) { s.load({more}); });
    // One call does both: it returns the outdated proposal, so that the display doesn't go blank,
    // and queues the job for the new version.
    EXPECT_EQ(t->proposal(), first);
    EXPECT_EQ(job_rx.size(), 1u);
    run_queued(job_rx);
    const std::optional<tile::Proposal> second = t->proposal();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->clubs, premium::bag::propose(hub.snapshot()->shots));
    EXPECT_TRUE(std::any_of(second->clubs.begin(), second->clubs.end(), [](const Club& c) { return c.code == "LW"; }));

    // An older version's answer arriving late never replaces a newer one.
    tile::store_proposal(*shared, 1, tile::Proposal{{{"old", ""}}, {}});
    EXPECT_EQ(t->proposal(), second);
}

TEST(BagTileProposal, WithoutAWorkerComputedAtOnce) {
    clock::ManualClock clk;
    const auto hub = hub_with({"DR", "I7"}, clk);
    auto shared = std::make_shared<tile::SharedBag>();
    auto [bags, bag_rx] = channel::unbounded<Bag>();
    // The bag is left unread here (loaded is false), and the proposal still comes: it depends on
    // the hub's shots, not on the stored bag.
    const auto t = tile_over(hub, shared, bags, channel::Sender<tile::GappingJob>{});
    const std::optional<tile::Proposal> p = t->proposal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->clubs, (std::vector<Club>{{"DR", ""}, {"I7", ""}}));
}

TEST(BagTileSwitch, PushedOnFirstUseAndOnEachChangeOnly) {
    clock::ManualClock clk;
    const auto hub = hub_with({"I7"}, clk);
    auto [bags, bag_rx] = channel::unbounded<Bag>();
    auto [jobs, job_rx] = channel::unbounded<tile::GappingJob>();
    const auto t = tile_over(hub, std::make_shared<tile::SharedBag>(), bags, jobs);

    // The first push reaches the hub whatever its value. After that the tile compares with what it
    // last pushed, not with the hub: false again leaves the hub's true alone, while true and then
    // false are two changes and end at false.
    t->push_gspro_results(false);
    EXPECT_FALSE(hub.use_gspro_results());
    hub.set_gspro_results(true);  // changed elsewhere: the tile pushes only what it has not pushed
    t->push_gspro_results(false);
    EXPECT_TRUE(hub.use_gspro_results());
    t->push_gspro_results(true);
    t->push_gspro_results(false);
    EXPECT_FALSE(hub.use_gspro_results());
}
