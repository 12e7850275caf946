#pragma once
// The recorder: where a shot becomes part of the record. It flags implausible readings as
// misreads, stores each shot in the global state and the shot history file, tells the user when a
// shot did not reach the simulator, applies corrections to recorded shots and stores the
// simulator's own results with them. Every change is announced on the event bus.
//
// Lock order: the recorder's correction lock, then the history file lock, then the state lock;
// events are published with no lock held but the correction lock during a correction.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/history/record.h"
#include "core/notify/notify.h"

namespace kestrin::recorder {

// ---- Misread check ----

// Shots at or above this ball speed (mph) are checked for misreads; slower ones never are.
inline constexpr double MISREAD_MIN_SPEED = 40.0;

// The first failing check, in this order: total spin outside 300–13000 rpm, launch angle outside
// −10°–60° (inclusive; not a number fails), |HLA| above 30°, |spin axis| above 50°, smash factor
// outside 0.8–1.58 (only with club data whose speed is above 0). None below 40 mph.
std::optional<history::Misread> check_misread(const GsBall& ball, const std::optional<GsClub>& club);

// The reason as it appears in the log: "spin", "launch angle", "start direction", "spin axis",
// "smash factor".
std::string_view misread_log_text(history::Misread reason);

// ---- Recording ----

// What recording reaches beyond the state, the history file and the event bus. The defaults are
// the process-wide notification sender and the system clock; tests hand in their own.
struct Services {
    std::function<void(notify::Alert, std::string_view)> alert = notify::alert;
    const clock::Clock* clock = &clock::system();
};

// Records one shot the simulator link sent (`delivered`), failed to send or gave up on
// (shot number 0 for a held shot dropped unsent). Logs a misread, stores the shot in the state
// (in the session unless `test`), raises "Shot was not delivered to GSPro" for an undelivered
// shot that is not a test shot, appends the record to the history file unless `test` (a failure
// is logged; nothing is written while history::PERSIST is off) and publishes
// events::ShotRecorded with the test flag. Never fails.
void record_shot(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                 bool delivered, uint32_t shot_number, bool test, const Services& services = {});

// ---- Corrections ----

// Excludes, re-includes or re-clubs the shot identified by its time text and shot number, in the
// history file and in the session, and publishes events::ShotChanged with the changed record.
// A change that changes nothing returns the stored record and writes and announces nothing.
// With history::PERSIST off only the session shot is changed. Corrections never interleave.
// Errors: "no club given" (a club code that is empty or white space), "HOME not set",
// "no shot recorded at {time} with number {number}", or the history file's own error text;
// on an error nothing changes.
std::expected<history::ShotRecord, std::string> change_shot(std::string_view time, uint32_t shot_number,
                                                            const history::ShotChange& change);

// change_shot for several shots at once, with a single rewrite of the history file: one result
// per shot, in the order given. A failure of the file fails every shot; a shot that is not
// recorded fails alone.
std::vector<std::expected<history::ShotRecord, std::string>> change_shots(std::span<const events::ShotId> shots,
                                                                          const history::ShotChange& change);

// ---- Simulator results ----

// Stores the simulator's result with the shot (absent: it belongs to the last shot, a test shot,
// and only becomes the last result), saves it in that shot's history line (a failure is logged)
// and publishes events::SimResult.
void gspro_result(const std::optional<events::ShotId>& shot, const GsproResult& result);

}  // namespace kestrin::recorder
