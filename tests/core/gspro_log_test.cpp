#include "core/gspro_log/gspro_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/events/events.h"
#include "core/state/state.h"
#include "support/events.h"
#include "support/temp_home.h"

using namespace kestrin;
using gspro_log::Scene;
namespace fs = std::filesystem;

namespace {

// ---- Fixtures ----

// A temporary $HOME in which GSPro's folders can be laid out.
class GsproHome : public test_support::TempHome {
public:
    GsproHome() : TempHome("gspro-log") {}

    // GSPro's folder in that CrossOver bottle, with a database file in it so the folder is found.
    fs::path gspro_folder(std::string_view bottle) const { return gspro_folder_on(path() / ".cxoffice" / bottle / "drive_c"); }
    // GSPro's folder on that drive C of a Windows prefix, with a database file in it.
    static fs::path gspro_folder_on(const fs::path& drive) {
        const fs::path folder = drive / "users/crossover/AppData/LocalLow/GSPro/GSPro";
        fs::create_directories(folder);
        std::ofstream(folder / "GSPro.db").flush();
        return folder;
    }
};

using test_support::write_file;
void append(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

uint64_t inode(const fs::path& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
}

std::vector<uint8_t> where_events(channel::Receiver<events::Event>& rx) {
    std::vector<uint8_t> out;
    for (const auto& w : test_support::drain_of<events::GsproWhere>(rx)) out.push_back(w.location);
    return out;
}

size_t log_count(std::string_view line_end) {
    const auto lines = state::log_lines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(line_end); }));
}

std::optional<uint8_t> stored_where() { return state::lock()->gspro_where; }

// A log of its own in a temporary HOME, and the tail that reads it.
class GsproLogRead : public ::testing::Test {
protected:
    GsproHome home;
    const fs::path log = home.path() / "Player.log";
    gspro_log::Tail tail{.path = log};
};

// GSPro at the range in one bottle, its log followed: the watcher's first poll has found the log
// and published the range.
class GsproLogFollowed : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(log, "RangeLevelLoaded()\n");
        gspro_log::poll(w);
        ASSERT_TRUE(w.tail);
        ASSERT_EQ(where_events(rx), (std::vector<uint8_t>{1}));
    }

    GsproHome home;
    const fs::path log = home.gspro_folder("GSPro") / "Player.log";
    channel::Receiver<events::Event> rx = events::subscribe();
    gspro_log::Watcher w;
};

}  // namespace

// ---- Recognised lines ----

