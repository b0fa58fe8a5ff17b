// Chaining of path pieces (arcs and straight runs) end to start.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/geometry.hpp"
#include "camcore/path_records.hpp"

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

// One end of a piece of the pool: its start or its end.
struct PieceEnd {
    std::size_t piece;
    bool start;
};

// The same rule for pieces whose ends only `touches(a, b)` can compare (a PieceEnd each): at
// every step the remaining pieces are tried in ascending index, each with its start and then its
// end against the end the chain has reached, and the first that touches is taken. `touches` is
// asked exactly in that order, once per comparison, and its errors go on.
template <class Touches>
ChainResult chain_pieces_by(std::size_t n, std::size_t first, Touches&& touches) {
    if (first >= n) raise(ErrorKind::Index, "chain_pieces: first piece out of range");
    std::vector<std::size_t> remaining;
    for (std::size_t i = 0; i < n; ++i)
        if (i != first) remaining.push_back(i);
    ChainResult result;
    result.steps.push_back({first, false});
    PieceEnd end{first, false};
    while (!remaining.empty()) {
        std::size_t k = 0;
        bool forward = false;
        for (; k < remaining.size(); ++k) {
            forward = touches(end, PieceEnd{remaining[k], true});
            if (forward || touches(end, PieceEnd{remaining[k], false})) break;
        }
        if (k == remaining.size()) {
            result.broken = true;
            break;
        }
        const std::size_t piece = remaining[k];
        result.steps.push_back({piece, !forward});
        end = PieceEnd{piece, !forward};
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return result;
}

// The chained pieces as segments, each with its ends in the order travelled; the pieces below
// `arcs` are arcs, the others lines.
std::vector<Segment> chained_segments(const ChainResult& chain, const std::vector<Point>& starts,
                                      const std::vector<Point>& ends, std::size_t arcs);

}  // namespace camcore
