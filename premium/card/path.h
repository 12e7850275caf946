#pragma once
// Vector paths for the gapping card: a path builder with the usual rules, and the pen that glyph
// outlines are drawn into. The rasteriser fills and strokes the finished paths.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace premium::card::draw {

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// One drawing command; `Quad` takes two points (control, end), `Cubic` three, `Move` and `Line`
// one, `Close` none.
enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// A finished path: its commands and their points in order.
struct Path {
    std::vector<Verb> verbs;
    std::vector<Point> points;

    // The smallest box around every point (control points too): {min, max}. None for an empty
    // path or when any coordinate is not finite.
    std::optional<std::pair<Point, Point>> bounds() const;
};

// Builds a Path. A move right after a move replaces the pending start point; a segment after a
// close (or with no start at all) first starts a new contour at the last start point; a close
// with no open contour adds nothing; a final move without a segment is dropped.
class PathBuilder {
public:
    void move_to(Point p);
    void line_to(Point p);
    void quad_to(Point ctrl, Point to);
    void cubic_to(Point c1, Point c2, Point to);
    void close();
    // Takes the path out; the builder starts empty again.
    Path finish();

private:
    void start_segment();
    Path path_;
    Point start_{};
    bool pending_move_ = false;  // the last command is a move still without a segment
    bool open_ = false;          // a contour has segments and is not closed
};

// Receives glyph outlines (font space at the requested size, y upwards) and places them with the
// glyph's origin at (x0, y0) in output space (y downwards) into a builder shared by all glyphs
// of one text.
struct Pen {
    PathBuilder& path;
    float x0 = 0;
    float y0 = 0;

    void move_to(float x, float y) { path.move_to(at(x, y)); }
    void line_to(float x, float y) { path.line_to(at(x, y)); }
    void quad_to(float cx, float cy, float x, float y) { path.quad_to(at(cx, cy), at(x, y)); }
    void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        path.cubic_to(at(c1x, c1y), at(c2x, c2y), at(x, y));
    }
    void close() { path.close(); }

private:
    Point at(float x, float y) const { return {x0 + x, y0 - y}; }
};

}  // namespace premium::card::draw
