// The records of a fitted path and what the core decides on them: the records of a scan, the
// angles of a drawn arc, and the texts written from them (the moves of a path with both code
// swaps, the information text, the point listing). Their chaining is tested in test_arc_chain.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "camcore/nc_text.hpp"
#include "camcore/path_records.hpp"
#include "test_support.hpp"

namespace nc = camcore::nc;
using camcore::PieceKind;
using camcore::Point;
using camtest::kNan;

TEST(PathPoint, OperatorsAsTheCallersWroteThem) {
    EXPECT_TRUE((Point{1.5, -2} == Point{1.5, -2}));
    EXPECT_TRUE((Point{0.0, -0.0} == Point{-0.0, 0.0}));  // signed zeros are equal
    EXPECT_FALSE((Point{kNan, 0} == Point{kNan, 0}));     // a NaN equals nothing
    EXPECT_TRUE((Point{kNan, 0} != Point{kNan, 0}));
    EXPECT_FALSE((Point{1, 2} == Point{1, std::nextafter(2.0, 3.0)}));
    const Point sum = Point{1.25, -3} + Point{0.5, 1};
    const Point diff = Point{1.25, -3} - Point{0.5, 1};
    EXPECT_EQ(sum.x, 1.75);
    EXPECT_EQ(sum.y, -2.0);
    EXPECT_EQ(diff.x, 0.75);
    EXPECT_EQ(diff.y, -4.0);
}

TEST(PathRecords, ArcAndLineOfAScanPiece) {
    const std::vector<Point> path{{3, 0}, {2, 2}, {0, 3}, {-5, 3}};
    const camcore::PointSpan rows = camcore::span_of(path);
    // A quarter of the circle of radius 3 about the origin, fitted from row 0 to row 2.
    const camcore::FittedArc a = camcore::fitted_arc(camcore::ArcPiece{0, 2, 0.0, 0.0, 3.0, 0.0, 90.0}, rows);
    EXPECT_EQ(a.center, (Point{0, 0}));
    EXPECT_EQ(a.radius, 3.0);
    EXPECT_EQ(a.start_angle, 0.0);
    EXPECT_EQ(a.end_angle, 90.0);
    EXPECT_EQ(a.start, (Point{3, 0}));
    EXPECT_EQ(a.end.x, 3 * std::cos(camcore::kPi / 2));  // the circle's point, not the row
    EXPECT_EQ(a.end.y, 3.0);
    EXPECT_EQ(a.start_smoothed, path[0]);
    EXPECT_EQ(a.end_smoothed, path[2]);
    const camcore::LinePiece l = camcore::line_piece(camcore::StraightPiece{2, 3}, rows);
    EXPECT_EQ(l.start, path[2]);
    EXPECT_EQ(l.end, path[3]);
}

TEST(PathRecords, DrawnArcAnglesRunCounterclockwise) {
    struct Case {
        double start, end, drawn_start, drawn_end;
    };
    for (const Case& c : std::initializer_list<Case>{
             {10, 40, 10, 40},
             {40, 10, 370, 400},  // clockwise: drawn from its end, both raised by a turn
             {10, -20, 340, 370},
             {90, -90, 90, 270},  // a half turn counter-clockwise stays as it is
             {350, 370, 350, 370},
             {25.5, 25.5, 25.5, 25.5},
             {0, -180, 0, 180},
         }) {
        double start = c.start, end = c.end;
        camcore::drawing_arc_angles(start, end, 360.0, 180.0);
        EXPECT_EQ(start, c.drawn_start) << c.start << " " << c.end;
        EXPECT_EQ(end, c.drawn_end) << c.start << " " << c.end;
    }
}

// ---------------------------------------------------------------- the moves of a path

namespace {

nc::Move arc(double x, double y, double radius, nc::Turn turn, bool reversed) {
    nc::Move m;
    m.kind = PieceKind::Arc;
    m.end = {x, y};
    m.radius = radius;
    m.turn = turn;
    m.reversed = reversed;
    return m;
}

nc::Move line(double x, double y) {
    nc::Move m;
    m.end = {x, y};
    return m;
}

}  // namespace

TEST(PathMotion, ArcCodeFollowsTheTravelAndTheSwap) {
    using nc::Turn;
    struct Case {
        Turn turn;
        bool reversed, swap;
        const char* code;
    };
    for (const Case& c : std::initializer_list<Case>{
             {Turn::Clockwise, false, false, "G02"},
             {Turn::Clockwise, true, false, "G03"},  // a clockwise arc travelled backwards
             {Turn::Counterclockwise, false, false, "G03"},
             {Turn::Counterclockwise, true, false, "G02"},
             {Turn::Clockwise, false, true, "G03"},  // g_code_reverse, or the arc program
             {Turn::Clockwise, true, true, "G02"},   // both swaps cancel
             {Turn::Counterclockwise, false, true, "G02"},
             {Turn::Counterclockwise, true, true, "G03"},
         }) {
        const std::string text = nc::path_motion({0, 0}, {1, 0}, {arc(0, 1, 1, c.turn, c.reversed)}, {9, 9}, c.swap);
        EXPECT_EQ(text, "G01 X=0.0000 Y=0.0000\nG01 X=1.0000 Y=0.0000\n" + std::string(c.code) +
                            " X=0.0000 Y=1.0000 CR=1.0000\nG01 X=9.0000 Y=9.0000\n");
    }
}

