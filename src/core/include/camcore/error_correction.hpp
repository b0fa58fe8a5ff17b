// Correction of a closed contour by measured profile errors: each point's polar angle picks an
// error from a list of angular ranges (interpolated inside a range, else the value at the
// nearest range end around the circle), and the point moves by it along the contour's normal.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

// Unit normals on the left of the direction of travel of a closed contour whose last row is
// followed by its first: the tangent of row i is row i + 1 minus row i - 1, cyclically, divided
// by its length, turned by +90 degrees. A tangent of length 0 gives a NaN normal.
std::vector<Point> cyclic_left_normals(PointSpan pts);

// Polar angle of (x, y) about the origin in degrees, in [0, 360): degrees(atan2(y, x)), plus
// 360, modulo 360. The origin gives 0.
inline double polar_angle_0_360(double x, double y) { return floored_mod(to_degrees(std::atan2(y, x)) + 360.0, 360.0); }

// Distance between two directions around the circle, in [0, 180]: the smaller of
// (a - b) mod 360 and (b - a) mod 360, the first kept unless the second is smaller (so a NaN
// first value stays).
inline double circular_distance(double a, double b) {
    const double forward = reduce_turn(a - b, 360.0);
    const double backward = reduce_turn(b - a, 360.0);
    return backward < forward ? backward : forward;
}

// What decides the error at an angle.
struct ErrorPick {
    enum class Kind {
        None,          // no range: the error is 0
        Interpolated,  // `value`, inside range `record`
        StartError,    // the start error of range `record` as stored
        EndError,      // the end error of range `record` as stored
    };
    Kind kind = Kind::None;
    std::size_t record = 0;
    double value = 0.0;
};

// The choice of the error at `angle` (degrees, any value) from ranges read through `table`:
//
//   table.size()                             number of ranges
//   table.start_angle(k), table.end_angle(k)  range ends in degrees, as stored
//   table.start_error(k), table.end_error(k)  errors, as numbers (for interpolation)
//   table.touch_start_error(k), table.touch_end_error(k)
//                                             the stored error is taken as it is
//
// Every value is asked for at the moment the choice needs it, in a fixed order, so a table
// that cannot give one fails where a by-name lookup of that value would.
//
// The angle is reduced modulo 360 into [0, 360). The first range with
// start <= angle <= end (both as stored, not reduced) decides: its start error when it has no
// width, else the linear interpolation. Outside every range the nearest range end around the
// circle decides (strictly nearer only: the earlier range, and a range's start before its own
// end, keep ties); no range at all gives Kind::None.
template <class Table>
ErrorPick pick_error(double angle, const Table& table);

// The inside-a-range step of pick_error for an angle already reduced: true, with `pick` set,
// when a range holds the angle.
template <class Table>
bool pick_in_range(double angle, const Table& table, ErrorPick& pick) {
    const std::size_t n = table.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double start = table.start_angle(k);
        if (!(start <= angle)) continue;
        const double end = table.end_angle(k);
        if (!(angle <= end)) continue;
        const double width = end - start;
        pick.record = k;
        if (width == 0) {
            table.touch_start_error(k);
            pick.kind = ErrorPick::Kind::StartError;
            return true;
        }
        const double ratio = (angle - start) / width;
        const double e0 = table.start_error(k);
        const double e1 = table.end_error(k);
        pick.kind = ErrorPick::Kind::Interpolated;
        pick.value = e0 + (e1 - e0) * ratio;
        return true;
    }
    return false;
}

// The nearest-end step of pick_error for an angle already reduced.
template <class Table>
ErrorPick pick_nearest_end(double angle, const Table& table) {
    ErrorPick pick;
    double min_dist = INFINITY;
    const std::size_t n = table.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double start_dist = circular_distance(angle, table.start_angle(k));
        const double end_dist = circular_distance(angle, table.end_angle(k));
        if (start_dist < min_dist) {
            min_dist = start_dist;
            table.touch_start_error(k);
            pick.kind = ErrorPick::Kind::StartError;
            pick.record = k;
        }
        if (end_dist < min_dist) {
            min_dist = end_dist;
            table.touch_end_error(k);
            pick.kind = ErrorPick::Kind::EndError;
            pick.record = k;
        }
    }
    return pick;
}

template <class Table>
ErrorPick pick_error(double angle, const Table& table) {
    angle = floored_mod(angle, 360.0);
    ErrorPick pick;
    if (pick_in_range(angle, table, pick)) return pick;
    return pick_nearest_end(angle, table);
}

// One angular range with the error at each end, as numbers.
struct ErrorRange {
    double start_angle;
    double end_angle;
    double start_error;
    double end_error;
};

// ---------------------------------------------------------------- the error data file

// What the scan of an error data file asks of its host, each when the scan comes to it: the
// runtime's float() of a field (false, with the runtime's message in `failure`, for a text that
// is no number), the runtime's repr() of a field, a warning printed, and whether the file's
// ranges run clockwise (asked once per range read).
class ErrorFileHost {
public:
    virtual ~ErrorFileHost() = default;
    virtual bool to_float(std::string_view field, double& value, std::string& failure) = 0;
    virtual std::string repr(std::string_view field) = 0;
    virtual void warn(const std::string& text) = 0;
    virtual bool clockwise() = 0;
};

// The ranges of an error data file, given as its lines each with its line end (a byte-order
// mark at the start of the first is dropped). A line starting "A" after its white space is a
// range "A,start,end"; the line after it holds the errors at the start and the end, or one error
// for both. Ranges that cannot be read are skipped with a warning: a range line of other than
// three fields (the next line is read again), a field that is no finite number, a start below 0
// or an end of 360 or more, an error line of other than one or two fields (in these cases the
// error line is skipped too unless it is itself a range line); the scan stops at a range line
// without an error line. The ranges of a clockwise file are turned counter-clockwise (the old
// end the new start, 360 minus each angle). Ordered by their start angles, a stable sort.
std::vector<ErrorRange> scan_error_file(const std::vector<std::string_view>& lines, ErrorFileHost& host);

// A list of ranges whose values are all numbers, for picking the errors of many angles. Gives
// the same choice as pick_error over the same list, faster.
class ErrorRanges {
public:
    explicit ErrorRanges(std::vector<ErrorRange> ranges);

    ErrorPick pick(double angle) const;
    // The error a pick stands for.
    double value(const ErrorPick& pick) const;

    // The table interface of pick_error.
    std::size_t size() const { return ranges_.size(); }
    double start_angle(std::size_t k) const { return ranges_[k].start_angle; }
    double end_angle(std::size_t k) const { return ranges_[k].end_angle; }
    double start_error(std::size_t k) const { return ranges_[k].start_error; }
    double end_error(std::size_t k) const { return ranges_[k].end_error; }
    void touch_start_error(std::size_t) const {}
    void touch_end_error(std::size_t) const {}

private:
    std::vector<ErrorRange> ranges_;
    std::vector<double> ends_;    // start and end angle of each range in turn
    bool ends_in_circle_ = true;  // every end in [0, 360)
};

// pts[i] + errors[i] * normals[i], row by row.
std::vector<Point> move_along_normals(PointSpan pts, const std::vector<double>& errors, PointSpan normals);

}  // namespace camcore
