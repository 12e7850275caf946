#include "premium/units/units.h"

#include <cmath>

#include "core/num/num.h"
#include "core/text/texts.h"

namespace premium::units {

std::string Distance::whole(double metres) const { return kestrin::num(0, metres * factor); }

std::string Distance::side(double metres) const {
    const double r = std::round(metres * factor);
    if (r == 0) return "0";
    std::string out = kestrin::num(0, std::abs(r));
    out += r < 0 ? " L" : " R";
    return out;
}

std::string Distance::range(double a, double b) const {
    std::string out = whole(a);
    out += kestrin::text::EN_DASH;
    out += whole(b);
    return out;
}

std::string Distance::side_range(double a, double b) const {
    std::string out = side(a);
    out += ' ';
    out += kestrin::text::EN_DASH;
    out += ' ';
    out += side(b);
    return out;
}

}  // namespace premium::units
