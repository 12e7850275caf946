#pragma once
// The real program run from a test: in demo mode with a temporary HOME, optionally under a virtual
// X display (support/picture.h reads back the pictures its screenshot runs write).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/files/files.h"
#include "support/picture.h"
#include "support/temp_home.h"

namespace kestrin::test_support {

// A temporary folder that serves as the program's HOME and working folder. The test's own HOME is
// left alone: the program gets its HOME through its environment.
class AppHome {
public:
    explicit AppHome(std::string_view prefix = "kestrin-app") : dir_(prefix) {}

    const std::filesystem::path& path() const { return dir_.path(); }
    // The app's data folder below this HOME.
    std::filesystem::path data() const { return path() / ".local/share/Kestrin Connect"; }
    // Writes `bytes` as the file `name` of the data folder ("settings.json", "premium/bag.json"),
    // creating the folders on the way.
    std::expected<void, std::string> write_data(const std::filesystem::path& name, std::string_view bytes) const {
        std::filesystem::create_directories((data() / name).parent_path());
        return files::replace(data() / name, bytes);
    }

    // Runs the program in demo mode without a display of its own, with `env` ("NAME='value' …")
    // added; `display` runs it under xvfb-run. The software renderer draws on two threads, so
    // programs the tests run side by side do not crowd the machine out. Its standard output and error go to output().
    // Returns its exit code, or -1 when it did not exit normally.
    int run(std::string_view env, bool display) const {
        const std::string command = fmt::format(
            "cd '{0}' && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u WINEPREFIX HOME='{0}' PELLIMOR_DEMO=1 "
            "LP_NUM_THREADS=2 {1} {2} '{3}' >'{0}/out.txt' 2>&1",
            path().string(), env, display ? "xvfb-run -a -s '-screen 0 1920x1080x24'" : "", KESTRIN_APP_BINARY);
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs a shell script under xvfb-run (screen 1920 × 1080) with HOME and the working folder
    // set to this folder, the program's path in $APP and, for the app tests, the overlay drive's
    // in $DRIVE and the training drive's in $TRAINING_DRIVE; `demo` sets PELLIMOR_DEMO. What the script prints goes to output(). Returns the
    // script's exit code, or -1.
    int run_script(std::string_view script, bool demo = true) const {
        files::replace(path() / "script.sh", script);
#ifdef KESTRIN_OVERLAY_DRIVE
        const std::string drive = KESTRIN_OVERLAY_DRIVE;
#else
        const std::string drive;
#endif
#ifdef KESTRIN_TRAINING_DRIVE
        const std::string training_drive = KESTRIN_TRAINING_DRIVE;
#else
        const std::string training_drive;
#endif
        const std::string command = fmt::format(
            "cd '{0}' && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u WINEPREFIX HOME='{0}' {1} APP='{2}' "
            "DRIVE='{3}' TRAINING_DRIVE='{4}' "
            "xvfb-run -a -s '-screen 0 1920x1080x24' sh '{0}/script.sh' >'{0}/out.txt' 2>&1",
            path().string(), demo ? "PELLIMOR_DEMO=1" : "", KESTRIN_APP_BINARY, drive, training_drive);
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the last run wrote to standard output and error.
    std::string output() const { return files::read_all(path() / "out.txt").value_or(""); }
    // A screenshot run under a virtual display with `env` added: the picture the program wrote to
    // `png`, empty when it wrote none. A run that does not end with 0 fails the test, with its output.
    Picture screenshot(std::string_view env, const std::filesystem::path& png) const {
        EXPECT_EQ(run(fmt::format("{} PELLIMOR_SCREENSHOT='{}'", env, png.string()), true), 0) << output();
        return load_picture(png);
    }

private:
    TempDir dir_;
};

}  // namespace kestrin::test_support
