/*
 * Keeps the process-wide state in one mutex-guarded object that the operations below reach through
 * lock(). Slow work such as formatting the time, masking a log line or running the matcher is done
 * outside the lock, and the status setters publish once their guard is gone. Readers return
 * copies, which stay valid after the lock is released. A session shot is found again by its time
 * text and number, not by its position.
 */
#include "core/state/state.h"

#include <algorithm>

#include "core/log/log.h"
#include "core/text/texts.h"
#include "core/timetext/timetext.h"

namespace kestrin::state {

// ---- Log ring ----

void LogRing::push(std::string line) {
    // While the ring fills, head_ stays 0, so the i-th oldest line is simply slot i.
    if (lines_.size() < LOG_CAPACITY) {
        lines_.push_back(std::move(line));
        return;
    }
    // In a full ring head_ marks the oldest line, which is overwritten; the slot after it then
    // holds the oldest. With head_ at 399 the line goes into slot 399 and head_ wraps to 0.
    lines_[head_] = std::move(line);
    head_ = (head_ + 1) % LOG_CAPACITY;
}

std::vector<std::string> LogRing::to_vector() const {
    std::vector<std::string> out;
    out.reserve(size());
    // On an empty ring the loop body never runs, which matters because operator[] takes a
    // remainder by the number of lines.
    for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
}

// ---- The one state ----

State::State() : r10_status(text::R10_SEARCHING), gspro_status(text::GSPRO_WAITING) {}

namespace {

struct Global {
    std::mutex mu;
    State state;
};

// Created on first use and never destroyed: a thread that writes a status as the process ends
// must not find it gone.
Global& STATE() {
    // A local static is initialised once even if several threads arrive together, so they all
    // share the same mutex.
    static Global& g = *new Global;
    return g;
}

// Stores a status; true when the code or the text changed.
bool store_status(uint8_t& stored_code, std::string& stored_text, uint8_t code, std::string_view text) {
    // Compared before the assignments below, which would make both sides equal.
    const bool changed = stored_code != code || stored_text != text;
    stored_code = code;
    stored_text.assign(text);
    return changed;
}

}  // namespace

Guard lock() {
    auto& g = STATE();
    // The lock moves into the Guard, so the mutex stays held for exactly as long as the Guard
    // lives.
    return Guard(std::unique_lock(g.mu), &g.state);
}

// ---- Status ----

void set_r10_status(uint8_t code, std::string_view text) {
    bool changed;
    {
        // The inner block ends the guard before publishing. The mutex isn't recursive, so a
        // handler run inside publish that read the state would otherwise block its own thread.
        auto s = lock();
        changed = store_status(s->r10_code, s->r10_status, code, text);
    }
    if (changed) events::publish(events::R10Status{std::string(text), code});
}

void set_gspro_status(uint8_t code, std::string_view text) {
    bool changed;
    {
        auto s = lock();
        changed = store_status(s->gspro_code, s->gspro_status, code, text);
    }
    if (changed) events::publish(events::GsproStatus{std::string(text), code});
}

// ---- Shots ----

history::ShotRecord add_shot(bool delivered, const GsBall& ball, const std::optional<GsClub>& club,
                             const std::optional<Tempo>& tempo, uint32_t shot_number,
                             std::optional<history::Misread> misread, bool test, const clock::Clock& clk) {
    const auto arrived = clk.now();
    std::string time = timetext::rfc3339_now();
    auto s = lock();
    if (delivered) ++s->delivered_count;
    s->last_shot = LastShot{ball, club, tempo, arrived, shot_number, delivered, misread};
    // The stored result belongs to the shot before; left in place, overlay_snapshot() would pair
    // its distance to the pin with the new shot.
    s->last_result.reset();

    history::ShotRecord record;
    record.time = std::move(time);
    record.shot_number = shot_number;
    record.club_code = s->player_club;
    record.delivered = delivered;
    record.ball = ball;
    record.club = club;
    record.tempo = tempo;
    record.excluded = misread.has_value();
    record.misread = misread;
    // By now a test shot has replaced last_shot and, when delivered, raised the count; only the
    // session leaves it out.
    if (!test) s->session.push_back(record);
    return record;
}

std::optional<history::ShotRecord> find_session_shot(std::string_view time, uint32_t shot_number) {
    auto s = lock();
    for (const auto& r : s->session)
        if (r.same_shot(time, shot_number)) return r;
    return std::nullopt;
}

void change_session_shot(std::string_view time, uint32_t shot_number, const history::ShotChange& change) {
    auto s = lock();
    for (auto& r : s->session)
        if (r.same_shot(time, shot_number)) history::apply_change(change, r);
    // Raised under the same lock as the edits, so session_shots() can't pair changed shots with
    // the old revision.
    ++s->session_revision;
}

void set_shot_gspro(const std::optional<events::ShotId>& shot, const GsproResult& result) {
    auto s = lock();
    if (shot) {
        auto& session = s->session;
        auto it = std::find_if(session.rbegin(), session.rend(),
                               [&](const history::ShotRecord& r) { return r.same_shot(shot->time, shot->shot_number); });
        if (it != session.rend()) it->gspro = result;
    }
    s->last_result = result;
}

// ---- Simulator results ----

std::optional<ShotMatch> match_recent_shot(std::string_view result_text, const Matcher& matcher) {
    constexpr size_t RECENT = 5;
    std::vector<history::ShotRecord> recent;
    {
        auto s = lock();
        const auto& session = s->session;
        // Limits the iterator step below to the session's length: with three shots n is 3, with
        // forty it is 5.
        const size_t n = std::min(RECENT, session.size());
        recent.assign(session.rbegin(), session.rbegin() + static_cast<std::ptrdiff_t>(n));
    }
    return matcher(recent, result_text);
}

std::optional<std::pair<double, double>> last_shot_speed_vla() {
    auto s = lock();
    if (!s->last_shot) return std::nullopt;
    return std::pair{s->last_shot->ball.Speed, s->last_shot->ball.VLA};
}

// ---- Simulator player ----

void set_player(std::optional<std::string> club, std::optional<std::string> handed) {
    auto s = lock();
    s->player_club = std::move(club);
    s->handed = std::move(handed);
}

// ---- Update check ----

void set_update_checking() { lock()->update_status = update::CheckStatus::checking(); }
void set_update_status(update::CheckStatus status) { lock()->update_status = std::move(status); }
void set_update(update::Release release) { lock()->release = std::move(release); }
void clear_update() { lock()->release.reset(); }

// ---- Log ----

void push_log(std::string line) {
    // Masked here too, so every line in the ring is shareable whoever stored it.
    std::string masked = log::redact(line, log::home());
    lock()->log.push(std::move(masked));
}

// ---- Readers ----

std::pair<std::vector<history::ShotRecord>, uint64_t> session_shots() {
    auto s = lock();
    return {s->session, s->session_revision};
}

std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> session_and_club() {
    auto s = lock();
    return {s->session, s->player_club};
}

OverlaySnapshot overlay_snapshot() {
    // One lock covers all the copies, so the shot, its result and the statuses come from the same
    // moment.
    auto s = lock();
    OverlaySnapshot o;
    o.last_shot = s->last_shot;
    if (s->last_result) o.to_pin = s->last_result->to_pin;
    o.r10_code = s->r10_code;
    o.r10_status = s->r10_status;
    o.gspro_code = s->gspro_code;
    o.gspro_status = s->gspro_status;
    o.player_club = s->player_club;
    o.battery = s->battery;
    return o;
}

// The temporary Guard lives to the end of the full expression, so the lock covers the whole copy.
std::vector<std::string> log_lines() { return lock()->log.to_vector(); }

}  // namespace kestrin::state
