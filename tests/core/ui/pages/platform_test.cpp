// The desktop seams of the pages: the link opener and the launcher chooser's zenity run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ui/pages/platform.h"
#include "tests/core/settings_fixture.h"

namespace kestrin::ui::platform {
namespace {

TEST(LauncherChooser, ReadsZenitysAnswer) {
    using Run = std::expected<process::Output, std::string>;
    using Path = std::optional<std::filesystem::path>;
    struct Case {
        const char* what;
        Run run;
        Chosen chosen;
    };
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
    EXPECT_EQ(zenity_args("Choose GSPro launcher (CrossOver app)", "Applications", "app"),
              (std::vector<std::string>{"--file-selection", "--directory",
                                        "--title=Choose GSPro launcher (CrossOver app)",
                                        "--file-filter=Applications | *.app"}));
}

TEST(LauncherChooser, ShowsNothingWithoutADisplay) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::optional<std::string> d = display ? std::optional<std::string>(display) : std::nullopt;
    const std::optional<std::string> w = wayland ? std::optional<std::string>(wayland) : std::nullopt;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ZenityChooser chooser;
    const Chosen chosen = chooser.choose("t", "Applications", "app");
    if (d) ::setenv("DISPLAY", d->c_str(), 1);
    if (w) ::setenv("WAYLAND_DISPLAY", w->c_str(), 1);
    EXPECT_EQ(chosen, Chosen(std::unexpected(std::string("no display"))));
}

using LinkOpening = testing_home::TempHome;

TEST_F(LinkOpening, HandsOnlyHttpsAddressesToTheBrowser) {
    RecordingOpener opener;
    capture();
    open_link(opener, "https://github.com/kestrin-connect/kestrin-connect/issues");
    open_link(opener, "file:///etc/passwd");
    open_link(opener, "--version");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Could not open file:///etc/passwd: not an https address",
                                                 "Could not open --version: not an https address"}));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://github.com/kestrin-connect/kestrin-connect/issues"});
}

}  // namespace
}  // namespace kestrin::ui::platform
