/*
 * Exercises the path from GSPro's SQLite file to a delivered result: finding databases under a
 * temporary home, reading the newest LastShot row, matching its JSON to a recorded shot and
 * polling for changes. The tests write through a SQLite connection of their own, while the code
 * under test opens the same file by its path, so both sides meet only in the file. Results come
 * back through a callback that a collector stores for checking. Session shots and log lines belong
 * to the whole process and outlive a test, so tests use shot speeds and numbers of their own and
 * mostly compare log counts with one taken before.
 */
#include "core/gspro_db/gspro_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/state/state.h"
#include "readdir_fault.h"
#include "support/temp_home.h"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

// ---- Fixtures ----

// A temporary $HOME in which GSPro's databases can be laid out.
class GsproHome : public test_support::TempHome {
public:
    GsproHome() : TempHome("gspro-db") {}

    // The drive C of that CrossOver bottle.
    fs::path bottle(std::string_view name) const { return path() / ".cxoffice" / name / "drive_c"; }
    // Where GSPro keeps its database for that bottle and user (folders created).
    fs::path db_path(std::string_view bottle_name, std::string_view user = "crossover") const {
        return db_in(bottle(bottle_name), user);
    }
    // Where GSPro keeps its database on that drive C for that user (folders created).
    static fs::path db_in(const fs::path& drive, std::string_view user = "crossover") {
        // Making the folder does not make the database file: a caller that never opens the
        // returned path leaves a user with GSPro's folders but no GSPro.db.
        const fs::path folder = drive / "users" / user / "AppData/LocalLow/GSPro/GSPro";
        fs::create_directories(folder);
        return folder / "GSPro.db";
    }
};

// A writing connection standing in for GSPro.
class GsproDb {
public:
    // Opening alone creates a missing file, so `with_table = false` gives a database without
    // LastShot, or a second connection to a file that already has the table. A temporary
    // `GsproDb{path};` closes at the end of its statement and leaves just the file behind.
    explicit GsproDb(const fs::path& path, bool with_table = true) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        if (with_table) exec("CREATE TABLE LastShot (ID INTEGER PRIMARY KEY, ShotData TEXT)");
    }
    ~GsproDb() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        // `err` stays null on success, and streaming a null `char*` must be avoided, hence the
        // fallback to an empty text. Freeing null afterwards does nothing.
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
    }
    void insert(int64_t id, std::string_view text) {
        sqlite3_stmt* stmt = nullptr;
        // A failed ASSERT leaves only this helper, not the calling test; the test goes on, marked
        // as failed.
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO LastShot (ID, ShotData) VALUES (?, ?)", -1, &stmt, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(stmt, 1, id);
        // The length is passed because a string_view need not end in a zero byte, and
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. Parameters are counted from
        // 1.
        sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }

private:
    sqlite3* db_ = nullptr;
};

// ShotData as GSPro writes it, yards and mph.
std::string shot_data(double speed, double vla, double carry = 200, double total = 220) {
    // `std::to_string` writes six decimals, so 111.1 becomes 111.100000. The fixed members turn up
    // again in metres in expected texts: PeakHeight 30 becomes 27.4 and Offline -5 becomes -4.6.
    return "{\"BallSpeed\":" + std::to_string(speed) + ",\"VLA\":" + std::to_string(vla) +
           ",\"Carry\":" + std::to_string(carry) + ",\"TotalDistance\":" + std::to_string(total) +
           ",\"PeakHeight\":30,\"Offline\":-5,\"Decent\":40,\"DistanceToPin\":null,\"HLA\":1.5}";
}

// `gspro` is left unset, which keeps the record open to matching; a test that wants a shot already
// served sets it afterwards.
history::ShotRecord shot(std::string time, uint32_t number, double speed, double vla) {
    history::ShotRecord r;
    r.time = std::move(time);
    r.shot_number = number;
    r.ball.Speed = speed;
    r.ball.VLA = vla;
    return r;
}

struct Delivered {
    std::optional<events::ShotId> shot;
    GsproResult result;
};

// Keeps a copy of what each delivery carried, in order. The callback holds a pointer to this
// object, so the collector must outlive the calls and stay where it is.
struct Collector {
    std::vector<Delivered> got;
    gspro_db::Deliver deliver() {
        return [this](const std::optional<events::ShotId>& s, const GsproResult& r) { got.push_back({s, r}); };
    }
};

