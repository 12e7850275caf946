// The launch-monitor session: converting swings into simulator units, and the session itself
// against the simulated launch monitor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/engine/engine.h"
#include "corvane/proto.h"

using namespace kestrin;

// ---- Conversion ---------------------------------------------------------------------------------

TEST(ShotConversion, BallTable) {
    struct Case {
        float speed, vla, hla, axis, spin;
        GsBall want;
    };
    const Case cases[] = {
        // 60 m/s is 134.2 mph; a positive device axis becomes a negative one with negative side spin.
        {60.0f, 12.34f, -1.25f, 3.44f, 3000.0f, {134.2, -3.4, 3000, 2995, -180, -1.3, 12.3}},
        {40.0f, 20.25f, 0.05f, -10.0f, 6000.4f, {89.5, 10.0, 6000, 5909, 1042, 0.1, 20.3}},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0, 0, 0, 0, 0}},
        // Halves round away from zero; 2500.5 rpm rounds up.
        {1.0f, -0.25f, 0.0f, -0.25f, 2500.5f, {2.2, 0.3, 2501, 2500, 11, 0, -0.3}},
    };
    for (const Case& c : cases) {
        const GsBall got = engine::convert_ball(c.speed, c.vla, c.hla, c.axis, c.spin);
        SCOPED_TRACE(c.speed);
        EXPECT_DOUBLE_EQ(got.Speed, c.want.Speed);
        EXPECT_DOUBLE_EQ(got.SpinAxis, c.want.SpinAxis);
        EXPECT_DOUBLE_EQ(got.TotalSpin, c.want.TotalSpin);
        EXPECT_DOUBLE_EQ(got.BackSpin, c.want.BackSpin);
        EXPECT_DOUBLE_EQ(got.SideSpin, c.want.SideSpin);
        EXPECT_DOUBLE_EQ(got.HLA, c.want.HLA);
        EXPECT_DOUBLE_EQ(got.VLA, c.want.VLA);
    }
}

