/*
 * Turns a shot shape into its English name, treating Straight on either axis as the part that adds
 * nothing to the text.
 */
#include "core/shape/shape.h"

#include <fmt/format.h>

#include <string_view>

namespace kestrin::shape {

namespace {

std::string_view direction_name(Direction d) {
    switch (d) {
        case Direction::Pull: return "Pull";
        case Direction::Push: return "Push";
        // Straight leaves the switch for the return below, which also answers for a value outside
        // the enumerators.
        case Direction::Straight: break;
    }
    return "Straight";
}

std::string_view curve_name(Curve c) {
    switch (c) {
        case Curve::Hook: return "Hook";
        case Curve::Draw: return "Draw";
        case Curve::Fade: return "Fade";
        case Curve::Slice: return "Slice";
        case Curve::Straight: break;
    }
    return "Straight";
}

}  // namespace

std::string Shape::name() const {
    // When both parts are straight, this line already answers, with the direction's own
    // "Straight".
    if (curve == Curve::Straight) return std::string(direction_name(direction));
    if (direction == Direction::Straight) return std::string(curve_name(curve));
    return fmt::format("{}-{}", direction_name(direction), curve_name(curve));
}

}  // namespace kestrin::shape
