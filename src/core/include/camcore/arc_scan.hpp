// The arc fitter's scan: cuts a path into circular arcs within a maximum error, straight runs
// within three times it (and their chords within twice it of every row), and bridges over rows
// from which nothing could be fitted.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// Largest turn of one arc about its fitted centre, in degrees. Past 180 degrees the end points
// and angles describe the other (shorter) arc, and every writer downstream would cut the wrong
// way round; close to 180 degrees the centre a controller derives from the end points and the
// radius (written with four decimals) drifts by up to tan(sweep/2) times the rounding. Longer
// stretches are cut into several arcs instead.
constexpr double kMaxArcSweepDeg = 170.0;

// Rows are indices into the scanned path; pieces chain: each starts on the row where the
// previous one ended.
struct ArcPiece {
    std::size_t first_row;
    std::size_t last_row;
    double xc, yc, radius;
    double start_angle, end_angle;  // degrees; end - start is the sweep, in [-180, 180]
};

struct StraightPiece {
    std::size_t first_row;
    std::size_t last_row;
};

struct ArcScan {
    std::vector<ArcPiece> arcs;
    // The straight pieces in their reported order: every straight run in path order, then one
    // segment per run of failed starts (a .. b bridged from row a to row b + 1). An end on row
    // N - 2 has been carried to row N - 1.
    std::vector<StraightPiece> straight;
    // Start rows from which no stretch passed either test, ascending.
    std::vector<std::size_t> failed_starts;
};

// Scans `points` from its first row: from each start the longest stretch (of at least three
// rows) that passes the line test (more than 10 rows, weighted vertical error at most
// 3 * max_error, and every row within 2 * max_error of the chord from the stretch's first row to
// its last, the move that stands for it) or else the circle test (weighted radial error at most
// max_error, a travelled sweep of at most kMaxArcSweepDeg, and no row farther than 2 * max_error
// beyond the ends of the short arc between the end rows, the move that stands for it) is taken,
// and the next piece starts on its last row. A start from which nothing passes is a failed start.
// Polls for interruption.
//
// Rows that noise keeps from pruning get further screens once a start's stretch, or its exact
// refits so far, reach `thorough_rows` rows (the circle's least-squares screen once an exact refit
// from that start has failed, too); clean paths rarely get that far and skip their setup cost.
// The result does not depend on it (0 brings them in at once).
constexpr std::size_t kThoroughRows = 8192;
ArcScan scan_arcs(PointSpan points, double max_error, std::size_t thorough_rows = kThoroughRows);

// Sum of the signed angle steps between consecutive rows about (xc, yc), in degrees: how far
// the stretch turns about that centre, counter-clockwise positive.
double travelled_sweep_deg(PointSpan pts, double xc, double yc);

// The largest distance of a row of `pts` from the segment between its first and its last row
// (from the first row where the two coincide): how far the straight move between the ends strays
// from the rows it stands for. NaN when a distance is NaN; 0 for fewer than three rows.
double chord_stray(PointSpan pts);

// How far rows of `pts` lie beyond the ends of the short arc of the circle (xc, yc, r) from the
// direction of its first row to that of its last (the arc written for the stretch): the largest
// distance of a row outside that arc's angle from the nearer of its two ends; 0 when every row
// lies within its angle. NaN when a distance is NaN.
double arc_overrun(PointSpan pts, double xc, double yc, double r);

}  // namespace camcore
