#pragma once
// The shot record and its parts: one recorded shot, as kept in the session, the history file,
// the exports and the events. Plain values; a copy is a deep copy.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrin {

// Ball data in simulator units; also the simulator's "BallData" object.
struct GsBall {
    double Speed = 0;      // mph
    double SpinAxis = 0;   // degrees
    double TotalSpin = 0;  // rpm
    double BackSpin = 0;   // rpm
    double SideSpin = 0;   // rpm
    double HLA = 0;        // degrees
    double VLA = 0;        // degrees
    bool operator==(const GsBall&) const = default;
};

// Club data; also the simulator's "ClubData" object.
struct GsClub {
    double Speed = 0;          // mph
    double SpeedAtImpact = 0;  // mph
    double AngleOfAttack = 0;  // degrees
    double FaceToTarget = 0;   // degrees
    double Path = 0;           // degrees
    bool operator==(const GsClub&) const = default;
};

// Swing tempo, seconds.
struct Tempo {
    double backswing = 0;
    double downswing = 0;
    bool operator==(const Tempo&) const = default;
};

// The simulator's own result for a shot, in metres (descent in degrees).
struct GsproResult {
    double carry = 0;
    double total = 0;
    double side = 0;
    double apex = 0;
    double descent = 0;
    std::optional<double> to_pin;
    bool operator==(const GsproResult&) const = default;
};

namespace history {

enum class Misread : uint8_t { Spin, Launch, Direction, SpinAxis, Smash };

struct ShotRecord {
    std::string time;  // RFC 3339 local time with offset, whole seconds
    uint32_t shot_number = 0;
    std::optional<std::string> club_code;
    std::optional<std::string> club_gspro;
    bool delivered = false;
    GsBall ball;
    std::optional<GsClub> club;
    std::optional<Tempo> tempo;
    bool excluded = false;
    std::optional<GsproResult> gspro;
    std::optional<Misread> misread;
    bool operator==(const ShotRecord&) const = default;
    // Identity: the same shot when time (byte for byte) and shot number agree.
    bool same_shot(std::string_view t, uint32_t number) const { return time == t && shot_number == number; }
};

// An edit of a recorded shot.
struct ShotChange {
    struct Exclude { bool value; };
    struct Club { std::string code; };
    std::variant<Exclude, Club> change;
};

}  // namespace history
}  // namespace kestrin
