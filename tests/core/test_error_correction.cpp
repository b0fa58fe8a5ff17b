#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "camcore/error_correction.hpp"
#include "camcore/textfields.hpp"
#include "test_support.hpp"

using camcore::ErrorPick;
using camcore::ErrorRange;
using camcore::ErrorRanges;
using camtest::kNan;
using camtest::same_bits;

namespace {

// Whole-degree ends make ties between ranges common; the last ranges of some tables reach 360,
// lie reversed, or hold NaN, which sends the fast choice back to the by-the-book one.
std::vector<ErrorRange> random_ranges(std::mt19937& rng, int count, bool odd_ends) {
    std::uniform_int_distribution<int> whole(0, 359);
    std::vector<ErrorRange> r;
    for (int k = 0; k < count; ++k) {
        double a = whole(rng), b = whole(rng);
        if (a > b && k % 3 != 0) std::swap(a, b);  // a third may stay reversed
        r.push_back({a, b, 0.01 * k, -0.02 * k});
    }
    if (odd_ends && count > 1) {
        r[0].end_angle = 360.0;
        r[1].start_angle = (rng() % 2) != 0 ? kNan : -15.0;
    }
    return r;
}

}  // namespace

TEST(ErrorRanges, FastChoiceEqualsTheStepByStepOne) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(-400.0, 800.0);
    std::uniform_int_distribution<int> whole(-360, 720);
    for (int table = 0; table < 200; ++table) {
        const std::vector<ErrorRange> list = random_ranges(rng, 1 + table % 12, table % 4 == 0);
        const ErrorRanges ranges(list);
        for (int i = 0; i < 400; ++i) {
            const double angle = i % 2 == 0 ? any(rng) : static_cast<double>(whole(rng)) + (i % 4 == 1 ? 0.5 : 0.0);
            const ErrorPick fast = ranges.pick(angle);
            const ErrorPick slow = camcore::pick_error(angle, ranges);
            ASSERT_EQ(fast.kind, slow.kind) << "table " << table << " angle " << angle;
            ASSERT_EQ(fast.record, slow.record) << "table " << table << " angle " << angle;
            ASSERT_TRUE(same_bits(ranges.value(fast), ranges.value(slow)));
        }
    }
}

TEST(ErrorRanges, ChoicesAtTheEdges) {
    struct Case {
        std::vector<ErrorRange> ranges;
        double angle;
        ErrorPick::Kind kind;
        std::size_t record;
    };
    using K = ErrorPick::Kind;
    const std::vector<Case> cases = {
        {{}, 12.0, K::None, 0},
        {{{0, 90, 1, 2}}, kNan, K::None, 0},
        {{{0, 90, 1, 2}, {90, 180, 3, 4}}, 90.0, K::Interpolated, 0},  // the first holder decides
        {{{0, 90, 1, 2}, {180, 270, 3, 4}}, 135.0, K::EndError, 0},    // a tie keeps the earlier range
        {{{300, 30, 1, 2}}, 0.0, K::EndError, 0},                      // a reversed range holds nothing
        {{{30, 30, 1, 2}}, 390.0, K::StartError, 0},                   // no width: the start error
        {{{10, 20, 1, 2}, {340, 350, 3, 4}}, 0.0, K::StartError, 0},   // 10 away either way: the first
        {{{10, 20, 1, 2}, {200, 360, 3, 4}}, 3.0, K::EndError, 1},     // 360 is 3 away, across 0
    };
    for (const Case& c : cases) {
        const ErrorRanges ranges(c.ranges);
        const ErrorPick pick = ranges.pick(c.angle);
        EXPECT_EQ(pick.kind, c.kind) << "angle " << c.angle;
        EXPECT_EQ(pick.record, c.record) << "angle " << c.angle;
    }
}

TEST(CyclicLeftNormals, CircleAndDegenerateRows) {
    const auto ccw = camtest::arc_points(0, 0, 10, 0, 2 * camcore::kPi * 35 / 36, 36);
    const auto normals = camcore::cyclic_left_normals(camcore::span_of(ccw));
    for (std::size_t i = 0; i < ccw.size(); ++i) {
        EXPECT_NEAR(normals[i].x, -ccw[i].x / 10, 1e-12);
        EXPECT_NEAR(normals[i].y, -ccw[i].y / 10, 1e-12);
    }
    const std::vector<camcore::Point> one = {{3, 4}};
    EXPECT_TRUE(std::isnan(camcore::cyclic_left_normals(camcore::span_of(one))[0].x));
    EXPECT_TRUE(camcore::cyclic_left_normals(camcore::PointSpan{}).empty());
}

