// Deviation of one contour from another, measured along the normals of the first at sample
// points and carried over onto a third contour.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/cubic_spline.hpp"
#include "camcore/geometry.hpp"

namespace camcore {

// Search points per sample, spread evenly over [-search_range, search_range] along the normal.
constexpr std::size_t kSearchPoints = 6000;

// Polar pairs with equal angles merged: ordered by angle (stably), every angle rounded to the
// nearest multiple of `tolerance` (halves to even), and the radii of equal rounded angles
// averaged in that order. The angles returned are the rounded ones; NaN angles merge into one
// last entry.
struct PolarTable {
    std::vector<double> theta, r;
};
PolarTable merge_equal_angles(const double* theta, const double* r, std::size_t n, double tolerance = 1e-10);

// numpy's linspace(0, n - 1, num).astype(int): num row indices from 0 to n - 1.
std::vector<std::size_t> sample_indices(std::size_t n, std::size_t num);

// The samples of the first contour: every row when it has at most `num` rows, else `num` rows
// picked by sample_indices (its first and last row among them).
std::vector<Point> deviation_samples(PointSpan rows, std::size_t num);

// The best match on one sample's search line.
struct Crossing {
    std::size_t index = 0;  // search point taken, 0 .. kSearchPoints - 1
    Point point{0, 0};      // that search point
    double deviation = 0;   // signed distance from the sample, positive along the normal
    bool out_of_range() const { return index == 0 || index == kSearchPoints - 1; }
};

// The search points point + t * normal of one sample, into x and y.
void search_line(Point point, Point normal, const std::vector<double>& t, double* x, double* y);

// The crossing among a sample's search points (x, y) with their polar radii r and angles theta:
// the first point whose |r - f2(theta)| is smallest (a NaN difference wins, as numpy's argmin
// has it). `scratch` holds kSearchPoints values.
Crossing best_match(Point point, Point normal, const double* x, const double* y, const double* theta, const double* r,
                    const CubicSpline& f2, double* scratch);

// Every sample's crossing, converting the search points natively (radians, counter-clockwise or
// clockwise) on several threads; polls for an interrupt from the calling thread only.
std::vector<Crossing> search_crossings(PointSpan samples, const std::vector<Point>& normals,
                                       const std::vector<double>& t, const CubicSpline& f2, bool clockwise);

// The first row nearest to p by Euclidean distance (a NaN distance wins, as numpy's argmin has
// it). `rows` must not be empty.
std::size_t nearest_row(PointSpan rows, Point p);

// For every row of `rows`, the vector of the nearest sample whose vector is finite (ties to the
// earlier sample; nearness and ties as nearest_row), or (0, 0) when no vector is finite. Split
// over threads for long runs.
std::vector<Point> nearest_sample_vectors(PointSpan rows, PointSpan samples, const std::vector<Point>& vectors);

// A sample whose crossing lies at an end of its search segment: the sample and its crossing, the
// rows of the two contours nearest to them (nearest_row's choice), its deviation and its polar
// angle in degrees.
struct OutOfRange {
    Point original1, original2, sampled1, sampled2;
    double error, x_position;
};

// What the crossings of the samples say, per sample in sample order.
struct DeviationTable {
    std::vector<Point> differences;        // (polar angle of the sample in degrees, signed deviation)
    std::vector<Point> vectors;            // the deviation times the sample's normal
    std::vector<OutOfRange> out_of_range;  // the samples out of range only
};

// The table of the samples' crossings; angles in [0, 360) counted clockwise or counter-clockwise
// from +X. `contour1` and `contour2` are the rows the out-of-range records are looked up in.
DeviationTable deviation_table(PointSpan samples, const std::vector<Point>& normals,
                               const std::vector<Crossing>& crossings, PointSpan contour1, PointSpan contour2,
                               bool clockwise);

// The common grid of `num` polar angles the contours are resampled on: 0, 2 pi / num, ... below
// 2 pi counter-clockwise; 2 pi, 2 pi - 2 pi / num, ... above 0 clockwise.
std::vector<double> common_angles(std::size_t num, bool clockwise);

}  // namespace camcore
