#pragma once
// The protocol-buffers messages the launch monitor and the client exchange inside GFDI messages
// 5043 and 5044. Every message is a `Smart` envelope holding the event-sharing service (subscribe
// requests, alert notifications with shots, states and errors) or the launch-monitor service
// (wake-up, status, tilt, shot configuration).
//
// Presence: every scalar field is a std::optional and is written only when set; a reader tells an
// absent field from one holding 0. The two plain fields (AlertStatusMessage::subscribe_status and
// the Sport numbers) are always written and read as 0 when absent. Unknown fields are skipped.
#include "corvane/bytes.h"
#include "corvane/error.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace corvane::proto {

using error::DecodeError;

// ---- Shared messages ---------------------------------------------------------------------------

struct State {
    std::optional<std::int32_t> state;  // 0 standby, 1 interference test, 2 ready, 3-4 measuring, 5 error
    bool operator==(const State&) const = default;
};

struct Tilt {
    std::optional<float> roll;
    std::optional<float> pitch;
    bool operator==(const Tilt&) const = default;
};

struct Error {
    std::optional<std::int32_t> code;  // 1 overheating, 2 radar saturated, 3 device tilted
    std::optional<std::int32_t> severity;
    std::optional<Tilt> device_tilt;
    bool operator==(const Error&) const = default;
};

struct CalibrationStatus {
    std::optional<std::int32_t> status;
    std::optional<std::int32_t> result;
    bool operator==(const CalibrationStatus&) const = default;
};

struct BallMetrics {
    std::optional<float> launch_angle;      // degrees
    std::optional<float> launch_direction;  // degrees
    std::optional<float> ball_speed;        // metres per second
    std::optional<float> spin_axis;         // degrees
    std::optional<float> total_spin;        // rpm
    std::optional<std::int32_t> spin_calculation_type;
    std::optional<std::int32_t> golf_ball_type;
    bool operator==(const BallMetrics&) const = default;
};

struct ClubMetrics {
    std::optional<float> club_head_speed;
    std::optional<float> club_angle_face;
    std::optional<float> club_angle_path;
    std::optional<float> attack_angle;
    bool operator==(const ClubMetrics&) const = default;
};

struct SwingMetrics {  // milliseconds
    std::optional<std::uint32_t> back_swing_start_time;
    std::optional<std::uint32_t> down_swing_start_time;
    std::optional<std::uint32_t> impact_time;
    std::optional<std::uint32_t> follow_through_end_time;
    std::optional<std::uint32_t> end_recording_time;
    bool operator==(const SwingMetrics&) const = default;
};

struct Metrics {
    std::optional<std::uint32_t> shot_id;
    std::optional<std::int32_t> shot_type;
    std::optional<BallMetrics> ball_metrics;
    std::optional<ClubMetrics> club_metrics;
    std::optional<SwingMetrics> swing_metrics;
    bool operator==(const Metrics&) const = default;
};

// ---- Event-sharing service ---------------------------------------------------------------------

namespace event_sharing {

inline constexpr std::int32_t ALERT_TYPE_LAUNCH_MONITOR = 8;  // the alert the client subscribes to
inline constexpr std::int32_t SUBSCRIBE_REFUSED = 1;

struct AlertMessage {
    std::optional<std::int32_t> type;
    std::optional<std::uint32_t> interval;
    bool operator==(const AlertMessage&) const = default;
};

struct SubscribeRequest {
    std::vector<AlertMessage> alerts;
    std::optional<std::uint32_t> target_distance;
    bool operator==(const SubscribeRequest&) const = default;
};

struct AlertStatusMessage {
    std::int32_t subscribe_status = 0;  // plain; 1 = refused
    std::optional<AlertMessage> type;
    bool operator==(const AlertStatusMessage&) const = default;
};

struct SubscribeResponse {
    std::vector<AlertStatusMessage> alert_status;
    bool operator==(const SubscribeResponse&) const = default;
};

struct AlertSupportRequest {
    bool operator==(const AlertSupportRequest&) const = default;
};

struct AlertSupportResponse {
    std::vector<std::int32_t> supported_alerts;
    std::vector<std::uint32_t> version_num;
    bool operator==(const AlertSupportResponse&) const = default;
};

struct Sport {
    std::uint32_t sport_fit_type = 0;      // plain
    std::uint32_t sport_fit_sub_type = 0;  // plain
    bool operator==(const Sport&) const = default;
};

struct ActivityAlertDetails {
    std::optional<std::uint32_t> total_distance;
    std::optional<std::uint32_t> total_time;
    std::optional<std::uint32_t> lap_time;
    std::optional<std::uint32_t> average_pace;
    std::optional<Sport> sport_type;
    std::optional<std::uint32_t> est_finish_time;
    std::optional<std::uint32_t> lap_number;
    std::optional<std::uint32_t> session_dist;
    std::optional<std::uint32_t> session_time;
    std::optional<std::uint32_t> local_time;
    std::optional<Sport> last_sport_type;
    std::optional<std::uint32_t> interval_dist;
    std::optional<std::uint32_t> interval_time;
    bool operator==(const ActivityAlertDetails&) const = default;
};

struct AlertDetails {
    std::optional<State> state;
    std::optional<Metrics> metrics;
    std::optional<Error> error;
    std::optional<CalibrationStatus> tilt_calibration;
    bool operator==(const AlertDetails&) const = default;
};

struct AlertNotification {
    std::vector<std::int32_t> alert_type;
    std::optional<ActivityAlertDetails> activity_details;
    std::optional<AlertDetails> details;  // field 1001
    bool operator==(const AlertNotification&) const = default;
};

struct EventSharingService {
    std::optional<SubscribeRequest> subscribe_request;
    std::optional<SubscribeResponse> subscribe_response;
    std::optional<AlertNotification> alert_notification;
    std::optional<AlertSupportRequest> support_request;
    std::optional<AlertSupportResponse> support_response;
    bool operator==(const EventSharingService&) const = default;
};

}  // namespace event_sharing

