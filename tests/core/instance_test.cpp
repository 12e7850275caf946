/*
 * Checks how a copy of the program claims its data folder through a lock file and takes over the
 * contents of two former folders. instance::claim gives Held, and moves nothing, when its own
 * folder or a former one is in use; otherwise it moves the former entries and gives Free, which
 * owns the lock. settings::move_entries is that move alone; migration.pending marks a move under
 * way, so that the next start can finish it. The tests lay out files in a temporary home, call
 * capture() before the step under test, and compare the logged lines and the files left on disk.
 */
#include "core/instance/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "core/settings_fixture.h"

using namespace kestrin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {

// A second open file description of the same file stands in for another process.
struct OtherHolder {
    // A copy would close the same descriptor a second time, when the number may already belong to
    // another file.
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;
    explicit OtherHolder(const fs::path& p) {
        // The folder may not exist yet, as when a test holds the lock before the first claim.
        fs::create_directories(p.parent_path());
        fd = ::open(p.c_str(), O_RDWR | O_CREAT, 0666);
        // Without LOCK_NB a lock held elsewhere would block the test forever; this way it just
        // leaves locked false. The lock belongs to this open of the file, so it conflicts even
        // within one process.
        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~OtherHolder() {
        // Closing the descriptor gives up the lock as well.
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool locked = false;
};

// Takes the lock for a moment and releases it on return. Asking is not free of effects: a missing
// folder or lock file is created, so checks that a path exists, or does not, have to come before
// this call.
bool lockable(const fs::path& p) {
    OtherHolder h(p);
    return h.locked;
}

// Keeps the outcome independent of the programs that happen to run on the machine.
const instance::RunningCheck NOTHING_RUNS = [](std::string_view) { return false; };

void set_mtime(const fs::path& p, time_t sec) {
    timespec times[2] = {{sec, 0}, {sec, 0}};
    // The time is set on the entry itself, not on the target of a link. A failure here ends this
    // helper only; the calling test goes on, marked as failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

class InstanceClaim : public testing_home::TempHome {};

TEST_F(InstanceClaim, FreshStartCreatesTheFolderAndHoldsItsLock) {
    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    EXPECT_THAT(lines(), IsEmpty());
    // Points into outcome, which owns the lock; the folder is held as long as outcome lives or
    // until the lock is reset.
    auto* free = std::get_if<instance::Free>(&outcome);
    ASSERT_NE(free, nullptr);
    ASSERT_TRUE(free->lock.has_value());
    EXPECT_TRUE(fs::exists(data() / "instance.lock"));
    EXPECT_FALSE(lockable(data() / "instance.lock"));
    // Releasing leaves the file in place. What counts is the lock on it, not its existence, so a
    // lock file left by an earlier run does not keep the program from starting.
    free->lock.reset();
    EXPECT_TRUE(lockable(data() / "instance.lock"));
}

TEST_F(InstanceClaim, DataHomeIsXdgDataHomeWhenAbsoluteElseLocalShare) {
    struct Case {
        std::optional<std::string> xdg;
        fs::path want;
    };
    // A relative or empty value is treated like an unset one: "relative/data" gives .local/share
    // in the home folder, not a path below the current directory.
    const Case cases[] = {
        {std::nullopt, home / ".local/share"},
        {(home / "my data").native(), home / "my data"},
        {"relative/data", home / ".local/share"},  // not absolute: not used
        {"", home / ".local/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("unset"));
        test_support::EnvGuard xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(settings::support_dir(home), c.want);
        // data_dir takes no argument and finds the home folder through the environment, so both
        // ways have to arrive at the same place.
        EXPECT_EQ(settings::Settings::data_dir(), c.want / "Kestrin Connect");
    }
}

TEST_F(InstanceClaim, FreshStartAndTakeOverHappenInXdgDataHome) {
    const fs::path data_home = home / "xdg";
    test_support::EnvGuard xdg("XDG_DATA_HOME", data_home.native());
    write(data_home / "Brunvale Connect" / "shots.jsonl", "old\n");
    // A former folder outside the data home in use is not looked at.
    write(home / ".local/share/Pellimor Connect/shots.jsonl", "elsewhere\n");

    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 1 entries from \"Brunvale Connect\" to \"Kestrin Connect\""));
    ASSERT_TRUE(std::holds_alternative<instance::Free>(outcome));
    EXPECT_EQ(read(data_home / "Kestrin Connect/shots.jsonl"), "old\n");
    // The lock is taken in the folder that the variable names, and outcome still holds it here.
    EXPECT_FALSE(lockable(data_home / "Kestrin Connect/instance.lock"));
    EXPECT_FALSE(fs::exists(data_home / "Brunvale Connect"));
    EXPECT_EQ(read(home / ".local/share/Pellimor Connect/shots.jsonl"), "elsewhere\n");
    // Nothing may be created in the default place either, or a later start without the variable
    // would find a second data folder.
    EXPECT_FALSE(fs::exists(home / ".local/share/Kestrin Connect"));
}

TEST_F(InstanceClaim, AnotherInstanceHoldingTheFolderIsReportedWithoutName) {
    write(support() / "Pellimor Connect" / "settings.json", "{}");
    write(support() / "Pellimor Connect" / "instance.lock", "");
    write(support() / "Brunvale Connect" / "instance.lock", "");
    // Has to stay alive through the claim; its destructor would give the folder free again.
    OtherHolder other(data() / "instance.lock");
    ASSERT_TRUE(other.locked);

    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    EXPECT_THAT(lines(), IsEmpty());
    // An empty name stands for another copy of this same program. A former application that is in
    // the way is given by its name instead.
    EXPECT_EQ(std::get<instance::Held>(outcome), instance::Held{});
    EXPECT_TRUE(fs::exists(support() / "Pellimor Connect" / "settings.json"));
    EXPECT_FALSE(fs::exists(data() / "settings.json"));
    // The former folders' locks were released again.
    EXPECT_TRUE(lockable(support() / "Pellimor Connect" / "instance.lock"));
    EXPECT_TRUE(lockable(support() / "Brunvale Connect" / "instance.lock"));
}

TEST_F(InstanceClaim, RunningFormerApplicationIsAskedOnlyForExistingFolders) {
    fs::create_directories(support() / "Brunvale Connect");
    std::vector<std::string> asked;
    // Notes each name it is asked about and says yes to one of them, so both the questions and the
    // effect of the answer can be checked.
    auto check = [&](std::string_view name) {
        asked.emplace_back(name);
        return name == "Brunvale Connect";
    };
    capture();
    auto outcome = instance::claim(home, check);
    EXPECT_THAT(lines(), ElementsAre("Data folder: Brunvale Connect is still running; nothing moves"));
    // The other former folder does not exist, so there is nothing to protect and its application
    // is not asked about.
    EXPECT_THAT(asked, ElementsAre("Brunvale Connect"));
    EXPECT_EQ(std::get<instance::Held>(outcome), instance::Held{"Brunvale Connect"});
    // The refusal comes before anything is created, so not even an empty data folder is left
    // behind.
    EXPECT_FALSE(fs::exists(data()));
}

TEST_F(InstanceClaim, FormerFolderWhoseLockIsHeldStopsTheClaim) {
    write(support() / "Pellimor Connect" / "shots.jsonl", "{}\n");
    // The check by name says that nothing runs, yet the lock speaks against it. Either sign alone
    // is enough to stop the claim.
    OtherHolder other(support() / "Pellimor Connect" / "instance.lock");
    ASSERT_TRUE(other.locked);
    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    EXPECT_THAT(lines(),
                ElementsAre("Data folder: \"Pellimor Connect\" is in use, Pellimor Connect is still running; nothing moves"));
    EXPECT_EQ(std::get<instance::Held>(outcome), instance::Held{"Pellimor Connect"});
    EXPECT_TRUE(fs::exists(support() / "Pellimor Connect" / "shots.jsonl"));
    // The former folders are locked before the program's own, so a refusal there leaves no lock
    // file here.
    EXPECT_FALSE(fs::exists(data() / "instance.lock"));
}

TEST_F(InstanceClaim, DataFolderThatCannotBeCreatedRunsWithoutLock) {
    // With a plain file at this path the folder cannot be made, and the system's error text ends
    // up in the logged line.
    write(data(), "a file where the folder belongs");
    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "Data folder: no instance lock in \"Kestrin Connect\" (Not a directory), running without it");
    auto* free = std::get_if<instance::Free>(&outcome);
    ASSERT_NE(free, nullptr);
    // Free does not promise a lock. The program may start, but a caller has to expect an empty
    // one, and a second copy would not be held off.
    EXPECT_FALSE(free->lock.has_value());
}

TEST_F(InstanceClaim, OwnLockFileThatIsALinkIsReplacedByALockFile) {
    // A link, to a file or to nothing, would leave every copy of the program without a lock; it
    // is never followed, and a second copy on the same folder is held off.
    for (const bool victim_exists : {true, false}) {
        SCOPED_TRACE(victim_exists);
        // Each round starts from nothing; the lock file and the target of the round before would
        // otherwise decide this one.
        fs::remove_all(data());
        fs::remove(home / "elsewhere");
        fs::create_directories(data());
        if (victim_exists) write(home / "elsewhere", "keep me");
        fs::create_symlink(home / "elsewhere", data() / "instance.lock");
        capture();
        auto outcome = instance::claim(home, NOTHING_RUNS);
        EXPECT_THAT(lines(), ElementsAre("Data folder: instance.lock was a link, replaced by a lock file"));
        auto* free = std::get_if<instance::Free>(&outcome);
        ASSERT_NE(free, nullptr);
        EXPECT_TRUE(free->lock.has_value());
        // In the second round the link leads nowhere. Opening it with permission to create would
        // have made the target, so a file that is still missing shows that the link was not
        // followed.
        EXPECT_EQ(read(home / "elsewhere"), victim_exists ? std::optional<std::string>("keep me") : std::nullopt);
        // Looks at the entry itself. A plain status would follow a link and call its target a
        // regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data() / "instance.lock")));
        EXPECT_FALSE(lockable(data() / "instance.lock"));
        // A second copy of the program finds the folder held.
        EXPECT_EQ(std::get<instance::Held>(instance::claim(home, NOTHING_RUNS)), instance::Held{});
    }
}

TEST_F(InstanceClaim, FormerLockFileThatIsALinkIsNotFollowed) {
    // The link names a file someone else holds locked: following it would find the former
    // folder in use.
    write(support() / "Pellimor Connect" / "shots.jsonl", "{}\n");
    OtherHolder other(home / "held.lock");
    ASSERT_TRUE(other.locked);
    fs::create_symlink(home / "held.lock", support() / "Pellimor Connect" / "instance.lock");
    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    // One entry, the history: the link standing at the lock file's name is not counted and does
    // not arrive as data.
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 1 entries from \"Pellimor Connect\" to \"Kestrin Connect\""));
    ASSERT_TRUE(std::holds_alternative<instance::Free>(outcome));
    EXPECT_EQ(read(data() / "shots.jsonl"), "{}\n");
    EXPECT_TRUE(fs::exists(home / "held.lock"));
}

