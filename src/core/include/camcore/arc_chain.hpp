// Chaining of path pieces (arcs and straight runs) end to start.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// One placed piece: its index in the pool and whether it is travelled from its end to its start.
struct ChainStep {
    std::size_t piece;
    bool reversed;
};

struct ChainResult {
    std::vector<ChainStep> steps;  // in chain order, the first piece first
    bool broken = false;           // true when pieces were left that touch nothing at the chain's end
};

// Chains the pieces (starts[i] -> ends[i]) beginning with piece `first`, taken forwards. At every
// step the lowest-indexed remaining piece that touches the current end point is taken: forwards
// when its start touches, otherwise reversed. Points touch only when both coordinates are equal
// (no tolerance; NaN touches nothing). Stops when every piece is placed or none touches.
ChainResult chain_pieces(const std::vector<Point>& starts, const std::vector<Point>& ends, std::size_t first);

}  // namespace camcore
