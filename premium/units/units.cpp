/*
 * Converts metres by the unit's factor before rounding; both range texts are built from the
 * single-value ones, so they round alike.
 */
#include "premium/units/units.h"

#include "core/num/num.h"
#include "core/text/texts.h"

namespace premium::units {

std::string Distance::whole(double metres) const { return kestrin::num(0, metres * factor); }

std::string Distance::side(double metres) const { return kestrin::directed(0, metres * factor, {}, "R", "L"); }

// Ends are neither sorted nor merged: in metres, 140.2 and 140.4 give "140–140".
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
