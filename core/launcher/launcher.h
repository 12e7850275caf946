#pragma once
// The simulator's launcher: is GSPro already running, which application folders look like its
// launcher, and start one of them. GSPro runs inside CrossOver, whose launchers are application
// folders ("<name>.app", holding "Contents/MacOS/<program>") under "Applications/CrossOver" in
// the home folder or at the top of the disk.
//
// Starting an application folder: the macOS `open` hands the folder to the system, which runs
// the program the folder names and returns once it runs. On Linux there is nobody to hand it
// to, so we do the same ourselves: the program is "Contents/MacOS/<CFBundleExecutable>" of the
// folder's "Contents/Info.plist" (XML form), else "Contents/MacOS/<folder name without .app>";
// it is started directly, without a shell and without arguments, in a session of its own, and
// `launch` returns once it runs. Opening the folder with xdg-open would only show it in a file
// manager.
//
// No state is kept; every function may be called from any thread. All of them block (a
// connection attempt of up to 300 ms, a run of `pgrep`, a directory walk, a start). Nothing here
// logs; callers log the outcome.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/process.h"

namespace kestrin::launcher {

// ---- What the launcher asks of the system (platform seam) ----
class System {
public:
    virtual ~System() = default;
    // Runs `pgrep -i -f <pattern>` (output discarded) and tells how it ended, or why it could
    // not be started.
    virtual std::expected<process::Exit, std::string> pgrep(const std::string& pattern) = 0;
    // Starts the application folder `bundle` (an absolute path to an existing folder) and tells
    // how the starter ended (success once the application runs), or gives the system's error text.
    virtual std::expected<process::Exit, std::string> open(const std::filesystem::path& bundle) = 0;
};

// The platform's system (Linux: pgrep from PATH, the folder's program started directly).
System& platform_system();

// The pattern `pgrep` is asked for: "gsp(ro|launcher)[^/\\]*\.exe".
inline constexpr std::string_view GSPRO_PROCESS_PATTERN = "gsp(ro|launcher)[^/\\\\]*\\.exe";

// ---- Queries ----

// True when GSPro answers on its address ("host:port"; the first resolved address is tried with
// a 300 ms connection limit) or, failing that, a process whose command line matches
// GSPRO_PROCESS_PATTERN (any case) runs. False when neither test succeeds.
bool gspro_running(std::string_view address, System& system = platform_system());

// Candidate launcher folders, best first: searched under $HOME/Applications/CrossOver (when
// HOME is set), then /Applications/CrossOver, and stably sorted by `rank`. Empty when nothing is
// found; missing or unreadable folders are skipped.
std::vector<std::filesystem::path> find_gspro_launchers();

// The recursive search: lists `folder` unless `depth` > 4; an entry whose lower-cased name ends
// in ".app" is added when its name contains "gsp" and is never looked into; any other entry
// that is a folder (following symbolic links) is searched with depth + 1. Unreadable folders and
// entries are skipped.
void search_apps(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& found);

// The lower-cased (Unicode) last name of a path, bytes that are not UTF-8 replaced by U+FFFD;
// empty when the last component is not a plain name ("/", "..").
std::string file_name_lower(const std::filesystem::path& path);

// Sort key of find_gspro_launchers, smallest first: uninstallers and configuration tools last,
// launchers before other GSPro folders, then the shorter name.
struct Rank {
    int tool = 0;          // 10 when the name contains "uninstall" or "config", else 0
    int not_launcher = 0;  // 0 when the name contains "launcher", else 1
    std::size_t length = 0;  // bytes of the lower-cased name
    auto operator<=>(const Rank&) const = default;
};
Rank rank(const std::filesystem::path& path);

// ---- Starting ----

// Starts the launcher folder the user chose or saved. Only an absolute path to an existing
// folder whose name ends in ".app" is started, and it is passed as one argument, never through a
// shell. Errors: "Launcher path is not absolute: {path}", "Launcher not found: {path}" (its
// metadata cannot be read), "Launcher is not an application folder: {path}", the system's error
// text when it cannot be started, "`open` failed ({how it ended})" when the starter fails,
// e.g. "`open` failed (exit status: 1)".
std::expected<void, std::string> launch(const std::filesystem::path& path, System& system = platform_system());

}  // namespace kestrin::launcher
