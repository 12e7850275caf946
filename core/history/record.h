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

namespace json {
class Writer;
}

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
    // Equal when all eleven fields are: texts by their bytes, numbers by floating-point
    // equality (a NaN is unequal to everything).
    bool operator==(const ShotRecord&) const = default;
    // Identity: the same shot when time (byte for byte) and shot number agree.
    bool same_shot(std::string_view t, uint32_t number) const { return shot_number == number && time == t; }
};

// An edit of a recorded shot.
struct ShotChange {
    struct Exclude { bool value; };
    struct Club { std::string code; };
    std::variant<Exclude, Club> change;
};

// Ball speed ÷ club speed, for a club speed above 0 that is a finite number: a club speed that is
// not one (a hand-edited history) is absent, and so is the smash.
std::optional<double> smash_factor(double ball_speed, double club_speed);

// ---- Misread reasons ------------------------------------------------------------------------

// "Spin", "Launch", "Direction", "SpinAxis", "Smash".
std::string_view misread_name(Misread m);
std::optional<Misread> misread_from_name(std::string_view name);

// ---- JSON form (one line of the history file) -----------------------------------------------

// The record as one compact JSON object without a line feed; optional members are left out or
// written as null as the history file has always had them. A non-finite number (never produced
// by the recorder) is written so that the line still reads back: ±infinity as ±1e999, NaN as 0.0.
std::string to_json(const ShotRecord& record);

// The ball and club objects alone, keys in their fixed order; the simulator link sends the same
// objects. `Readable` writes non-finite numbers as to_json does; `Null` writes them as null.
enum class NonFinite : uint8_t { Readable, Null };
void write_ball(json::Writer& w, const GsBall& ball, NonFinite non_finite = NonFinite::Readable);
void write_club(json::Writer& w, const GsClub& club, NonFinite non_finite = NonFinite::Readable);

// Strict reader of one record: exactly one JSON value (object, or the positional array form)
// with only JSON white space around it. The error is a short description with its position.
std::expected<ShotRecord, std::string> record_from_str(std::string_view text);

// record_from_str with the error dropped.
std::optional<ShotRecord> parse_line(std::string_view text);

// ---- Edits ------------------------------------------------------------------------------------

// Applies an edit in place. A club correction remembers the code from before the first
// correction in club_gspro (empty text when there was none) and forgets it again when the shot
// is corrected back to that code; correcting to the current code changes nothing.
void apply_change(const ShotChange& change, ShotRecord& record);

// Makes `target` an exact copy of `records`, reusing its storage.
void clone_records_into(const std::vector<ShotRecord>& records, std::vector<ShotRecord>& target);

}  // namespace history
}  // namespace kestrin