// Counts the lines that contain `part`, over the log of the whole process. Lines from earlier
// tests count too, so an exact check needs the count from before the action.
size_t log_count(std::string_view part) {
    const auto lines = state::log_lines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

// Makes the current directory another for the test's life.
class InDir {
public:
    // The old directory is saved in the initialiser, before the body changes it. The current
    // directory belongs to the process, so without the restore later tests would run in the wrong
    // place.
    explicit InDir(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~InDir() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

}  // namespace

// ---- ShotData and matching ----

TEST(GsproDbFields, MemberNamesMapToTheirFields) {
    using gspro_db::Field;
    // Names are compared by exact spelling and case: "carry" and "Descent" are unknown members,
    // while "Decent" is the key the data really carries for the angle of descent.
    const std::vector<std::pair<std::string_view, Field>> cases{
        {"Carry", Field::Carry},           {"TotalDistance", Field::TotalDistance}, {"BallSpeed", Field::BallSpeed},
        {"VLA", Field::VLA},               {"Decent", Field::Decent},               {"PeakHeight", Field::PeakHeight},
        {"Offline", Field::Offline},       {"DistanceToPin", Field::DistanceToPin}, {"carry", Field::Other},
        {"Descent", Field::Other},         {"", Field::Other},
    };
    for (const auto& [name, field] : cases) EXPECT_EQ(gspro_db::shot_data_field(name), field) << name;
}

TEST(GsproDbMatch, SpeedIsReadAsMphOrKmhAndLaunchWithinTolerance) {
    // `speed` and `vla` are those of the recorded shot, in mph and degrees; an empty `want` means
    // the text must not match it.
    struct Case {
        const char* name;
        std::string text;
        double speed;
        double vla;
        std::optional<GsproResult> want;
    };
    // Completes an object begun with BallSpeed and VLA, so the cases differ only in what decides
    // the match. The same distances serve as metres or yards, depending on how the speed was read.
    const std::string rest = ",\"Carry\":100,\"TotalDistance\":110,\"PeakHeight\":20,\"Offline\":-10,\"Decent\":45}";
    const GsproResult as_metres{100, 110, -10, 20, 45, std::nullopt};
    // The yard reading multiplies distances by 0.9144: carry 100 gives 91.44, total 110 gives
    // 100.584 and apex 20 gives 18.288. The descent of 45 stays as it is.
    const GsproResult from_yards{91.44, 100.584, -9.144, 18.288, 45, std::nullopt};
    // The speed decides the unit of the distances. 160.9 read as km/h is about 99.98 mph, which
    // fits a shot of 100, so the distances are metres; 100.2 fits as mph, so they are yards. At
    // 150 mph a difference of 3.29 passes and 3.31 does not. With 0.3 against 0.2 both readings
    // fit, and km/h is taken. In the last case, apex, side and descent are missing and come out as
    // 0.
    const std::vector<Case> cases{
        {"km/h reading keeps metres", "{\"BallSpeed\":160.9,\"VLA\":12" + rest, 100, 12, as_metres},
        {"mph reading converts yards", "{\"BallSpeed\":100.2,\"VLA\":12" + rest, 100, 12, from_yards},
        {"150 mph inside 3.3", "{\"BallSpeed\":153.29,\"VLA\":12" + rest, 150, 12, from_yards},
        {"150 mph outside 3.3", "{\"BallSpeed\":153.31,\"VLA\":12" + rest, 150, 12, std::nullopt},
        {"150 mph below, inside", "{\"BallSpeed\":146.71,\"VLA\":12" + rest, 150, 12, from_yards},
        {"launch inside 0.6", "{\"BallSpeed\":100,\"VLA\":12.59" + rest, 100, 12, from_yards},
        {"launch outside 0.6", "{\"BallSpeed\":100,\"VLA\":12.61" + rest, 100, 12, std::nullopt},
        {"launch below, outside", "{\"BallSpeed\":100,\"VLA\":11.39" + rest, 100, 12, std::nullopt},
        {"both readings fit: km/h wins", "{\"BallSpeed\":0.3,\"VLA\":12" + rest, 0.2, 12, as_metres},
        {"speed of neither reading", "{\"BallSpeed\":130,\"VLA\":12" + rest, 100, 12, std::nullopt},
        {"integers accepted", "{\"BallSpeed\":100,\"VLA\":12,\"Carry\":100,\"TotalDistance\":110}", 100, 12,
         GsproResult{91.44, 100.584, 0, 0, 0, std::nullopt}},
    };
    for (const Case& c : cases) {
        const auto got = gspro_db::match_result(c.text, c.speed, c.vla);
        // Stops the test on a mismatch, so past the next line both `got` and `want` hold a value
        // and can be dereferenced.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->carry, c.want->carry, 1e-9) << c.name;
        EXPECT_NEAR(got->total, c.want->total, 1e-9) << c.name;
        EXPECT_NEAR(got->side, c.want->side, 1e-9) << c.name;
        EXPECT_NEAR(got->apex, c.want->apex, 1e-9) << c.name;
        EXPECT_EQ(got->descent, c.want->descent) << c.name;  // an angle, never converted
        EXPECT_EQ(got->to_pin, c.want->to_pin) << c.name;
    }
}

TEST(GsproDbMatch, DistanceToPinOnlyWhenPositive) {
    const std::string head = "{\"BallSpeed\":100,\"VLA\":12,\"Carry\":100,\"TotalDistance\":110";
    // 12.5 yards become 11.43 m. Zero, a negative number, null and a missing member all leave
    // `to_pin` empty, yet the shot itself still matches.
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {head + ",\"DistanceToPin\":12.5}", 12.5 * 0.9144},
        {head + ",\"DistanceToPin\":0}", std::nullopt},
        {head + ",\"DistanceToPin\":-3}", std::nullopt},
        {head + ",\"DistanceToPin\":null}", std::nullopt},
        {head + "}", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        const auto got = gspro_db::match_result(text, 100, 12);
        ASSERT_TRUE(got) << text;
        ASSERT_EQ(got->to_pin.has_value(), want.has_value()) << text;
        if (want) {
            EXPECT_NEAR(*got->to_pin, *want, 1e-9);
        }
    }
}

TEST(GsproDbMatch, RejectsTextsThatAreNotShotData) {
    const std::string ok = "\"BallSpeed\":100,\"VLA\":12,\"Carry\":100,\"TotalDistance\":110";
    // Gives 201 opening and 201 closing brackets. The text is balanced, so it can be refused only
    // for its depth and not as broken JSON.
    std::string deep = "[";
    for (int i = 0; i < 200; ++i) deep += "[";
    for (int i = 0; i < 201; ++i) deep += "]";
    // Each text carries one defect, and the speed and launch it gives would otherwise fit the shot
    // of 100 and 12. PeakHeight may be left out but not be null, unlike DistanceToPin, where null
    // is accepted.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"missing Carry", "{\"BallSpeed\":100,\"VLA\":12,\"TotalDistance\":110}"},
        {"missing TotalDistance", "{\"BallSpeed\":100,\"VLA\":12,\"Carry\":100}"},
        {"missing BallSpeed", "{\"VLA\":12,\"Carry\":100,\"TotalDistance\":110}"},
        {"missing VLA", "{\"BallSpeed\":100,\"Carry\":100,\"TotalDistance\":110}"},
        {"a known member twice", "{" + ok + ",\"Carry\":101}"},
        {"text after the object", "{" + ok + "} x"},
        {"a second object after it", "{" + ok + "}{}"},
        {"a number as a string", "{\"BallSpeed\":\"100\",\"VLA\":12,\"Carry\":100,\"TotalDistance\":110}"},
        {"null where a number must be", "{" + ok + ",\"PeakHeight\":null}"},
        {"not an object", "[" + ok + "]"},
        {"not JSON", "Carry=100"},
        {"empty", ""},
        {"nesting beyond the limit", "{" + ok + ",\"Extra\":" + deep + "}"},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(gspro_db::match_result(text, 100, 12)) << name;
}

TEST(GsproDbMatch, IgnoresUnknownMembersEvenRepeatedAndSurroundingWhiteSpace) {
    // Extra appears twice and with different types, which is harmless for an unknown member,
    // whereas a repeated Carry makes the whole text invalid.
    const std::string text =
        " \n{\"Extra\":{\"a\":[1,2]},\"BallSpeed\":100,\"VLA\":12,\"Carry\":100,\"TotalDistance\":110,\"Extra\":1}\r\n";
    EXPECT_TRUE(gspro_db::match_result(text, 100, 12));
}

TEST(GsproDbMatch, FindMatchingShotTakesTheNewestFittingShotWithoutResult) {
    const std::string text = shot_data(120, 15);
    auto with_result = shot("t5", 5, 120, 15);
    with_result.gspro = GsproResult{};
    // The list must run from newest to oldest, because the first fitting shot without a result
    // wins. Here t5 is passed over for its result and t4 for its speed; t3 is off by 0.5 mph and
    // is taken before the exact but older t2.
    const std::vector<history::ShotRecord> newest_first{
        with_result,              // fits but already has a result
        shot("t4", 4, 90, 15),    // speed does not fit
        shot("t3", 3, 120.5, 15), // fits
        shot("t2", 2, 120, 15),   // fits, but older
    };
    const auto m = gspro_db::find_matching_shot(newest_first, text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->first, (events::ShotId{"t3", 3}));
    EXPECT_NEAR(m->second.carry, 200 * 0.9144, 1e-9);

    // With only a served shot and a misfit left there is no match; neither falls back to the
    // other. An empty list and an unreadable text also give no match rather than an error.
    EXPECT_FALSE(gspro_db::find_matching_shot({with_result, shot("t4", 4, 90, 15)}, text));
    EXPECT_FALSE(gspro_db::find_matching_shot({}, text));
    EXPECT_FALSE(gspro_db::find_matching_shot(newest_first, "not json"));
}

TEST(GsproDbMatch, ResultText) {
    // 30.25 is exact in binary, so it shows how ties are rounded: to 30.3, where rounding to even
    // would give 30.2. The pin distance is shown in whole metres, and the descent of 40 is not
    // part of the text.
    EXPECT_EQ(gspro_db::result_text(GsproResult{150, 160.46, -4.14, 30.25, 40, 12.4}),
              "carry 150.0 m, total 160.5 m, apex 30.3 m, offline -4.1 m, 12 m to the pin");  // halves away from zero
    // Without a pin distance the last part is left out altogether, comma included.
    EXPECT_EQ(gspro_db::result_text(GsproResult{1, 2, 0, 3, 0, std::nullopt}),
              "carry 1.0 m, total 2.0 m, apex 3.0 m, offline 0.0 m");
}

// ---- Finding the databases ----

TEST(GsproDbFind, EmptyWithoutHomeOrInstallation) {
    GsproHome home;
    EXPECT_TRUE(gspro_db::find().empty());
    // Drives and user folders exist now, in a bottle and in the default Wine prefix, but without
    // GSPro's folder below them they yield nothing.
    fs::create_directories(home.bottle("Empty") / "users/u");
    fs::create_directories(home.path() / ".wine/drive_c/users/u");
    EXPECT_TRUE(gspro_db::find().empty());
    // Without HOME neither the bottles nor the default prefix can be located. The empty result
    // also relies on WINEPREFIX not leading to a database, as that is searched even then.
    unsetenv("HOME");
    EXPECT_TRUE(gspro_db::find().empty());
}

TEST(GsproDbFind, NewestDatabaseFirstAcrossBottlesAndUsers) {
    GsproHome home;
    const auto now = fs::file_time_type::clock::now();
    const fs::path old_db = home.db_path("Old", "alice");
    const fs::path new_db = home.db_path("New", "bob");
    const fs::path mid_db = home.db_path("New", "carol");
    // The files have to exist, and their writers be closed, before the times are set below; a
    // later write would replace the time.
    for (const auto& p : {old_db, new_db, mid_db}) GsproDb{p};
    fs::last_write_time(old_db, now - std::chrono::hours(2));
    fs::last_write_time(mid_db, now - std::chrono::hours(1));
    fs::last_write_time(new_db, now);
    home.db_path("New", "dave");  // a user without a database
    fs::create_directories(home.path() / ".cxoffice/NoDrive");

    // The order comes from the modification times alone, zero, one and two hours old, and not from
    // bottle or user. Folders without a database or without drive_c are skipped without ending the
    // search.
    EXPECT_EQ(gspro_db::find(), (std::vector<fs::path>{new_db, mid_db, old_db}));
}

TEST(GsproDbFind, EqualTimesKeepListingOrderAndLinksAreFollowed) {
    GsproHome home;
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path a = home.db_path("A");
    const fs::path b = home.db_path("B");
    GsproDb{a};
    GsproDb{b};
    fs::last_write_time(a, when);
    fs::last_write_time(b, when);
    // A user folder linked elsewhere is followed; a dangling link is skipped.
    const fs::path elsewhere = home.path() / "elsewhere/AppData/LocalLow/GSPro/GSPro";
    fs::create_directories(elsewhere);
    GsproDb{elsewhere / "GSPro.db"};
    // An hour older than the other two, so the linked database comes third whichever bottle is
    // listed first.
    fs::last_write_time(elsewhere / "GSPro.db", when - std::chrono::hours(1));
    const fs::path users_a = home.bottle("A") / "users";
    fs::create_directory_symlink(home.path() / "elsewhere", users_a / "linked");
    fs::create_directory_symlink(home.path() / "nowhere", users_a / "dangling");

    // The order of a directory listing is unspecified, so the test lists the folder itself and
    // expects equally old databases in that same order.
    std::vector<fs::path> listing;
    for (const auto& e : fs::directory_iterator(home.path() / ".cxoffice"))
        listing.push_back(e.path().filename());
    const fs::path first = listing[0] == "A" ? a : b;
    const fs::path second = listing[0] == "A" ? b : a;

    const auto found = gspro_db::find();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);
    // The path is reported through the link, as it was found, not as the folder the link points
    // to.
    EXPECT_EQ(found[2], users_a / "linked/AppData/LocalLow/GSPro/GSPro/GSPro.db");
}

TEST(GsproDbFind, EachWindowsPrefixOfLinux) {
    // `drive` builds the drive C for a given home. It is a function because each case gets a fresh
    // home whose path isn't known when the table is made.
    struct Case {
        const char* where;
        fs::path (*drive)(const GsproHome&);
        bool named_by_wineprefix;
    };
    const Case cases[] = {
        {"CrossOver bottle", [](const GsproHome& h) { return h.bottle("GSPro"); }, false},
        {"Wine prefix named by WINEPREFIX", [](const GsproHome& h) { return h.path() / "games/gspro/drive_c"; }, true},
        {"default Wine prefix", [](const GsproHome& h) { return h.path() / ".wine/drive_c"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        GsproHome home;
        const fs::path drive = c.drive(home);
        // Optional, so that WINEPREFIX is set only for the case that needs it, and only until the
        // end of that round of the loop.
        std::optional<test_support::EnvGuard> prefix;
        // WINEPREFIX names the folder that holds drive_c, hence the parent of the drive.
        if (c.named_by_wineprefix) prefix.emplace("WINEPREFIX", drive.parent_path().native());
        const fs::path db = GsproHome::db_in(drive, "steamuser");
        GsproDb{db};
        EXPECT_EQ(gspro_db::find(), std::vector<fs::path>{db});
    }
}

TEST(GsproDbFind, BottlesThenWinePrefixThenDefaultWineEachOnce) {
    GsproHome home;
    const auto now = fs::file_time_type::clock::now();
    const fs::path bottle = home.db_path("Bottle");
    const fs::path named = GsproHome::db_in(home.path() / "prefixes/gspro/drive_c");
    const fs::path wine = GsproHome::db_in(home.path() / ".wine/drive_c");
    // All three get the same time, so the order of the result shows the order of the search.
    for (const auto& p : {bottle, named, wine}) {
        GsproDb{p};
        fs::last_write_time(p, now - std::chrono::hours(1));
    }
    test_support::EnvGuard prefix("WINEPREFIX", (home.path() / "prefixes/gspro").native());
    EXPECT_EQ(gspro_db::find(), (std::vector<fs::path>{bottle, named, wine}));

    // A WINEPREFIX that is the default prefix under another name is searched once, by that name.
    fs::create_directory_symlink(home.path() / ".wine", home.path() / "wine-link");
    ::setenv("WINEPREFIX", (home.path() / "wine-link").c_str(), 1);
    // `named` drops out because WINEPREFIX no longer points to it. The default prefix is now
    // reached twice, through the link and as .wine, but is listed once under the link's name.
    EXPECT_EQ(gspro_db::find(),
              (std::vector<fs::path>{bottle, home.path() / "wine-link/drive_c/users/crossover/AppData/LocalLow/GSPro/GSPro/GSPro.db"}));

    // The newest database comes first wherever it is; without HOME only WINEPREFIX is searched.
    ::setenv("WINEPREFIX", (home.path() / "prefixes/gspro").c_str(), 1);
    fs::last_write_time(wine, now);
    EXPECT_EQ(gspro_db::find(), (std::vector<fs::path>{wine, bottle, named}));
    ::unsetenv("HOME");
    // `wine` is still the newest, but it can only be reached through HOME.
    EXPECT_EQ(gspro_db::find(), std::vector<fs::path>{named});
}

TEST(GsproDbFind, AnEntryThatCannotBeReadCostsOnlyItself) {
    GsproHome home;
    std::vector<fs::path> dbs;
    for (const char* bottle : {"A", "B", "C"}) {
        dbs.push_back(home.db_path(bottle));
        GsproDb{dbs.back()};
    }
    const fs::path bottles = home.path() / ".cxoffice";
    // Set up after the databases are in place, so that it affects the search and not the
    // preparation.
    test_support::ReaddirFault fault(bottles);
    auto found = gspro_db::find();
    // Makes sure the fault really struck during the search; otherwise a complete result would
    // prove nothing.
    ASSERT_FALSE(fault.swallowed().empty());
    std::vector<fs::path> want;
    // The first part of the path relative to the bottles folder is the bottle's name, such as "A".
    // Only the database of the swallowed entry is left out of the expected list.
    for (const auto& db : dbs)
        if (fs::relative(db, bottles).begin()->native() != fault.swallowed()) want.push_back(db);
    // `want` is already in path order, while the search sorts by time, so the result is sorted
    // before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, want);
}

// ---- Reading the newest row ----

TEST(GsproDbRead, NewestRowOrNothing) {
    GsproHome home;
    const fs::path path = home.db_path("B");
    GsproDb db(path);
    auto read = gspro_db::read_last_shot(path);
    // Two levels are checked: the outer one tells whether reading worked, the inner one whether
    // there was a row. An empty table is a success without a row.
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(*read);

    // The highest ID is put in the middle, so neither the first nor the last row inserted passes
    // for the newest.
    db.insert(7, "seven");
    db.insert(12, "twelve");
    db.insert(3, "three");
    read = gspro_db::read_last_shot(path);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, (gspro_db::Row{12, "twelve"}));
}

TEST(GsproDbRead, FailuresAreTheLibraryErrorText) {
    GsproHome home;
    const fs::path no_table = home.db_path("NoTable");
    GsproDb{no_table, false};
    const fs::path blob = home.db_path("Blob");
    GsproDb blob_db(blob);
    // A TEXT column does not convert a blob, so the value keeps its type although its bytes would
    // spell "{}".
    blob_db.exec("INSERT INTO LastShot VALUES (1, x'7b7d')");
    const fs::path text_id = home.db_path("TextId");
    GsproDb text_id_db(text_id, false);
    // The columns have no declared type, so 'abc' is stored as text; an INTEGER PRIMARY KEY would
    // refuse it.
    text_id_db.exec("CREATE TABLE LastShot (ID, ShotData)");
    text_id_db.exec("INSERT INTO LastShot VALUES ('abc', '{}')");
    const fs::path not_db = home.path() / "not.db";
    {
        // The file must not be empty: SQLite takes a file of zero bytes for an empty database, and
        // the error would then be a missing table.
        std::FILE* f = std::fopen(not_db.c_str(), "w");
        std::fputs("this is not a database, just some text long enough to have a header", f);
        std::fclose(f);
    }

    const std::vector<std::pair<fs::path, std::string>> cases{
        {no_table, "no such table: LastShot"},
        {blob, "column ShotData holds blob, not text"},
        {text_id, "column ID holds text, not an integer"},
        {home.path() / "missing.db", "unable to open database file"},
        {not_db, "file is not a database"},
    };
    for (const auto& [path, want] : cases) {
        const auto read = gspro_db::read_last_shot(path);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error(), want) << path;
    }
    EXPECT_FALSE(fs::exists(home.path() / "missing.db"));  // read-only: nothing created
}

TEST(GsproDbRead, PathIsAFileNameNeverAUri) {
    GsproHome home;
    // The name has to be given relative to the current directory: an absolute path starts with a
    // slash and could never be taken for a URI. Declared after `home`, so the old directory is
    // restored before the home is destroyed.
    InDir in(home.path());
    // As a URI this would name "results.db" opened in memory mode; as a file name it is our file.
    const fs::path name = "file:results.db?mode=memory";
    {
        GsproDb db(home.path() / name);
        db.insert(4, "four");
    }
    GsproDb{home.path() / "results.db"};  // the file a URI reading would open: an empty table
    const auto read = gspro_db::read_last_shot(name);
    ASSERT_TRUE(read) << read.error();
    // A URI reading would reach an empty table and give no row, so finding row 4 shows which file
    // was opened.
    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, (gspro_db::Row{4, "four"}));
}

