#include "core/history/history.h"

#include "core/files/files.h"
#include "core/settings/settings.h"
#include "support/file_size_limit.h"
#include "support/log_mark.h"
#include "support/open_files.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace kestrin;
using history::ShotChange;
using history::ShotRecord;
namespace fs = std::filesystem;

namespace {

ShotRecord record(uint32_t n, std::optional<std::string> club = "I7") {
    ShotRecord r;
    r.time = "2026-10-21T14:03:07+02:00";
    r.shot_number = n;
    r.club_code = std::move(club);
    r.delivered = n % 2 == 0;
    r.ball = GsBall{.Speed = 100.0 + n, .SpinAxis = -1.5, .TotalSpin = 5000, .BackSpin = 4990, .SideSpin = -300,
                    .HLA = 0.5, .VLA = 15.25};
    return r;
}

std::string line(const ShotRecord& r) { return history::to_json(r) + "\n"; }

// The messages logged since the mark, without their time of day.
std::vector<std::string> messages(const test_support::LogMark& mark) {
    std::vector<std::string> out;
    for (const std::string& l : mark.lines()) out.push_back(l.size() > 9 ? l.substr(9) : l);
    return out;
}

// A fresh HOME for every test, restored afterwards; PERSIST back on.
class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override { history::PERSIST = true; }
    void TearDown() override { history::PERSIST = true; }

    fs::path dir() const { return *settings::Settings::data_dir(); }
    fs::path file() const { return dir() / "shots.jsonl"; }
    // Whether anything but the history itself lies in its folder (a temporary file left behind).
    bool others() const {
        for (const auto& entry : fs::directory_iterator(dir()))
            if (entry.path().filename() != "shots.jsonl") return true;
        return false;
    }

    void write_file(const std::string& bytes) { test_support::write_file(file(), bytes); }
    std::string read_file() { return files::read_all(file()).value_or("<missing>"); }

    test_support::TempHome home_{"kestrin-history"};
};

}  // namespace

// ---- Appending ----------------------------------------------------------------------------------

TEST_F(HistoryFile, AppendCreatesFolderAndFileWithOneLine) {
    ASSERT_FALSE(fs::exists(dir()));
    ASSERT_TRUE(history::append(record(1)));
    EXPECT_EQ(read_file(), line(record(1)));
    ASSERT_TRUE(history::append(record(2)));
    EXPECT_EQ(read_file(), line(record(1)) + line(record(2)));
    EXPECT_EQ(history::load_all(), (std::vector{record(1), record(2)}));
}

TEST_F(HistoryFile, AppendAfterTornLastLineStartsANewLine) {
    const std::string torn = R"({"time":"2026-10-21T14:03:07+02:00","shot_nu)";
    write_file(line(record(1)) + torn);
    ASSERT_TRUE(history::append(record(2)));
    EXPECT_EQ(read_file(), line(record(1)) + torn + "\n" + line(record(2)));
    EXPECT_EQ(history::load_all(), (std::vector{record(1), record(2)}));

    // A complete last record without its line feed also stays readable.
    write_file(history::to_json(record(3)));
    ASSERT_TRUE(history::append(record(4)));
    EXPECT_EQ(history::load_all(), (std::vector{record(3), record(4)}));
}

TEST_F(HistoryFile, WithoutHomeEveryWriterSaysSoAndLoadIsEmpty) {
    unsetenv("HOME");
    EXPECT_EQ(history::append(record(1)).error(), "HOME not set");
    EXPECT_EQ(history::set_gspro("t", 1, {}).error(), "HOME not set");
    EXPECT_EQ(history::rewrite_shot("t", 1, [](ShotRecord&) {}).error(), "HOME not set");
    EXPECT_TRUE(history::load_all().empty());
}

