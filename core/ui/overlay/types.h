#pragma once
// The plain values the overlay windows share with the application object and the pages: points
// and rectangles on screen, which overlay window is meant, and the one window being moved by hand.
//
// Overlay coordinates are screen points from the top left corner of the screen that holds the
// overlays (the window layer's app screen), y downwards.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrin::ui {

namespace overlay {

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
};

// A rectangle by its corners.
struct Rect {
    Vec2 min, max;
    bool operator==(const Rect&) const = default;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 size() const { return {width(), height()}; }
    static Rect at(Vec2 pos, Vec2 size) { return {pos, pos + size}; }
};

}  // namespace overlay

// Which overlay window: the status overlay, tile overlay i (index into the settings'
// `tile_overlays`) or extension overlay i (index into the registered overlay kinds).
struct OverlayWindow {
    enum class Kind : uint8_t { Status, Tile, Extension };
    Kind kind = Kind::Status;
    std::size_t index = 0;  // 0 for the status overlay

    static constexpr OverlayWindow status() { return {}; }
    static constexpr OverlayWindow tile(std::size_t i) { return {Kind::Tile, i}; }
    static constexpr OverlayWindow extension(std::size_t i) { return {Kind::Extension, i}; }
    auto operator<=>(const OverlayWindow&) const = default;
};

namespace overlay {

// The overlay window being moved by hand.
struct Moving {
    OverlayWindow window;
    Vec2 drag;                 // pointer movement summed since the drag began (native mouse unknown)
    std::optional<Vec2> grab;  // native mouse position when the drag began
    Vec2 start;                // window position when the drag began
    std::optional<Vec2> at;    // window position now; none until the first frame of a drag
    bool operator==(const Moving&) const = default;

    // A move started from the overlay page: nothing dragged yet.
    static Moving of(OverlayWindow window) { return Moving{.window = window}; }
};

}  // namespace overlay

}  // namespace kestrin::ui
