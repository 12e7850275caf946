#pragma once
// The system's byte-exact texts and symbols, written once. Code never retypes them.
#include <string_view>

namespace kestrin::text {

// Warning sign U+26A0 with the emoji variation selector U+FE0F, then two blanks.
inline constexpr std::string_view WARN = "\u26A0\uFE0F  ";
inline constexpr std::string_view EN_DASH = "\u2013";
inline constexpr std::string_view EM_DASH = "\u2014";
inline constexpr std::string_view ELLIPSIS = "\u2026";
inline constexpr std::string_view MINUS = "\u2212";
inline constexpr std::string_view APP_NAME = "Kestrin Connect";

// Error text of file operations in the data folder when there is no home folder to find it in.
inline constexpr std::string_view HOME_NOT_SET = "HOME not set";

// Log line tags, both eight characters wide so tagged messages start in one column.
inline constexpr std::string_view TAG_R10 = "[R10]   ";
inline constexpr std::string_view TAG_GSPRO = "[GSPro] ";
// Masks of the shareable log.
inline constexpr std::string_view MASK_HOME = "~";
inline constexpr std::string_view MASK_EMAIL = "<email>";

// Initial status texts of the launch monitor and the simulator link.
inline constexpr std::string_view R10_SEARCHING = "Searching for R10 \u2026";
inline constexpr std::string_view GSPRO_WAITING = "Waiting for GSPro \u2026";

// ---- Launch-monitor session ----
namespace r10 {
// Status texts (the initial one is R10_SEARCHING).
inline constexpr std::string_view STATUS_NOT_FOUND = "Not found \u2013 R10 on? iPhone Bluetooth off?";
inline constexpr std::string_view STATUS_HANDSHAKE = "Connected, handshake in progress \u2026";
inline constexpr std::string_view STATUS_NO_HANDSHAKE = "No handshake \u2013 confirm pairing dialog?";
inline constexpr std::string_view STATUS_ARMING = "Connected, arming \u2026";
inline constexpr std::string_view STATUS_READY = "Ready \u2013 hit away";
inline constexpr std::string_view STATUS_MEASURING = "Measuring shot \u2026";
inline constexpr std::string_view STATUS_STANDBY = "Standby \u2013 waking \u2026";
inline constexpr std::string_view STATUS_INTERFERENCE = "Interference test \u2026";
inline constexpr std::string_view STATUS_DEVICE_ERROR = "Device error";
inline constexpr std::string_view STATUS_LOST = "Connection lost \u2013 reconnecting \u2026";
// Device error texts by code.
inline constexpr std::string_view ERROR_UNKNOWN = "Unknown device error";
inline constexpr std::string_view ERROR_OVERHEATING = "R10 overheating";
inline constexpr std::string_view ERROR_SATURATED = "Radar saturated (too close to wall/net?)";
inline constexpr std::string_view ERROR_TILTED = "R10 is tilted \u2013 please level it{}";
inline constexpr std::string_view ERROR_TILT_DETAIL = " (Roll {}\u00B0, Pitch {}\u00B0)";
inline constexpr std::string_view SEVERITY_WARNING = "Warning";
inline constexpr std::string_view SEVERITY_SERIOUS = "Serious";
inline constexpr std::string_view SEVERITY_FATAL = "Fatal";
// Notification texts.
inline constexpr std::string_view ALERT_LOST = "R10 connection lost";
inline constexpr std::string_view ALERT_BATTERY_LOW = "R10 battery low ({} %)";
// Log lines.
inline constexpr std::string_view SEARCHING =
    "Searching for R10 \u2026 (switch it on; turn off iPhone Bluetooth so it doesn't grab the R10)";
inline constexpr std::string_view NOT_CONNECTED = "No R10 connected: {}";
inline constexpr std::string_view RETRYING = "Retrying in {} s \u2026";
inline constexpr std::string_view CONNECTED = "Bluetooth connected ({})";
inline constexpr std::string_view REGISTRATION_FAILED = "Registration failed: {}";
inline constexpr std::string_view BLUETOOTH_ERROR = "Bluetooth error: {}";
inline constexpr std::string_view LOST = "Lost connection to R10 \u2013 retrying in {} s \u2026";
inline constexpr std::string_view NO_HANDSHAKE =
    "\u26A0\uFE0F  No handshake from R10 after 30 s. Confirm the macOS pairing dialog or restart the R10.";
inline constexpr std::string_view BATTERY = "Battery: {} %";
inline constexpr std::string_view PROTOCOL_WARNING = "Protocol warning: {}";
inline constexpr std::string_view REGISTERED = "Registered, handshake in progress \u2026";
inline constexpr std::string_view HANDSHAKE_COMPLETE = "Handshake complete";
inline constexpr std::string_view READY = "\U0001F7E2 Ready \u2013 hit away";
inline constexpr std::string_view STANDBY = "Standby \u2013 waking R10 \u2026";
inline constexpr std::string_view INTERFERENCE = "Interference test running \u2026";
inline constexpr std::string_view DEVICE_ERROR_STATE = "\u26A0\uFE0F  R10 reports a device error (not armed)";
inline constexpr std::string_view SUBSCRIPTION_REJECTED = "\u26A0\uFE0F  R10 rejected the shot data subscription";
inline constexpr std::string_view TEE_SET = "Tee distance set ({} m)";
inline constexpr std::string_view TEE_REJECTED = "\u26A0\uFE0F  R10 rejected the tee distance (harmless)";
inline constexpr std::string_view TEE_NOT_SENT = "Could not send tee distance: {}";
inline constexpr std::string_view NO_BALL_DATA = "Swing #{} without ball data \u2013 not sent";
inline constexpr std::string_view NO_BALL_SPEED = "Swing #{} without ball speed \u2013 not sent";
inline constexpr std::string_view SHOT =
    "\u26F3 Shot #{}: ball {} mph | VLA {}\u00B0 | HLA {}\u00B0 | spin {} rpm, axis {}\u00B0";
inline constexpr std::string_view SHOT_CLUB = " | club {} mph, face {}\u00B0, path {}\u00B0, AoA {}\u00B0";
inline constexpr std::string_view SHOT_TEMPO = " | tempo {}:1 ({} s / {} s)";
inline constexpr std::string_view ERROR_CODE = "R10 error code {}{}";
inline constexpr std::string_view ERROR_CODE_TILT = ", Roll {}\u00B0, Pitch {}\u00B0";
inline constexpr std::string_view DEVICE_ERROR = "\u26A0\uFE0F  {} [{}]";
// The launch-monitor client's diagnostic lines.
inline constexpr std::string_view BLE_DIAG = "BLE: {}";
}  // namespace r10

// ---- Demo mode ----
namespace demo {
inline constexpr std::string_view STARTED = "Demo mode \u2013 simulating an R10";
inline constexpr std::string_view STATUS_READY = "Ready \u2013 hit away (demo)";
inline constexpr std::string_view DEVICE = "E4:51:2A:7C:19:0B";
inline constexpr std::string_view ENV = "PELLIMOR_DEMO";
inline constexpr std::string_view ENV_RANGE = "range";
}  // namespace demo

// Club name templates (interface texts, translated before "{n}" is filled in).
inline constexpr std::string_view CLUB_HYBRID = "{n}-Hybrid";
inline constexpr std::string_view CLUB_IRON = "{n}-Iron";
inline constexpr std::string_view CLUB_WOOD = "{n}-Wood";

}  // namespace kestrin::text
