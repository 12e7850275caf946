// The CSV export: the save dialog's answers, the file and the status line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "core/files/files.h"
#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "support/env_guard.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
namespace platform = kestrin::ui::platform;
namespace fs = std::filesystem;

namespace {

// Checks the CSV export from the dialog's answer to the file on disk and the status line. A saver
// with a prepared answer takes the dialog's place, and export_to turns that answer into a file and
// a text. The file is meant to appear whole or not at all, so the tests look at the folder
// afterwards as well as at the text: an earlier file must survive a failure, and no temporary file
// may stay behind. The second of the three sample shots is excluded, which is why the statuses
// speak of two.
std::vector<history::ShotRecord> shots() {
    std::vector<history::ShotRecord> out(3);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].time = "2026-10-21T14:03:2" + std::to_string(i) + "+02:00";
        out[i].shot_number = 100 + static_cast<uint32_t>(i);
        out[i].club_code = "I7";
        out[i].ball = GsBall{.Speed = 100.0 + i, .SpinAxis = 1, .TotalSpin = 6000, .BackSpin = 5990, .SideSpin = 100, .HLA = 1, .VLA = 18};
    }
    out[1].excluded = true;
    return out;
}

constexpr std::time_t NOW = 1792591200;  // 2026-10-21

// As the shots page exports: its save dialog asked with the export's question, then the file
// written as answered.
std::string export_csv(const std::vector<history::ShotRecord>& records, history::ExportFormat format,
                       platform::SaveChooser& chooser, std::time_t now) {
    const ExportQuestion question = export_question(format, now);
    return export_to(records, format, chooser.choose(question.title, question.proposed));
}

// GoogleTest builds a new fixture for each test, so each one starts with its own home and an empty
// Documents folder, and the counts of folder entries below can be exact.
struct Export : ::testing::Test {
    test_support::TempHome home{"kestrin-export"};
    platform::RecordingSaver saver;
    fs::path dir() const { return home.path() / "Documents"; }
    void SetUp() override { fs::create_directories(dir()); }
};

}  // namespace

TEST_F(Export, ChosenFileGetsTheLayoutAndTheStatusShowsTheHomeAsTilde) {
    const fs::path target = dir() / "range.csv";
    // An answer has three forms: a path, an empty optional for a cancelled dialog, or an error
    // text. The optional is spelled out to keep a choice apart from a cancel.
    saver.answer = std::optional<fs::path>(target);
    const std::string status = export_csv(shots(), history::ExportFormat::GarminGolf, saver, NOW);
    ASSERT_EQ(saver.asked.size(), 1u);
    EXPECT_EQ(saver.asked[0].first, "Export shots as CSV");
    EXPECT_EQ(saver.asked[0].second, history::export_file_name(history::ExportFormat::GarminGolf, NOW));
    // The excluded shot stays out of the file, and out of the count.
    EXPECT_EQ(status, "Exported 2 shots to ~/Documents/range.csv");
    EXPECT_EQ(files::read_all(target).value_or(""), history::export_text(history::ExportFormat::GarminGolf, shots()));
    EXPECT_FALSE(fs::exists(dir() / ".range.csv.tmp"));

    i18n::set(i18n::Language("de"));
    // An export without shots is no failure: it replaces the file written above and reports a
    // count of 0.
    const std::string german = export_csv({}, history::ExportFormat::KestrinConnect, saver, NOW);
    i18n::set(i18n::Language("en"));
    EXPECT_NE(german.find("0"), std::string::npos);
    EXPECT_NE(german.find("~/Documents/range.csv"), std::string::npos);
    EXPECT_EQ(files::read_all(target).value_or(""), history::export_text(history::ExportFormat::KestrinConnect, {}));
}

TEST_F(Export, CancelWritesNothingAndClearsTheStatus) {
    saver.answer = std::optional<fs::path>();
    EXPECT_EQ(export_csv(shots(), history::ExportFormat::AwesomeGolf, saver, NOW), "");
    EXPECT_TRUE(fs::is_empty(dir()));
}

