#pragma once
// Shot shape: a direction and a curve. How a shot is classified belongs to the shots explorer.
#include <cstdint>
#include <string>

namespace kestrin::shape {

enum class Direction : uint8_t { Pull, Straight, Push };
enum class Curve : uint8_t { Hook, Draw, Straight, Fade, Slice };

struct Shape {
    Direction direction = Direction::Straight;
    Curve curve = Curve::Straight;
    bool operator==(const Shape&) const = default;

    // English name: "Straight", the direction alone ("Pull"), the curve alone ("Fade"), or
    // both joined by "-" ("Push-Slice").
    std::string name() const;
};

}  // namespace kestrin::shape