// ---------------------------------------------------------------- the error data file

namespace {

// The host side of the scan: plain decimals for float(), quotes for repr(), warnings and the
// direction questions recorded.
struct FakeHost final : camcore::ErrorFileHost {
    bool clockwise_answer = false;
    std::vector<std::string> warnings;
    int asked = 0;

    bool to_float(std::string_view field, double& value, std::string& failure) override {
        const std::string_view text = camcore::strip_space(field);
        if (text == "nan") {
            value = kNan;
            return true;
        }
        if (camcore::parse_plain_decimal(text, value)) return true;
        failure = "could not convert '" + std::string(field) + "'";
        return false;
    }
    std::string repr(std::string_view field) override { return "'" + std::string(field) + "'"; }
    void warn(const std::string& text) override { warnings.push_back(text); }
    bool clockwise() override {
        ++asked;
        return clockwise_answer;
    }
};

std::vector<std::string_view> lines_of(const std::string& text) {
    std::vector<std::string_view> out;
    const std::string_view all = text;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        end = end == std::string_view::npos ? all.size() : end + 1;
        out.push_back(all.substr(start, end - start));
        start = end;
    }
    return out;
}

void expect_ranges(const std::vector<ErrorRange>& got, const std::vector<ErrorRange>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].start_angle, want[k].start_angle) << k;
        EXPECT_EQ(got[k].end_angle, want[k].end_angle) << k;
        EXPECT_EQ(got[k].start_error, want[k].start_error) << k;
        EXPECT_EQ(got[k].end_error, want[k].end_error) << k;
    }
}

}  // namespace

TEST(ErrorFileScan, EveryLineKindInBothDirections) {
    const std::string text =
        "\xEF\xBB\xBF"
        "A,0,90\n0.02,0.05\n"
        "  A , 100 , 120\t\n 0.03\n"  // a range line after its white space; one error for both ends
        "A,1,2,3\n"                   // not three fields: the next line is read again
        "A,-10,90\n0.9\n"             // start below 0: its error line skipped
        "A,200,360\nA,150,170\n"      // end of 360; the next line is a range, not its error line
        "0.1,0.2,0.3\n"               // three errors: skipped with the range
        "A,300,30\n0.1,0.2\n"
        "A,10,20\n0.4,nan\n"  // not finite once read
        "A,250,359.9\n";      // no error line: the scan ends
    const std::vector<std::string> warnings{
        "警告：跳过格式错误的行 A,1,2,3",
        "警告：跳过无效角度范围 -10.0-90.0",
        "警告：跳过无效角度范围 200.0-360.0",
        "警告：跳过格式错误的误差值行 0.1,0.2,0.3\n",
        "警告：解析错误 not a finite number: 'nan' in line 14: 0.4,nan",
        "警告：文件格式错误，缺少误差值行",
    };
    FakeHost ccw;
    expect_ranges(camcore::scan_error_file(lines_of(text), ccw),
                  {{0, 90, 0.02, 0.05}, {100, 120, 0.03, 0.03}, {300, 30, 0.1, 0.2}});
    EXPECT_EQ(ccw.warnings, warnings);
    EXPECT_EQ(ccw.asked, 3);

    // A clockwise file's ranges turned round: the old end is the new start.
    FakeHost cw;
    cw.clockwise_answer = true;
    expect_ranges(camcore::scan_error_file(lines_of(text), cw),
                  {{240, 260, 0.03, 0.03}, {270, 360, 0.05, 0.02}, {330, 60, 0.2, 0.1}});
    EXPECT_EQ(cw.warnings, warnings);
}

TEST(ErrorFileScan, FieldErrorsAndTheOrder) {
    FakeHost host;
    // A bad number in a range line skips the error line, unless it is itself a range line; equal
    // start angles keep the file's order.
    expect_ranges(camcore::scan_error_file(lines_of("A,y,90\n A,100,120\n0.5\nA,100,110\n-0.5\nA,0,x\n1\n"), host),
                  {{100, 120, 0.5, 0.5}, {100, 110, -0.5, -0.5}});
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"警告：解析错误 could not convert 'y'",
                                                       "警告：解析错误 could not convert 'x'"}));
    FakeHost empty;
    EXPECT_TRUE(camcore::scan_error_file({}, empty).empty());
    EXPECT_EQ(empty.asked, 0);
}
