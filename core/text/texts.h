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
inline constexpr std::string_view MIDDLE_DOT = "\u00B7";
inline constexpr std::string_view BULLET = "\u2022";
inline constexpr std::string_view RIGHT_ARROW = "\u2192";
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

// Club name templates (interface texts, translated before "{n}" is filled in).
inline constexpr std::string_view CLUB_HYBRID = "{n}-Hybrid";
inline constexpr std::string_view CLUB_IRON = "{n}-Iron";
inline constexpr std::string_view CLUB_WOOD = "{n}-Wood";


// ---- Shot recorder ----
namespace recorder {
inline constexpr std::string_view POSSIBLE_MISREAD = "\u26A0\uFE0F  Possible misread ({}) \u2013 the shot is left out of the stats.";
inline constexpr std::string_view NOT_DELIVERED = "Shot was not delivered to GSPro";
inline constexpr std::string_view SAVE_FAILED = "\u26A0\uFE0F  Could not save shot history: {}";
inline constexpr std::string_view RESULT_SAVE_FAILED = "Could not save GSPro's result: {}";
inline constexpr std::string_view NO_CLUB_GIVEN = "no club given";
inline constexpr std::string_view NO_SHOT_RECORDED = "no shot recorded at {} with number {}";
}  // namespace recorder

// ---- Simulator link ----
namespace gspro {
// Status texts of the simulator link.
inline constexpr std::string_view STATUS_WAITING = "Waiting for GSPro (Connect window open?)";
inline constexpr std::string_view STATUS_CONNECTED = "Connected ({})";
inline constexpr std::string_view STATUS_DISCONNECTED = "GSPro disconnected \u2013 reconnecting \u2026";
inline constexpr std::string_view STATUS_READ_ERROR = "Connection error \u2013 reconnecting \u2026";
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
inline constexpr std::string_view SENDING_HELD = "GSPro is back \u2013 sending the held shot ({:.0f} s late).";
inline constexpr std::string_view SENDING = "Sending shot to GSPro (ShotNumber {}) \u2026";
inline constexpr std::string_view NO_REPLY = "No direct reply from GSPro to the shot.";
inline constexpr std::string_view NO_ANSWER =
    "\u26A0\uFE0F  GSPro Connect doesn't answer \u2013 press Reset GSPro Connect in GSPro's settings.";
inline constexpr std::string_view BUFFER_OVERFLOW =
    "\u26A0\uFE0F  GSPro sent more than {} bytes without completing a reply \u2013 discarded.";
}  // namespace gspro

}  // namespace kestrin::text