TEST_F(HistoryFile, AppendReportsAFolderThatCannotBeCreated) {
    // HOME is a plain file, so the data folder cannot exist below it.
    fs::path not_a_dir = home_.path() / "file";
    std::ofstream(not_a_dir) << "x";
    setenv("HOME", not_a_dir.c_str(), 1);
    auto r = history::append(record(1));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

TEST_F(HistoryFile, PersistOffTouchesNoFile) {
    write_file(line(record(1)));
    history::PERSIST = false;
    EXPECT_TRUE(history::append(record(2)));
    EXPECT_TRUE(history::set_gspro(record(1).time, 1, GsproResult{.carry = 100}));
    auto outcome = history::rewrite_shot(record(1).time, 1, [](ShotRecord& r) { r.excluded = true; });
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->record);
    EXPECT_FALSE(outcome->changed);
    EXPECT_EQ(read_file(), line(record(1)));
    EXPECT_EQ(history::load_all(), std::vector{record(1)});

    // Nothing is created either.
    fs::remove_all(dir());
    EXPECT_TRUE(history::append(record(2)));
    EXPECT_FALSE(fs::exists(dir()));
}

// ---- Loading ------------------------------------------------------------------------------------

TEST_F(HistoryFile, LoadKeepsRecordLinesAndSkipsTheRest) {
    struct Case { const char* name; std::string bytes; std::vector<ShotRecord> want; };
    const std::string r1 = history::to_json(record(1));
    const std::string r2 = history::to_json(record(2));
    const Case cases[] = {
        {"empty file", "", {}},
        {"only a line feed", "\n", {}},
        {"mixed lines", r1 + "\n\nnot a record\n" + r2 + "\r\n", {record(1), record(2)}},
        {"last line without line feed", r1 + "\n" + r2, {record(1), record(2)}},
        {"blank lines between", "\n\n" + r1 + "\n\n\n" + r2 + "\n\n", {record(1), record(2)}},
        {"the same shot twice", r1 + "\n" + r1 + "\n", {record(1), record(1)}},
        {"lone carriage return kept inside the line", r1 + "\r\r\n" + r2 + "\n", {record(1), record(2)}},
        {"foreign JSON", "{\"a\":1}\n[1,2]\n" + r1 + "\n", {record(1)}},
    };
    for (const auto& c : cases) {
        write_file(c.bytes);
        EXPECT_EQ(history::load_all(), c.want) << c.name;
    }
}

// A byte-order mark before the first line and NUL bytes before a record (what a crash can leave
// where a write had not landed) hide nothing: readers skip them, writers keep them.
TEST_F(HistoryFile, DamageBeforeARecordHidesNothing) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string nuls(5, '\0');
    struct Case { const char* name; std::string bytes; std::vector<ShotRecord> want; };
    const Case cases[] = {
        {"byte-order mark before the first line", bom + line(record(1)) + line(record(2)), {record(1), record(2)}},
        {"NUL bytes before a record", line(record(1)) + nuls + line(record(2)), {record(1), record(2)}},
        {"NUL bytes and a byte-order mark", nuls + bom + nuls + line(record(1)) + bom + line(record(2)),
         {record(1), record(2)}},
        {"a line of NUL bytes alone", line(record(1)) + nuls + "\n" + line(record(2)), {record(1), record(2)}},
        {"damage before white space and a record", bom + " \t" + line(record(1)), {record(1)}},
        {"a mark inside a record still costs it", "{" + bom + line(record(1)).substr(1) + line(record(2)), {record(2)}},
    };
    for (const auto& c : cases) {
        write_file(c.bytes);
        EXPECT_EQ(history::load_all(), c.want) << c.name;
    }

    // A rewrite reads the damaged lines too, and writes every byte back as it was.
    write_file(bom + line(record(1)) + nuls + line(record(2)) + nuls + "\n");
    const GsproResult result{.carry = 150.5, .total = 160, .side = -2, .apex = 30, .descent = 44};
    ASSERT_TRUE(history::set_gspro(record(2).time, 2, result));
    ShotRecord with_result = record(2);
    with_result.gspro = result;
    EXPECT_EQ(read_file(), bom + line(record(1)) + nuls + line(with_result) + nuls + "\n");
    auto first = history::rewrite_shot(record(1).time, 1, [](ShotRecord& r) { r.excluded = true; });
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->record);
    EXPECT_TRUE(first->changed);
    EXPECT_EQ(read_file(), bom + line(*first->record) + nuls + line(with_result) + nuls + "\n");
}

