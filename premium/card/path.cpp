/*
 * Records a vector path as verbs and points kept in step: a move or line adds one point, a
 * quadratic two, a cubic three, a close none. A move stays provisional until a segment follows, so
 * a finished path has no empty contour.
 */
#include "premium/card/path.h"

#include <algorithm>
#include <cmath>

namespace premium::card::draw {

std::optional<std::pair<Point, Point>> Path::bounds() const {
    if (points.empty()) return std::nullopt;
    Point lo = points.front();
    Point hi = lo;
    // Control points count too, so the box can exceed the curve: a quadratic from (0, 0) by (5,
    // 10) to (10, 0) peaks at y = 5, yet the box reaches 10.
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return std::pair{lo, hi};
}

void PathBuilder::move_to(Point p) {
    if (pending_move_) {
        path_.points.back() = p;
    } else {
        path_.verbs.push_back(Verb::Move);
        path_.points.push_back(p);
        pending_move_ = true;
    }
    start_ = p;
    open_ = false;
}

void PathBuilder::start_segment() {
    if (pending_move_) {
        pending_move_ = false;
        open_ = true;
        return;
    }
    if (!open_) {
        // After a close, or before any move: continue from the last start point.
        path_.verbs.push_back(Verb::Move);
        path_.points.push_back(start_);
        open_ = true;
    }
}

void PathBuilder::line_to(Point p) {
    start_segment();
    path_.verbs.push_back(Verb::Line);
    path_.points.push_back(p);
}

void PathBuilder::quad_to(Point ctrl, Point to) {
    start_segment();
    path_.verbs.push_back(Verb::Quad);
    path_.points.insert(path_.points.end(), {ctrl, to});
}

void PathBuilder::cubic_to(Point c1, Point c2, Point to) {
    start_segment();
    path_.verbs.push_back(Verb::Cubic);
    path_.points.insert(path_.points.end(), {c1, c2, to});
}

void PathBuilder::close() {
    if (!open_) return;
    path_.verbs.push_back(Verb::Close);
    open_ = false;
}

Path PathBuilder::finish() {
    if (pending_move_) {
        path_.verbs.pop_back();
        path_.points.pop_back();
    }
    // The reset also clears the flags; a leftover pending move would make the next move_to write
    // to the back of an empty list.
    Path out = std::move(path_);
    *this = PathBuilder{};
    return out;
}

}  // namespace premium::card::draw
