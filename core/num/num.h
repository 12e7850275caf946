#pragma once
// Number text: the one place where the figures the system shows and exports are formatted.
#include <string>
#include <string_view>

#include "core/text/texts.h"

namespace kestrin {

// What a figure that is not finite reads as: an absent value. Records from outside (the history,
// the simulator) may hold such figures; no text shows "inf" or "NaN".
inline constexpr std::string_view ABSENT = text::EN_DASH;

// Fixed notation with `decimals` decimals, an exact half rounded away from zero (2.5 is "3",
// 0.125 with two decimals "0.13"; 1.005 is stored just below and gives "1.00"), never "-0":
// -0.04 with one decimal is "0.0". A figure that is not finite is ABSENT.
std::string num(unsigned decimals, double value);

// A figure with a direction: its size as num writes it, then " unit" when a unit is given, then a
// blank and `positive` or `negative` by its sign ("3 yd R", "1.2 O"). A figure whose size is
// written as zero has no direction ("0 yd", "0.0"); one that is not finite is ABSENT.
std::string directed(unsigned decimals, double value, std::string_view unit, std::string_view positive,
                     std::string_view negative);

namespace numtext {

// Fixed notation with `decimals` decimals, rounded as num rounds but keeping a negative zero's
// sign. Not finite: ABSENT.
std::string fixed(unsigned decimals, double value);
// Shortest text that reads back to the same value, plain notation (no exponent), no fraction
// when whole: 120, 95.3, 0.0001; a negative zero is written 0. Not finite: ABSENT.
std::string plain(double value);
// value × 100 rounded half away from zero, ÷ 100.
double round2(double value);
// value × 10 rounded half away from zero, ÷ 10.
double round1(double value);

}  // namespace numtext
}  // namespace kestrin
