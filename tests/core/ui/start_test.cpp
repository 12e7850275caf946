#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "core/ui/dialog/dialog.h"
#include "core/ui/ui.h"
#include "support/temp_home.h"

using namespace kestrin;

namespace {

// Runs in a fresh copy of the test program (the data-folder claim is once per process): another
// holder of the instance lock makes start-up show one message and return success, without
// loading settings or opening a window. The exit code tells the parent what was seen.
int second_instance_code() {
    const test_support::TempHome home("kestrin-start");
    ::setenv("LANGUAGE", "", 1);
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("DISPLAY");
    const auto dir = home.data();
    std::filesystem::create_directories(dir);
    const int fd = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 3;
    ui::dialog::RecordingDialogs dialogs;
    const auto ran = ui::run_with_sections({}, dialogs, {});
    const bool one_message =
        dialogs.shown == std::vector<ui::dialog::RecordingDialogs::Message>{{"Kestrin Connect", "Kestrin Connect is already running."}};
    const bool no_settings = !std::filesystem::exists(dir / "settings.json");
    return ran && one_message && no_settings ? 0 : 2;
}

void second_instance() { std::exit(second_instance_code()); }

TEST(StartUp, AnotherInstanceGetsOneMessageAndSuccess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(second_instance(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