// Large files are decoded in chunks on several threads: records come back in file order, lines
// that do not read drop out wherever they fall, and lines cut at no boundary get lost.
TEST_F(HistoryFile, LargeFilesLoadInFileOrder) {
    std::string bytes;
    std::vector<ShotRecord> want;
    for (uint32_t n = 0; bytes.size() < 3 * 1024 * 1024; ++n) {
        ShotRecord r = record(n, n % 9 ? std::optional<std::string>("PW") : std::nullopt);
        r.ball.Speed = 60 + n % 1000 * 0.1;
        if (n % 3 == 0) r.club = GsClub{80 + n % 50 * 0.5, 79.5, -2.5, 0.25, -1};
        if (n % 4 == 0) r.gspro = GsproResult{100.25, 110.5, -3, 25, 41, n % 8 ? std::optional<double>(7.5) : std::nullopt};
        switch (n % 13) {
            case 0: bytes += line(r); break;
            case 1: bytes += history::to_json(r) + "\r\n"; break;
            case 2: bytes += std::string(3, '\0') + line(r); break;
            case 3: bytes += "\n" + line(r) + "\n\n"; break;
            case 4: bytes += line(r) + "{\"time\":\"not a record, yet long enough to look like one\"}\n"; break;
            case 5: bytes += line(r) + "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]\n"; break;
            case 6: bytes += line(r) + "short junk\n" + history::to_json(r).substr(0, 90) + "\n"; break;
            // The shortest record there is.
            case 7:
                bytes += line(r) + R"(["",7,"","",true,[0,0,0,0,0,0,0],null])" + "\n";
                want.push_back(r);
                r = ShotRecord{.shot_number = 7, .club_code = "", .club_gspro = "", .delivered = true};
                break;
            default: bytes += line(r);
        }
        want.push_back(r);
    }
    // The last line has no line feed.
    bytes += history::to_json(record(999999));
    want.push_back(record(999999));
    write_file(bytes);
    const auto loaded = history::load_all();
    ASSERT_EQ(loaded.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(loaded[i], want[i]) << "record " << i;
}

// A shared load hands out the list an earlier one still holds while the file keeps its bytes;
// any change of the bytes, by this program or another, loads anew, and the list held before
// stays as it was.
TEST_F(HistoryFile, SharedLoadIsReusedOnlyWhileTheBytesAreTheSame) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<ShotRecord> want;
    };
    auto same_size = record(2, "I8");
    auto excluded = record(2);
    excluded.excluded = true;
    const Case cases[] = {
        {"a shot appended", [] { ASSERT_TRUE(history::append(record(3))); }, {record(1), record(2), record(3)}},
        {"a shot rewritten", [] { ASSERT_TRUE(history::rewrite_shot(record(2).time, 2, [](ShotRecord& r) { r.excluded = true; })); },
         {record(1), excluded}},
        {"the same length written in place by another program",
         [&] {
             std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(0);
             f << line(record(1)) << line(same_size);
         },
         {record(1), same_size}},
        {"the file removed", [&] { fs::remove(file()); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(line(record(1)) + line(record(2)));
        const auto held = history::load_shared().records;
        EXPECT_EQ(*held, (std::vector{record(1), record(2)}));
        EXPECT_EQ(history::load_shared().records.get(), held.get());
        c.change();
        const auto after = history::load_shared().records;
        EXPECT_NE(after.get(), held.get());
        EXPECT_EQ(*after, c.want);
        EXPECT_EQ(*held, (std::vector{record(1), record(2)}));
        EXPECT_EQ(history::load_shared().records.get(), after.get());
    }
}

TEST_F(HistoryFile, MissingFileLoadsEmpty) { EXPECT_TRUE(history::load_all().empty()); }

// What may stand at the history's place instead of a file: a FIFO with no writer (opening it to
// read would wait for ever), a link to a device that never ends, a folder. Nothing is read from it
// and nothing waits: a load is empty and says why, the log hears it once however often it is
// loaded, and a rewrite fails with the reason.
TEST_F(HistoryFile, NoRegularFileAtTheHistorysPlaceIsReadOrWaitedFor) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int error;
        std::string reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, EINVAL, "not a regular file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, EINVAL, "not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, EISDIR, files::os_error(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A history that reads first: what it becomes is news to the log.
        fs::remove_all(file());
        write_file(line(record(1)));
        ASSERT_EQ(history::load_all().size(), 1u);
        fs::remove_all(file());
        c.make(file());
        const test_support::LogMark mark("unreadable history");
        EXPECT_TRUE(history::load_all().empty());
        const history::Loaded loaded = history::load_shared();
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_TRUE(loaded.records->empty());
        EXPECT_FALSE(loaded.stopped);
        EXPECT_EQ(history::set_gspro(record(1).time, 1, GsproResult{}), std::unexpected(c.reason));
        EXPECT_EQ(messages(mark), std::vector<std::string>{
                                      "History: shots.jsonl can't be read (" + c.reason + "), its shots are left out"});
    }
}