TEST(GsproLogLines, RecognisedLinesAndTheirScenes) {
    const std::vector<std::pair<std::string, std::optional<Scene>>> cases{
        {"Loading course Practice", Scene::Range},
        {"RangeLevelLoaded()", Scene::Range},
        {"RangeLevelLoaded()\r\n", Scene::Range},
        {"Loading course Pebble Beach", Scene::Course},
        {"Loading course Practice Green", Scene::Course},
        {"Loading course \t", std::nullopt},  // the blank is trailing white space, so it is cut
        {"Loading standard course 7", Scene::Course},
        {"Loading standard cour", Scene::Course},
        {"Starting Main Init", Scene::Menu},
        {"Starting Main Initialisation of things", Scene::Menu},
        {"Round End CleanUp", Scene::Menu},
        {"Reset Scene Complete\t \n", Scene::Menu},
        {"End Round Button Click\u00a0\u3000", Scene::Menu},  // Unicode white space is cut too
        {"Round End CleanUp done", std::nullopt},          // whole-line test
        {"Reset Scene Complete!", std::nullopt},
        {"  RangeLevelLoaded()", std::nullopt},             // leading white space is kept
        {" Starting Main Init", std::nullopt},
        {"rangelevelloaded()", std::nullopt},               // letter case matters
        {"LOADING COURSE Pebble", std::nullopt},
        {"Loading course", std::nullopt},                   // "Practice" missing, and no blank after
        {"Loading cours\xff", std::nullopt},
        {"", std::nullopt},
        {"RangeLevelLoaded()\xff", std::nullopt},           // an invalid byte is not white space
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(gspro_log::scene_of_line(line), want) << line;
}

TEST(GsproLogLines, SceneNames) {
    EXPECT_EQ(gspro_log::scene_name(Scene::Menu), "Menu");
    EXPECT_EQ(gspro_log::scene_name(Scene::Range), "Range");
    EXPECT_EQ(gspro_log::scene_name(Scene::Course), "Course");
    EXPECT_EQ(static_cast<uint8_t>(Scene::Unknown), 255);
}

// ---- Finding the log ----

TEST(GsproLogPath, FirstDatabaseWithAPlayerLogBesideIt) {
    GsproHome home;
    const fs::path newer = home.gspro_folder("New");
    const fs::path older = home.gspro_folder("Old");
    const std::vector<fs::path> dbs{newer / "GSPro.db", older / "GSPro.db"};
    EXPECT_FALSE(gspro_log::player_log_path(dbs));
    write_file(older / "Player.log", "");
    EXPECT_EQ(gspro_log::player_log_path(dbs), older / "Player.log");
    write_file(newer / "Player.log", "");
    EXPECT_EQ(gspro_log::player_log_path(dbs), newer / "Player.log");
    EXPECT_FALSE(gspro_log::player_log_path({}));
}

// ---- Reading new lines ----

TEST_F(GsproLogRead, FollowsAppendedCompleteLines) {
    write_file(log, "Init\nStarting Main Init v2\r\nRangeLevelLoaded()\r\nsomething else\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Range);  // the last recognised line decides
    EXPECT_EQ(tail.inode, inode(log));
    EXPECT_EQ(tail.offset, fs::file_size(log));

    append(log, "Loading course Old Course\nLoading cou");  // half-written last line
    const uint64_t complete = fs::file_size(log) - std::string_view("Loading cou").size();
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Course);
    EXPECT_EQ(tail.offset, complete);

    append(log, "rse Practice\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Range);
    EXPECT_EQ(tail.offset, fs::file_size(log));

    append(log, "noise\n\xff\xfe broken bytes\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Range);  // other lines keep the scene
    append(log, "Round End CleanUp\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Menu);
}

TEST_F(GsproLogRead, LinesAcrossTheReadBufferAndLongerThanIt) {
    std::string text(8180, 'x');
    text += "\nLoading course Across The Buffer Edge\n";
    write_file(log, text);
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Course);

    append(log, "Starting Main Init " + std::string(20000, 'y') + "\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Menu);
    EXPECT_EQ(tail.offset, fs::file_size(log));
}

TEST_F(GsproLogRead, NewOrTruncatedFileIsReadFromItsStart) {
    write_file(log, "RangeLevelLoaded()\nsome more text to make the file longer\n");
    ASSERT_EQ(gspro_log::read_scene(tail), Scene::Range);

    // Truncated in place: shorter than what was consumed, and without a recognised line.
    write_file(log, "x\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Unknown);
    EXPECT_EQ(tail.offset, 2u);

    // A new file under the name: another inode, read from the start however long it is.
    const fs::path fresh = home.path() / "Player.log.new";
    write_file(fresh, "x\nx\nx\nLoading course Practice\n");
    fs::rename(fresh, log);
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Range);
    EXPECT_EQ(tail.inode, inode(log));
}

TEST_F(GsproLogRead, SameInodeAndNotShorterIsTheSameFile) {
    write_file(log, "Loading course Practice\n");
    ASSERT_EQ(gspro_log::read_scene(tail), Scene::Range);
    // Rewritten in place with other content at least as long: only what lies past the offset is read.
    write_file(log, "Loading course Augusta\nx\nnoise\n");
    EXPECT_EQ(gspro_log::read_scene(tail), Scene::Range);
}

TEST_F(GsproLogRead, MissingFileIsAnErrorThatKeepsTheTail) {
    write_file(log, "RangeLevelLoaded()\n");
    ASSERT_EQ(gspro_log::read_scene(tail), Scene::Range);
    fs::remove(log);
    const auto read = gspro_log::read_scene(tail);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(tail.offset, 19u);
    EXPECT_EQ(tail.scene, Scene::Range);
}

// ---- Polling ----

TEST(GsproLogPoll, SceneChangesReachStateEventsAndLog) {
    GsproHome home;
    auto rx = events::subscribe();
    gspro_log::Watcher w;

    gspro_log::poll(w);  // no GSPro at all
    EXPECT_FALSE(w.tail);
    EXPECT_TRUE(where_events(rx).empty());

    const fs::path folder = home.gspro_folder("GSPro");
    const fs::path log = folder / "Player.log";
    write_file(log, "Starting Main Init\nRangeLevelLoaded()\n");
    const size_t range_lines = log_count("[GSPro] GSPro is in: Range");
    gspro_log::poll(w);
    ASSERT_TRUE(w.tail);
    EXPECT_EQ(w.tail->path, log);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{1}));
    EXPECT_EQ(stored_where(), 1);
    EXPECT_EQ(log_count("[GSPro] GSPro is in: Range"), range_lines + 1);

    const size_t course_lines = log_count("[GSPro] GSPro is in: Course");
    append(log, "Loading course Royal Melbourne\n");
    gspro_log::poll(w);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{2}));
    EXPECT_EQ(stored_where(), 2);
    EXPECT_EQ(log_count("[GSPro] GSPro is in: Course"), course_lines + 1);

    // The same scene again, and lines that mean nothing: no log line, no event.
    append(log, "Loading standard course 2\nhole 1\n");
    gspro_log::poll(w);
    gspro_log::poll(w);
    EXPECT_TRUE(where_events(rx).empty());
    EXPECT_EQ(log_count("[GSPro] GSPro is in: Course"), course_lines + 1);

    append(log, "End Round Button Click\r\n");
    gspro_log::poll(w);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{0}));
    EXPECT_EQ(stored_where(), 0);
}

