// Conjugate cam profiles: the envelope of the lines that a turning centre sends along C1's
// extreme tangent deflected by a pressure angle, and the trace of a two-armed swing lever whose
// first arm rests on C1. C1 stays fixed; its mate's rotation is simulated by turning the centre
// (or pivot) about the origin, clockwise by 2 pi k / num_steps at step k. Every formula follows
// numpy's order of operations.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// The instruction sets a direction scan can run on: the plain one everywhere, and the vector
// forms the processor has. Every one gives the same results.
enum class ScanKernel { Plain, Avx2, Avx512 };

// The kernels this processor runs, plain first, the widest last.
std::vector<ScanKernel> scan_kernels();

// The widest of scan_kernels(): the one the envelope uses.
ScanKernel best_scan_kernel();

// The largest polar angle, in (-pi, pi], of the points of `curve` seen from `o`. When some
// angles lie above 2.0 and some below -2.0 (radians), the points straddle the direction pi and
// the angles are taken in [0, 2 pi) instead (negative ones plus 2 pi), the largest is brought
// back into (-pi, pi]. A NaN angle wins. Only the winner's arctangent is taken, unless a point
// is not finite or sits on `o`.
// `kernel` must be one of scan_kernels().
double extreme_direction(PointSpan curve, Point o, ScanKernel kernel = best_scan_kernel());

// Outlier removal: the rows whose distance from the centroid (the running column sums over the
// rows, divided by the count) is below median distance * ratio, in order. When the median is 0
// the rows at distance 0 stay as well: they are the curve's only point. A NaN median removes
// every row.
std::vector<Point> drop_outliers(const std::vector<Point>& pts, double ratio);

// The conjugate curve C2 of `c1` (closed by close_path first) for the centre `o` at rotation
// angle 0: at every step the line through the turned centre along the extreme direction turned
// by -angle (centre left of C1's mean x) or +angle; neighbouring lines (the last with the
// first) meet in C2's points, unless their directions differ by less than about 1e-4 radian
// (|det| < 1e-4); then drop_outliers. An empty `c1` is an Index error. Polls for interruption.
std::vector<Point> conjugate_envelope(std::vector<Point> c1, Point o, double angle_deg, std::size_t num_steps,
                                      double dist_threshold_ratio);

// The points where the circle of radius `l1` about `o` crosses the segments of `curve`: one
// per segment whose ends lie on different sides (sign bit of distance - l1, so a point at
// exactly l1 is outside), in segment order, linearly interpolated by distance (the midpoint
// when the two distances differ by less than 1e-9). `dists` is scratch space.
void arm_crossings(PointSpan curve, Point o, double l1, std::vector<Point>& out, std::vector<double>& dists);

// The trace of the second arm's end P2 of a swing lever about the pivot `o` (at rotation angle
// 0) whose first arm, of length l1, rests on `c1` (closed by close_path first); the second arm,
// of length l2, stands angle_deg counter-clockwise from the first. One row per step: P2, or
// (NaN, NaN) when the step has no contact. The first contact is the first crossing; later ones
// are the crossing nearest the latest contact. Crossings with a non-finite coordinate are no
// contact; when no finite distance from the latest contact exists, the first crossing is
// taken. An empty `c1` is an Index error. Polls for interruption.
std::vector<Point> dual_arm_trace(std::vector<Point> c1, Point o, double l1, double l2, double angle_deg,
                                  std::size_t num_steps);

}  // namespace camcore