// ---- Launch-monitor service --------------------------------------------------------------------

inline constexpr std::int32_t WAKE_UP_READY = 1;

struct StatusRequest {
    bool operator==(const StatusRequest&) const = default;
};
struct StatusResponse {
    std::optional<State> state;
    bool operator==(const StatusResponse&) const = default;
};
struct WakeUpRequest {
    bool operator==(const WakeUpRequest&) const = default;
};
struct WakeUpResponse {
    std::optional<std::int32_t> status;  // 1 = ready
    bool operator==(const WakeUpResponse&) const = default;
};
struct TiltRequest {
    bool operator==(const TiltRequest&) const = default;
};
struct TiltResponse {
    std::optional<Tilt> tilt;
    bool operator==(const TiltResponse&) const = default;
};
struct StartTiltCalibrationRequest {
    bool operator==(const StartTiltCalibrationRequest&) const = default;
};
struct StartTiltCalibrationResponse {
    std::optional<std::int32_t> status;
    bool operator==(const StartTiltCalibrationResponse&) const = default;
};
struct ResetTiltCalibrationRequest {
    std::optional<bool> should_reset;
    bool operator==(const ResetTiltCalibrationRequest&) const = default;
};
struct ResetTiltCalibrationResponse {
    std::optional<std::int32_t> status;
    bool operator==(const ResetTiltCalibrationResponse&) const = default;
};
struct ShotConfigRequest {
    std::optional<float> temperature;
    std::optional<float> humidity;
    std::optional<float> altitude;
    std::optional<float> air_density;
    std::optional<float> tee_range;  // tee distance in metres
    bool operator==(const ShotConfigRequest&) const = default;
};
struct ShotConfigResponse {
    std::optional<bool> success;
    bool operator==(const ShotConfigResponse&) const = default;
};

struct Service {
    std::optional<StatusRequest> status_request;
    std::optional<StatusResponse> status_response;
    std::optional<WakeUpRequest> wake_up_request;
    std::optional<WakeUpResponse> wake_up_response;
    std::optional<TiltRequest> tilt_request;
    std::optional<TiltResponse> tilt_response;
    std::optional<StartTiltCalibrationRequest> start_tilt_cal_request;
    std::optional<StartTiltCalibrationResponse> start_tilt_cal_response;
    std::optional<ResetTiltCalibrationRequest> reset_tilt_cal_request;
    std::optional<ResetTiltCalibrationResponse> reset_tilt_cal_response;
    std::optional<ShotConfigRequest> shot_config_request;
    std::optional<ShotConfigResponse> shot_config_response;
    bool operator==(const Service&) const = default;
};

// ---- The envelope ------------------------------------------------------------------------------

struct Smart {
    std::optional<event_sharing::EventSharingService> event_sharing;  // field 30
    std::optional<Service> launch_monitor_service;                    // field 38
    bool operator==(const Smart&) const = default;
};

// The encoded envelope, without any length prefix; fields in the order of their numbers.
Bytes encode_smart(const Smart& message);

// Decodes an envelope. Unknown fields are skipped; a known field with another wire type than its
// schema gives, an unterminated varint, a truncated field or nesting deeper than 100 are errors.
std::expected<Smart, DecodeError> parse_smart(ByteView bytes);

// ---- What the client makes of a received envelope ----------------------------------------------