TEST(GsproLogPoll, PlayerLogFoundInAWinePrefix) {
    struct Case {
        const char* where;
        const char* prefix;  // below HOME
        bool named_by_wineprefix;
    };
    const Case cases[] = {
        {"Wine prefix named by WINEPREFIX", "games/gspro", true},
        {"default Wine prefix", ".wine", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        GsproHome home;
        std::optional<test_support::EnvGuard> prefix;
        if (c.named_by_wineprefix) prefix.emplace("WINEPREFIX", (home.path() / c.prefix).native());
        const fs::path log = GsproHome::gspro_folder_on(home.path() / c.prefix / "drive_c") / "Player.log";
        write_file(log, "RangeLevelLoaded()\n");
        gspro_log::Watcher w;
        gspro_log::poll(w);
        ASSERT_TRUE(w.tail);
        EXPECT_EQ(w.tail->path, log);
        EXPECT_EQ(stored_where(), 1);
        append(log, "End Round Button Click\n");
        gspro_log::poll(w);
        EXPECT_EQ(stored_where(), 0);
    }
}

TEST_F(GsproLogFollowed, DeletedLogMakesTheLocationUnknownUntilOneIsFound) {
    fs::remove(log);
    const std::string last_line = state::log_lines().back();
    gspro_log::poll(w);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{255}));
    EXPECT_EQ(stored_where(), std::nullopt);
    EXPECT_FALSE(w.tail);
    EXPECT_EQ(state::log_lines().back(), last_line);  // no log line
    gspro_log::poll(w);
    EXPECT_TRUE(where_events(rx).empty());  // unknown is published once

    // GSPro starts a new log: read from its start.
    write_file(log, "Loading course Practice\nLoading course St Andrews\n");
    gspro_log::poll(w);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{2}));
    EXPECT_EQ(stored_where(), 2);
}

TEST_F(GsproLogFollowed, KeepsFollowingTheOldLogWhileItExists) {
    // A newer installation appears; the followed log still exists, so it stays.
    const fs::path new_folder = home.gspro_folder("New");
    fs::last_write_time(new_folder / "GSPro.db", fs::file_time_type::clock::now() + std::chrono::hours(1));
    write_file(new_folder / "Player.log", "Loading course Pinehurst\n");
    gspro_log::poll(w);
    EXPECT_EQ(w.tail->path, log);
    EXPECT_TRUE(where_events(rx).empty());

    fs::remove(log);
    gspro_log::poll(w);  // the old log is gone: the newer one is found in the same round
    ASSERT_TRUE(w.tail);
    EXPECT_EQ(w.tail->path, new_folder / "Player.log");
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{2}));
}

TEST_F(GsproLogFollowed, UnreadableLogCountsAsUnknownAndTheSceneReturnsAfterwards) {
    // Something that exists under the name but cannot be read as a file.
    fs::remove(log);
    fs::create_directory(log);
    gspro_log::poll(w);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{255}));
    EXPECT_EQ(stored_where(), std::nullopt);
    ASSERT_TRUE(w.tail);  // the path still exists: the tail is kept

    const size_t range_lines = log_count("[GSPro] GSPro is in: Range");
    fs::remove(log);
    write_file(log, "RangeLevelLoaded()\n");
    gspro_log::poll(w);
    EXPECT_EQ(where_events(rx), (std::vector<uint8_t>{1}));
    EXPECT_EQ(log_count("[GSPro] GSPro is in: Range"), range_lines + 1);
}
