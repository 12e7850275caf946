/*
 * Checks the launcher functions that decide whether the program is running, rank and search for
 * application folders, and start one. The decision and the start both reach outside programs
 * through launcher::System, so most of their tests pass in a FakeSystem that returns a preset
 * answer and records what it was asked. The search tests build real folder trees under a TempDir
 * and compare the paths found. The pgrep test and the LauncherLinux tests use real processes,
 * whose effects arrive late and are therefore polled with eventually.
 */
#include "core/launcher/launcher.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "readdir_fault.h"
#include "support/env_guard.h"
#include "support/eventually.h"
#include "support/loopback.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kestrin;

namespace {

// Stands in for the two outside commands. A test sets the answers before the call and reads the
// recorded calls afterwards, which also lets it prove that a command was not used at all.
struct FakeSystem final : launcher::System {
    // Exit code 1 is how pgrep reports that nothing matched, so an untouched fake says "not
    // running", while the default for open below is success.
    std::expected<process::Exit, std::string> pgrep_answer = process::Exit{.code = 1};
    std::expected<process::Exit, std::string> open_answer = process::Exit{};
    std::vector<std::string> pgrep_calls;
    std::vector<fs::path> open_calls;

    std::expected<process::Exit, std::string> pgrep(const std::string& pattern) override {
        pgrep_calls.push_back(pattern);
        return pgrep_answer;
    }
    std::expected<process::Exit, std::string> open(const fs::path& bundle) override {
        open_calls.push_back(bundle);
        return open_answer;
    }
};

// Missing parents are created and an existing folder is no error, so trees that share a prefix can
// be built in any order.
void make_dirs(const fs::path& p) { fs::create_directories(p); }

using test_support::EnvGuard;
using test_support::eventually;
using test_support::LoopbackListener;
using test_support::TempDir;

}  // namespace

// ---- Is GSPro running ----

TEST(GsproRunning, AnsweringPortIsEnoughWithoutAskingPgrep) {
    LoopbackListener l;
    FakeSystem sys;
    EXPECT_TRUE(launcher::gspro_running(l.address(), sys));
    EXPECT_TRUE(sys.pgrep_calls.empty());
}

// When no connection can be made, the pgrep result alone decides. Exit code 0 means running; code
// 1, death by a signal and a failure to start pgrep all count as not running. An address that
// cannot be parsed, even an empty one, takes the same route instead of being reported as an error.
TEST(GsproRunning, PgrepDecidesWhenTheAddressDoesNotAnswer) {
    int closed_port;
    {
        // The listener lives only in this inner block. Once it is destroyed, its port number is
        // one that was just free and now has nobody listening.
        LoopbackListener l;
        closed_port = l.port();
    }
    const std::string closed = fmt::format("127.0.0.1:{}", closed_port);
    struct Case {
        std::string address;
        std::expected<process::Exit, std::string> pgrep;
        bool running;
    };
    const Case cases[] = {
        {"no port here", process::Exit{.code = 0}, true},
        {"no port here", process::Exit{.code = 1}, false},
        {"127.0.0.1:notaport", process::Exit{.code = 0}, true},
        {"", process::Exit{.code = 0}, true},
        {closed, process::Exit{.code = 0}, true},
        {closed, process::Exit{.code = 1}, false},
        {closed, process::Exit{.code = -1, .signal = 9}, false},
        {closed, std::unexpected(std::string("No such file or directory")), false},
    };
    for (const auto& c : cases) {
        // A fresh fake for each case keeps the call count below at exactly one.
        FakeSystem sys;
        sys.pgrep_answer = c.pgrep;
        EXPECT_EQ(launcher::gspro_running(c.address, sys), c.running) << c.address;
        // This must stop the test on failure, because the next line reads element 0.
        ASSERT_EQ(sys.pgrep_calls.size(), 1u) << c.address;
        EXPECT_EQ(sys.pgrep_calls[0], "gsp(ro|launcher)[^/\\\\]*\\.exe");
    }
}

// The raw literal shows the expression as pgrep receives it: 16 characters for the name group, 7
// for the repeated class and 5 for the ending make 28. The class excludes both slashes, so a match
// stays within one path component: "gspro/tool.exe" does not match, "gspro x.exe" does.
TEST(GsproRunning, ProcessPatternIsTheTwentyEightCharacterText) {
    EXPECT_EQ(launcher::GSPRO_PROCESS_PATTERN.size(), 28u);
    EXPECT_EQ(launcher::GSPRO_PROCESS_PATTERN, R"(gsp(ro|launcher)[^/\\]*\.exe)");
}

