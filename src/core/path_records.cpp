/*
 * Turns fitted path pieces into records that pair a piece's computed geometry with the path's own
 * points at its first and last rows, so both sets of ends are available side by side.
 */
#include "camcore/path_records.hpp"

#include <cmath>

#include "camcore/numeric.hpp"

namespace camcore {

// Angles stay in degrees in the record and are converted only to place the computed ends; e.g.
// centre (0,0), radius 2, start 90 gives a start point of about (0, 2).
FittedArc fitted_arc(const ArcPiece& piece, PointSpan path) {
    const double sa = to_radians(piece.start_angle), ea = to_radians(piece.end_angle);
    const Point center{piece.xc, piece.yc};
    const double r = piece.radius;
    return FittedArc{center,
                     r,
                     piece.start_angle,
                     piece.end_angle,
                     Point{center.x + r * std::cos(sa), center.y + r * std::sin(sa)},
                     Point{center.x + r * std::cos(ea), center.y + r * std::sin(ea)},
                     path[piece.first_row],
                     path[piece.last_row]};
}

LinePiece line_piece(const StraightPiece& piece, PointSpan path) {
    return LinePiece{path[piece.first_row], path[piece.last_row]};
}

}  // namespace camcore
