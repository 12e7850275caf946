#include "core/num/num.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <vector>

namespace kestrin {

namespace numtext {

std::string fixed(unsigned decimals, double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return fmt::format("{:.{}f}", value, decimals);
}

std::string plain(double value) {
    value += 0.0;
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

double round2(double value) { return std::round(value * 100.0) / 100.0; }
double round1(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace numtext

std::string num(unsigned decimals, double value) {
    std::string s = numtext::fixed(decimals, value);
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace kestrin
