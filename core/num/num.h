#pragma once
// Number text: the one place where the figures the system shows and exports are formatted.
#include <string>

namespace kestrin {

// Fixed notation with `decimals` decimals (ties as the C library rounds the exact value),
// never "-0": -0.04 with one decimal is "0.0". Infinities and NaN are "inf", "-inf", "NaN".
std::string num(unsigned decimals, double value);

namespace numtext {

// Fixed notation with `decimals` decimals, rounded as num rounds but keeping a negative zero's sign.
std::string fixed(unsigned decimals, double value);
// Shortest text that reads back to the same value, plain notation (no exponent), no fraction
// when whole: 120, 95.3, 0.0001; a negative zero is written 0.
std::string plain(double value);
// value × 100 rounded half away from zero, ÷ 100.
double round2(double value);
// value × 10 rounded half away from zero, ÷ 10.
double round1(double value);

}  // namespace numtext
}  // namespace kestrin
