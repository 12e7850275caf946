#include "core/num/num.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace kestrin {

namespace {

// Whether `value` lies exactly halfway between two texts of `decimals` decimals: value × 10^d is
// n + ½ exactly, which for a binary fraction means value × 2^(d + 1) is an odd whole number.
bool exact_half(unsigned decimals, double value) {
    if (decimals > 1100) return false;  // no double has a bit that far below the point
    const double scaled = std::ldexp(value, static_cast<int>(decimals) + 1);
    return std::abs(scaled) < 0x1p53 && std::trunc(scaled) == scaled && std::fmod(scaled, 2.0) != 0;
}

bool is_zero_text(const std::string& s) { return s.find_first_not_of("-0.") == std::string::npos; }

}  // namespace

namespace numtext {

std::string fixed(unsigned decimals, double value) {
    if (!std::isfinite(value)) return std::string(ABSENT);
    // fmt rounds the exact value to the nearest text and a tie to even; the next double away
    // from zero lies beyond the tie and below the next text, so a tie goes away from zero.
    if (exact_half(decimals, value))
        value = std::nextafter(value, value > 0 ? std::numeric_limits<double>::infinity()
                                                : -std::numeric_limits<double>::infinity());
    return fmt::format("{:.{}f}", value, decimals);
}

std::string plain(double value) {
    value += 0.0;
    if (!std::isfinite(value)) return std::string(ABSENT);
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

double round2(double value) { return std::round(value * 100.0) / 100.0; }
double round1(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace numtext

std::string num(unsigned decimals, double value) {
    std::string s = numtext::fixed(decimals, value);
    if (s.size() > 1 && s[0] == '-' && is_zero_text(s)) s.erase(0, 1);
    return s;
}

std::string directed(unsigned decimals, double value, std::string_view unit, std::string_view positive,
                     std::string_view negative) {
    if (!std::isfinite(value)) return std::string(ABSENT);
    std::string out = num(decimals, std::abs(value));
    const bool zero = is_zero_text(out);
    if (!unit.empty()) out.append(" ").append(unit);
    if (!zero) out.append(" ").append(value > 0 ? positive : negative);
    return out;
}

}  // namespace kestrin