// Uses the real platform system with a closed port, so only pgrep can give a positive answer. The
// upper-case ".EXE" and the capitals in "GSPro" also require the match to ignore case, since the
// pattern is lower case.
TEST(GsproRunning, RealPgrepFindsAProcessWhoseCommandLineMatches) {
    int closed_port;
    {
        LoopbackListener l;
        closed_port = l.port();
    }
    const std::string closed = fmt::format("127.0.0.1:{}", closed_port);
    auto& sys = launcher::platform_system();
    TempDir dir;
    fs::path fake = dir.path() / "GSPro Test.EXE";
    // The link gives a harmless program a path that fits the pattern; that path becomes argument
    // zero and so shows up in the command line.
    fs::create_symlink("/bin/sleep", fake);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The 30 seconds limit how long the child can linger if the test dies before killing it.
        execl(fake.c_str(), fake.c_str(), "30", static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit ends the child without running the exit handlers and
        // buffered output it inherited from the test process.
        _exit(127);
    }
    // pgrep sees the process once exec has replaced the forked copy.
    const bool seen = eventually([&] { return launcher::gspro_running(closed, sys); });
    // The child is killed and reaped before the result is checked, so a failed check leaves no
    // process or zombie behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(seen);
}

// ---- Names and ranks ----

TEST(LauncherNames, FileNameLowerTakesThePlainLastName) {
    // A trailing slash is ignored, so "/x/Foo.app/" still yields "foo.app", while the root, ".."
    // and an empty path have no plain name and yield an empty string. When adding cases, note that
    // a hex escape swallows any hex digits after it, so a name starting with a to f needs the
    // literal split there.
    const std::pair<std::string, std::string> cases[] = {
        {"/Applications/CrossOver/GSPRO.APP", "gspro.app"},
        {"GSPro Launcher.app", "gspro launcher.app"},
        {"/x/Foo.app/", "foo.app"},
        {"/x/\xC3\x84GSP.app", "\xC3\xA4gsp.app"},      // Ä lowered by Unicode rules
        {"/x/\xCE\x91\xCE\xA9", "\xCE\xB1\xCF\x89"},     // Greek capitals
        {"/x/\xFFgsp.app", "\xEF\xBF\xBDgsp.app"},       // a stray byte becomes U+FFFD
        {"/", ""},
        {"/x/..", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(launcher::file_name_lower(path), name) << path;
}

// Ranks compare field by field and the lowest wins. The first field is 10 for the uninstall and
// config names, the second is 0 when the name contains "launcher", and the third is the length of
// the file name. A config launcher at {10, 0, 25} therefore still comes after a plain {0, 1, 9}.
TEST(LauncherNames, RankPutsLaunchersFirstAndToolsLast) {
    using R = launcher::Rank;
    EXPECT_EQ(launcher::rank("/a/GSPro Launcher.app"), (R{0, 0, 18}));
    EXPECT_EQ(launcher::rank("/a/GSPro.app"), (R{0, 1, 9}));
    EXPECT_EQ(launcher::rank("/a/Uninstall GSPro.app"), (R{10, 1, 19}));
    EXPECT_EQ(launcher::rank("/a/GSPro Config Launcher.app"), (R{10, 0, 25}));
    EXPECT_LT(launcher::rank("/a/GSPro Launcher.app"), launcher::rank("/a/GSPro.app"));
    // The first two fields tie here, so length decides: 7 characters against 9.
    EXPECT_LT(launcher::rank("/a/GSP.app"), launcher::rank("/a/GSPro.app"));
}

// ---- Searching ----

TEST(LauncherSearch, FindsBundlesByNameDownToFourLevelsAndNeverInsideOne) {
    TempDir t;
    const fs::path root = t.path() / "root";
    make_dirs(root / "GSPRO.APP/Contents/MacOS");
    make_dirs(root / "Other.app/GSPro Hidden.app");            // not searched: a bundle without "gsp"
    make_dirs(root / "GSPro.app/Contents/Inner GSPro.app");     // never look inside a bundle
    make_dirs(root / "a/b/c/d/Deep GSPro.app");                 // found in a folder four levels down
    make_dirs(root / "a/b/c/d/e/Too Deep GSPro.app");           // five levels down: not listed
    make_dirs(root / "bottle/drive_c/Notepad.app");
    std::ofstream(root / "gspro.app.txt") << "a file";

    std::vector<fs::path> found;
    // The second argument is the depth of the folder passed in. Starting from 0, "a/b/c/d" is
    // listed at depth 4, the last one allowed, and "e" would be depth 5.
    launcher::search_apps(root, 0, found);
    std::vector<std::string> names;
    for (const auto& p : found) names.push_back(fs::relative(p, root).native());
    // Listing order depends on the file system, so the names are sorted before comparing. Capitals
    // sort before small letters, which puts "GSPRO.APP" first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GSPRO.APP", "GSPro.app", "a/b/c/d/Deep GSPro.app"}));
}

TEST(LauncherSearch, FollowsSymbolicLinksToFoldersWithinTheDepthLimit) {
    TempDir t;
    const fs::path root = t.path() / "root";
    make_dirs(root);
    make_dirs(t.path() / "elsewhere/GSPro.app");
    fs::create_directory_symlink(t.path() / "elsewhere", root / "linked");
    fs::create_directory_symlink(root, root / "loop");  // bounded by the depth limit
    fs::create_symlink(t.path() / "missing", root / "dangling");

    std::vector<fs::path> found;
    launcher::search_apps(root, 0, found);
    // Found through "linked" from every listing of the root that leaves "linked" within the limit:
    // the root is listed at depths 0 to 4 through the loop, and "linked" is listed one deeper.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().filename(), "GSPro.app");
    for (const auto& p : found) EXPECT_EQ(p.filename(), "GSPro.app") << p;
    // The root is listed at depths 0 to 4, but "linked" fits only from depths 0 to 3, where it
    // lands on 1 to 4. That gives four hits for the same bundle: results are not merged by their
    // real location.
    EXPECT_EQ(found.size(), 4u);
}

TEST(LauncherSearch, AnEntryThatCannotBeReadCostsOnlyItself) {
    TempDir t;
    const fs::path root = t.path() / "root";
    const std::vector<std::string> bundles{"GSPro.app", "GSPro Launcher.app", "GSPro Config.app", "GSPro Old.app"};
    for (const auto& b : bundles) make_dirs(root / b);
    // Set up after the folders exist, so that it affects the search rather than the preparation.
    test_support::ReaddirFault fault(root);
    std::vector<fs::path> found;
    launcher::search_apps(root, 0, found);
    // Shows that the fault really struck; otherwise a complete result would pass without testing
    // anything. Which entry is lost is known only now, so the expected list is derived from it.
    ASSERT_FALSE(fault.swallowed().empty());
    std::vector<std::string> want;
    for (const auto& b : bundles)
        if (b != fault.swallowed()) want.push_back(b);
    std::vector<std::string> names;
    for (const auto& p : found) names.push_back(p.filename().native());
    std::sort(want.begin(), want.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want);
}

TEST(LauncherSearch, MissingOrDeepStartIsSkippedSilently) {
    TempDir t;
    make_dirs(t.path() / "GSPro.app");
    std::vector<fs::path> found;
    launcher::search_apps(t.path() / "missing", 0, found);
    // Depth 5 is past the limit, so nothing is listed even though the folder holds a match. The
    // same folder at depth 4 gives one result, which pins the boundary.
    launcher::search_apps(t.path(), 5, found);
    EXPECT_TRUE(found.empty());
    launcher::search_apps(t.path(), 4, found);
    EXPECT_EQ(found.size(), 1u);
}

TEST(LauncherSearch, FindGsproLaunchersSortsLauncherFirstAndUninstallerLast) {
    TempDir t;
    const fs::path apps = t.path() / "Applications/CrossOver";
    make_dirs(apps / "Uninstall GSPro.app");
    make_dirs(apps / "GSPro.app");
    make_dirs(apps / "sub/GSPro Launcher.app");
    EnvGuard home("HOME", t.path().native());
    auto found = launcher::find_gspro_launchers();
    // A lower bound, because the top-level applications folder is searched as well as the one
    // under HOME.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0], apps / "sub/GSPro Launcher.app");
    EXPECT_EQ(found[1], apps / "GSPro.app");
    EXPECT_EQ(found[2], apps / "Uninstall GSPro.app");
}

TEST(LauncherSearch, WithoutHomeOnlyTheTopLevelFolderIsSearched) {
    TempDir t;
    make_dirs(t.path() / "Applications/CrossOver/GSPro.app");
    EnvGuard home("HOME", std::nullopt);
    for (const auto& p : launcher::find_gspro_launchers()) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. An empty result passes too.
        EXPECT_EQ(p.native().rfind("/Applications/CrossOver/", 0), 0u) << p;
    }
}

// ---- Starting ----

TEST(LauncherLaunch, RefusesWhatIsNotAnExistingAbsoluteApplicationFolder) {
    TempDir t;
    make_dirs(t.path() / "Plain Folder");
    std::ofstream(t.path() / "File.app") << "not a folder";
    struct Case {
        fs::path path;
        std::string error;
    };
    // Covers the refusals in turn: relative, missing, a folder without the ".app" ending, and a
    // file that has the ending. Each must be turned down before open is called.
    const Case cases[] = {
        {"GSPro.app", "Launcher path is not absolute: GSPro.app"},
        {"../x/GSPro.app", "Launcher path is not absolute: ../x/GSPro.app"},
        {t.path() / "Gone.app", "Launcher not found: " + (t.path() / "Gone.app").native()},
        {t.path() / "Plain Folder", "Launcher is not an application folder: " + (t.path() / "Plain Folder").native()},
        {t.path() / "File.app", "Launcher is not an application folder: " + (t.path() / "File.app").native()},
    };
    for (const auto& c : cases) {
        FakeSystem sys;
        auto r = launcher::launch(c.path, sys);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(sys.open_calls.empty()) << c.path;
    }
}

TEST(LauncherLaunch, PassesTheFolderAsOneArgumentAndReportsTheStartersOutcome) {
    TempDir t;
    // The name holds characters a shell would act on. It must reach the starter unchanged, as one
    // path.
    const fs::path app = t.path() / "GSPro; rm -rf $HOME.app";
    make_dirs(app);
    struct Case {
        std::expected<process::Exit, std::string> answer;
        std::optional<std::string> error;
    };
    // A failure to run the starter is passed on word for word, whereas a run that ended badly is
    // described by its exit status or, if it was killed, by its signal.
    const Case cases[] = {
        {process::Exit{}, std::nullopt},
        {process::Exit{.code = 1}, "`open` failed (exit status: 1)"},
        {process::Exit{.code = -1, .signal = 15}, "`open` failed (signal: 15)"},
        {std::unexpected(std::string("Permission denied")), "Permission denied"},
    };
    for (const auto& c : cases) {
        FakeSystem sys;
        sys.open_answer = c.answer;
        auto r = launcher::launch(app, sys);
        ASSERT_EQ(sys.open_calls, std::vector<fs::path>{app});
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r.has_value());
        }
    }
}

