#pragma once
// The real program run from a test: in demo mode with a temporary HOME, optionally under a virtual
// X display, and the pictures its screenshot runs write, read back pixel by pixel.
#include <sys/wait.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/files/files.h"
#include "stb_image.h"
#include "support/temp_home.h"

namespace kestrin::test_support {

// One pixel as red, green, blue, alpha.
using Colour = std::array<int, 4>;

// A decoded image, RGBA row by row; empty when the file could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    Colour at(int x, int y) const {
        const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // How many pixels in [x0, x1) × [y0, y1) have exactly `colour`.
    int count(Colour colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
        return n;
    }
};

// The image file at `path` as RGBA.
inline Picture load_picture(const std::filesystem::path& path) {
    Picture pic;
    int n = 0;
    if (unsigned char* px = stbi_load(path.c_str(), &pic.width, &pic.height, &n, 4)) {
        pic.rgba.assign(px, px + static_cast<size_t>(pic.width) * pic.height * 4);
        stbi_image_free(px);
    }
    return pic;
}

// A temporary folder that serves as the program's HOME and working folder. The test's own HOME is
// left alone: the program gets its HOME through its environment.
class AppHome {
public:
    explicit AppHome(std::string_view prefix = "kestrin-app") : dir_(prefix) {}

    const std::filesystem::path& path() const { return dir_.path(); }
    // The app's data folder below this HOME.
    std::filesystem::path data() const { return path() / ".local/share/Kestrin Connect"; }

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
    // in $DRIVE; `demo` sets PELLIMOR_DEMO. What the script prints goes to output(). Returns the
    // script's exit code, or -1.
    int run_script(std::string_view script, bool demo = true) const {
        files::write_synced(path() / "script.sh", script);
#ifdef KESTRIN_OVERLAY_DRIVE
        const std::string drive = KESTRIN_OVERLAY_DRIVE;
#else
        const std::string drive;
#endif
        const std::string command = fmt::format(
            "cd '{0}' && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u WINEPREFIX HOME='{0}' {1} APP='{2}' "
            "DRIVE='{3}' "
            "xvfb-run -a -s '-screen 0 1920x1080x24' sh '{0}/script.sh' >'{0}/out.txt' 2>&1",
            path().string(), demo ? "PELLIMOR_DEMO=1" : "", KESTRIN_APP_BINARY, drive);
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the last run wrote to standard output and error.
    std::string output() const { return files::read_all(path() / "out.txt").value_or(""); }

private:
    TempDir dir_;
};

}  // namespace kestrin::test_support