// Lines that do not read are skipped, and the log hears how many, once for as long as their number
// stays the same: the history is loaded again at every new shot. A run of zero bytes far longer
// than any record (where writes were lost) is one such line and costs none of the records after it.
TEST_F(HistoryFile, SkippedLinesAreCountedInOneLogLine) {
    const std::string torn = history::to_json(record(9)).substr(0, 60);
    const std::string zeros(2 * history::MAX_LINE_BYTES, '\0');
    write_file(line(record(1)) + "not a record\n\n" + torn + "\n" + zeros + "\n" + line(record(2)) + "{\"a\":1}\n" +
               history::to_json(record(3)));
    const test_support::LogMark mark("skipped lines");
    EXPECT_EQ(history::load_all(), (std::vector{record(1), record(2), record(3)}));
    EXPECT_EQ(*history::load_shared().records, (std::vector{record(1), record(2), record(3)}));
    ASSERT_TRUE(history::append(record(4)));
    EXPECT_EQ(history::load_all().size(), 4u);
    EXPECT_EQ(history::load_shared().records->size(), 4u);
    const std::string four = "History: 4 line(s) of shots.jsonl can't be read, skipped and left in the file";
    EXPECT_EQ(messages(mark), std::vector<std::string>{four});

    // One more such line is told; a file without any is not.
    std::ofstream(file(), std::ios::app | std::ios::binary) << "garbage\n";
    EXPECT_EQ(history::load_all().size(), 4u);
    write_file(line(record(1)));
    EXPECT_EQ(history::load_all().size(), 1u);
    EXPECT_EQ(messages(mark), (std::vector<std::string>{
                                  four, "History: 5 line(s) of shots.jsonl can't be read, skipped and left in the file"}));
}

// A stop ends a load, whatever the file holds: asked before, nothing is read; asked while the file
// is read, the load ends there. The file is 64 GB of zero bytes after a record (sparse, so it takes
// no room), which no load reads through before the stop.
TEST_F(HistoryFile, AStopEndsALoadUnderWay) {
    write_file(line(record(1)));
    test_support::grow_sparse(file(), 64ull << 30);

    std::stop_source before;
    before.request_stop();
    const history::Loaded at_once = history::load_shared(before.get_token());
    EXPECT_TRUE(at_once.stopped);
    EXPECT_TRUE(at_once.records->empty());

    std::stop_source stop;
    history::Loaded loaded;
    std::thread load([&] { loaded = history::load_shared(stop.get_token()); });
    while (!test_support::open_here(file())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.request_stop();
    load.join();
    EXPECT_TRUE(loaded.stopped);
    EXPECT_TRUE(loaded.records->empty());
    EXPECT_EQ(loaded.error, 0);
}

// One bad byte must cost its own line only, on load and on rewrite.
TEST_F(HistoryFile, InvalidUtf8LineCostsOnlyItself) {
    const std::string bad_bytes = "\xFF\xFE garbage \xC3\n";
    ShotRecord bad_text = record(5);
    bad_text.club_code = "I\xE9";  // Latin-1, not UTF-8
    const std::string bad_record = history::to_json(bad_text);
    const std::string before = line(record(1)) + bad_bytes + line(record(2)) + bad_record + "\n" + line(record(3));
    write_file(before);

    EXPECT_EQ(history::load_all(), (std::vector{record(1), record(2), record(3)}));

    auto outcome = history::rewrite_shot(record(2).time, 2, [](ShotRecord& r) { r.excluded = true; });
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->changed);
    ShotRecord excluded = record(2);
    excluded.excluded = true;
    EXPECT_EQ(read_file(), line(record(1)) + bad_bytes + line(excluded) + bad_record + "\n" + line(record(3)));

    ASSERT_TRUE(history::append(record(4)));
    EXPECT_EQ(history::load_all(), (std::vector{record(1), excluded, record(3), record(4)}));
}

