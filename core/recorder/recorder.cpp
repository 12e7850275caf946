/*
 * Takes a shot from the simulator link through a plausibility check into the session state, the
 * history file and finally the event bus, and later applies corrections and simulator results to
 * the same places. The state builds the history record, and that one record is then saved and
 * published. Corrections run one at a time under a single lock and reach the session only after
 * the file rewrite has succeeded. File failures are logged when recording a shot or a result, but
 * returned to the caller when correcting.
 */
#include "core/recorder/recorder.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <utility>

#include "core/history/history.h"
#include "core/log/log.h"
#include "core/state/state.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"

namespace kestrin::recorder {

namespace {

// Serialises corrections, so that two never interleave between reading and replacing the file.
std::mutex CHANGE_LOCK;


}  // namespace

// ---- Misread check ----

std::optional<history::Misread> check_misread(const GsBall& ball, const std::optional<GsClub>& club) {
    using history::Misread;
    // Written as a negated comparison so that a speed that is not a number also ends the check
    // here, before it could reach the smash division.
    if (!(ball.Speed >= MISREAD_MIN_SPEED)) return std::nullopt;
    if (ball.TotalSpin < 300.0 || ball.TotalSpin > 13000.0) return Misread::Spin;
    if (!(ball.VLA >= -10.0 && ball.VLA <= 60.0)) return Misread::Launch;
    if (std::abs(ball.HLA) > 30.0) return Misread::Direction;
    if (std::abs(ball.SpinAxis) > 50.0) return Misread::SpinAxis;
    if (club && club->Speed > 0.0) {
        // Ball speed over club speed: 150 / 100 gives 1.5 and passes, 160 / 100 gives 1.6 and is
        // flagged. The guard above keeps the divisor positive.
        const double smash = ball.Speed / club->Speed;
        if (smash < 0.8 || smash > 1.58) return Misread::Smash;
    }
    return std::nullopt;
}

std::string_view misread_log_text(history::Misread reason) {
    switch (reason) {
        case history::Misread::Spin: return "spin";
        case history::Misread::Launch: return "launch angle";
        case history::Misread::Direction: return "start direction";
        case history::Misread::SpinAxis: return "spin axis";
        case history::Misread::Smash: return "smash factor";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "spin";
}

// ---- Recording ----

void record_shot(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                 bool delivered, uint32_t shot_number, bool test, const Services& services) {
    const auto misread = check_misread(ball, club);
    if (misread) log::gspro(fmt::format(text::recorder::POSSIBLE_MISREAD, misread_log_text(*misread)));

    // The record comes back from the state, so it must be added there before it can be saved or
    // published.
    history::ShotRecord record =
        state::add_shot(delivered, ball, club, tempo, shot_number, misread, test, *services.clock);

    if (!delivered && !test && services.alert) services.alert(notify::Alert::NotDelivered, text::recorder::NOT_DELIVERED);

    if (!test) {
        if (auto saved = history::append(record); !saved)
            log::gspro(fmt::format(text::recorder::SAVE_FAILED, saved.error()));
    }

    // Published last because the record is moved from here; the append above still needs it whole.
    events::publish(events::ShotRecorded{std::move(record), test});
}

// ---- Corrections ----

std::expected<history::ShotRecord, std::string> change_shot(std::string_view time, uint32_t shot_number,
                                                            const history::ShotChange& change) {
    const events::ShotId shot{std::string(time), shot_number};
    // change_shots returns one result per shot on every path, so front() is valid for this
    // one-element span.
    return std::move(change_shots(std::span(&shot, 1), change).front());
}

std::vector<std::expected<history::ShotRecord, std::string>> change_shots(std::span<const events::ShotId> shots,
                                                                          const history::ShotChange& change) {
    using Result = std::expected<history::ShotRecord, std::string>;
    std::vector<Result> results;
    results.reserve(shots.size());
    const auto fail_all = [&](const std::string& error) {
        // One copy of the error per shot keeps results aligned with the request; an empty request
        // yields an empty vector.
        results.assign(shots.size(), Result(std::unexpected(error)));
        return results;
    };
    if (const auto* club = std::get_if<history::ShotChange::Club>(&change.change); club && text::is_blank(club->code))
        return fail_all(std::string(text::recorder::NO_CLUB_GIVEN));

    // Held until return, so also while the changes are published below: a correction made on this
    // thread from inside publish would lock the same mutex twice.
    std::lock_guard guard(CHANGE_LOCK);
    const auto not_found = [](const events::ShotId& shot) {
        return std::unexpected(fmt::format(text::recorder::NO_SHOT_RECORDED, shot.time, shot.shot_number));
    };
    // The changed records, announced once the file holds them all.
    std::vector<history::ShotRecord> changed;

    if (!history::PERSIST.load()) {
        // Demo mode: the session is the only copy.
        for (const auto& shot : shots) {
            auto stored = state::find_session_shot(shot.time, shot.shot_number);
            if (!stored) {
                results.emplace_back(not_found(shot));
                continue;
            }
            history::ShotRecord copy = *stored;
            history::apply_change(change, copy);
            // An unchanged copy still counts as a success, but is neither stored nor announced.
            if (!(copy == *stored)) {
                state::change_session_shot(shot.time, shot.shot_number, change);
                changed.push_back(copy);
            }
            results.emplace_back(std::move(copy));
        }
    } else {
        std::vector<history::ShotRef> refs;
        refs.reserve(shots.size());
        for (const auto& shot : shots) refs.push_back({shot.time, shot.shot_number});
        auto outcomes = history::rewrite_shots(refs, [&](history::ShotRecord& r) { history::apply_change(change, r); });
        if (!outcomes) return fail_all(outcomes.error());
        // Outcomes are matched to shots by position, so refs must keep the order of shots.
        for (size_t i = 0; i < shots.size(); ++i) {
            auto& outcome = (*outcomes)[i];
            if (!outcome.record) {
                results.emplace_back(not_found(shots[i]));
                continue;
            }
            if (outcome.changed) {
                state::change_session_shot(shots[i].time, shots[i].shot_number, change);
                // Copied before the move into results below, since the event and the caller each
                // need the record.
                changed.push_back(*outcome.record);
            }
            results.emplace_back(std::move(*outcome.record));
        }
    }
    for (auto& record : changed) events::publish(events::ShotChanged{std::move(record)});
    return results;
}

// ---- Simulator results ----

void gspro_result(const std::optional<events::ShotId>& shot, const GsproResult& result) {
    // Runs even without a shot; only the history write below needs an identifier to find its line.
    state::set_shot_gspro(shot, result);
    if (shot) {
        if (auto saved = history::set_gspro(shot->time, shot->shot_number, result); !saved)
            log::gspro(fmt::format(text::recorder::RESULT_SAVE_FAILED, saved.error()));
    }
    events::publish(events::SimResult{result, shot});
}

}  // namespace kestrin::recorder
