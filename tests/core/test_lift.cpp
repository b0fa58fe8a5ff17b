/*
 * Tests the profile and lift-table code. Profile lines are cleaned, then scanned into blocks: an
 * angle range kept as a grid, read back by index, paired with its values. Each block becomes angle
 * and radius pairs below 360, and lift tables are split and sampled into a contour with its
 * extremes. The helpers expand a grid, build a contour in the order the library needs (split, fill
 * angles, size the buffer, write), and turn a refused scan into its message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "camcore/lift.hpp"
#include "camcore/numeric.hpp"
#include "camcore/textfields.hpp"
#include "test_support.hpp"

using camcore::ErrorKind;
using camcore::Point;
using camtest::kind_of;
using camtest::kInf;
using camtest::kNan;

namespace {

// Reads value(i) for each of the grid's count indices so that a block's angles can be compared as
// a plain list.
std::vector<double> values_of(const camcore::ArangeGrid& g) {
    std::vector<double> out;
    for (std::size_t i = 0; i < g.count; ++i) out.push_back(g.value(i));
    return out;
}

}  // namespace

TEST(ProfileBlock, ValuesKeepTheirAnglesWhateverTheDirection) {
    // 400 down to 355: the values written for 400..360 go with their angles.
    const camcore::ArangeGrid angles = camcore::arange_grid(400, 355 - 1, -1);
    std::vector<double> values;
    for (int k = 0; k < 43; ++k) values.push_back(k);
    // Only 359..355 are below 360. Angle 359 is grid index 41, giving ((41 - 2) + 10) + 0.5 =
    // 49.5, and 358 takes index 42, giving 50.5. From 357 on, the index passes the last value, 42.
    const camcore::ProfileBlock b = camcore::profile_block(angles, values, true, 2.0, 10.0, 0.5);
    EXPECT_EQ(b.angles, (std::vector<double>{359, 358, 357, 356, 355}));
    // ((value - shift) + base) + meas; the last value repeated past the end of the list.
    EXPECT_EQ(b.radii, (std::vector<double>{49.5, 50.5, 50.5, 50.5, 50.5}));
    // An empty value list leaves nothing to pad with, so it is refused as a value error.
    EXPECT_EQ(kind_of([&] { camcore::profile_block(angles, {}, false, 0, 0, 0); }), ErrorKind::Value);
}

TEST(ProfileBlock, KeepsThePairsTheWholeRangeKeeps) {
    // Reference: the whole range written out, each value padded or cut to it, then the angles of
    // 360 or more dropped.
    auto reference = [](const std::vector<double>& angles, const std::vector<double>& values) {
        // The test !(a < 360) also drops NaN angles. min(i, size - 1) relies on every case below
        // giving at least one value.
        camcore::ProfileBlock b;
        for (std::size_t i = 0; i < angles.size(); ++i) {
            if (!(angles[i] < 360.0)) continue;
            b.angles.push_back(angles[i]);
            b.radii.push_back(((values[std::min(i, values.size() - 1)] - 0.25) + 10.0) + 0.5);
        }
        return b;
    };
    // The ranges cover ascending and descending steps, a step wider than the range, empty ranges,
    // ranges wholly at or above 360, fractions across 360 and huge magnitudes.
    const struct {
        double start, stop, step;
    } ranges[] = {
        {0, 360, 1},           {0, 361, 1},         {350, 370, 0.7}, {359.5, 360.5, 0.1}, {400, 300, -1},
        {360, 355, -0.3},      {361, 362, 1},       {-5, 5, 1e-3},   {0, 1, 2},           {359.99, 360.01, 0.01},
        {1e300, 1e301, 1e300}, {-1e15, 1e15, 1e13}, {370, 360, -1},  {0, 0, 1},           {720, -720, -7.5},
    };
    for (const auto& r : ranges) {
        const std::vector<double> whole = camcore::arange(r.start, r.stop, r.step);
        for (const std::size_t n_values : {std::size_t{1}, std::size_t{7}, whole.size() + 3}) {
            std::vector<double> values;
            for (std::size_t k = 0; k < n_values; ++k) values.push_back(0.125 * static_cast<double>(k));
            const camcore::ProfileBlock b = camcore::profile_block(camcore::arange_grid(r.start, r.stop, r.step),
                                                                   values, true, 0.25, 10.0, 0.5);
            const camcore::ProfileBlock want = reference(whole, values);
            EXPECT_EQ(b.angles, want.angles) << r.start << " " << r.stop << " " << r.step;
            EXPECT_EQ(b.radii, want.radii) << r.start << " " << r.stop << " " << r.step;
        }
    }
}

TEST(ProfileBlock, ALongRangeCostsOnlyThePairsKept) {
    // A mistyped start angle: ninety million angles in the range, 360 of them below 360. Written
    // out, the range alone took 720 MB, and room for a pair of each as much again.
    const std::vector<std::string_view> lines = {"A,90199999,  0,-1", "2.5"};
    const camcore::ProfileScan scan = camcore::scan_profile(lines, [](std::string_view t, double& v) {
        return camcore::parse_plain_decimal(t, v);
    });
    ASSERT_EQ(scan.blocks.size(), 1u);
    EXPECT_EQ(scan.blocks[0].angles.count, 90200000u);
    // With every added term zero, each radius is the single value 2.5, padded out.
    const camcore::ProfileBlock b = camcore::profile_block(scan.blocks[0].angles, scan.blocks[0].values, false, 0, 0,
                                                           0);
    ASSERT_EQ(b.angles.size(), 360u);
    EXPECT_EQ(b.angles.front(), 359.0);
    EXPECT_EQ(b.angles.back(), 0.0);
    EXPECT_EQ(b.radii, std::vector<double>(360, 2.5));
}

namespace {

struct Contour {
    std::vector<Point> points;
    camcore::LiftExtremes extremes;
};

// Rows are interleaved angle, value pairs, with stride 2 and count rows.size() / 2.
// lift_contour_rows must size the buffer before lift_contour writes through its data pointer.
Contour contour_of(const std::vector<double>& rows, double scale, bool clockwise, double step, double base) {
    camcore::LiftColumns cols{rows.data(), rows.data() + 1, 2, rows.size() / 2};
    const camcore::LiftSplit split = camcore::split_lift_table(cols, scale, clockwise);
    const std::vector<double> fill = split.fill_angles(step);
    Contour c;
    c.points.resize(camcore::lift_contour_rows(split, fill));
    c.extremes = camcore::lift_contour(cols, split, fill, base, c.points.data());
    return c;
}

}  // namespace

TEST(LiftContour, EmptyTableIsTheBaseCircleAndNoRowsAtAllIsAnError) {
    // An empty table at a fill step of 0.1 gives 3599 points on the base circle of radius 7. The
    // first point, at 0.1, carries both extremes.
    const Contour c = contour_of({}, 1.0, false, 0.1, 7.0);
    ASSERT_EQ(c.points.size(), 3599u);
    for (const Point& p : c.points) EXPECT_NEAR(std::hypot(p.x, p.y), 7.0, 1e-14);
    EXPECT_EQ(c.extremes.max_distance, 0.0);
    EXPECT_EQ(c.extremes.max_distance_angle, 0.1);
    // A fill step of 360 is a value error, and a zero step with a real table divides by zero.
    EXPECT_EQ(kind_of([] { contour_of({}, 1.0, false, 360.0, 7.0); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { contour_of({0, 1, 300, 1}, 1.0, false, 0.0, 7.0); }), ErrorKind::ZeroDivision);
}

TEST(LiftContour, ExtremesAreTheFirstInOutputOrderAndNanWins) {
    // Input order -10, 20, 5: the output runs 20, 5, (fill), 350.
    Contour c = contour_of({-10, 9, 20, 9, 5, 1}, 1.0, false, 1000.0, 0.0);
    EXPECT_EQ(c.extremes.max_distance_angle, 20.0);
    EXPECT_EQ(c.extremes.min_distance_angle, 5.0);
    // A NaN distance outranks every number for both extremes. The expected 350 is the row at -10,
    // taken one turn on.
    c = contour_of({0, 1, 10, 5, -10, kNan, -20, kNan}, 1.0, false, 1000.0, 0.0);
    EXPECT_TRUE(std::isnan(c.extremes.max_distance));
    EXPECT_EQ(c.extremes.max_distance_angle, 350.0);
    EXPECT_EQ(c.extremes.min_distance_angle, 350.0);
}

// ---------------------------------------------------------------- the profile file scan

namespace {

// Plain decimals only: the host's float() stands behind this in the binding.
bool read_plain(std::string_view text, double& v) { return camcore::parse_plain_decimal(text, v); }

// Runs each line through profile_line and drops empty results, so blank and comment-only lines
// never reach the scan.
std::vector<std::string_view> cleaned(const std::vector<std::string_view>& raw) {
    std::vector<std::string_view> out;
    for (std::string_view line : raw) {
        const std::string_view l = camcore::profile_line(line);
        if (!l.empty()) out.push_back(l);
    }
    return out;
}

// Returns the message of the value error the scan raises. An accepted scan yields "no error",
// which matches no expected text.
std::string error_text(const std::vector<std::string_view>& raw) {
    try {
        camcore::scan_profile(cleaned(raw), read_plain);
    } catch (const camcore::Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Value);
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(ProfileScan, BlocksRadiiAndShift) {
    // Trimming covers Unicode blanks and \r at either end, and everything from # on is cut.
    EXPECT_EQ(camcore::profile_line("  A, 0, 10, 5 # the nose \r"), "A, 0, 10, 5");
    EXPECT_EQ(camcore::profile_line("\u3000# only a comment"), "");
    // The heading before any tag is skipped, and tags are read in either case. G reads only its
    // first number, and the B written last wins.
    const camcore::ProfileScan s = camcore::scan_profile(cleaned({"heading, skipped", "b, 20", "A,0,10,5", "0.5",
                                                                  " 1.5", "2.5", "# c", "", "G,4.5,x", "a, 20, 20, 1",
                                                                  "-3", "B,21"}),
                                                         read_plain);
    EXPECT_EQ(s.base_radius, 21.0);  // the last one written counts
    EXPECT_EQ(s.meas_wheel_radius, 4.5);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(values_of(s.blocks[0].angles), (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(s.blocks[0].values, (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(values_of(s.blocks[1].angles), (std::vector<double>{20}));
    EXPECT_EQ(s.blocks[1].values, (std::vector<double>{-3}));
    // The first single-value block gives the shift of relative data.
    EXPECT_TRUE(s.has_shift);
    EXPECT_EQ(s.shift_amount, -3.0);
    EXPECT_FALSE(camcore::scan_profile(cleaned({"A,0,1,1", "1", "2"}), read_plain).has_shift);
}

TEST(ProfileScan, RefusalsNameTheLine) {
    struct Case {
        std::vector<std::string_view> lines;
        const char* text;
    };
    // Each message ends with the text of the line at fault. The cases are a short A line, a bare
    // B, a G with no number, an A field that is not a number or overflows, a value that is not a
    // number, an A with no values, and a file with no A line.
    for (const Case& c : std::initializer_list<Case>{
             {{"A,0,1", "1"}, "A 标记行格式错误: A,0,1"},
             {{"B"}, "B 标记行格式错误: B"},
             {{"g, wide"}, "G 标记行数值错误: g, wide"},
             {{"A,0,1,x", "1"}, "A 标记行数值错误: A,0,1,x"},
             {{"A,0,1e400,1", "1"}, "A 标记行数值错误: A,0,1e400,1"},  // not finite once read
             {{"A,0,1,1", "1", "x y"}, "无效的距离值: x y"},
             {{"A,0,10,1", "B,1"}, "A 标记行下没有找到距离数据: A,0,10,1"},
             {{"no blocks", "1"}, "未找到有效的 A 标记行"},
         }) {
        EXPECT_EQ(error_text(c.lines), c.text);
    }
}

TEST(ProfileScan, ANumberThatIsNotFiniteIsNamedWithItsPlace) {
    struct Case {
        std::vector<std::string_view> lines;
        const char* text;
    };
    // The host's float() reads these as numbers that are not finite.
    const auto read = [](std::string_view text, double& v) {
        if (text == "nan" || text == "inf") {
            v = text == "nan" ? kNan : kInf;
            return true;
        }
        return read_plain(text, v);
    };
    // The places of the lines in the file: comment and blank lines between them are not counted.
    const std::vector<std::size_t> places = {2, 5, 6, 9};
    // The lines go in uncleaned, so places maps line index to file place: "nan" is the fourth
    // line, reported at 9, "B,inf" at 6 and the A line at 2.
    for (const Case& c : std::initializer_list<Case>{
             {{"A,0,1,1", "1", "2", "nan"}, "无效的距离值: nan (第 9 行: 不是有限数)"},
             {{"A,0,1,1", "1", "B,inf"}, "B 标记行数值错误: B,inf (第 6 行: 不是有限数)"},
             {{"A,0,inf,1", "1"}, "A 标记行数值错误: A,0,inf,1 (第 2 行: 不是有限数)"},
             {{"A,0,1,1", "x"}, "无效的距离值: x"},  // no number at all: its text says enough
         }) {
        try {
            camcore::scan_profile(c.lines, read, places);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const camcore::Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Value);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}