TEST(PathMotion, ProgramAndBlockFraming) {
    const std::vector<nc::Move> moves{line(2, -0.00004), arc(0, 2, 2, nc::Turn::Counterclockwise, false),
                                      arc(-2, 0, 2, nc::Turn::Clockwise, true)};
    const nc::XY from{"-1.25", 3.5}, start{2, 0}, to{-1.25, 3.5};
    const std::string motion =
        "G01 X=-1.25 Y=3.5000\nG01 X=2.0000 Y=0.0000\nG01 X=2.0000 Y=-0.0000\n"
        "G02 X=0.0000 Y=2.0000 CR=2.0000\nG02 X=-2.0000 Y=0.0000 CR=2.0000\n"
        "G01 X=-1.2500 Y=3.5000\n";
    // The arc program swaps the codes and counts its motion lines in the head.
    EXPECT_EQ(nc::arc_program(from, start, moves, to), nc::arc_program_head(6) + motion + "RET\n");
    // A diameter block moves under the polar transformation set up for its first row.
    const std::string block = nc::transmit_moves(from, start, moves, to, true);
    EXPECT_EQ(block, nc::transmit_open("-1.25") + motion + "TRAFOOF\n");
    EXPECT_EQ(nc::transmit_moves(from, start, {}, to, false),
              nc::transmit_open("-1.25") + "G01 X=-1.25 Y=3.5000\nG01 X=2.0000 Y=0.0000\nG01 X=-1.2500 Y=3.5000\n" +
                  "TRAFOOF\n");
}

TEST(PointsMoves, ValuesAndTextsGiveTheSameBlock) {
    const std::vector<double> x{0.0, -0.00004, 1.23456, kNan}, c{0.0, 359.99996, 0.00015, 12};
    std::vector<nc::AxisValues> texts;
    for (std::size_t i = 0; i < x.size(); ++i) texts.push_back({x[i], c[i]});
    const std::string block = nc::points_moves(x.data(), c.data(), x.size());
    EXPECT_EQ(block,
              "TRANS X=$AA_IM[X] C=$AA_IM[C]\nCOMPCAD\nX=0.0000 C=DC(0.0000)\nX=-0.0000 C=DC(360.0000)\n"
              "X=1.2346 C=DC(0.0001)\nX=nan C=DC(12.0000)\nCOMPOF\n");
    EXPECT_EQ(nc::points_moves(texts), block);
    EXPECT_EQ(nc::points_moves(nullptr, nullptr, 0), nc::points_moves({}));
}

// ---------------------------------------------------------------- the information text and the listing

TEST(ArcInfo, TitleRunsAndArcs) {
    EXPECT_EQ(nc::arc_info({}, {}), "拟合圆弧段信息\n\n\n圆弧段:\n");
    nc::ArcText a;
    a.start = {1.0, 2.0};
    a.end = {3, -4.123456};
    a.start_smoothed = {0.99994, 2.00006};
    a.end_smoothed = {"3.0000", "-4.1000"};  // texts the host made
    a.radius = 5;
    a.center = {0.5, -0.00004};
    a.start_angle = 350.0;
    a.end_angle = 370;
    const std::vector<nc::LineText> lines{{{-1.5, 0.0}, {12.25, 7.0}}, {{12.25, 7.0}, {0, 1}}};
    EXPECT_EQ(nc::arc_info(lines, {a, a}),
              "拟合圆弧段信息\n\n直线段:\n"
              "第 1 段 - 直线段起点坐标: [-1.5000, 0.0000], 直线段终点坐标: [12.2500, 7.0000]\n"
              "第 2 段 - 直线段起点坐标: [12.2500, 7.0000], 直线段终点坐标: [0.0000, 1.0000]\n"
              "\n圆弧段:\n"
              "第 1 段 - 标准起点坐标: [1.0000, 2.0000], 标准终点坐标: [3.0000, -4.1235], "
              "平滑起点坐标: [0.9999, 2.0001], 平滑终点坐标: [3.0000, -4.1000]\n"
              "          圆弧半径: 5.0000, 圆心坐标: [0.5000, -0.0000], 圆弧相对圆心角度范围: [350.0000, 370.0000]\n"
              "第 2 段 - 标准起点坐标: [1.0000, 2.0000], 标准终点坐标: [3.0000, -4.1235], "
              "平滑起点坐标: [0.9999, 2.0001], 平滑终点坐标: [3.0000, -4.1000]\n"
              "          圆弧半径: 5.0000, 圆心坐标: [0.5000, -0.0000], 圆弧相对圆心角度范围: [350.0000, 370.0000]\n");
}

TEST(PointListing, OneLinePerRow) {
    const nc::ListingRow row{{175.5, -0.00004}, 175.5, 359.99996, "0", -0.12345, kNan};
    EXPECT_EQ(nc::listing_line(17, row),
              "第 17 点 - 坐标: [175.5000, -0.0000], 绝对半径: 175.5000, 绝对角度: 360.0000, 绝对半径差值: 0, "
              "增量半径差值: -0.1235, 增量角度差值: nan\n");
}