TEST(GsproDbRead, ReadOnlyConnectionNeverWrites) {
    GsproHome home;
    const fs::path path = home.db_path("B");
    GsproDb db(path);
    db.insert(1, "one");
    const auto before = fs::last_write_time(path);
    // Takes the write permission from the file while the writer's connection stays open. Reading
    // must work regardless, leaving the time unchanged and no journal beside the file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto read = gspro_db::read_last_shot(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_FALSE(fs::exists(path.string() + "-journal"));
}

// ---- Polling ----

TEST(GsproDbPoll, FirstRowIsTakenAsHandledAndEachNewIdIsHandledOnce) {
    GsproHome home;
    GsproDb db(home.db_path("B"));
    // A session shot of its own speed, so shots of other tests never fit.
    state::add_shot(true, GsBall{.Speed = 111.1, .VLA = 14.2}, std::nullopt, std::nullopt, 910001, std::nullopt,
                    false);
    gspro_db::Watcher w;
    Collector c;

    gspro_db::poll(w, c.deliver());  // empty table
    // An empty table does not count as a first read, so the row that appears next is still only
    // remembered and not delivered.
    EXPECT_FALSE(w.seen);
    db.insert(5, shot_data(111.1, 14.2));
    // Sets `last_id` to 5 without a delivery: a row that was already there may belong to a shot
    // from before the watching began. From here on, a different ID triggers handling.
    gspro_db::poll(w, c.deliver());  // present at the first read: not handled
    EXPECT_TRUE(c.got.empty());
    EXPECT_TRUE(w.seen);
    EXPECT_EQ(w.last_id, 5);

    db.insert(6, shot_data(111.1, 14.2, 180, 195));
    gspro_db::poll(w, c.deliver());
    // `last_id` is 6 by now and the newest row is still 6, so nothing is delivered again.
    gspro_db::poll(w, c.deliver());  // the same row again
    ASSERT_EQ(c.got.size(), 1u);
    ASSERT_TRUE(c.got[0].shot);
    EXPECT_EQ(c.got[0].shot->shot_number, 910001u);
    EXPECT_NEAR(c.got[0].result.carry, 180 * 0.9144, 1e-9);

    // Any change of ID counts, also a lower one.
    db.exec("DELETE FROM LastShot");
    // ID 2 is below the remembered 6, as after a table that was emptied and started over. A test
    // for a greater ID would miss this row.
    db.insert(2, shot_data(111.1, 14.2, 170, 185));
    gspro_db::poll(w, c.deliver());
    ASSERT_EQ(c.got.size(), 2u);
    EXPECT_NEAR(c.got[1].result.carry, 170 * 0.9144, 1e-9);
    EXPECT_EQ(w.last_id, 2);
}