TEST(ShotConversion, ClubOnlyWithClubHeadSpeed) {
    const auto club = engine::convert_club(45.0f, 1.26f, -2.25f, -4.04f);
    ASSERT_TRUE(club);
    EXPECT_DOUBLE_EQ(club->Speed, 100.7);
    EXPECT_DOUBLE_EQ(club->SpeedAtImpact, 100.7);
    EXPECT_DOUBLE_EQ(club->FaceToTarget, 1.3);
    EXPECT_DOUBLE_EQ(club->Path, -2.3);  // signs as the device gives them
    EXPECT_DOUBLE_EQ(club->AngleOfAttack, -4.0);
    // No club head speed drops the club data even when face, path and attack angle came.
    EXPECT_FALSE(engine::convert_club(0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(engine::convert_club(-1.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(engine::convert_club(std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 3.0f));
}

TEST(ShotConversion, TempoWithinItsLimits) {
    struct Case {
        uint32_t back_start, down_start, impact;
        std::optional<Tempo> want;
    };
    const Case cases[] = {
        {1000, 1810, 2080, Tempo{0.81, 0.27}},
        {1000, 1300, 1400, Tempo{0.3, 0.1}},  // both lower limits are kept
        {0, 3000, 4000, Tempo{3.0, 1.0}},     // both upper limits are kept
        {1000, 1250, 1500, std::nullopt},     // 250 ms backswing
        {0, 3001, 3300, std::nullopt},        // backswing too long
        {1000, 1800, 1899, std::nullopt},     // downswing too short
        {0, 800, 1801, std::nullopt},         // downswing too long
        {2000, 1000, 1300, std::nullopt},     // out of order
        {0, 800, 700, std::nullopt},          // impact before the downswing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down_start);
        const auto got = engine::convert_tempo(c.back_start, c.down_start, c.impact);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->backswing, c.want->backswing);
            EXPECT_DOUBLE_EQ(got->downswing, c.want->downswing);
        }
    }
}

TEST(ShotConversion, LogLine) {
    LinkMessage::Shot shot;
    shot.ball = GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3};
    EXPECT_EQ(engine::shot_log_line(7, shot),
              "⛳ Shot #7: ball 134.2 mph | VLA 12.3° | HLA -1.3° | spin 3000 rpm, axis -3.4°");
    shot.club = GsClub{100.7, 100.7, -4.0, 1.3, -2.4};
    shot.tempo = Tempo{0.81, 0.27};
    EXPECT_EQ(engine::shot_log_line(8, shot),
              "⛳ Shot #8: ball 134.2 mph | VLA 12.3° | HLA -1.3° | spin 3000 rpm, axis -3.4°"
              " | club 100.7 mph, face 1.3°, path -2.4°, AoA -4.0°"
              " | tempo 3.0:1 (0.81 s / 0.27 s)");
}

TEST(ShotConversion, SwingsWithoutBallDataOrSpeedAreNotSent) {
    corvane::proto::ShotValues swing;
    swing.shot_id = 12;
    EXPECT_EQ(engine::convert_shot(swing, false).error(), "Swing #12 without ball data – not sent");

    swing.ball.emplace();
    for (float speed : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        swing.ball->ball_speed = speed;
        EXPECT_EQ(engine::convert_shot(swing, false).error(), "Swing #12 without ball speed – not sent");
    }
    // Sending without ball speed is a configuration choice.
    swing.ball->ball_speed = 0.0f;
    EXPECT_TRUE(engine::convert_shot(swing, true).has_value());
}

TEST(ShotConversion, WholeSwing) {
    corvane::proto::ShotValues swing;
    swing.shot_id = 3;
    swing.ball = corvane::proto::ShotValues::Ball{.launch_angle = 12.34f,
                                                  .launch_direction = -1.25f,
                                                  .ball_speed = 60.0f,
                                                  .spin_axis = 3.44f,
                                                  .total_spin = 3000.0f,
                                                  .back_spin = 1.0f,  // the device's split is not used
                                                  .side_spin = 1.0f};
    swing.club = corvane::proto::ShotValues::Club{45.0f, 1.26f, -2.25f, -4.04f};
    swing.swing = corvane::proto::ShotValues::Swing{1000, 1810, 2080, 3000};
    const auto shot = engine::convert_shot(swing, false);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->ball, (GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3}));
    EXPECT_EQ(shot->club, (GsClub{100.7, 100.7, -4.0, 1.3, -2.3}));
    EXPECT_EQ(shot->tempo, (Tempo{0.81, 0.27}));
    EXPECT_FALSE(shot->test);

    // A club group without head speed and a swing too short for a tempo leave both out.
    swing.club->club_head_speed = 0.0f;
    swing.swing = corvane::proto::ShotValues::Swing{1000, 1250, 1500, 0};
    const auto bare = engine::convert_shot(swing, false);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->club);
    EXPECT_FALSE(bare->tempo);
}

TEST(DeviceErrors, TextsByCode) {
    using Tilt = corvane::proto::DeviceErrorInfo::Tilt;
    struct Case {
        uint8_t code;
        std::optional<Tilt> tilt;
        const char* want;
    };
    const Case cases[] = {
        {0, std::nullopt, "Unknown device error"},
        {0, Tilt{4.5f, 1.0f}, "Unknown device error"},
        {1, std::nullopt, "R10 overheating"},
        {2, std::nullopt, "Radar saturated (too close to wall/net?)"},
        {3, std::nullopt, "R10 is tilted – please level it"},
        {3, Tilt{4.56f, -2.04f}, "R10 is tilted – please level it (Roll 4.6°, Pitch -2.0°)"},
    };
    for (const Case& c : cases) {
        corvane::proto::DeviceErrorInfo e;
        e.code = c.code;
        e.raw_code = c.code;
        e.tilt = c.tilt;
        EXPECT_EQ(engine::device_error_text(e), c.want);
    }
}