// ---- Rewriting ----------------------------------------------------------------------------------

TEST_F(HistoryFile, RewriteEditsOnlyThatShotAndKeepsOtherLines) {
    const std::string other = "some other text";
    write_file(line(record(1)) + "\n" + other + "\n" + history::to_json(record(2)) + "\r\n" + line(record(3)));
    const GsproResult result{.carry = 150.5, .total = 160, .side = -2, .apex = 30, .descent = 44, .to_pin = 7};
    ASSERT_TRUE(history::set_gspro(record(3).time, 3, result));
    ShotRecord with_result = record(3);
    with_result.gspro = result;
    // The carriage return goes; the empty line and the other text stay where they were.
    EXPECT_EQ(read_file(), line(record(1)) + "\n" + other + "\n" + line(record(2)) + line(with_result));
    EXPECT_FALSE(others());
}

// A figure that is not finite (the program writes +inf as 1e999; a hand edit may write more) is
// kept as it was read: the line loads as a record holding it, and a rewrite of that shot writes it
// back as it was. Only what shows or averages the shot takes it as absent.
TEST_F(HistoryFile, FiguresThatAreNotFiniteAreKeptAsTheyWereRead) {
    const std::string odd =
        R"({"time":"2026-10-21T14:03:07+02:00","shot_number":7,"club_code":"I7","delivered":true,)"
        R"("ball":{"Speed":1e999,"SpinAxis":-1e999,"TotalSpin":5000,"BackSpin":4990,"SideSpin":-300,"HLA":0.5,"VLA":15},)"
        R"("club":null,"tempo":{"backswing":0.9,"downswing":0},)"
        R"("gspro":{"carry":1e999,"total":1e300,"side":-2,"apex":30,"descent":44}})";
    write_file(line(record(1)) + odd + "\n");
    const auto loaded = history::load_all();
    ASSERT_EQ(loaded.size(), 2u);
    const ShotRecord& r = loaded[1];
    EXPECT_EQ(r.ball.Speed, INFINITY);
    EXPECT_EQ(r.ball.SpinAxis, -INFINITY);
    EXPECT_EQ(r.tempo, (Tempo{0.9, 0}));
    EXPECT_EQ(r.gspro->carry, INFINITY);
    EXPECT_EQ(r.gspro->total, 1e300);
    EXPECT_EQ(history::parse_line(history::to_json(r)), r);

    ASSERT_TRUE(history::rewrite_shot(r.time, 7, [](ShotRecord& s) { s.excluded = true; }));
    ShotRecord excluded = r;
    excluded.excluded = true;
    EXPECT_EQ(read_file(), line(record(1)) + line(excluded));
    EXPECT_NE(read_file().find(R"("Speed":1e999,"SpinAxis":-1e999)"), std::string::npos);
    EXPECT_EQ(history::load_all().at(1).ball.Speed, INFINITY);
}

TEST_F(HistoryFile, RewriteReportsTheStoredRecordAndWhetherItChanged) {
    write_file(line(record(1)) + line(record(2)));
    auto apply = [](ShotChange change) { return [change](ShotRecord& r) { history::apply_change(change, r); }; };

    auto corrected = history::rewrite_shot(record(2).time, 2, apply({ShotChange::Club{"I8"}}));
    ASSERT_TRUE(corrected) << corrected.error();
    EXPECT_TRUE(corrected->changed);
    ASSERT_TRUE(corrected->record);
    EXPECT_EQ(corrected->record->club_code, "I8");
    EXPECT_EQ(corrected->record->club_gspro, "I7");
    EXPECT_EQ(history::load_all()[1], *corrected->record);

    auto same = history::rewrite_shot(record(2).time, 2, apply({ShotChange::Club{"I8"}}));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->changed);
    EXPECT_EQ(same->record, corrected->record);

    auto missing = history::rewrite_shot("2026-10-21T12:03:07+00:00", 2, apply({ShotChange::Exclude{true}}));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->record);
    EXPECT_FALSE(missing->changed);
}

