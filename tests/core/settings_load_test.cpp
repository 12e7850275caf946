/*
 * Checks how settings are loaded from and saved to a real folder under a temporary HOME, with the
 * log lines compared word for word. A load either uses the file and drops single bad values, or
 * rejects it, falls back to the defaults and sets the file's content aside as settings.json.bad.
 * Former applications' files are consulted only where no settings file is in place. The central
 * rule is that saving must not destroy settings of which no copy could be kept. Some tests change
 * process-wide things such as HOME, the umask or a file size limit, and put them back before they
 * can affect later checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include <fmt/format.h>

#include <functional>

#include "core/log/log.h"
#include "core/settings/settings.h"
#include "core/settings_fixture.h"
#include "support/file_size_limit.h"

using namespace kestrin;
using namespace kestrin::settings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

class SettingsLoad : public testing_home::TempHome {
protected:
    fs::path file() const { return data() / "settings.json"; }
    // Former applications' folders lie beside the data folder, not inside it.
    fs::path legacy(std::string_view folder) const { return support() / folder / "settings.json"; }
    // The path as the log shows it, with the home folder masked.
    std::string shown(const fs::path& p) const { return log::redact_home(p.string(), log::home()); }
};

TEST_F(SettingsLoad, WithoutHomeGivesDefaultsAndLogsNothing) {
    ::unsetenv("HOME");
    capture();
    EXPECT_EQ(Settings::load(), Settings::defaults());
    EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(SettingsLoad, ReadsTheDataFolderFileAndLogsItsLenientLines) {
    // One bad value and one bad list entry in an otherwise good file. Each costs only itself: the
    // language falls back to its default and the list shrinks from three overlays to two.
    write(file(), R"({"debug": true, "language": 5, "tile_overlays": [{}, {"club_only": "x"}, {"club_only": true}]})");
    capture();
    Settings s = Settings::load();
    EXPECT_THAT(lines(), ElementsAre("Settings: left out 5 (invalid type: integer `5`, expected a string)",
                                     R"(Settings: left out {"club_only":"x"} (invalid type: string "x", expected a boolean))"));
    EXPECT_TRUE(s.debug);
    EXPECT_EQ(s.language.text(), "system");
    ASSERT_EQ(s.tile_overlays.size(), 2u);
    // Index 1 was the third entry in the file; the bad one before it is gone and leaves no gap.
    EXPECT_TRUE(s.tile_overlays[1].club_only);
}

// A size or scale edited by hand into something that is no number the windows take costs only
// that value: its overlay stays, with the default in its place, in memory and in the next save.
TEST_F(SettingsLoad, AnOverlaySizeOfTheWrongKindIsReplacedAndTheOverlayKept) {
    struct Case {
        const char* what;
        std::string bytes;
        // The complete log in order, so a surplus line fails the row as well.
        std::vector<std::string> left_out;
        std::function<void(const Settings&)> check;
    };
    // The string "360" is refused even though it spells the default width. 1e39 is a number but
    // exceeds the largest float, about 3.4e38, so its message speaks of the value and not of the
    // type.
    const Case cases[] = {
        {"tile overlays",
         R"({"tile_overlays": [{"pos": "top", "width": "360", "opacity": 0.7},
                               {"pos": "right", "width": null, "club_only": true},
                               {"pos": "bottom", "width": 1e39, "tile": {"kind": "table", "size": "w2_h2"}}],
             "arrangements": [{"name": "Mine", "tiles": [{"pos": "left", "width": [460]}]}]})",
         {R"(Settings: left out "360" (invalid type: string "360", expected f32))",
          "Settings: left out null (invalid type: null, expected f32)",
          "Settings: left out 1e39 (invalid value: floating point `1e39`, expected a tile overlay width from 120 to 1600)",
          "Settings: left out [460] (invalid type: sequence, expected f32)"},
         [](const Settings& s) {
             // Position identifies each overlay. Comparing them in order shows that none was
             // dropped or moved when its width was replaced.
             const std::vector<OverlayPos> positions = {OverlayPos::Top, OverlayPos::Right, OverlayPos::Bottom};
             ASSERT_EQ(s.tile_overlays.size(), positions.size());
             for (std::size_t i = 0; i < positions.size(); ++i) {
                 EXPECT_EQ(s.tile_overlays[i].pos, positions[i]) << i;
                 EXPECT_EQ(s.tile_overlays[i].width, 360.0f) << i;
             }
             // Values next to the bad one in the same object must survive.
             EXPECT_EQ(s.tile_overlays[0].opacity, 0.7f);
             EXPECT_TRUE(s.tile_overlays[1].club_only);
             EXPECT_EQ(s.tile_overlays[2].tile.kind, "table");
             ASSERT_EQ(s.arrangements.size(), 1u);
             ASSERT_EQ(s.arrangements[0].tiles.size(), 1u);
             EXPECT_EQ(s.arrangements[0].tiles[0].pos, OverlayPos::Left);
         }},
        {"the status overlay's scale", R"({"debug": true, "overlay_style": {"scale": "1.25", "opacity": 0.7}})",
         {R"(Settings: left out "1.25" (invalid type: string "1.25", expected f32))"},
         [](const Settings& s) {
             EXPECT_TRUE(s.debug);
             EXPECT_EQ(s.overlay_style.scale, 1.0f);
             EXPECT_EQ(s.overlay_style.opacity, 0.7f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed for each row, so the check at the end speaks only of this row's loads.
        fs::remove(data() / "settings.json.bad");
        write(file(), c.bytes);
        capture();
        const Settings s = Settings::load();
        EXPECT_EQ(lines(), c.left_out);
        c.check(s);
        // Saved and read again: every overlay is there, with no line and no copy.
        ASSERT_TRUE(s.save());
        capture();
        // The save wrote defaults where the bad values stood, so the second load finds nothing to
        // leave out.
        EXPECT_EQ(Settings::load(), s);
        EXPECT_THAT(lines(), IsEmpty());
        EXPECT_FALSE(fs::exists(data() / "settings.json.bad"));
    }
}

TEST_F(SettingsLoad, UnreadableFileIsKeptAsBadAndFormerFilesAreNotLookedAt) {
    write(file(), "");
    // Differs from the defaults, so the comparison below would fail if this file were used. A
    // damaged settings file still counts as present and stops the search.
    write(legacy("Dunmarrow"), R"({"debug": true})");
    capture();
    EXPECT_EQ(Settings::load(), Settings::defaults());
    EXPECT_THAT(lines(), ElementsAre("Settings can't be read (EOF while parsing a value at line 1 column 1), kept as " +
                                     shown(data() / "settings.json.bad") + "; using the defaults"));
    // The read helper gives no value for a missing file, so an empty string here means that the
    // copy exists and is empty, like the original.
    EXPECT_EQ(read(data() / "settings.json.bad"), "");
    EXPECT_EQ(read(file()), "");
}

TEST_F(SettingsLoad, EarlierCopyIsReplacedWholeAndNoTemporaryFileStays) {
    write(data() / "settings.json.bad", "earlier");
    // A second name of the earlier copy shows whether it was overwritten in place or replaced.
    fs::create_hard_link(data() / "settings.json.bad", data() / "earlier");
    write(file(), "{\"debug\": ");
    capture();
    EXPECT_EQ(Settings::load(), Settings::defaults());
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(read(data() / "settings.json.bad"), "{\"debug\": ");
    // Overwriting in place would have changed the content under both names. The old text is still
    // here, so a new file took over the name.
    EXPECT_EQ(read(data() / "earlier"), "earlier");
    EXPECT_FALSE(fs::exists(data() / "settings.json.bad.tmp"));
}

TEST_F(SettingsLoad, CopyOfAnUnreadableFileIsAsPrivateAsTheFile) {
    struct Case {
        mode_t file;
        std::optional<mode_t> earlier_copy;  // the mode of a copy from an earlier start
    };
    // The first two rows have no copy yet; the other two start with a copy that is more open, then
    // more closed, than the file. In each row the copy must end up with the file's own mode.
    const Case cases[] = {{0600, std::nullopt}, {0640, std::nullopt}, {0600, 0644}, {0644, 0600}};
    // With this mask a newly created file would normally get 0666 & ~022 = 0644. A copy that
    // ignored the source's mode would therefore fail the rows with 0600 and 0640.
    const mode_t before = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.file);
        fs::remove(data() / "settings.json.bad");
        if (c.earlier_copy) {
            write(data() / "settings.json.bad", "earlier");
            // chmod isn't subject to the umask, so the mode is exactly the one in the table.
            ASSERT_EQ(::chmod((data() / "settings.json.bad").c_str(), *c.earlier_copy), 0);
        }
        write(file(), "{");
        ASSERT_EQ(::chmod(file().c_str(), c.file), 0);
        capture();
        EXPECT_EQ(Settings::load(), Settings::defaults());
        EXPECT_EQ(lines().size(), 1u);
        struct stat st {};
        ASSERT_EQ(::stat((data() / "settings.json.bad").c_str(), &st), 0);
        // The mask covers the special bits as well as the permissions, so the copy may not gain
        // any of those either.
        EXPECT_EQ(st.st_mode & 07777, c.file);
    }
    ::umask(before);
}

TEST_F(SettingsLoad, LenientLinesStandBeforeTheFailureOfTheWholeFile) {
    // The bad page is complete before the fault, so its line comes first. Column 49 is the "t" of
    // the broken "tru".
    const std::string bytes = R"({"explorer": {"pages": [{"name": 1}]}, "debug": tru})";
    write(file(), bytes);
    capture();
    EXPECT_EQ(Settings::load(), Settings::defaults());
    EXPECT_THAT(lines(),
                ElementsAre(R"(Settings: left out {"name":1} (invalid type: integer `1`, expected a string))",
                            "Settings can't be read (expected value at line 1 column 49), kept as " +
                                shown(data() / "settings.json.bad") + "; using the defaults"));
    EXPECT_EQ(read(data() / "settings.json.bad"), bytes);
}

// A fault inside a value comes after the units completed before it: their lines are logged first,
// a unit still open at the fault is not converted, and a strict value before the fault fails the
// file in its place.
TEST_F(SettingsLoad, FaultInsideAValueComesAfterTheUnitsCompletedBeforeIt) {
    struct Case {
        const char* what;
        std::string bytes;
        // Lines expected before the final failure message; empty if nothing was completed and left
        // out before the fault.
        std::vector<std::string> left_out;
        std::string error;
    };
    // In the first row, the page named 1 is complete and gets its line, "Two" is good, and the
    // third page is still open at the bracket, so only the fault is reported for it. In the row
    // with "one_line", the strict value fails at column 32 and the file is given up there: neither
    // the bad layout entry nor the later syntax fault is mentioned.
    const Case cases[] = {
        {"explorer page after a bad one",
         R"({"explorer": {"pages": [{"name": 1}, {"name": "Two"}, {"name": ]}}})",
         {R"(Settings: left out {"name":1} (invalid type: integer `1`, expected a string))"},
         "expected value at line 1 column 64"},
        {"tile overlay after a bad one",
         R"({"debug": true, "tile_overlays": [{"club_only": "x"}, {"club_only": tru}]})",
         {R"(Settings: left out {"club_only":"x"} (invalid type: string "x", expected a boolean))"},
         "expected value at line 1 column 69"},
        {"an arrangement's tiles",
         R"({"arrangements": [{"tiles": [{"club_only": "x"}]}, {"tiles": [{"club_only": "y"}, {"pos": ]}]})",
         {R"(Settings: left out {"club_only":"x"} (invalid type: string "x", expected a boolean))"},
         "expected value at line 1 column 91"},
        {"tile of an explorer page",
         R"({"explorer": [[{"name": "A", "tiles": [{"size": "huge"}]}, {"tiles": [{"kind": 1}, {]}]]})",
         {R"(Settings: left out {"size":"huge"} (unknown variant `huge`, expected one of `w1_h1`, `w2_h1`, `w1_h2`, `w2_h2`, `w3_h2`, `w4_h2`, `page`))"},
         "key must be a string at line 1 column 85"},
        {"layout: left-out columns only, places wait for the whole list",
         R"({"overlay_style": {"layout": [["club", "nothing"], [1, 2, 3], [null, ]]}})",
         {"Settings: left out [1,2,3] (invalid length 3, expected a tuple of size 2)"},
         "trailing comma at line 1 column 70"},
        {"before any bad entry", R"({"tile_overlays": [{"club_only": tru}, {"club_only": "x"}]})", {},
         "expected value at line 1 column 34"},
        {"a lenient value cut short", R"({"language": [5, )", {}, "EOF while parsing a list at line 1 column 18"},
        {"a pair cut short", R"({"window_size": [800.0, )", {}, "EOF while parsing a list at line 1 column 25"},
        {"strict value first",
         R"({"overlay_style": {"one_line": "big", "layout": [[1, 2, 3], oops]}})", {},
         R"(invalid type: string "big", expected a boolean at line 1 column 32)"},
        {"strict value that is a list first", R"({"debug": [true, )", {},
         "invalid type: sequence, expected a boolean at line 1 column 11"},
        {"strict element of a pair first", R"({"overlay_spot": ["left", )", {},
         R"(invalid type: string "left", expected f32 at line 1 column 19)"},
        {"repeated key first", R"({"explorer": {}, "explorer": {"pages": [{"name": 1}, x]}})", {},
         "duplicate field `explorer` at line 1 column 18"},
    };
    for (const auto& c : cases) {
        write(file(), c.bytes);
        capture();
        EXPECT_EQ(Settings::load(), Settings::defaults()) << c.what;
        std::vector<std::string> want = c.left_out;
        // The failure ends the load, so its message is always the last line.
        want.push_back("Settings can't be read (" + c.error + "), kept as " + shown(data() / "settings.json.bad") +
                       "; using the defaults");
        EXPECT_EQ(lines(), want) << c.what;
        // Every row replaces the copy of the row before, and the copy holds the file's own bytes,
        // not a repaired form.
        EXPECT_EQ(read(data() / "settings.json.bad"), c.bytes) << c.what;
    }
}

TEST_F(SettingsLoad, FileOfWhichNoCopyCouldBeKeptIsNotSavedOver) {
    // Valid JSON, but not an object, so it fails as a whole.
    write(file(), "[]");
    // A folder under the copy's name can't be replaced by a file, which makes keeping a copy
    // impossible.
    fs::create_directories(data() / "settings.json.bad");
    capture();
    EXPECT_EQ(Settings::load(), Settings::defaults());
    EXPECT_THAT(lines(), ElementsAre("Settings can't be read (invalid type: sequence, expected struct Settings at line 1 column "
                                     "1), no copy kept (Is a directory); " + std::string(KEPT_AS_IT_IS)));
    // The copy that could not take the folder's place is not left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 2);
    // The window size, or any other change, is not saved over the only copy of the player's file.
    Settings changed;
    changed.window_size = Pair{1000, 470};
    // Loading gave defaults, so this save would replace the player's settings with defaults plus a
    // new window size.
    EXPECT_EQ(changed.save(), std::unexpected(std::string(NOT_SAVED_OVER)));
    EXPECT_EQ(read(file()), "[]");
    // Once the file is gone, saving is free again.
    fs::remove(file());
    // With the file gone there is nothing left to lose, so the same object can now be saved.
    EXPECT_TRUE(changed.save());
}

TEST_F(SettingsLoad, FileThatCannotBeReadIsLeftAsItIsAndNotSavedOver) {
    // Another user's file, mode 000: root reads any file, so the load and the save run in a child
    // process as the user "nobody", which owns the data folder.
    const std::string bytes = R"({"gspro_addr": "10.9.8.7:921"})";
    write(file(), bytes);
    ASSERT_EQ(::chmod(file().c_str(), 0), 0);
    // Opens each folder from the data folder up to the temporary home, so that another user can
    // reach the file. The loop stops before the home's parent.
    for (fs::path p = data(); p != home.parent_path(); p = p.parent_path()) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    constexpr uid_t NOBODY = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        // Owning the folder would allow "nobody" to replace the file in it, so folder permissions
        // alone wouldn't stop the save; the refusal has to.
        ASSERT_EQ(::chown(data().c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(::chown(file().c_str(), 0, 0), 0);
    }
    struct stat before {};
    ASSERT_EQ(::lstat(file().c_str(), &before), 0);
    // Starts before the fork: the child inherits the redirected stderr, and its log lines reach
    // the parent's capture.
    capture();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. _exit ends the child without running destructors or the rest of the tests,
        // so the parent's temporary home stays in place.
        if (root && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) ::_exit(3);
        if (!(Settings::load() == Settings::defaults())) ::_exit(4);
        Settings changed;
        changed.window_size = Pair{1000, 470};
        const auto saved = changed.save();
        ::_exit(!saved && saved.error() == NOT_SAVED_OVER ? 0 : 5);
    }
    int status = 0;
    // Waits for the child before the log is read, so that its lines are complete.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_THAT(lines(), ElementsAre("Settings can't be read (Permission denied); " + std::string(KEPT_AS_IT_IS)));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no user change, 4: no defaults, 5: saved over";
    struct stat after {};
    ASSERT_EQ(::lstat(file().c_str(), &after), 0);
    // The same inode means that the file wasn't replaced by a new one under its name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(read(file()), bytes);
    EXPECT_FALSE(fs::exists(data() / "settings.json.bad"));
    // The refusal is said in the player's language.
    EXPECT_TRUE(i18n::german(NOT_SAVED_OVER));
}

TEST_F(SettingsLoad, WhatIsNoRegularFileOrFarTooLargeIsSetAsideWithoutReadingIt) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
        // The file type expected under the new name. For the link this is the link itself, not the
        // device it points to.
        mode_t kind;
    };
    // The last row's file is one byte over the limit. Shifting the limit right by 20 turns bytes
    // into MiB for the message.
    const std::vector<Case> cases = {
        // A FIFO would hold the start before any window; /dev/zero would grow without end.
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, std::string(NOT_A_FILE), S_IFIFO},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, std::string(NOT_A_FILE),
         S_IFLNK},
        // Sparse: nothing of it is on disk, and nothing of it is copied.
        {"larger than the limit",
         [](const fs::path& p) {
             write(p, "{");
             fs::resize_file(p, MAX_FILE_BYTES + 1);
         },
         fmt::format(fmt::runtime(TOO_LARGE), MAX_FILE_BYTES >> 20), S_IFREG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the copy and the saved file of the row before, so that each row's object is
        // created in an empty folder.
        fs::remove_all(data());
        fs::create_directories(data());
        c.make(file());
        struct stat before {};
        // lstat looks at the link itself; stat would follow it and report the device.
        ASSERT_EQ(::lstat(file().c_str(), &before), 0);
        // A former application's settings are not what the player last used here.
        write(legacy("Dunmarrow"), R"({"gspro_addr": "10.0.0.1:921"})");
        capture();
        // Runs in its own thread, so a load that blocks becomes a failure after 20 seconds instead
        // of hanging the test run.
        auto loaded = std::async(std::launch::async, [] { return Settings::load(); });
        if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the load waits";
            // Opening the FIFO's writing end releases a reader stuck in open, and closing it gives
            // that reader an end of file. Without this, get() below would wait forever. O_NONBLOCK
            // keeps this open from blocking in turn.
            const int fd = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        EXPECT_EQ(loaded.get(), Settings::defaults());
        EXPECT_THAT(lines(), ElementsAre("Settings can't be read (" + c.error + "), kept as " +
                                         shown(data() / "settings.json.bad") + "; using the defaults"));
        // Renamed as it stood: the same file (or link), no copy.
        struct stat bad {};
        ASSERT_EQ(::lstat((data() / "settings.json.bad").c_str(), &bad), 0);
        // A rename keeps the inode, while a copy would have a new one.
        EXPECT_EQ(bad.st_ino, before.st_ino);
        EXPECT_EQ(bad.st_mode & S_IFMT, c.kind);
        // symlink_status doesn't follow links, so a link left under the old name would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
        // The player's settings are kept aside, so saving goes on as usual.
        EXPECT_TRUE(Settings::defaults().save());
        EXPECT_EQ(read(file()), *Settings::defaults().to_text());
    }
}

TEST_F(SettingsLoad, FormerFilesAreReadInOrderWithoutMessages) {
    write(legacy("Dunmarrow"), R"({"gspro_addr": "10.0.0.1:921"})");
    write(legacy("Selbrook"), R"({"gspro_addr": "10.0.0.2:921"})");
    capture();
    // Both former files are valid, so the address tells which was read first.
    EXPECT_EQ(Settings::load().gspro_addr, "10.0.0.1:921");

    // A damaged former file is passed over for the next one. Unlike the current settings file, it
    // causes no message and no copy, and stays as it is.
    write(legacy("Dunmarrow"), "not json");
    EXPECT_EQ(Settings::load().gspro_addr, "10.0.0.2:921");
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_FALSE(fs::exists(support() / "Dunmarrow" / "settings.json.bad"));
    EXPECT_EQ(load_legacy(home, "Nowhere"), std::nullopt);
}

TEST_F(SettingsLoad, FolderInPlaceOfTheFileFallsBackSilently) {
    // A folder under the file's name counts as no file at all: the search goes on to the former
    // files, with nothing logged.
    fs::create_directories(file());
    write(legacy("Selbrook"), R"({"metric": false})");
    capture();
    EXPECT_FALSE(Settings::load().metric);
    EXPECT_THAT(lines(), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(SettingsLoad, SaveWithoutHomeWritesNothing) {
    ::unsetenv("HOME");
    EXPECT_EQ(Settings::defaults().save(), std::unexpected(std::string("HOME not set")));
    ::setenv("HOME", home.c_str(), 1);
    // HOME is back at this point, so the check looks where a save would have gone: not even the
    // support folder was created.
    EXPECT_FALSE(fs::exists(support()));
}

TEST_F(SettingsLoad, SaveCreatesTheFolderChainAndLeavesNoTemporaryFile) {
    Settings s;
    s.debug = true;
    // A key that the settings don't know. It has to survive saving and loading, so that this
    // program doesn't strip it from the file.
    s.extra["later"] = json::Value::array({json::Value::number(1)});
    ASSERT_TRUE(s.save());
    const auto first = read(file());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *s.to_text());
    EXPECT_FALSE(fs::exists(data() / "settings.json.tmp"));

    // Now the file exists, so this save replaces it; the text must not depend on that.
    ASSERT_TRUE(s.save());
    EXPECT_EQ(read(file()), first);

    Settings loaded = Settings::load();
    EXPECT_EQ(loaded, s);
    ASSERT_TRUE(loaded.save());
    // Loading and saving again gives the same bytes, so repeated starts don't alter the file.
    EXPECT_EQ(read(file()), first);
}

TEST_F(SettingsLoad, SavedFileTakesItsPermissionsFromTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{002}, mode_t{022}, mode_t{077}}) {
        const mode_t before = ::umask(mask);
        // Each mask starts without a file, so no mode can carry over from the save before.
        fs::remove(file());
        // The result is kept and checked only after the old mask is back, because a failed ASSERT
        // returns at once and would leave the test's mask in force.
        const auto saved = Settings::defaults().save();
        ::umask(before);
        ASSERT_TRUE(saved) << std::oct << mask;
        struct stat st {};
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        // For example, 022 gives 0644 and 077 gives 0600: the save neither widens nor narrows what
        // the user's mask allows.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(SettingsLoad, SaveFailuresLeaveTheFileAsItWas) {
    write(file(), "old");
    Settings s;
    // The byte 0xFE occurs nowhere in valid UTF-8, so this path can't be written as JSON text. The
    // save has to fail before it touches the file.
    s.launcher_path = fs::path("/bad/\xfe");
    EXPECT_EQ(s.save(), std::unexpected(std::string("path contains invalid UTF-8 characters")));
    EXPECT_EQ(read(file()), "old");

    // Writing fails, as on a full disk.
    std::expected<void, std::string> r;
    {
        // Writing past 8 bytes fails while this object lives. Its scope ends before the checks, so
        // the limit doesn't hit the test's own output.
        const test_support::FileSizeLimit full(8);
        r = Settings::defaults().save();
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "File too large");
    // The write broke off partway, yet the old content is whole, so the new text can't have been
    // written straight into this file.
    EXPECT_EQ(read(file()), "old");
}

TEST_F(SettingsLoad, SavedNonFiniteOptionalScaleLoadsAgain) {
    Settings s;
    // JSON has no number for infinity. What is saved in its place must load as no scale at all,
    // without a log line and without failing the file.
    s.ui_scale = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(s.save());
    capture();
    Settings loaded = Settings::load();
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_EQ(loaded.ui_scale, std::nullopt);
}
