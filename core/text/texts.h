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

}  // namespace kestrin::text