TEST_F(HistoryFile, RewriteThatChangesNothingWritesNothing) {
    // An unterminated last line would gain a line feed if the file were written.
    ShotRecord stored = record(1);
    stored.gspro = GsproResult{.carry = 10, .total = 20, .side = 1, .apex = 5, .descent = 40};
    const std::string bytes = line(stored) + "junk\r\n" + history::to_json(record(2));
    write_file(bytes);
    const auto mtime = fs::last_write_time(file());

    EXPECT_TRUE(history::set_gspro(stored.time, 1, *stored.gspro));  // the same result again
    EXPECT_TRUE(history::set_gspro(stored.time, 99, GsproResult{}));  // no such shot
    EXPECT_TRUE(history::set_gspro("2026-10-21T12:03:07+00:00", 1, GsproResult{}));  // same moment, other text
    EXPECT_EQ(read_file(), bytes);
    EXPECT_FALSE(others());
    EXPECT_EQ(fs::last_write_time(file()), mtime);
}

TEST_F(HistoryFile, RewriteThatWritesEndsEveryLineWithALineFeed) {
    write_file(line(record(1)) + "junk\r\n" + history::to_json(record(2)));
    ASSERT_TRUE(history::set_gspro(record(1).time, 1, GsproResult{.carry = 1}));
    ShotRecord one = record(1);
    one.gspro = GsproResult{.carry = 1};
    EXPECT_EQ(read_file(), line(one) + "junk\n" + line(record(2)));
}

TEST_F(HistoryFile, RewriteEditsEveryLineOfTheShot) {
    write_file(line(record(1)) + line(record(2)) + line(record(1)));
    auto outcome = history::rewrite_shot(record(1).time, 1, [](ShotRecord& r) { r.excluded = true; });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->changed);
    ShotRecord excluded = record(1);
    excluded.excluded = true;
    EXPECT_EQ(history::load_all(), (std::vector{excluded, record(2), excluded}));
}

TEST_F(HistoryFile, RewriteWithoutFileReportsTheSystemError) {
    auto r = history::set_gspro(record(1).time, 1, GsproResult{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), files::os_error(ENOENT));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(HistoryFile, FailedReplacementLeavesTheFileAsItWas) {
    const std::string bytes = line(record(1)) + line(record(2));
    write_file(bytes);
    {
        const test_support::FileSizeLimit full(16);  // the temporary file cannot be written
        auto r = history::set_gspro(record(1).time, 1, GsproResult{.carry = 3});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), files::os_error(EFBIG));
    }
    EXPECT_EQ(read_file(), bytes);
    EXPECT_FALSE(others());

    // The next append still works: a failed rewrite leaves no lock held.
    ASSERT_TRUE(history::append(record(3)));
    EXPECT_EQ(history::load_all().size(), 3u);
}

TEST_F(HistoryFile, RewriteKeepsTheFilesMode) {
    write_file(line(record(1)) + line(record(2)));
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(history::set_gspro(record(2).time, 2, GsproResult{.carry = 3}));
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HistoryFile, LeftoverTemporaryFilePassesNothingOn) {
    write_file(line(record(1)));
    std::ofstream(dir() / "shots.jsonl.tmp") << std::string(10000, 'x');
    ASSERT_TRUE(history::set_gspro(record(1).time, 1, GsproResult{.carry = 3}));
    ShotRecord one = record(1);
    one.gspro = GsproResult{.carry = 3};
    EXPECT_EQ(read_file(), line(one));
}

// ---- Round trips --------------------------------------------------------------------------------

TEST_F(HistoryFile, WriteReadWriteIsByteIdentical) {
    std::vector<ShotRecord> records;
    for (uint32_t n = 0; n < 50; ++n) {
        ShotRecord r = record(n * 7919u, n % 3 ? std::optional<std::string>("W3") : std::nullopt);
        r.ball.Speed = 90 + n * 0.1;
        r.ball.SpinAxis = -3.3 + n * 0.07;
        if (n % 2) r.club = GsClub{80 + n * 0.3, 79.9, -2.1, 0.1 * n, -0.05 * n};
        if (n % 4 == 1) r.tempo = Tempo{0.7 + n * 0.01, 0.25};
        if (n % 5 == 2) r.excluded = true;
        if (n % 3 == 2) r.gspro = GsproResult{100.0 / (n + 1), 110, -1.0 / 3, 25, 41};
        if (n % 6 == 3) r.misread = history::Misread::Direction;
        if (n % 7 == 4) r.club_gspro = n % 2 ? "" : "I9";
        records.push_back(r);
        ASSERT_TRUE(history::append(r));
    }
    const std::string first = read_file();
    auto loaded = history::load_all();
    EXPECT_EQ(loaded, records);
    std::string second;
    for (const auto& r : loaded) second += line(r);
    EXPECT_EQ(second, first);
}

