// The desktop seams of the pages: the link opener and the launcher chooser's zenity run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "core/thread/thread.h"
#include "core/ui/pages/platform.h"
#include "support/env_guard.h"
#include "support/temp_home.h"
#include "tests/core/settings_fixture.h"

namespace kestrin::ui::platform {
namespace {

// zenity_result turns the outcome of a zenity run into one of three answers: a path, an empty
// optional when nothing was chosen, or an error that begins with "zenity: ".
TEST(LauncherChooser, ReadsZenitysAnswer) {
    using Run = std::expected<process::Output, std::string>;
    using Path = std::optional<std::filesystem::path>;
    // In process::Output the first pair is the exit code and the signal, followed by what was
    // printed.
    struct Case {
        const char* what;
        Run run;
        Chosen chosen;
    };
    // The newline that ends zenity's answer is cut off, while spaces within the name stay. Exit
    // code 1 means cancelled and is no error, nor is a clean exit with nothing printed. Other exit
    // codes, a signal, a relative path and a failed start are errors.
    const std::vector<Case> cases = {
        {"a folder chosen", process::Output{{0, 0}, "/home/meg/Applications/CrossOver/GSPro.app\n"},
         Path("/home/meg/Applications/CrossOver/GSPro.app")},
        {"a name with spaces", process::Output{{0, 0}, "/Apps/GSPro Launcher.app\n"}, Path("/Apps/GSPro Launcher.app")},
        {"cancelled", process::Output{{1, 0}, ""}, Path()},
        {"nothing printed", process::Output{{0, 0}, ""}, Path()},
        {"a relative answer", process::Output{{0, 0}, "GSPro.app\n"},
         std::unexpected(std::string("zenity: not an absolute path: GSPro.app"))},
        {"failed", process::Output{{255, 0}, ""}, std::unexpected(std::string("zenity: exit status: 255"))},
        {"killed", process::Output{{0, 9}, ""}, std::unexpected(std::string("zenity: signal: 9"))},
        {"not installed", std::unexpected(std::string("No such file or directory")),
         std::unexpected(std::string("zenity: No such file or directory"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zenity_result(c.run), c.chosen);
    }
}

TEST(LauncherChooser, AsksForAFolderWithTheApplicationsFilter) {
    // The extension is given without its dot, and the filter adds "*." in front: "app" becomes
    // "Applications | *.app".
    EXPECT_EQ(zenity_args("Choose GSPro launcher (CrossOver app)", "Applications", "app"),
              (std::vector<std::string>{"--file-selection", "--directory",
                                        "--title=Choose GSPro launcher (CrossOver app)",
                                        "--file-filter=Applications | *.app"}));
}

TEST(LauncherChooser, ShowsNothingWithoutADisplay) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // The values are copied before the variables are removed, because the pointers from getenv may
    // not outlive unsetenv.
    const std::optional<std::string> d = display ? std::optional<std::string>(display) : std::nullopt;
    const std::optional<std::string> w = wayland ? std::optional<std::string>(wayland) : std::nullopt;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ZenityChooser chooser;
    const Chosen chosen = chooser.choose("t", "Applications", "app");
    // The variables are put back before the check and only if they were set, so later tests find
    // the environment as it was.
    if (d) ::setenv("DISPLAY", d->c_str(), 1);
    if (w) ::setenv("WAYLAND_DISPLAY", w->c_str(), 1);
    EXPECT_EQ(chosen, Chosen(std::unexpected(std::string("no display"))));
}

// A file dialog asked off the frame: one at a time in the program, its answer taken once after it
// closed; a dialog left open when the program ends is ended with it, so its thread returns.
TEST(PendingDialog, OneAtATimeAndEndedWithItsThreadsGroup) {
    // A zenity whose dialog stays open until it is ended.
    test_support::TempDir dir;
    // The script must be called zenity, as the program is found by that name through PATH.
    const std::filesystem::path program = dir.path() / "zenity";
    test_support::write_file(program, "#!/bin/sh\nwhile :; do sleep 0.05; done\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The script's folder comes first so that it wins over an installed zenity. The old PATH stays
    // behind it because the script needs sleep.
    const test_support::EnvGuard path("PATH", dir.path().string() + ":" + std::getenv("PATH"));
    // Without a display the answer would be "no display" and the script would not run. No server
    // has to exist at :99, since the script opens no window.
    const test_support::EnvGuard display("DISPLAY", ":99");

    // Declared outside the block because it is used twice: refused while the other dialog is open,
    // then accepted once that one has ended.
    PendingDialog quick;
    thread::Group run;
    {
        // The dialog's thread must be started within this scope to belong to the group, so that
        // run.stop() below reaches it.
        const thread::Scope in_run(run);
        PendingDialog open;
        ASSERT_TRUE(open.ask([] { return ZenitySaver().choose("Export shots as CSV", "shots.csv"); }));
        EXPECT_TRUE(dialog_open());
        EXPECT_TRUE(open.open());
        // The dialog is still open, so there is no answer to take yet.
        EXPECT_EQ(open.take(), std::nullopt);
        EXPECT_FALSE(quick.ask([] { return Chosen(std::optional<std::filesystem::path>()); }));  // refused

        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(run.stop(), std::vector<std::string>{});
        // The script loops without end, so stop() can return this soon only because the dialog is
        // ended, not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
        EXPECT_FALSE(dialog_open());
        // A dialog ended this way still leaves an answer, an error, so the page isn't left waiting
        // for one.
        EXPECT_EQ(open.take(), Chosen(std::unexpected(std::string("zenity: stopped"))));
        EXPECT_EQ(open.take(), std::nullopt);  // taken once
    }
    // With none open, the next one is asked; a closed dialog's answer waits for the frame.
    ASSERT_TRUE(quick.ask([] { return Chosen(std::optional<std::filesystem::path>("/tmp/a.csv")); }));
    std::optional<Chosen> answer;
    // The answer comes from another thread, so it is polled for at most 200 times 10 ms, about two
    // seconds. If it doesn't come, answer stays empty and the comparison below fails.
    for (int i = 0; i < 200 && !answer; ++i) {
        answer = quick.take();
        if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(answer, Chosen(std::optional<std::filesystem::path>("/tmp/a.csv")));
    EXPECT_FALSE(dialog_open());
}

using LinkOpening = testing_home::TempHome;

TEST_F(LinkOpening, HandsOnlyHttpsAddressesToTheBrowser) {
    RecordingOpener opener;
    capture();
    open_link(opener, "https://github.com/kestrin-connect/kestrin-connect/issues");
    open_link(opener, "file:///etc/passwd");
    open_link(opener, "--version");
    // A refused address is logged with the reason and doesn't reach the opener, which below has
    // recorded the https one alone.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Could not open file:///etc/passwd: not an https address",
                                                 "Could not open --version: not an https address"}));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://github.com/kestrin-connect/kestrin-connect/issues"});
}

}  // namespace
}  // namespace kestrin::ui::platform
