// Lift tables turned into cam contours: the blocks of a lift profile file paired with their
// angles, and a table of (angle, lift) rows closed over one turn with a base circle.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

// ---------------------------------------------------------------- lift profile files

// A line of a lift profile file as the scan reads it: cut before its first "#" and stripped of
// white space (str.strip()); empty when nothing is left.
std::string_view profile_line(std::string_view raw);

// The ranges and values of a lift profile file. An "A,start,end,step" line opens a block whose
// values are the lines up to the next marker line; "B,<base radius>" and "G,<measuring wheel
// radius>" set the two radii (the last one written counts); markers in either letter case, other
// fields ignored, lines outside a block skipped. The first block of a single value gives the shift
// of relative data.
struct ProfileRange {
    ArangeGrid angles;  // the whole range (numpy's arange from start to end + step)
    std::vector<double> values;
};
struct ProfileScan {
    double base_radius = 0.0;
    double meas_wheel_radius = 0.0;
    bool has_shift = false;
    double shift_amount = 0.0;
    std::vector<ProfileRange> blocks;
};

// Reads one number of the file: its value, or false when the text is no number.
using NumberReader = std::function<bool(std::string_view text, double& value)>;

// Scans the cleaned, non-empty lines of a lift profile file (see profile_line), polling for
// interruption. A marker line with too few fields, a field or value that is no number or not a
// finite one, a block without values and a file without blocks are Value errors naming the
// line. `line_numbers`, when given, holds the place of each line in the file (counted from 1):
// a number that is read but not finite is refused with its place, since its text alone ("nan")
// does not tell which of many lines it is.
ProfileScan scan_profile(const std::vector<std::string_view>& lines, const NumberReader& read_number,
                         const std::vector<std::size_t>& line_numbers = {});

// ---------------------------------------------------------------- lift profile blocks

// One block of a lift profile file as (angle, radius) pairs. `angles` is the block's whole
// range (numpy's arange from start to end + step). The values are padded with the last one,
// or cut, to the length of that whole range, and only then are the pairs whose angle is 360 or
// more dropped, so every value keeps the angle written for it whatever the direction of the
// range. radius = ((value - shift) + base) + meas, the shift applied only when `shifted`.
// `values` must not be empty. Time and memory go with the pairs kept, not with the whole range
// (a mistyped end angle may make it long).
struct ProfileBlock {
    std::vector<double> angles;
    std::vector<double> radii;
};
ProfileBlock profile_block(const ArangeGrid& angles, const std::vector<double>& values, bool shifted, double shift,
                           double base, double meas);

// ---------------------------------------------------------------- lift table to contour

// Largest lift difference (exclusive) across which the gap between the end of the positive
// part and the start of the wrapped negative part is bridged at constant lift.
constexpr double kLiftGapThreshold = 0.001;

// The two columns of a lift table, read in place: row i has its angle at angle[i * stride] and
// its lift at lift[i * stride] (stride in elements).
struct LiftColumns {
    const double* angle = nullptr;
    const double* lift = nullptr;
    std::ptrdiff_t stride = 2;
    std::size_t rows = 0;
};

// A lift table split into its positive part (scaled angle >= 0) and its negative part (moved
// up by one turn), both in input order, after the rows outside [-360, 360) are dropped: the
// size of each part and the angles and lifts where the two meet. A missing part takes the
// lift of the other's end, so that the lifts on the two sides of the gap agree.
struct LiftSplit {
    double angle_scale = 1.0;
    bool clockwise = false;
    std::size_t positive_rows = 0, negative_rows = 0;
    double max_positive_angle = 0.0;
    double min_negative_angle = 360.0;
    double max_positive_distance = 0.0;
    double min_negative_distance = 0.0;

    // Whether the gap is bridged: it is open (strictly) and the lifts on its two sides differ
    // by less than kLiftGapThreshold.
    bool gap_filled() const;
    // The angles of the fill: numpy's arange from max_positive_angle + step up to (without)
    // min_negative_angle. None unless the gap is bridged.
    std::vector<double> fill_angles(double step) const;
};

// Angles are divided by `angle_scale` and negated when `clockwise`.
LiftSplit split_lift_table(const LiftColumns& table, double angle_scale, bool clockwise);

// Rows of the contour: the positive part, the fill, the negative part. No row at all is a
// Value error, as numpy's argmax of an empty array is.
std::size_t lift_contour_rows(const LiftSplit& split, const std::vector<double>& fill);

// The first row (in output order) holding the largest and the smallest lift, as numpy's
// argmax and argmin find them (the first NaN wins), with the angle of that row.
struct LiftExtremes {
    double max_distance = 0.0, max_distance_angle = 0.0;
    double min_distance = 0.0, min_distance_angle = 0.0;
};

// Writes the lift_contour_rows() rows of the contour into `out`: x = (d + base) cos(a),
// y = (d + base) sin(a), a the row's angle in radians (sine and cosine from sincos_each, within
// one unit in the last place); the fill rows take the lift where the positive part ends.
// Returns the extremes, which exclude the base radius.
LiftExtremes lift_contour(const LiftColumns& table, const LiftSplit& split, const std::vector<double>& fill,
                          double base_radius, Point* out);

}  // namespace camcore
