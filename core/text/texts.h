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

}  // namespace kestrin::text