TEST_F(InstanceClaim, CellWithoutHomeLogsOnceAndNeverAgain) {
    instance::LockCell cell;
    capture();
    // nullopt means that the program may go on; a Held value would tell it to stop. Without a home
    // folder there is nothing to lock, so it goes on.
    EXPECT_EQ(instance::claim_data_dir(cell, nullptr, NOTHING_RUNS), std::nullopt);
    EXPECT_EQ(instance::claim_data_dir(cell, nullptr, NOTHING_RUNS), std::nullopt);
    EXPECT_THAT(lines(), ElementsAre("Data folder: no HOME, running without the instance lock"));
    // The cell counts as set although it holds no lock. That is what silences the second call, so
    // set must not be read as "locked".
    EXPECT_TRUE(cell.set);

    ::unsetenv("HOME");
    EXPECT_EQ(settings::Settings::data_dir(), std::nullopt);
}

TEST_F(InstanceClaim, CellKeepsTheLockAndASecondClaimTouchesNothing) {
    instance::LockCell cell;
    EXPECT_EQ(instance::claim_data_dir(cell, home.c_str(), NOTHING_RUNS), std::nullopt);
    ASSERT_TRUE(cell.lock.has_value());
    EXPECT_FALSE(lockable(data() / "instance.lock"));

    // The lock sits on the open file and survives the removal of its name. A second claim that did
    // any work would create the file again, which makes this a witness for a call that returns at
    // once.
    fs::remove(data() / "instance.lock");
    EXPECT_EQ(instance::claim_data_dir(cell, home.c_str(), NOTHING_RUNS), std::nullopt);
    EXPECT_FALSE(fs::exists(data() / "instance.lock"));
}

