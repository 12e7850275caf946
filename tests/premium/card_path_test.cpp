/*
 * Runs drawing calls through a pen into a path builder and checks the verbs and points that come
 * out, then checks the bounding box of finished paths. A pen call is mapped from font space, the
 * builder applies its rules for moves and closes, and finish hands over the path that is compared.
 * The bounds test skips the pen and feeds the builder directly.
 */
#include "premium/card/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace premium::card::draw {
namespace {

using V = Verb;

// Verbs and points are two flat lists: a move or line owns one point, a quad two, a cubic three
// and a close none. The first case therefore expects 1 + 1 + 2 + 3 = 7 points for its five verbs.
struct BuilderCase {
    const char* name;
    std::function<void(Pen&)> draw;
    std::vector<Verb> verbs;
    std::vector<Point> points;
};

TEST(CardPath, PenMapsFontSpaceAndKeepsThePathBuilderRules) {
    // The pen's origin is (10, 100); font space has y upwards.
    const std::vector<BuilderCase> cases = {
        {"every command mapped",
         [](Pen& p) {
             p.move_to(1, 2);
             p.line_to(3, 4);
             p.quad_to(5, 6, 7, 8);
             p.curve_to(1, 1, 2, 2, 3, 3);
             p.close();
         },
         {V::Move, V::Line, V::Quad, V::Cubic, V::Close},
         {{11, 98}, {13, 96}, {15, 94}, {17, 92}, {11, 99}, {12, 98}, {13, 97}}},
        {"a move after a move replaces the start",
         [](Pen& p) {
             p.move_to(1, 1);
             p.move_to(2, 2);
             p.line_to(3, 3);
         },
         {V::Move, V::Line},
         {{12, 98}, {13, 97}}},
        {"a segment after a close starts again at the last start",
         [](Pen& p) {
             p.move_to(1, 1);
             p.line_to(2, 2);
             p.close();
             p.line_to(5, 5);
         },
         {V::Move, V::Line, V::Close, V::Move, V::Line},
         {{11, 99}, {12, 98}, {11, 99}, {15, 95}}},
        {"a close after a close adds nothing",
         [](Pen& p) {
             p.move_to(1, 1);
             p.line_to(2, 2);
             p.close();
             p.close();
         },
         {V::Move, V::Line, V::Close},
         {{11, 99}, {12, 98}}},
        {"a trailing move is dropped",
         [](Pen& p) {
             p.move_to(1, 1);
             p.line_to(2, 2);
             p.move_to(3, 3);
         },
         {V::Move, V::Line},
         {{11, 99}, {12, 98}}},
        {"a close with nothing open adds nothing", [](Pen& p) { p.close(); }, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathBuilder builder;
        // With origin (10, 100) a point becomes (10 + x, 100 - y), so (1, 2) lands on (11, 98).
        Pen pen{builder, 10, 100};
        c.draw(pen);
        Path path = builder.finish();
        EXPECT_EQ(path.verbs, c.verbs);
        EXPECT_EQ(path.points, c.points);
    }
}

TEST(CardPath, BoundsCoverEveryPointAndRejectNonFiniteOnes) {
    PathBuilder b;
    b.move_to({1, 5});
    b.quad_to({-3, 9}, {4, 2});
    auto box = b.finish().bounds();
    ASSERT_TRUE(box);
    // The box is the least and greatest x and y taken separately, so neither corner need be a
    // point of the path. The control point (-3, 9) counts although the curve does not reach it.
    EXPECT_EQ(box->first, (Point{-3, 2}));
    EXPECT_EQ(box->second, (Point{4, 9}));

    EXPECT_FALSE(Path{}.bounds());
    b.move_to({0, 0});
    b.line_to({std::numeric_limits<float>::infinity(), 1});
    EXPECT_FALSE(b.finish().bounds());
}

}  // namespace
}  // namespace premium::card::draw
