#pragma once
// The distance unit of the training views. The model keeps every distance in metres; a view
// converts with `factor` and writes the `label` after the number. Whole numbers are written
// without decimals, halves away from zero; side values are written as their magnitude and "L" or
// "R", or "0". A value that is not finite is written "–".
#include <string>
#include <string_view>

namespace premium::units {

struct Distance {
    std::string_view label;
    double factor = 1.0;
    bool operator==(const Distance&) const = default;

    static constexpr Distance metres() { return {"m", 1.0}; }
    static constexpr Distance yards() { return {"yd", 1.093613}; }
    // From the setting `meters`.
    static constexpr Distance of(bool meters) { return meters ? metres() : yards(); }

    // "a–b" (en dash, no spaces) of the converted whole numbers: "140–152".
    std::string range(double a, double b) const;
    // "a – b" (en dash between spaces) of two side texts: "3 L – 5 R".
    std::string side_range(double a, double b) const;
    // A side in metres as shown: the whole number of value × factor; "0", or the magnitude, a
    // space and "L" (negative) or "R" (positive).
    std::string side(double metres) const;
    // A whole number of the converted value (num: halves away from zero, never "-0").
    std::string whole(double metres) const;
};

}  // namespace premium::units