TEST_F(InstanceClaim, HeldOutcomeLeavesTheCellUnset) {
    instance::LockCell cell;
    OtherHolder other(data() / "instance.lock");
    EXPECT_EQ(instance::claim_data_dir(cell, home.c_str(), NOTHING_RUNS), instance::Held{});
    // Only a claim that let the program go on is remembered. After a refusal the cell stays open,
    // so a later call tries again.
    EXPECT_FALSE(cell.set);
}

TEST(InstanceRunningCheck, NameIsOneArgumentAndNoShellSeesIt) {
    const fs::path witness = fs::temp_directory_path() / "kestrin-running-check-witness";
    // A file left by an earlier run would make the check below fail for no reason.
    fs::remove(witness);
    // If the name passed through a shell, the part in $( ) would run and create the witness file.
    // As one plain argument it is just an unknown name.
    EXPECT_FALSE(instance::former_app_running("No Such App $(touch " + witness.string() + ")"));
    EXPECT_FALSE(fs::exists(witness));
}

// ---------------------------------------------------------------------------------------------
// Taking over a former folder

class MoveEntries : public testing_home::TempHome {
protected:
    fs::path pellimor() const { return support() / "Pellimor Connect"; }
    fs::path brunvale() const { return support() / "Brunvale Connect"; }
};