TEST(GsproDbPoll, ReadsOnlyTheNewestDatabase) {
    GsproHome home;
    const auto now = fs::file_time_type::clock::now();
    GsproDb old_db(home.db_path("Old"));
    GsproDb new_db(home.db_path("New"));
    old_db.insert(1, "old");
    new_db.insert(1, "new");
    fs::last_write_time(home.db_path("Old"), now - std::chrono::hours(1));
    fs::last_write_time(home.db_path("New"), now);
    gspro_db::Watcher w;
    Collector c;
    gspro_db::poll(w, c.deliver());
    EXPECT_TRUE(w.seen);
    old_db.insert(2, "old");  // a write to the other bottle: a newer modification time
    // The insert has just made Old the newest file; setting its time back keeps New in front.
    fs::last_write_time(home.db_path("Old"), now - std::chrono::hours(1));
    gspro_db::poll(w, c.deliver());
    // Both databases held row 1 at first, so only the new row 2 in Old can tell them apart:
    // reading Old would have moved `last_id` to 2.
    EXPECT_EQ(w.last_id, 1);
}

TEST(GsproDbPoll, BusyDatabaseIsLoggedOnceAndPollingGoesOn) {
    GsproHome home;
    const fs::path path = home.db_path("B");
    GsproDb gspro(path);
    gspro.insert(1, "first");
    state::add_shot(true, GsBall{.Speed = 122.2, .VLA = 9.9}, std::nullopt, std::nullopt, 910002, std::nullopt, false);
    gspro_db::Watcher w;
    Collector c;
    gspro_db::poll(w, c.deliver());
    ASSERT_TRUE(w.seen);

    const size_t logged_before = log_count("Could not read GSPro's results (database is locked)");
    // The table exists already, so this connection must not try to create it again.
    GsproDb other(path, false);
    // The exclusive lock keeps other connections from reading until COMMIT, and row 2 is written
    // inside it. This makes the busy state certain instead of a matter of timing.
    other.exec("BEGIN EXCLUSIVE");
    other.insert(2, shot_data(122.2, 9.9));
    const auto busy = gspro_db::read_last_shot(path);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), "database is locked");
    gspro_db::poll(w, c.deliver());
    gspro_db::poll(w, c.deliver());
    // One direct read and two polls have failed by now, yet one line was added: the read only
    // returns its error, and the second poll finds `error_logged` set.
    EXPECT_EQ(log_count("Could not read GSPro's results (database is locked)"), logged_before + 1);
    EXPECT_TRUE(w.error_logged);
    EXPECT_TRUE(c.got.empty());

    other.exec("COMMIT");
    // The failed polls left `last_id` at 1, so row 2 still counts as new once the lock is gone,
    // and no result is lost.
    gspro_db::poll(w, c.deliver());
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(c.got[0].shot->shot_number, 910002u);
}

