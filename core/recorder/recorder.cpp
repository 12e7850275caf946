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
    if (!(ball.Speed >= MISREAD_MIN_SPEED)) return std::nullopt;
    if (ball.TotalSpin < 300.0 || ball.TotalSpin > 13000.0) return Misread::Spin;
    if (!(ball.VLA >= -10.0 && ball.VLA <= 60.0)) return Misread::Launch;
    if (std::abs(ball.HLA) > 30.0) return Misread::Direction;
    if (std::abs(ball.SpinAxis) > 50.0) return Misread::SpinAxis;
    if (club && club->Speed > 0.0) {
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
    return "spin";
}

// ---- Recording ----

void record_shot(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                 bool delivered, uint32_t shot_number, bool test, const Services& services) {
    const auto misread = check_misread(ball, club);
    if (misread) log::gspro(fmt::format(text::recorder::POSSIBLE_MISREAD, misread_log_text(*misread)));

    history::ShotRecord record =
        state::add_shot(delivered, ball, club, tempo, shot_number, misread, test, *services.clock);

    if (!delivered && !test && services.alert) services.alert(notify::Alert::NotDelivered, text::recorder::NOT_DELIVERED);

    if (!test) {
        if (auto saved = history::append(record); !saved)
            log::gspro(fmt::format(text::recorder::SAVE_FAILED, saved.error()));
    }

    events::publish(events::ShotRecorded{std::move(record), test});
}

// ---- Corrections ----

std::expected<history::ShotRecord, std::string> change_shot(std::string_view time, uint32_t shot_number,
                                                            const history::ShotChange& change) {
    if (const auto* club = std::get_if<history::ShotChange::Club>(&change.change); club && text::is_blank(club->code))
        return std::unexpected(std::string(text::recorder::NO_CLUB_GIVEN));

    std::lock_guard guard(CHANGE_LOCK);
    const auto not_found = [&] {
        return std::unexpected(fmt::format(text::recorder::NO_SHOT_RECORDED, time, shot_number));
    };

    history::ShotRecord changed;
    if (!history::PERSIST.load()) {
        // Demo mode: the session is the only copy.
        auto shot = state::find_session_shot(time, shot_number);
        if (!shot) return not_found();
        changed = *shot;
        history::apply_change(change, changed);
        if (changed == *shot) return changed;
    } else {
        auto outcome = history::rewrite_shot(time, shot_number,
                                             [&](history::ShotRecord& r) { history::apply_change(change, r); });
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        if (!outcome->record) return not_found();
        if (!outcome->changed) return std::move(*outcome->record);
        changed = std::move(*outcome->record);
    }

    state::change_session_shot(time, shot_number, change);
    events::publish(events::ShotChanged{changed});
    return changed;
}

// ---- Simulator results ----

void gspro_result(const std::optional<events::ShotId>& shot, const GsproResult& result) {
    state::set_shot_gspro(shot, result);
    if (shot) {
        if (auto saved = history::set_gspro(shot->time, shot->shot_number, result); !saved)
            log::gspro(fmt::format(text::recorder::RESULT_SAVE_FAILED, saved.error()));
    }
    events::publish(events::SimResult{result, shot});
}

}  // namespace kestrin::recorder