TEST_F(MoveEntries, FreshMoveTakesEverythingAndSetsTheOldAside) {
    write(pellimor() / "a", "a");
    write(pellimor() / "B", "B");
    write(pellimor() / "settings.json", "former");
    write(pellimor() / "shots.jsonl", "old\n");
    write(pellimor() / "instance.lock", "");
    // In a fresh move the former file takes the place of the one already here, which is set aside
    // under a new name and not lost.
    write(data() / "settings.json", "mine");

    capture();
    auto outcome = instance::claim(home, NOTHING_RUNS);
    EXPECT_TRUE(std::holds_alternative<instance::Free>(outcome));
    // Four of the five files count: the lock file is not data, is not moved, and goes away with
    // the old folder.
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 4 entries from \"Pellimor Connect\" to \"Kestrin Connect\""));
    EXPECT_EQ(read(data() / "settings.json"), "former");
    EXPECT_EQ(read(data() / "settings.json.before-move"), "mine");
    EXPECT_EQ(read(data() / "a"), "a");
    EXPECT_EQ(read(data() / "B"), "B");
    EXPECT_EQ(read(data() / "shots.jsonl"), "old\n");
    EXPECT_FALSE(fs::exists(pellimor()));
    EXPECT_FALSE(fs::exists(data() / "migration.pending"));
}

TEST_F(MoveEntries, AnEarlierSetAsideIsNeverReplaced) {
    write(pellimor() / "settings.json", "former");
    write(data() / "settings.json", "mine");
    write(data() / "settings.json.before-move", "earlier");
    write(data() / "settings.json.before-move.2", "earlier 2");
    // Called without claim here, so that the move is tested apart from the locks. The names ending
    // in .before-move and .before-move.2 are taken, so the file set aside gets the next free
    // number, 3.
    settings::move_entries(home);
    EXPECT_EQ(read(data() / "settings.json"), "former");
    EXPECT_EQ(read(data() / "settings.json.before-move"), "earlier");
    EXPECT_EQ(read(data() / "settings.json.before-move.2"), "earlier 2");
    EXPECT_EQ(read(data() / "settings.json.before-move.3"), "mine");
}

TEST_F(MoveEntries, PellimorIsPreferredAndBrunvaleLeftAlone) {
    write(pellimor() / "x", "p");
    // The same name with other contents: if both folders were merged, one x would replace the
    // other or be set aside.
    write(brunvale() / "x", "b");
    capture();
    settings::move_entries(home);
    EXPECT_THAT(lines(),
                ElementsAre("Data folder: \"Brunvale Connect\" is left as it is, \"Pellimor Connect\" is the newer one",
                            "Data folder: moved 1 entries from \"Pellimor Connect\" to \"Kestrin Connect\""));
    EXPECT_EQ(read(data() / "x"), "p");
    EXPECT_EQ(read(brunvale() / "x"), "b");
}

