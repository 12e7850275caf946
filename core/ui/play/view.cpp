// The play page's view-model: what each area shows, decided without a window.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/num/num.h"
#include "core/thread/thread.h"
#include "core/ui/play/play.h"

namespace kestrin::ui {

// ---------------------------------------------------------------------------------------------
// Snapshot

PlaySnapshot play_snapshot() {
    PlaySnapshot s;
    auto st = state::lock();
    s.last_shot = st->last_shot;
    s.player_club = st->player_club;
    s.handed = st->handed;
    s.r10_code = st->r10_code;
    s.r10_status = st->r10_status;
    s.gspro_code = st->gspro_code;
    s.gspro_status = st->gspro_status;
    s.delivered_count = st->delivered_count;
    s.battery = st->battery;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Value texts

std::string side_text(std::string_view positive, std::string_view negative, double v) {
    return directed(1, v, {}, positive, negative);
}

SpeedUnit speed_unit(bool metric) { return metric ? SpeedUnit{"km/h", 1.609344} : SpeedUnit{"mph", 1.0}; }

std::optional<std::string> smash_text(double ball_speed, double club_speed) {
    const auto smash = history::smash_factor(ball_speed, club_speed);
    if (!smash) return std::nullopt;
    return num(2, *smash);
}

namespace {

std::string with_unit(std::string_view label, std::string_view unit) {
    return fmt::format("{} ({})", i18n::tr(label), unit);
}

}  // namespace

TileRow ball_tiles(const std::optional<state::LastShot>& shot, bool metric) {
    const SpeedUnit u = speed_unit(metric);
    TileRow row{{
        {with_unit("Ball Speed", u.unit), {}},
        {"VLA", {}},
        {"HLA", {}},
        {std::string(i18n::tr("Total Spin")), {}},
        {std::string(i18n::tr("Spin Axis")), {}},
        {std::string(i18n::tr("Side Spin")), {}},
    }};
    if (shot) {
        const GsBall& b = shot->ball;
        row[0].value = num(1, b.Speed * u.factor);
        row[1].value = num(1, b.VLA);
        row[2].value = num(1, b.HLA);
        row[3].value = num(0, b.TotalSpin);
        row[4].value = num(1, b.SpinAxis);
        row[5].value = num(0, b.SideSpin);
    }
    return row;
}

TileRow club_tiles(const std::optional<state::LastShot>& shot, bool metric) {
    const SpeedUnit u = speed_unit(metric);
    TileRow row{{
        {with_unit("Club Speed", u.unit), {}},
        {std::string(i18n::tr("Club AoA")), {}},
        {std::string(i18n::tr("Club Path")), {}},
        {std::string(i18n::tr("Face to Target")), {}},
        {std::string(i18n::tr("Face to Path")), {}},
        {std::string(i18n::tr("Smash Factor")), {}},
    }};
    if (shot && shot->club) {
        const GsClub& c = *shot->club;
        row[0].value = num(1, c.Speed * u.factor);
        row[1].value = side_text("U", "D", c.AngleOfAttack);
        row[2].value = side_text("I-O", "O-I", c.Path);
        row[3].value = side_text("O", "C", c.FaceToTarget);
        row[4].value = side_text("O", "C", c.FaceToTarget - c.Path);
        row[5].value = smash_text(shot->ball.Speed, c.Speed);
    }
    return row;
}

std::string club_tile_text(const std::optional<std::string>& code) {
    return code ? club::name(*code) : std::string(NO_VALUE);
}

std::string hand_text(const std::optional<std::string>& handed) {
    if (!handed) return std::string(NO_VALUE);
    return std::string(i18n::tr(*handed == "LH" ? "LEFT" : "RIGHT"));
}

// ---------------------------------------------------------------------------------------------
// LAST SHOT box

int64_t shot_age_seconds(clock::Instant taken, clock::Instant now) {
    if (now <= taken) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(now - taken).count();
}

std::string age_text(int64_t seconds) {
    if (seconds < 60) return i18n::fill(i18n::tr("{n} s ago"), "{n}", num(0, static_cast<double>(seconds)));
    return i18n::fill(i18n::tr("{n} min ago"), "{n}", num(0, static_cast<double>(seconds / 60)));
}

std::string sent_text(uint32_t count) { return i18n::fill(i18n::tr("{n} sent"), "{n}", num(0, count)); }

std::string_view misread_reason_text(history::Misread reason) {
    switch (reason) {
        case history::Misread::Spin: return i18n::tr("spin");
        case history::Misread::Launch: return i18n::tr("launch angle");
        case history::Misread::Direction: return i18n::tr("start direction");
        case history::Misread::SpinAxis: return i18n::tr("spin axis");
        case history::Misread::Smash: return i18n::tr("smash factor");
    }
    return i18n::tr("spin");
}

DeliveryLine delivery_line(bool delivered, std::optional<history::Misread> misread) {
    if (!delivered) return {std::string(i18n::tr("NOT delivered to GSPro")), Tone::amber};
    if (misread) return {i18n::fill(i18n::tr("Misread? ({r})"), "{r}", misread_reason_text(*misread)), Tone::amber};
    return {std::string(i18n::tr("delivered to GSPro")), Tone::green};
}

// ---------------------------------------------------------------------------------------------
// TEMPO box

std::optional<std::string> tempo_text(const std::optional<Tempo>& tempo) {
    if (!tempo) return std::nullopt;
    const double ratio = tempo->backswing / tempo->downswing;
    // A zero downswing would read "inf : 1"; such a tempo shows as none.
    if (!std::isfinite(ratio)) return std::nullopt;
    return fmt::format("{} : 1", num(1, ratio));
}

std::optional<std::string> tempo_detail(const std::optional<Tempo>& tempo) {
    if (!tempo_text(tempo)) return std::nullopt;
    return fmt::format("{} s ↑ · {} s ↓", num(2, tempo->backswing), num(2, tempo->downswing));
}

// ---------------------------------------------------------------------------------------------
// STATUS box

Readiness readiness(uint8_t r10_code, bool link_up) {
    if (r10_code == 0) return {Tone::red, std::string(i18n::tr("NO R10"))};
    if (!link_up) return {Tone::amber, std::string(i18n::tr("NO GSPRO"))};
    if (r10_code == 2) return {Tone::green, std::string(i18n::tr("READY"))};
    return {Tone::amber, std::string(i18n::tr("NOT READY"))};
}

ImU32 tone_colour(Tone tone) {
    switch (tone) {
        case Tone::red: return IM_COL32(239, 91, 91, 255);
        case Tone::amber: return IM_COL32(242, 179, 61, 255);
        case Tone::green: return IM_COL32(61, 220, 106, 255);
    }
    return IM_COL32(242, 179, 61, 255);
}

float readiness_points(std::string_view text) { return text.size() > 8 ? 24.0f : 38.0f; }

Tone r10_lamp(uint8_t r10_code) {
    if (r10_code == 0) return Tone::red;
    if (r10_code == 2) return Tone::green;
    return Tone::amber;
}

Tone gspro_lamp(bool link_up) { return link_up ? Tone::green : Tone::amber; }

std::string status_hover(std::string_view r10_status, std::string_view gspro_status) {
    // Slots filled left to right, each searched after the previous value, so a status text that
    // itself holds "{}" stays as it is.
    std::string text(i18n::tr("R10: {}\nGSPro: {}"));
    size_t from = 0;
    for (const std::string& value : {i18n::tr_detail(r10_status), i18n::tr_detail(gspro_status)}) {
        const auto at = text.find("{}", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Battery gauge

Tone battery_tone(uint8_t level) {
    if (level < 16) return Tone::red;
    if (level < 36) return Tone::amber;
    return Tone::green;
}

float battery_fill(uint8_t level) {
    const float charged = 20.0f * static_cast<float>(std::min<uint8_t>(level, 100)) / 100.0f;
    return std::max(charged, 1.0f);
}

std::string battery_text(uint8_t level) { return fmt::format("{} %", num(0, level)); }

// ---------------------------------------------------------------------------------------------
// Arrangement button

std::string arrangement_name(const settings::Settings& settings, uint64_t index) {
    if (index >= settings.arrangements.size()) return std::string(i18n::tr("Standard"));
    const std::string& name = settings.arrangements[index].name;
    if (name == "Standard") return std::string(i18n::tr("Standard"));
    return name;
}

std::optional<std::string> arrangement_button(const settings::Settings& saved) {
    if (saved.arrangements.size() < 2) return std::nullopt;
    return fmt::format("{}: {}", i18n::tr("Overlay"), arrangement_name(saved, saved.arrangement));
}

// ---------------------------------------------------------------------------------------------
// Actions

ActionState test_shot_action(bool link_up) {
    if (link_up) return {true, {}};
    return {false, std::string(i18n::tr("Connect to GSPro first"))};
}

ActionState start_gspro_action(bool launcher_known, bool link_up) {
    if (link_up) return {false, std::string(i18n::tr("GSPro is already connected"))};
    if (!launcher_known) return {false, std::string(i18n::tr("No GSPro launcher selected (Settings)"))};
    return {true, {}};
}

std::optional<std::filesystem::path> launcher_to_start(const settings::Settings& saved,
                                                       const settings::Settings& working) {
    if (saved.launcher_path) return saved.launcher_path;
    return working.launcher_path;
}

std::string test_shot_log_line(const GsBall& ball) {
    return fmt::format("Test shot: {} mph, VLA {}°, HLA {}°, spin {}", num(1, ball.Speed), num(1, ball.VLA),
                       num(1, ball.HLA), num(0, ball.TotalSpin));
}

void run_test_shot(const clock::Clock& clk, const ShotMaker& make, const ShotSink& sink) {
    const clock::Instant due = clk.now() + TEST_SHOT_DELAY;
    // However the sleep ends, the full delay passes before the shot goes out; at the program's end
    // no shot goes out.
    const std::stop_token stop = thread::this_stop();
    while (clk.now() < due) {
        if (!clk.sleep_until(due, stop)) return;
    }
    const MadeUpShot shot = make();
    log::info(test_shot_log_line(shot.ball));
    sink(shot);
}

}  // namespace kestrin::ui