namespace {

// An application folder whose program writes `marker` when it runs.
void make_app(const fs::path& app, const std::string& program, const fs::path& marker) {
    make_dirs(app / "Contents/MacOS");
    fs::path exe = app / "Contents/MacOS" / program;
    // The temporary stream is closed at the end of this statement. That matters because Linux
    // refuses to execute a file that is still open for writing. The marker path sits in single
    // quotes, so it may contain spaces but not a single quote.
    std::ofstream(exe) << "#!/bin/sh\necho started > '" << marker.native() << "'\n";
    fs::permissions(exe, fs::perms::owner_all);
}

// A successful launch does not mean the script has already written its marker, so its presence is
// polled.
bool appears(const fs::path& p) {
    return eventually([&] { return fs::exists(p); });
}

}  // namespace

TEST(LauncherLinux, StartsTheProgramTheFolderNamesWithoutAShell) {
    TempDir t;
    // A shell would run the command substitution in the name; a direct start does not.
    const fs::path app = t.path() / "GSPro $(touch injected).app";
    make_app(app, "GSPro $(touch injected)", t.path() / "started");
    auto r = launcher::launch(app);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(appears(t.path() / "started"));
    // Both places are checked because a stray command would create its file in whatever working
    // directory it ran in.
    EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
    EXPECT_FALSE(fs::exists(t.path() / "injected"));
}

TEST(LauncherLinux, PrefersTheExecutableNamedInInfoPlist) {
    TempDir t;
    const fs::path app = t.path() / "GSPro Launcher.app";
    // The program's name differs from the folder's, so looking for one named after the folder
    // would not find it; the property list supplies the link.
    make_app(app, "launcher-main", t.path() / "started");
    std::ofstream(app / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
           "  <key>CFBundleExecutable</key>\n  <string>launcher-main</string>\n</dict></plist>\n";
    auto r = launcher::launch(app);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(appears(t.path() / "started"));
}

// The program folder exists but is empty, and the failure comes back from launch itself, naming
// the folder that was searched.
TEST(LauncherLinux, FolderWithoutAProgramIsAnError) {
    TempDir t;
    const fs::path app = t.path() / "GSPro.app";
    make_dirs(app / "Contents/MacOS");
    auto r = launcher::launch(app);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "No program to start in " + (app / "Contents/MacOS").native());
}