TEST_F(MoveEntries, OnlyBrunvaleIsTakenOver) {
    write(brunvale() / "x", "b");
    capture();
    settings::move_entries(home);
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 1 entries from \"Brunvale Connect\" to \"Kestrin Connect\""));
    EXPECT_EQ(read(data() / "x"), "b");
    EXPECT_FALSE(fs::exists(brunvale()));
}

TEST_F(MoveEntries, ExistingHistoryStopsAFreshMoveAtEveryStart) {
    write(pellimor() / "shots.jsonl", "old\n");
    write(data() / "shots.jsonl", "new\n");
    capture();
    // Without a marker, a history on both sides means that the new folder is already in use, so
    // nothing is joined. The decision is made from the files at each call and stored nowhere,
    // hence the same line twice.
    settings::move_entries(home);
    settings::move_entries(home);
    const std::string line = "Data folder: \"Kestrin Connect\" has a shot history, \"Pellimor Connect\" left as it is";
    EXPECT_THAT(lines(), ElementsAre(line, line));
    EXPECT_EQ(read(pellimor() / "shots.jsonl"), "old\n");
    EXPECT_FALSE(fs::exists(data() / "migration.pending"));
}

TEST_F(MoveEntries, FolderWithOnlyLockFilesReportsZeroAndWhetherItWasRemoved) {
    write(pellimor() / "instance.lock", "");
    capture();
    settings::move_entries(home);
    // A lock file alone is nothing to move, but the folder is still cleared away, so that the next
    // start does not find it again.
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 0 entries from \"Pellimor Connect\" to \"Kestrin Connect\""));
    EXPECT_FALSE(fs::exists(pellimor()));

    write(brunvale() / "instance.lock", "");
    // A marker inside the former folder is neither moved nor deleted. It keeps the folder from
    // being removed, and the logged line says so.
    write(brunvale() / "migration.pending", "");
    capture();
    settings::move_entries(home);
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 0 entries from \"Brunvale Connect\" to \"Kestrin Connect\", "
                                     "the old folder is not empty"));
    EXPECT_TRUE(fs::exists(brunvale() / "migration.pending"));
}

TEST_F(MoveEntries, ResumedMoveJoinsHistoriesAndKeepsNewerFiles) {
    // The last line has no line end. Joining has to add one, or "two" and "three" would run
    // together into a single broken entry.
    write(pellimor() / "shots.jsonl", "one\ntwo");
    write(pellimor() / "settings.json", "former settings");
    write(pellimor() / "old.txt", "former old");
    write(data() / "shots.jsonl", "three\n");
    write(data() / "settings.json", "saved after the move began");
    write(data() / "old.txt", "written before");
    // The marker makes this a resumed move, where a file in the data folder may be newer than the
    // former one and cannot simply be set aside.
    write(data() / "migration.pending", "");
    // Set after all the writes, since writing would renew the times. old.txt at 1,000,000 is older
    // than the marker at 2,000,000, so it was there before the move and gives way. settings.json
    // is newer than the marker, so it stays and the former file is set aside.
    set_mtime(data() / "old.txt", 1'000'000);
    set_mtime(data() / "migration.pending", 2'000'000);
    // settings.json keeps its current time, after the marker's.

    capture();
    settings::move_entries(home);
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 3 entries from \"Pellimor Connect\" to \"Kestrin Connect\" "
                                     "(a move cut short, finished)"));
    // The former lines come first, so the history stays in the order in which it was written.
    EXPECT_EQ(read(data() / "shots.jsonl"), "one\ntwo\nthree\n");
    EXPECT_FALSE(fs::exists(data() / "shots.jsonl.joining"));
    EXPECT_EQ(read(data() / "settings.json"), "saved after the move began");
    EXPECT_EQ(read(data() / "settings.json.before-move"), "former settings");
    EXPECT_EQ(read(data() / "old.txt"), "former old");
    EXPECT_EQ(read(data() / "old.txt.before-move"), "written before");
    EXPECT_FALSE(fs::exists(data() / "migration.pending"));
    EXPECT_FALSE(fs::exists(pellimor()));
}