TEST_F(Export, FailuresSayWhyAndLeaveAnEarlierFileAsItWas) {
    const fs::path earlier = dir() / "range.csv";
    test_support::write_file(earlier, "earlier export\n");
    struct Case {
        const char* what;
        bool full;  // the file cannot be written, as on a full disk
        platform::Chosen answer;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"the dialog could not be shown", false, std::unexpected(std::string("zenity: no display")),
         "Export failed: zenity: no display"},
        {"the disk is full", true, std::optional<fs::path>(earlier), "Export failed: File too large"},
        {"folder missing", false, std::optional<fs::path>(dir() / "gone" / "range.csv"),
         "Export failed: No such file or directory"},
    };
    for (const auto& c : cases) {
        saver.answer = c.answer;
        // The limit lives in an optional so that it covers just the export. It is lifted before
        // the checks, and before the next case runs.
        std::optional<test_support::FileSizeLimit> limit;
        // Eight bytes are too few for the export, so the write breaks off with the system's "File
        // too large", at a point where a file opened in place would already have lost its old
        // content.
        if (c.full) limit.emplace(8);
        EXPECT_EQ(export_csv(shots(), history::ExportFormat::KestrinConnect, saver, NOW), c.status) << c.what;
        limit.reset();
        EXPECT_EQ(files::read_all(earlier).value_or(""), "earlier export\n") << c.what;
        // One entry means that range.csv is alone; the iterator also returns names with a leading
        // dot, so a leftover temporary file would be counted.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1) << c.what;
    }

    // The rename fails: the target is a folder. The written temporary file goes again.
    const fs::path folder = dir() / "folder.csv";
    fs::create_directories(folder / "inside");
    saver.answer = std::optional<fs::path>(folder);
    // rfind with position 0 tests for a prefix. The system's reason after it is left open.
    EXPECT_EQ(export_csv(shots(), history::ExportFormat::KestrinConnect, saver, NOW).rfind("Export failed: ", 0), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);  // range.csv and the folder
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST_F(Export, AFileExportedOverAnotherKeepsItsMode) {
    // Several modes are tried because one alone could match the mode a new file gets from the
    // umask by chance.
    for (unsigned mode : {0600u, 0640u, 0644u}) {
        SCOPED_TRACE(mode);
        const fs::path target = dir() / "kept.csv";
        test_support::write_file(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        saver.answer = std::optional<fs::path>(target);
        EXPECT_EQ(export_csv(shots(), history::ExportFormat::KestrinConnect, saver, NOW).rfind("Export failed", 0),
                  std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also holds and keeps the permissions with
        // the special bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        // An export that wrote nothing would keep the mode too, so the content has to have
        // changed.
        EXPECT_NE(test_support::read_file(target), "old");
    }
}

TEST_F(Export, ALinkPlantedAtTheTemporaryNameIsNotWrittenThrough) {
    const fs::path target = dir() / "range.csv";
    const fs::path tmp = dir() / ".range.csv.tmp";
    const fs::path victim = home.path() / "victim.txt";
    struct Case {
        const char* what;
        bool victim_exists;
    };
    // The second link points nowhere. Opening it for writing in the usual way would create the
    // victim, so here the victim's absence is what shows that the link was not followed.
    for (const Case c : {Case{"a link to a file", true}, Case{"a link to a file not there yet", false}}) {
        SCOPED_TRACE(c.what);
        fs::remove(victim);
        if (c.victim_exists) test_support::write_file(victim, "keep me\n");
        fs::create_symlink(victim, tmp);
        saver.answer = std::optional<fs::path>(target);
        // The export has to succeed although its usual temporary name is taken.
        EXPECT_EQ(export_csv(shots(), history::ExportFormat::KestrinConnect, saver, NOW),
                  "Exported 2 shots to ~/Documents/range.csv");
        EXPECT_EQ(fs::exists(victim), c.victim_exists);
        if (c.victim_exists) {
            EXPECT_EQ(files::read_all(victim).value_or(""), "keep me\n");
        }
        // Renaming the link itself onto the target would leave a link there, and reading through
        // it could still look right, so the kind of the target is checked apart from its text.
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(files::read_all(target).value_or(""), history::export_text(history::ExportFormat::KestrinConnect, shots()));
        EXPECT_TRUE(fs::is_symlink(tmp));  // left as it was
        // create_symlink fails on a name that exists, so the link has to go before the next round.
        fs::remove(tmp);
    }
}

TEST_F(Export, ANameUpToTheLimitIsExportedAndALongerOneFailsInThePlayersLanguage) {
    const long limit = ::pathconf(dir().c_str(), _PC_NAME_MAX);
    // pathconf returns -1 on an error or when there is no limit. The assertion stops both, and
    // keeps the lengths computed below positive.
    ASSERT_GT(limit, 16);
    // A temporary name like .range.csv.tmp is five characters longer than its target. With a limit
    // of 255, a target of 250 still leaves room for it and one of 251 does not, so these eight
    // lengths, 248 to 255, lie on both sides of that edge.
    for (long length = limit - 7; length <= limit; ++length) {
        SCOPED_TRACE(length);
        const std::string name = std::string(static_cast<size_t>(length) - 4, 'r') + ".csv";
        saver.answer = std::optional<fs::path>(dir() / name);
        EXPECT_EQ(export_csv(shots(), history::ExportFormat::GarminGolf, saver, NOW),
                  "Exported 2 shots to ~/Documents/" + name);
        EXPECT_EQ(files::read_all(dir() / name).value_or(""), history::export_text(history::ExportFormat::GarminGolf, shots()));
    }
    // limit - 3 letters and the four of ".csv" make limit + 1, the shortest name that is too long.
    const std::string too_long = std::string(static_cast<size_t>(limit) - 3, 'r') + ".csv";
    saver.answer = std::optional<fs::path>(dir() / too_long);
    EXPECT_EQ(export_csv(shots(), history::ExportFormat::GarminGolf, saver, NOW), "Export failed: File name too long");
    i18n::set(i18n::Language("de"));
    const std::string german = export_csv(shots(), history::ExportFormat::GarminGolf, saver, NOW);
    i18n::set(i18n::Language("en"));
    EXPECT_EQ(german, "Export fehlgeschlagen: Dateiname zu lang");
    // The loop left eight files, one for each length; the two failed exports must add none.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 8);  // no temporary file left
}

TEST_F(Export, TheDialogOffersTheRowsTheExportWrites) {
    const fs::path target = dir() / "count.csv";
    struct Case {
        const char* what;
        std::vector<bool> excluded;
    };
    const std::vector<Case> cases = {
        {"none excluded", {false, false, false}},
        {"one excluded", {false, true, false}},
        {"all excluded", {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<history::ShotRecord> records = shots();
        // The last case has two flags, so this cuts the three shots down to two. The loop below
        // then sets every flag anew, including the one shots() had set.
        records.resize(c.excluded.size(), records[0]);
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].shot_number = 200 + static_cast<uint32_t>(i);
            records[i].excluded = c.excluded[i];
        }
        // export_rows takes pointers to the records. They stay valid because the vector is not
        // resized after this point.
        std::vector<const history::ShotRecord*> shown;
        for (const auto& r : records) shown.push_back(&r);
        const size_t offered = export_rows(shown);
        saver.answer = std::optional<fs::path>(target);
        EXPECT_EQ(export_csv(records, history::ExportFormat::KestrinConnect, saver, NOW),
                  "Exported " + std::to_string(offered) + " shots to ~/Documents/count.csv");
        const std::string text = files::read_all(target).value_or("");
        // Counting line ends ties the file to the number offered: with one of three shots excluded
        // that is 2 + 1 = 3 lines, and with all excluded the header alone.
        EXPECT_EQ(static_cast<size_t>(std::ranges::count(text, '\n')), offered + 1);  // the header and one row a shot
    }
}

TEST(ExportPath, HomeShownAsTilde) {
    struct Case {
        std::optional<std::string> home;
        const char* path;
        const char* shown;
    };
    // The home has to match up to a folder boundary: /home/megan starts with the same letters as
    // /home/meg but is another folder. A slash at the end of HOME makes no difference, and without
    // HOME the path is shown in full.
    const std::vector<Case> cases = {
        {"/home/meg", "/home/meg/Documents/a.csv", "~/Documents/a.csv"},
        {"/home/meg/", "/home/meg/a.csv", "~/a.csv"},
        {"/home/meg", "/home/megan/a.csv", "/home/megan/a.csv"},
        {"/home/meg", "/tmp/a.csv", "/tmp/a.csv"},
        {std::nullopt, "/home/meg/a.csv", "/home/meg/a.csv"},
    };
    for (const auto& c : cases) {
        // The guard belongs to one round of the loop, so a HOME from one case does not carry over
        // into the next.
        test_support::EnvGuard home("HOME", c.home);
        EXPECT_EQ(shown_path(c.path), c.shown) << c.path;
    }
}