// ---- Concurrency --------------------------------------------------------------------------------

// Appends from several threads race rewrites of existing shots and whole-file reads: every
// appended line survives, every edit lands, and readers only ever see whole records.
TEST_F(HistoryFile, AppendsRacingRewritesLoseNoLine) {
    constexpr uint32_t SEEDS = 20;
    constexpr uint32_t WRITERS = 4;
    constexpr uint32_t PER_WRITER = 150;
    for (uint32_t n = 0; n < SEEDS; ++n) ASSERT_TRUE(history::append(record(n)));

    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (uint32_t w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            for (uint32_t i = 0; i < PER_WRITER; ++i)
                if (!history::append(record(1000 + w * PER_WRITER + i))) failed = true;
        });
    }
    // Each rewriter owns its own seed shots, so the final state of each is known.
    for (uint32_t k = 0; k < 2; ++k) {
        threads.emplace_back([&, k] {
            for (uint32_t round = 0; round < 60; ++round) {
                uint32_t n = k + 2 * (round % (SEEDS / 2));
                auto r = history::set_gspro(record(n).time, n, GsproResult{.carry = double(round), .descent = 1});
                if (!r) failed = true;
            }
        });
    }
    std::atomic<size_t> reads{0};
    std::thread reader([&] {
        size_t last = 0;
        while (!done) {
            auto all = history::load_all();
            // Appends only add lines and a rewrite lands whole, so the count never shrinks
            // (a line being appended may be missing from one read).
            if (all.size() + 1 < last) failed = true;
            last = std::max(last, all.size());
            ++reads;
        }
    });
    for (auto& t : threads) t.join();
    done = true;
    reader.join();
    ASSERT_FALSE(failed);

    auto all = history::load_all();
    ASSERT_EQ(all.size(), SEEDS + WRITERS * PER_WRITER);
    std::set<uint32_t> numbers;
    for (const auto& r : all) numbers.insert(r.shot_number);
    EXPECT_EQ(numbers.size(), all.size());
    for (uint32_t n = 0; n < SEEDS; ++n) {
        ASSERT_TRUE(all[n].gspro) << n;  // seeds stay in place, first
        EXPECT_EQ(all[n].shot_number, n);
    }
    // Every line ends with a line feed; nothing was torn.
    const std::string bytes = read_file();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(all.size()));
    EXPECT_GT(reads.load(), 0u);
}

TEST_F(HistoryFile, BatchRewriteEditsEveryNamedShotAndAnswersInTheOrderGiven) {
    write_file(line(record(1)) + "foreign\n" + line(record(2)) + line(record(3)) + line(record(4)));
    const std::string time = record(1).time;
    const std::vector<history::ShotRef> shots = {{time, 3}, {"2026-10-21T12:00:00+00:00", 1}, {time, 1}, {time, 3}};
    int edits = 0;
    auto out = history::rewrite_shots(shots, [&](ShotRecord& r) {
        ++edits;
        r.excluded = true;
    });
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->size(), 4u);
    EXPECT_EQ(edits, 2);  // each stored shot once, however often it is named
    EXPECT_TRUE((*out)[0].changed && (*out)[0].record && (*out)[0].record->shot_number == 3);
    EXPECT_FALSE((*out)[1].record);
    EXPECT_EQ((*out)[2].record->shot_number, 1u);
    EXPECT_EQ((*out)[3].record, (*out)[0].record);
    ShotRecord one = record(1), three = record(3);
    one.excluded = three.excluded = true;
    EXPECT_EQ(read_file(), line(one) + "foreign\n" + line(record(2)) + line(three) + line(record(4)));
    EXPECT_FALSE(others());

    // Nothing named is stored: no write, empty outcomes.
    const auto before = fs::last_write_time(file());
    auto none = history::rewrite_shots(std::vector<history::ShotRef>{{time, 99}}, [](ShotRecord& r) { r.excluded = false; });
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->at(0).record);
    EXPECT_EQ(fs::last_write_time(file()), before);
}