TEST_F(MoveEntries, ResumedMoveDoesNotJoinTwice) {
    write(pellimor() / "shots.jsonl", "one\n");
    // Already begins with the whole former history, as after a move cut short between joining and
    // removing the old file. Joining again would put "one" in twice.
    write(data() / "shots.jsonl", "one\ntwo\n");
    write(data() / "migration.pending", "");
    struct stat before{};
    ASSERT_EQ(::stat((data() / "shots.jsonl").c_str(), &before), 0);
    settings::move_entries(home);
    struct stat after{};
    ASSERT_EQ(::stat((data() / "shots.jsonl").c_str(), &after), 0);
    // The same inode shows that the history was not written anew and swapped in, which equal
    // contents alone would not prove.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(read(data() / "shots.jsonl"), "one\ntwo\n");
    EXPECT_FALSE(fs::exists(pellimor()));
}

TEST_F(MoveEntries, StoppedMoveKeepsWhatWasNotMovedAndGoesOnLater) {
    write(pellimor() / "a", "a");
    // Makes a folder named like the history file, so reading it as a file fails with the error
    // quoted in the logged line.
    write(pellimor() / "shots.jsonl" / "inner", "a folder where the history belongs");
    write(data() / "shots.jsonl", "mine\n");
    write(data() / "migration.pending", "");

    capture();
    settings::move_entries(home);
    EXPECT_THAT(lines(), ElementsAre("Data folder: moving \"Pellimor Connect\" to \"Kestrin Connect\" stopped "
                                     "(Is a directory), it goes on at the next start"));
    // What was moved before the stop stays moved; nothing is rolled back.
    EXPECT_EQ(read(data() / "a"), "a");
    EXPECT_EQ(read(data() / "shots.jsonl"), "mine\n");
    // The marker has to survive the stop. Without it the next call would see a history on both
    // sides and leave the former one where it is.
    EXPECT_TRUE(fs::exists(data() / "migration.pending"));

    fs::remove_all(pellimor() / "shots.jsonl");
    write(pellimor() / "shots.jsonl", "old\n");
    capture();
    settings::move_entries(home);
    // One entry, not two: "a" arrived in the first attempt and is no longer in the former folder.
    EXPECT_THAT(lines(), ElementsAre("Data folder: moved 1 entries from \"Pellimor Connect\" to \"Kestrin Connect\" "
                                     "(a move cut short, finished)"));
    EXPECT_EQ(read(data() / "shots.jsonl"), "old\nmine\n");
}

// Joining histories reads both whole: a FIFO in the place of either (opening it would wait for a
// writer) or a link to a device that never ends is not read; the move stops and says why, and
// what stands there stays.
TEST_F(MoveEntries, ResumedMoveReadsNoHistoryThatIsNoRegularFile) {
    struct Case {
        const char* name;
        fs::path at;  // where the odd file stands
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a FIFO as the former history", pellimor() / "shots.jsonl", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero as the history", data() / "shots.jsonl", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pellimor());
        fs::remove_all(data());
        write(pellimor() / "shots.jsonl", "old\n");
        write(data() / "shots.jsonl", "mine\n");
        write(data() / "migration.pending", "");
        // Both ways of making the odd file fail when the path exists, so the ordinary one written
        // above is removed first.
        fs::remove(c.at);
        c.make(c.at);
        capture();
        settings::move_entries(home);
        EXPECT_THAT(lines(), ElementsAre("Data folder: moving \"Pellimor Connect\" to \"Kestrin Connect\" stopped "
                                         "(not a regular file), it goes on at the next start"));
        // Judges the entry itself, link or FIFO, and shows that it was not replaced by a joined
        // file.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(c.at)));
        EXPECT_TRUE(fs::exists(data() / "migration.pending"));
        EXPECT_FALSE(fs::exists(data() / "shots.jsonl.joining"));
    }
}

TEST_F(MoveEntries, NoFormerFolderRemovesAStaleMarker) {
    // With no former folder there is nothing left to finish. A marker that stayed would make a
    // later, fresh move look like a resumed one, with histories joined and file times compared.
    write(data() / "migration.pending", "");
    capture();
    settings::move_entries(home);
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_FALSE(fs::exists(data() / "migration.pending"));
}
