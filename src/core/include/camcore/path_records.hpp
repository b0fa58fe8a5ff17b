// The records of a fitted path: the arcs and straight pieces the arc fitter cuts a path into,
// and the segments they become once chained end to start.
#pragma once

#include <cstddef>

#include "camcore/arc_scan.hpp"
#include "camcore/geometry.hpp"

namespace camcore {

// A fitted arc: its circle, its start and end angle in degrees (counter-clockwise from +X; end
// minus start is the sweep, negative for a clockwise arc), the circle's points at those angles,
// and the path rows it was fitted between, where it meets the pieces before and after it (its
// smoothed ends).
struct FittedArc {
    Point center;
    double radius;
    double start_angle, end_angle;
    Point start, end;
    Point start_smoothed, end_smoothed;
};

// A straight piece of the path, between two path rows.
struct LinePiece {
    Point start, end;
};

// The records of the pieces of a scan of `path` (the points the scan was made of).
FittedArc fitted_arc(const ArcPiece& piece, PointSpan path);
LinePiece line_piece(const StraightPiece& piece, PointSpan path);

enum class PieceKind { Arc, Line };

// One segment of a chained path: its kind, its ends in the order travelled, the piece it came
// from (its index in the pool that was chained) and whether it is travelled from the piece's end
// to its start.
struct Segment {
    PieceKind kind;
    Point start, end;
    std::size_t piece;
    bool reversed;
};

// The angles of an arc from `start` to `end` (degrees, either direction) as a drawing's ARC
// entity takes them, which always runs counter-clockwise: an end below the start is raised by a
// turn, and a sweep of more than half a turn is the clockwise record drawn from its end to its
// start, both raised by a turn so that the start stays below the end. Written for any number type
// with +, - and the comparisons, so that the host's own numbers keep their own arithmetic.
template <class Angle>
void drawing_arc_angles(Angle& start, Angle& end, const Angle& full_turn, const Angle& half_turn) {
    if (end < start) end = end + full_turn;
    if (end - start > half_turn) {
        Angle new_start = end;
        end = start + full_turn;
        start = new_start;
    }
}

}  // namespace camcore
