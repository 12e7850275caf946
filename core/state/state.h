#pragma once
// The global state: one process-wide record of what is going on right now, behind one lock.
// Engine threads and watchers write it through the operations below; the shell, pages and
// overlays read it once per frame through the copying readers or `lock()`.
// Lock rules: the state lock is innermost. No operation takes another lock while holding it, and
// status events are published after it is released. Never log or publish while holding `lock()`.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/history/record.h"
#include "core/update/update.h"

namespace kestrin::state {

inline constexpr size_t LOG_CAPACITY = 400;

// The last shot as the state keeps it (test shots included).
struct LastShot {
    GsBall ball;
    std::optional<GsClub> club;
    std::optional<Tempo> tempo;
    clock::Instant arrived{};  // monotonic reading taken when the shot was stored
    uint32_t shot_number = 0;
    bool delivered = false;
    std::optional<history::Misread> misread;
    bool operator==(const LastShot&) const = default;
};

// The in-application log: the newest LOG_CAPACITY lines, oldest first. Its storage is reserved
// once, so adding a line allocates nothing beyond the line itself.
class LogRing {
public:
    LogRing() { lines_.reserve(LOG_CAPACITY); }
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    // The i-th line, oldest first.
    const std::string& operator[](size_t i) const { return lines_[(head_ + i) % lines_.size()]; }
    void push(std::string line);
    std::vector<std::string> to_vector() const;

private:
    std::vector<std::string> lines_;
    size_t head_ = 0;  // index of the oldest line once the ring is full
};

struct State {
    std::optional<LastShot> last_shot;
    std::optional<GsproResult> last_result;
    std::string r10_status;  // "Searching for R10 …" at start
    uint8_t r10_code = 0;
    std::string gspro_status;  // "Waiting for GSPro …" at start
    uint8_t gspro_code = 0;
    std::vector<history::ShotRecord> session;  // this run's shots, oldest first, no test shots
    LogRing log;
    std::optional<std::string> device;
    std::optional<std::string> player_club;
    std::optional<std::string> handed;
    std::optional<update::Release> release;
    std::optional<update::CheckStatus> update_status;
    uint64_t session_revision = 0;
    uint32_t delivered_count = 0;
    std::optional<uint8_t> battery;
    std::optional<uint8_t> gspro_where;  // 0 menu, 1 range, 2 course

    State();
};

// Exclusive access to the one state. Hold it only while copying or writing a few fields.
class Guard {
public:
    State* operator->() const { return state_; }
    State& operator*() const { return *state_; }

private:
    friend Guard lock();
    Guard(std::unique_lock<std::mutex> lock, State* state) : lock_(std::move(lock)), state_(state) {}
    std::unique_lock<std::mutex> lock_;
    State* state_;
};

// Takes the state lock (the state is created with its initial values on first use).
Guard lock();

// ---- Status ----

// Store the launch-monitor status; publishes events::R10Status (after releasing the lock) only
// when the code or the text differs from the stored one.
void set_r10_status(uint8_t code, std::string_view text);
// The same for the simulator link, publishing events::GsproStatus.
void set_gspro_status(uint8_t code, std::string_view text);

// ---- Shots (for the recorder) ----

// Stores the shot as the last shot (arrival time from `clk`), clears the last result, counts it
// when delivered and builds its record: the current local time, the simulator's player club as
// club code, excluded exactly when a misread reason is given. Unless `test`, a copy is appended
// to the session (the revision is not changed). Returns the record.
history::ShotRecord add_shot(bool delivered, const GsBall& ball, const std::optional<GsClub>& club,
                             const std::optional<Tempo>& tempo, uint32_t shot_number,
                             std::optional<history::Misread> misread, bool test,
                             const clock::Clock& clk = clock::system());

// A copy of the first session shot with that time text and shot number.
std::optional<history::ShotRecord> find_session_shot(std::string_view time, uint32_t shot_number);

// Applies the change to every session shot with that identity, then bumps the session revision
// (also when no shot matched).
void change_session_shot(std::string_view time, uint32_t shot_number, const history::ShotChange& change);

// The result becomes the last result; with a shot identity, the newest session shot with that
// identity (only that one) also receives it. The revision is not changed.
void set_shot_gspro(const std::optional<events::ShotId>& shot, const GsproResult& result);

// ---- Simulator results (for the results watcher) ----

using ShotMatch = std::pair<events::ShotId, GsproResult>;
// Given the recent session shots, newest first, and GSPro's result text: the matched shot and
// its result, or nothing.
using Matcher =
    std::function<std::optional<ShotMatch>(const std::vector<history::ShotRecord>& newest_first, std::string_view text)>;

// Offers the last five session shots (fewer when the session is shorter), newest first, with the
// result text to the matcher. The matcher runs on copies, outside the lock, so it may log.
std::optional<ShotMatch> match_recent_shot(std::string_view result_text, const Matcher& matcher);

// (ball speed, vertical launch angle) of the last shot.
std::optional<std::pair<double, double>> last_shot_speed_vla();

// ---- Simulator player (for the simulator link) ----

// Replaces the player club and handedness; an absent value clears the field.
void set_player(std::optional<std::string> club, std::optional<std::string> handed);

// ---- Update check ----

void set_update_checking();
void set_update_status(update::CheckStatus status);
void set_update(update::Release release);
void clear_update();

// ---- Demo mode ----

// The session of demo mode: the demo range when PELLIMOR_DEMO is exactly "range", else the eight
// sample shots (made once: the same on every call).
std::vector<history::ShotRecord> demo_session();
// Fills the state for demo mode: device "E4:51:2A:7C:19:0B", battery 82 %, and demo_session() as
// the session. The previous session is discarded; the session revision is not changed.
void start_demo();

// ---- Log ----

// Masks the line (home folder as "~", e-mail addresses as "<email>") and appends it to the ring,
// dropping the oldest line when the ring is full.
void push_log(std::string line);

// ---- Readers (copies) ----

struct OverlaySnapshot {
    std::optional<LastShot> last_shot;
    std::optional<double> to_pin;  // metres; from the last result
    uint8_t r10_code = 0;
    std::string r10_status;
    uint8_t gspro_code = 0;
    std::string gspro_status;
    std::optional<std::string> player_club;
    std::optional<uint8_t> battery;
};

// The session's shots and its revision (bumped by every change applied to the session).
std::pair<std::vector<history::ShotRecord>, uint64_t> session_shots();
// The session's shots and the simulator's player club.
std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> session_and_club();
OverlaySnapshot overlay_snapshot();
// The log ring's lines, oldest first.
std::vector<std::string> log_lines();

}  // namespace kestrin::state
