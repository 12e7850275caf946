// Launch-monitor swings in simulator units, and the log line of each shot.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "corvane/proto.h"

namespace kestrin::engine {

namespace {

using numtext::round1;

constexpr uint32_t BACKSWING_MIN_MS = 300, BACKSWING_MAX_MS = 3000;
constexpr uint32_t DOWNSWING_MIN_MS = 100, DOWNSWING_MAX_MS = 1000;

double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

GsBall convert_ball(float ball_speed, float launch_angle, float launch_direction, float spin_axis, float total_spin) {
    GsBall b;
    b.Speed = round1(ball_speed * MPS_TO_MPH);
    // The device counts the axis the other way round from the simulator.
    b.SpinAxis = -round1(spin_axis);
    b.TotalSpin = std::round(total_spin);
    // Split from the device's own values, so the rounding of the axis does not leak into the parts.
    b.BackSpin = std::round(double(total_spin) * std::cos(rad(-double(spin_axis))));
    b.SideSpin = std::round(double(total_spin) * std::sin(rad(-double(spin_axis))));
    b.HLA = round1(launch_direction);
    b.VLA = round1(launch_angle);
    return b;
}

std::optional<GsClub> convert_club(float club_head_speed, float face, float path, float attack_angle) {
    if (!(club_head_speed > 0)) return std::nullopt;
    // A figure that is not a finite number was not measured: no club data rather than a record
    // that holds it.
    for (float v : {club_head_speed, face, path, attack_angle})
        if (!std::isfinite(v)) return std::nullopt;
    GsClub c;
    c.Speed = c.SpeedAtImpact = round1(club_head_speed * MPS_TO_MPH);
    c.AngleOfAttack = round1(attack_angle);
    c.FaceToTarget = round1(face);
    c.Path = round1(path);
    return c;
}

std::optional<Tempo> convert_tempo(uint32_t back_swing_start, uint32_t down_swing_start, uint32_t impact) {
    if (back_swing_start > down_swing_start || down_swing_start > impact) return std::nullopt;
    const uint32_t back = down_swing_start - back_swing_start;
    const uint32_t down = impact - down_swing_start;
    if (back < BACKSWING_MIN_MS || back > BACKSWING_MAX_MS) return std::nullopt;
    if (down < DOWNSWING_MIN_MS || down > DOWNSWING_MAX_MS) return std::nullopt;
    return Tempo{back / 1000.0, down / 1000.0};
}

std::string shot_log_line(uint32_t shot_id, const LinkMessage::Shot& shot) {
    using numtext::fixed;
    const GsBall& b = shot.ball;
    std::string line = fmt::format(fmt::runtime(text::r10::SHOT), shot_id, fixed(1, b.Speed), fixed(1, b.VLA),
                                   fixed(1, b.HLA), fixed(0, b.TotalSpin), fixed(1, b.SpinAxis));
    if (shot.club) {
        const GsClub& c = *shot.club;
        line += fmt::format(fmt::runtime(text::r10::SHOT_CLUB), fixed(1, c.Speed), fixed(1, c.FaceToTarget),
                            fixed(1, c.Path), fixed(1, c.AngleOfAttack));
    }
    if (shot.tempo) {
        const Tempo& t = *shot.tempo;
        line += fmt::format(fmt::runtime(text::r10::SHOT_TEMPO), fixed(1, t.backswing / t.downswing),
                            fixed(2, t.backswing), fixed(2, t.downswing));
    }
    return line;
}

// ---- From the client's values ------------------------------------------------------------------

std::expected<LinkMessage::Shot, std::string> convert_shot(const corvane::proto::ShotValues& shot,
                                                           bool send_without_ball_speed) {
    if (!shot.ball) return std::unexpected(fmt::format(fmt::runtime(text::r10::NO_BALL_DATA), shot.shot_id));
    const auto& b = *shot.ball;
    // A figure that is not a finite number was not measured, whatever the configuration: sent on
    // it would reach the simulator and be stored.
    if (!std::isfinite(b.ball_speed) || (!(b.ball_speed > 0) && !send_without_ball_speed))
        return std::unexpected(fmt::format(fmt::runtime(text::r10::NO_BALL_SPEED), shot.shot_id));
    for (float v : {b.launch_angle, b.launch_direction, b.spin_axis, b.total_spin})
        if (!std::isfinite(v)) return std::unexpected(fmt::format(fmt::runtime(text::r10::NO_BALL_DATA), shot.shot_id));
    LinkMessage::Shot out;
    out.ball = convert_ball(b.ball_speed, b.launch_angle, b.launch_direction, b.spin_axis, b.total_spin);
    if (shot.club)
        out.club = convert_club(shot.club->club_head_speed, shot.club->face, shot.club->path, shot.club->attack_angle);
    if (shot.swing)
        out.tempo = convert_tempo(shot.swing->back_swing_start, shot.swing->down_swing_start, shot.swing->impact);
    return out;
}

std::string device_error_text(const corvane::proto::DeviceErrorInfo& error) {
    namespace tx = text::r10;
    switch (error.code) {
        case 0: return std::string(tx::ERROR_UNKNOWN);
        case 1: return std::string(tx::ERROR_OVERHEATING);
        case 2: return std::string(tx::ERROR_SATURATED);
        default: {
            std::string detail;
            if (error.tilt)
                detail = fmt::format(fmt::runtime(tx::ERROR_TILT_DETAIL), numtext::fixed(1, error.tilt->roll),
                                     numtext::fixed(1, error.tilt->pitch));
            return fmt::format(fmt::runtime(tx::ERROR_TILTED), detail);
        }
    }
}

}  // namespace kestrin::engine