struct ShotValues {
    struct Club {
        float club_head_speed = 0;
        float face = 0;
        float path = 0;
        float attack_angle = 0;
        bool operator==(const Club&) const = default;
    };
    struct Swing {
        std::uint32_t back_swing_start = 0;
        std::uint32_t down_swing_start = 0;
        std::uint32_t impact = 0;
        std::uint32_t follow_through_end = 0;
        bool operator==(const Swing&) const = default;
    };
    struct Ball {
        float launch_angle = 0;
        float launch_direction = 0;
        float ball_speed = 0;
        float spin_axis = 0;
        float total_spin = 0;
        float back_spin = 0;  // total_spin × cos(spin_axis)
        float side_spin = 0;  // total_spin × sin(spin_axis)
        std::uint8_t spin_calculation_type = 0;  // 0 to 3; other values read as 2
        bool operator==(const Ball&) const = default;
    };

    std::optional<Club> club;
    std::optional<Swing> swing;
    std::optional<Ball> ball;
    std::uint32_t shot_id = 0;
    bool shot_type_flag = false;  // shot_type present and 1
    bool operator==(const ShotValues&) const = default;
};

struct DeviceErrorInfo {
    struct Tilt {
        float roll = 0;
        float pitch = 0;
        bool operator==(const Tilt&) const = default;
    };
    std::optional<Tilt> tilt;
    std::int32_t raw_code = 0;
    std::uint8_t code = 0;      // raw_code when 0 to 3, else 0
    std::uint8_t severity = 0;  // 1 or 2, else 0
    bool operator==(const DeviceErrorInfo&) const = default;
};

struct Decoded {
    struct SubscribeResponse {
        bool accepted = false;
        bool operator==(const SubscribeResponse&) const = default;
    };
    struct WakeUpResponse {
        std::int32_t status = 0;
        bool operator==(const WakeUpResponse&) const = default;
    };
    struct State {
        std::uint8_t state = 0;
        bool operator==(const State&) const = default;
    };
    struct StateAndError {
        std::uint8_t state = 0;
        DeviceErrorInfo error;
        bool operator==(const StateAndError&) const = default;
    };
    struct Shot {
        ShotValues values;
        bool operator==(const Shot&) const = default;
    };
    struct Error {
        DeviceErrorInfo error;
        bool operator==(const Error&) const = default;
    };
    struct TiltCalibration {
        std::int32_t status = 0;
        std::int32_t result = 0;
        bool operator==(const TiltCalibration&) const = default;
    };
    struct ShotConfigResponse {
        bool success = false;
        bool operator==(const ShotConfigResponse&) const = default;
    };
    // A launch-monitor-service message that is neither a wake-up nor a shot-configuration answer.
    struct OtherService {
        bool operator==(const OtherService&) const = default;
    };
    // Nothing the client uses.
    struct Ignored {
        bool operator==(const Ignored&) const = default;
    };

    using Kind = std::variant<SubscribeResponse, WakeUpResponse, State, StateAndError, Shot, Error,
                              TiltCalibration, ShotConfigResponse, OtherService, Ignored>;
    Kind kind;
    bool operator==(const Decoded&) const = default;
};

// The shot of a `Metrics` message, with the spin split into back and side spin (32-bit floats).
ShotValues shot_values(const Metrics& metrics);

// The device error of an `Error` message, with code and severity reduced to the known values.
DeviceErrorInfo device_error_info(const Error& error);

// Reduces one received envelope to what the client acts on; the first of these that applies:
// a subscribe answer; a notification without details (ignored); a shot (metrics present); a state
// 0 to 5, with the error when present; an error; a tilt calibration; else ignored. Without the
// event-sharing service: a wake-up answer, a shot-configuration answer, another service message,
// or ignored. Fails only when the bytes do not decode.
std::expected<Decoded, DecodeError> decode_smart(ByteView bytes);

// ---- Requests the client and the engine send ---------------------------------------------------

// Smart{event_sharing{subscribe_request{alerts: [{type: 8}]}}}: F2 01 06 0A 04 0A 02 08 08.
Bytes build_subscribe_request();

// Smart{launch_monitor_service{wake_up_request{}}}: B2 02 02 1A 00.
Bytes build_wake_up_request();

// Smart{launch_monitor_service{shot_config_request{tee_range}}}, the tee distance in metres.
Bytes build_shot_config_request(float tee_range_m);

// ---- Messages the device sends (for a simulated device) ----------------------------------------

// An alert notification of type 8 whose details hold `details`.
Bytes encode_alert(const event_sharing::AlertDetails& details);

// A shot: an alert whose details hold `metrics`.
Bytes encode_shot_alert(const Metrics& metrics);

// A device state, with an error when given.
Bytes encode_state_alert(std::int32_t state, const std::optional<Error>& error = std::nullopt);

// A device error alone.
Bytes encode_error_alert(const Error& error);

// The answer to the subscribe request: one alert status of type 8 with the given status
// (0 accepted, 1 refused).
Bytes encode_subscribe_response(std::int32_t subscribe_status);

// The answer to a wake-up (1 = ready).
Bytes encode_wake_up_response(std::int32_t status);

// The answer to a shot configuration.
Bytes encode_shot_config_response(bool success);

}  // namespace corvane::proto