TEST(GsproDbPoll, IdleWithoutDatabase) {
    GsproHome home;
    gspro_db::Watcher w;
    Collector c;
    gspro_db::poll(w, c.deliver());
    EXPECT_FALSE(w.seen);
    // No database at all is a normal state and not an error, so nothing is logged about it.
    EXPECT_FALSE(w.error_logged);
}

TEST(GsproDbPoll, ErrorTextFromTheFileReachesTheLogWithControlsEscaped) {
    GsproHome home;
    GsproDb db(home.db_path("B"));
    // A broken schema entry: SQLite quotes the object's name, taken from the file, in its error.
    db.exec("PRAGMA writable_schema=ON");
    db.exec("INSERT INTO sqlite_master VALUES('table', 'evil' || char(27) || '[2J' || char(10) || 'x', 'evil', 0, "
            "'CREATE TABLE oops(')");
    gspro_db::Watcher w;
    Collector c;
    // The poll opens its own connection and so has to parse the damaged schema, which is where
    // SQLite raises the error with the name in it.
    gspro_db::poll(w, c.deliver());
    ASSERT_TRUE(w.error_logged);
    const auto lines = state::log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("[GSPro] Could not read GSPro's results (malformed database schema "
                                       "(evil\\u{1B}[2J\\nx))"))
        << lines.back();
}

