/*
 * Gathers the program's wording as inline constexpr views of literals, so no text is built at
 * start-up and the sources that include it share one definition of each. Entries with braces are
 * templates in fmt style: values go in by the order of the placeholders, so a change in their
 * number or order must also be made at the formatting call. Entries that begin with a blank or a
 * comma are tails to be joined to another text. State takes its first statuses from here, and demo
 * mode its device and the environment value it compares.
 */
#pragma once
// The system's byte-exact texts and symbols, written once. Code never retypes them.
#include <string_view>

namespace kestrin::text {

// Warning sign U+26A0 with the emoji variation selector U+FE0F, then two blanks.
inline constexpr std::string_view WARN = "\u26A0\uFE0F  ";
// Written as escapes, the two dashes and the minus sign stay distinguishable; as glyphs they look
// nearly alike, and none of them equals the ASCII hyphen.
inline constexpr std::string_view EN_DASH = "\u2013";
inline constexpr std::string_view EM_DASH = "\u2014";
// One character but three bytes in UTF-8, so size() of a text that holds it is no measure of its
// width on screen.
inline constexpr std::string_view ELLIPSIS = "\u2026";
// Number parsers expect the ASCII hyphen, so a figure written with this sign is for display and
// can't simply be read back.
inline constexpr std::string_view MINUS = "\u2212";
inline constexpr std::string_view MIDDLE_DOT = "\u00B7";
inline constexpr std::string_view PLUS_MINUS = "\u00B1";
inline constexpr std::string_view DEGREE = "\u00B0";
inline constexpr std::string_view BULLET = "\u2022";
inline constexpr std::string_view RIGHT_ARROW = "\u2192";
inline constexpr std::string_view UP_TRIANGLE = "\u25B2";
inline constexpr std::string_view APP_NAME = "Kestrin Connect";

// Error text of file operations in the data folder when there is no home folder to find it in.
inline constexpr std::string_view HOME_NOT_SET = "HOME not set";
// Why a data file is not read: something else than a regular file stands at its place.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";
// The shot history's file (core/history) cannot be read, or some of its lines.
inline constexpr std::string_view HISTORY_UNREADABLE = "History: shots.jsonl can't be read ({}), its shots are left out";
inline constexpr std::string_view HISTORY_SKIPPED = "History: {} line(s) of shots.jsonl can't be read, skipped and left in the file";

// Log line tags, both eight characters wide so tagged messages start in one column.
inline constexpr std::string_view TAG_R10 = "[R10]   ";
// Seven characters and one blank, against five and three for the R10 tag; a new tag has to be
// padded to eight as well.
inline constexpr std::string_view TAG_GSPRO = "[GSPro] ";
// Masks of the shareable log.
inline constexpr std::string_view MASK_HOME = "~";
// Contains no @, so a line that is masked a second time holds nothing address-like from the first
// pass.
inline constexpr std::string_view MASK_EMAIL = "<email>";

// Initial status texts of the launch monitor and the simulator link.
inline constexpr std::string_view R10_SEARCHING = "Searching for R10 \u2026";
// Differs from gspro::STATUS_WAITING, so storing that text for the first time counts as a change
// and publishes an event even if the code stays 0.
inline constexpr std::string_view GSPRO_WAITING = "Waiting for GSPro \u2026";

// ---- Launch-monitor session ----
namespace r10 {
// Status texts (the initial one is R10_SEARCHING).
inline constexpr std::string_view STATUS_NOT_FOUND = "Not found \u2013 R10 on? iPhone Bluetooth off?";
// set_r10_status compares the text as well as the code, so moving between two of these statuses
// publishes an event even under the same code.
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
// The closing placeholder has no blank before it because ERROR_TILT_DETAIL brings its own: "please
// level it (Roll 3°, Pitch 1°)". An empty value leaves no stray blank.
inline constexpr std::string_view ERROR_TILTED = "R10 is tilted \u2013 please level it{}";
inline constexpr std::string_view ERROR_TILT_DETAIL = " (Roll {}\u00B0, Pitch {}\u00B0)";
inline constexpr std::string_view SEVERITY_WARNING = "Warning";
inline constexpr std::string_view SEVERITY_SERIOUS = "Serious";
inline constexpr std::string_view SEVERITY_FATAL = "Fatal";
// Notification texts.
inline constexpr std::string_view ALERT_LOST = "R10 connection lost";
// Only braces are special to fmt, so the percent sign needs no doubling: 15 gives "R10 battery low
// (15 %)".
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
// The 30 s is fixed wording without a placeholder, so another waiting time has to be edited here
// by hand.
inline constexpr std::string_view NO_HANDSHAKE =
    "\u26A0\uFE0F  No handshake from R10 after 30 s. Confirm the macOS pairing dialog or restart the R10.";
inline constexpr std::string_view BATTERY = "Battery: {} %";
inline constexpr std::string_view PROTOCOL_WARNING = "Protocol warning: {}";
inline constexpr std::string_view REGISTERED = "Registered, handshake in progress \u2026";
inline constexpr std::string_view HANDSHAKE_COMPLETE = "Handshake complete";
// The log's counterpart of STATUS_READY. The symbol lies beyond U+FFFF and needs the eight-digit
// \U escape.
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
// Plain placeholders do no rounding, so the caller settles the decimals. Values are matched by
// position alone: swapping the VLA and HLA labels here would mislabel the figures without any
// error.
inline constexpr std::string_view SHOT =
    "\u26F3 Shot #{}: ball {} mph | VLA {}\u00B0 | HLA {}\u00B0 | spin {} rpm, axis {}\u00B0";
// Starts with its own separator, as SHOT_TEMPO does, so either can follow SHOT directly or be left
// off without a trace.
inline constexpr std::string_view SHOT_CLUB = " | club {} mph, face {}\u00B0, path {}\u00B0, AoA {}\u00B0";
// The ratio comes first, then the two durations: "tempo 3.0:1 (0.75 s / 0.25 s)".
inline constexpr std::string_view SHOT_TEMPO = " | tempo {}:1 ({} s / {} s)";
// The second placeholder touches the first, since ERROR_CODE_TILT opens with its own comma.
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
// Compared whole and case-sensitively by demo_session(); "Range" selects the sample shots instead.
inline constexpr std::string_view ENV_RANGE = "range";
}  // namespace demo

// Club name templates (interface texts, translated before "{n}" is filled in).
inline constexpr std::string_view CLUB_HYBRID = "{n}-Hybrid";
// A translation must keep "{n}" unchanged, though it may move it, or the number has nowhere to go.
// With 7 the English text reads "7-Iron".
inline constexpr std::string_view CLUB_IRON = "{n}-Iron";
inline constexpr std::string_view CLUB_WOOD = "{n}-Wood";


// ---- Shot recorder ----
namespace recorder {
inline constexpr std::string_view POSSIBLE_MISREAD = "\u26A0\uFE0F  Possible misread ({}) \u2013 the shot is left out of the stats.";
inline constexpr std::string_view NOT_DELIVERED = "Shot was not delivered to GSPro";
inline constexpr std::string_view SAVE_FAILED = "\u26A0\uFE0F  Could not save shot history: {}";
inline constexpr std::string_view RESULT_SAVE_FAILED = "Could not save GSPro's result: {}";
inline constexpr std::string_view NO_CLUB_GIVEN = "no club given";
// Takes the time text first, then the shot number, the pair by which a session shot is identified.
inline constexpr std::string_view NO_SHOT_RECORDED = "no shot recorded at {} with number {}";
}  // namespace recorder

// ---- Simulator link ----
namespace gspro {
// Status texts of the simulator link.
inline constexpr std::string_view STATUS_WAITING = "Waiting for GSPro (Connect window open?)";
// The value in brackets is part of the stored status, so a different one publishes a new event
// under an unchanged code.
inline constexpr std::string_view STATUS_CONNECTED = "Connected ({})";
inline constexpr std::string_view STATUS_DISCONNECTED = "GSPro disconnected \u2013 reconnecting \u2026";
inline constexpr std::string_view STATUS_READ_ERROR = "Connection error \u2013 reconnecting \u2026";
// Reads the same as r10::STATUS_LOST but is a separate entry, so either wording can change alone.
inline constexpr std::string_view STATUS_WRITE_ERROR = "Connection lost \u2013 reconnecting \u2026";
inline constexpr std::string_view STATUS_NO_ANSWER =
    "GSPro Connect doesn't answer \u2013 press Reset GSPro Connect in GSPro's settings";
// Notification text of a lost connection.
inline constexpr std::string_view ALERT_LOST = "GSPro connection lost";
// Log lines.
inline constexpr std::string_view INVALID_ADDRESS = "Invalid address {}: {}";
inline constexpr std::string_view WAITING =
    "Waiting for GSPro OpenConnect at {} ({}). Is GSPro running with its Connect window open?";
inline constexpr std::string_view CONNECTED = "\u2705 Connected to GSPro OpenConnect ({})";
inline constexpr std::string_view OUT = "OUT {}";
// Two blanks make this prefix as wide as "OUT ", so what follows starts in the same column in both
// directions.
inline constexpr std::string_view IN = "IN  {}";
inline constexpr std::string_view WRITE_LOST = "Lost connection to GSPro ({}) \u2013 reconnecting \u2026";
inline constexpr std::string_view PEER_CLOSED = "GSPro closed the connection \u2013 reconnecting \u2026";
inline constexpr std::string_view READ_ERROR = "Read error from GSPro ({}) \u2013 reconnecting \u2026";
inline constexpr std::string_view ANSWERS_AGAIN = "GSPro Connect answers again.";
inline constexpr std::string_view ACKNOWLEDGED = "GSPro acknowledged the shot ({})";
inline constexpr std::string_view PLAYER = "Player: {}, club: {}";
inline constexpr std::string_view REPORTED_ERROR = "\u26A0\uFE0F  GSPro reported error {}: {}";
inline constexpr std::string_view TEST_SHOT_DROPPED = "\u26A0\uFE0F  Test shot dropped \u2013 not connected to GSPro.";
inline constexpr std::string_view SHOT_REPLACED =
    "\u26A0\uFE0F  Shot dropped \u2013 a newer one came while GSPro wasn't connected.";
inline constexpr std::string_view HOLDING = "GSPro not connected \u2013 holding the shot for {} s \u2026";
inline constexpr std::string_view HOLD_EXPIRED = "\u26A0\uFE0F  Shot dropped \u2013 GSPro didn't come back within {} s.";
// Needs a floating-point value, since fmt rejects a precision for integers; 2.6 is shown as "3 s
// late".
inline constexpr std::string_view SENDING_HELD = "GSPro is back \u2013 sending the held shot ({:.0f} s late).";
inline constexpr std::string_view SENDING = "Sending shot to GSPro (ShotNumber {}) \u2026";
inline constexpr std::string_view NO_REPLY = "No direct reply from GSPro to the shot.";
inline constexpr std::string_view NO_ANSWER =
    "\u26A0\uFE0F  GSPro Connect doesn't answer \u2013 press Reset GSPro Connect in GSPro's settings.";
// The limit is a placeholder, so the text follows whatever number the caller passes.
inline constexpr std::string_view BUFFER_OVERFLOW =
    "\u26A0\uFE0F  GSPro sent more than {} bytes without completing a reply \u2013 discarded.";
}  // namespace gspro

}  // namespace kestrin::text
