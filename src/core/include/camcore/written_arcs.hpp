// Circular moves as the controller reads them. A move gives only its end point and radius, each
// to four decimals, and the controller puts the centre where a circle of that radius joins the
// two written points. Where a fitted arc sweeps nearly half its circle, its ends lie nearly on a
// diameter and the centre so placed moves by many times the rounding of the texts (the square
// root of the radius less the half chord is steep there): the move then runs off the fitted arc,
// into the cam on one side of it. Halves of such an arc are well placed.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/nc_text.hpp"

namespace camcore::nc {

// The most a written arc may stray from its fitted circle (drawing units, millimetres): half a
// micrometre, half the allowance of the main road's arcs for what lies between and beyond their
// rows. Rounding alone moves a well-placed arc by a tenth of that.
constexpr double kMaxArcStray = 0.5e-3;

// How often one fitted arc is halved at most: 2^4 pieces leave no piece near half a circle.
constexpr int kMaxArcHalvings = 4;

// How much farther from the circle `fitted` than its ends the arc strays that a controller makes of
// a circular move from `from` to `to` with radius `radius` (the shorter arc, travelled in direction
// `travel`), read from their texts: its ends may lie off the fitted circle by the fit's own error
// where the path's pieces meet; what the placing of its centre adds shows between them. 0 where a
// text is no finite number (nothing to judge).
double written_arc_stray(const XY& from, const XY& to, const Number& radius, Turn travel, const Circle& fitted);

// `moves` from `start` with each arc whose written form strays more than `max_stray` from its
// fitted circle (`fitted[i]` for the move i; ignored for lines) cut at its middle into two arcs of
// that circle, and each half again while it strays, at most kMaxArcHalvings times. Moves that keep
// within it stay as they are, text for text.
std::vector<Move> split_straying_arcs(const XY& start, const std::vector<Move>& moves,
                                      const std::vector<Circle>& fitted, double max_stray);

}  // namespace camcore::nc