// ---- Handling a new result ----

TEST(GsproDbHandle, OnlyTheLastFiveSessionShotsAreOffered) {
    // Six shots; the oldest of them is the only one the result fits.
    state::add_shot(true, GsBall{.Speed = 133.3, .VLA = 21.0}, std::nullopt, std::nullopt, 910010, std::nullopt, false);
    // Gives speeds 60, 70, 80, 90 and 100 with numbers 910011 to 910015, pushing 910010 to sixth
    // place. Read as km/h, 133.3 is about 82.8 mph and near the shot of 80, but the launch of 30
    // against 21 rules that out.
    for (uint32_t i = 0; i < 5; ++i)
        state::add_shot(true, GsBall{.Speed = 60.0 + 10.0 * i, .VLA = 30.0}, std::nullopt, std::nullopt, 910011 + i,
                        std::nullopt, false);
    Collector c;
    gspro_db::handle_result(shot_data(133.3, 21.0), c.deliver());
    EXPECT_TRUE(c.got.empty());

    // Fits the third of the five, number 910013; its neighbours are 10 mph away. This shows that
    // the shots inside the window are offered and not just the latest.
    gspro_db::handle_result(shot_data(80.0, 30.0), c.deliver());
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(c.got[0].shot->shot_number, 910013u);
    // 200, 220, 30 and -5 yards are 182.88, 201.168, 27.432 and -4.572 m, rounded here to one
    // decimal. At least one line is asked for because the log is shared with other tests.
    EXPECT_GE(log_count("GSPro result: carry 182.9 m, total 201.2 m, apex 27.4 m, offline -4.6 m"), 1u);
}

TEST(GsproDbHandle, ResultOfATestShotIsDeliveredWithoutIdentity) {
    // The final `true` marks a test shot, which stays out of the session but is still known as the
    // last shot. The result is compared with that one when no session shot fits.
    state::add_shot(true, GsBall{.Speed = 144.4, .VLA = 8.8}, std::nullopt, std::nullopt, 910020, std::nullopt, true);
    Collector c;
    const size_t before = log_count("GSPro result of a shot not in the session (e.g. a test shot): ");
    gspro_db::handle_result(shot_data(144.4, 8.8), c.deliver());
    ASSERT_EQ(c.got.size(), 1u);
    // The result arrives without an identity, so a receiver must not assume that there is a
    // session shot to attach it to.
    EXPECT_FALSE(c.got[0].shot);
    EXPECT_EQ(log_count("GSPro result of a shot not in the session (e.g. a test shot): "), before + 1);

    // Neither a session shot nor the last shot fits: silently ignored.
    gspro_db::handle_result(shot_data(20.0, 50.0), c.deliver());
    gspro_db::handle_result("not json", c.deliver());
    EXPECT_EQ(c.got.size(), 1u);
}
