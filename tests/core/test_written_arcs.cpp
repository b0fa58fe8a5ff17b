#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camcore/numeric.hpp"
#include "camcore/written_arcs.hpp"

using camcore::kPi;
using camcore::Point;
namespace nc = camcore::nc;

namespace {

nc::XY written(Point p) { return nc::XY{nc::Number(p.x), nc::Number(p.y)}; }

Point on(const camcore::Circle& c, double degrees) {
    const double a = degrees * kPi / 180;
    return Point{c.centre.x + c.radius * std::cos(a), c.centre.y + c.radius * std::sin(a)};
}

nc::Move arc_to(Point end, double radius, nc::Turn turn) {
    nc::Move m;
    m.kind = camcore::PieceKind::Arc;
    m.end = written(end);
    m.radius = nc::Number(radius);
    m.turn = turn;
    return m;
}

double value(const nc::Number& n) { return std::stod(n.text()); }

}  // namespace

// A circle off the origin whose written ends and radius are rounded to four decimals: a quarter
// arc keeps to it within the rounding, an arc of nearly half the circle runs micrometres off it.
TEST(WrittenArcs, StrayGrowsAsTheArcNearsHalfItsCircle) {
    const camcore::Circle c{Point{0.31415926, -0.27182818}, 35.39963};
    struct Case {
        double from, to;  // degrees, counter-clockwise
        double most;      // the largest stray expected
        double least;
    };
    for (const Case& k : {Case{10.0, 100.0, 0.1e-3, 0.0}, Case{1.0, 179.0, 1.0, 0.5e-3}}) {
        const double stray = nc::written_arc_stray(written(on(c, k.from)), written(on(c, k.to)), nc::Number(c.radius),
                                                   nc::Turn::Counterclockwise, c);
        EXPECT_LE(stray, k.most) << k.from << " to " << k.to;
        EXPECT_GE(stray, k.least) << k.from << " to " << k.to;
    }
}

// Where the pieces of the path meet, an end may lie off the arc's circle by the fit's error: that
// alone is no stray, and a short arc from such an end is not cut again and again.
TEST(WrittenArcs, AnEndOffTheCircleIsNotAStray) {
    const camcore::Circle c{Point{0, 0}, 50.0};
    const Point from = on(camcore::Circle{Point{0, 0}, 50.0 + 0.8e-3}, 0.0);  // 0.8 um outside
    const std::vector<nc::Move> moves{arc_to(on(c, 60.0), c.radius, nc::Turn::Counterclockwise)};
    EXPECT_LT(nc::written_arc_stray(written(from), moves[0].end, moves[0].radius, nc::Turn::Counterclockwise, c),
              nc::kMaxArcStray);
    const std::vector<nc::Move> out = nc::split_straying_arcs(written(from), moves, {c}, nc::kMaxArcStray);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].end.x.text(), moves[0].end.x.text());
}

// An arc of 174 degrees, travelled either way, is written as pieces on its circle that each keep
// to it; lines and well-placed arcs stay as they are, text for text.
TEST(WrittenArcs, StrayingArcsAreCutAtTheirMiddleOnTheFittedCircle) {
    const camcore::Circle c{Point{1.2345678, -0.5432109}, 35.39963};
    for (const nc::Turn turn : {nc::Turn::Counterclockwise, nc::Turn::Clockwise}) {
        const double sign = turn == nc::Turn::Counterclockwise ? 1.0 : -1.0;
        const Point start = on(c, 5.0);
        nc::Move line;
        line.end = written(on(c, 5.0 + sign * 0.0));
        const std::vector<nc::Move> moves{arc_to(on(c, 5.0 + sign * 40.0), c.radius, turn),
                                          arc_to(on(c, 5.0 + sign * 219.0), c.radius, turn), line};
        const std::vector<camcore::Circle> fitted{c, c, camcore::Circle{}};
        const std::vector<nc::Move> out = nc::split_straying_arcs(written(start), moves, fitted, nc::kMaxArcStray);
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out.front().end.x.text(), moves[0].end.x.text());
        EXPECT_EQ(out.back().kind, camcore::PieceKind::Line);
        nc::XY from = moves[0].end;
        for (std::size_t i = 1; i + 1 < out.size(); ++i) {
            const Point end{value(out[i].end.x), value(out[i].end.y)};
            EXPECT_NEAR(distance(end, c.centre), c.radius, 1e-4);
            EXPECT_EQ(out[i].radius.text(), moves[1].radius.text());
            EXPECT_LE(nc::written_arc_stray(from, out[i].end, out[i].radius, turn, c), nc::kMaxArcStray);
            from = out[i].end;
        }
        EXPECT_EQ(from.x.text(), moves[1].end.x.text());
        EXPECT_EQ(from.y.text(), moves[1].end.y.text());
    }
}

TEST(WrittenArcs, TextsThatAreNoNumbersAreLeftAlone) {
    const camcore::Circle c{Point{0, 0}, 10.0};
    nc::Move m = arc_to(on(c, 175.0), 10.0, nc::Turn::Counterclockwise);
    m.radius = nc::Number(std::nan(""));
    EXPECT_EQ(nc::written_arc_stray(written(on(c, 0.0)), m.end, m.radius, nc::Turn::Counterclockwise, c), 0.0);
    EXPECT_EQ(nc::split_straying_arcs(written(on(c, 0.0)), {m}, {c}, nc::kMaxArcStray).size(), 1u);
}
