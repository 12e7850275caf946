#pragma once
// The results watcher: follows GSPro's own results database inside a Windows prefix, matches
// each new result to the shot we sent (by ball speed and launch angle), converts it to metres
// and hands it on (to recorder::gspro_result in the running program).
// One thread, "gspro-db", polls once a second; `poll` is one round of it, callable directly.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/history/record.h"
#include "core/state/state.h"

namespace kestrin::gspro_db {

// ---- GSPro's ShotData text ----

// The members of a ShotData object we know; everything else is Other and ignored.
enum class Field : uint8_t { Carry, TotalDistance, BallSpeed, VLA, Decent, PeakHeight, Offline, DistanceToPin, Other };

// The field a member name (exactly as GSPro writes it) stands for.
Field shot_data_field(std::string_view name);

// ---- Finding and reading the database ----

// The drive C folders of the Windows prefixes GSPro may run in, in this order: each CrossOver
// bottle, $HOME/.cxoffice/<bottle>/drive_c (directory listing order); the Wine prefix named by
// WINEPREFIX, $WINEPREFIX/drive_c; the default Wine prefix, $HOME/.wine/drive_c. A folder is
// named once. Without HOME only the WINEPREFIX one.
std::vector<std::filesystem::path> windows_drives();

// Every GSPro.db at <drive>/users/<user>/AppData/LocalLow/GSPro/GSPro/ for each of the
// windows_drives, newest modification time first; equal times keep the search order. Unreadable
// folders and files are skipped.
std::vector<std::filesystem::path> find();

// The newest row of the table LastShot: (ID, ShotData text).
using Row = std::pair<int64_t, std::string>;

// Opens the database read-only (its path is always a file name, never a URI), waits up to 200 ms
// for GSPro's write locks, reads the row with the highest ID and closes the database again.
// Nothing for an empty table; any failure is the database library's error text.
std::expected<std::optional<Row>, std::string> read_last_shot(const std::filesystem::path& db);

// ---- Matching ----

// GSPro's result for a shot of `speed` mph and `vla` degrees, in metres: when the text is a valid
// ShotData object, its BallSpeed agrees within 2 % + 0.3 read as mph or as km/h (the km/h reading
// wins and keeps the distances as metres; otherwise they are yards) and its VLA within 0.6.
std::optional<GsproResult> match_result(std::string_view text, double speed, double vla);

// Walks the shots newest first, skips those that already have a result, and gives the first one
// the text matches, with its result. Fits state::match_recent_shot.
std::optional<state::ShotMatch> find_matching_shot(const std::vector<history::ShotRecord>& newest_first,
                                                   std::string_view text);

// "carry 1.0 m, total 1.0 m, apex 1.0 m, offline 1.0 m" and, with a distance to the pin,
// ", 12 m to the pin".
std::string result_text(const GsproResult& result);

// ---- Handling and watching ----

// Where a matched result goes: the shot's identity (absent for the last shot when it is not in the
// session, such as a test shot) and the result.
using Deliver = std::function<void(const std::optional<events::ShotId>& shot, const GsproResult& result)>;

// Matches a new ShotData text to the last five session shots, else to the last shot; logs and
// delivers a match. A text that matches nothing is ignored silently.
void handle_result(std::string_view text, const Deliver& deliver);

// What one watcher remembers between polls.
struct Watcher {
    bool seen = false;      // a row has been read before
    int64_t last_id = 0;    // ID of the row last read
    bool error_logged = false;  // read errors are logged once per run
};

// One round of the watcher: reads the newest row of the newest database and handles it when its
// ID differs from the one read before. The row present at the first read is taken as handled.
void poll(Watcher& watcher, const Deliver& deliver);

// The body of the thread "gspro-db": sleep 1 s on `clk`, poll, until `stop` is requested. The
// engine passes recorder::gspro_result as `deliver`.
void watch(const Deliver& deliver, const clock::Clock& clk, std::stop_token stop);

}  // namespace kestrin::gspro_db
