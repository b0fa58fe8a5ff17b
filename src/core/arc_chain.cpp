/*
 * Orders pieces, given by their start and end points, into one chain whose joints match exactly,
 * then turns that order into segments. chain_pieces first indexes every piece under the points it
 * touches and walks from piece to piece. chained_segments then reads each step's piece index and
 * direction back into segments.
 */
#include "camcore/arc_chain.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "camcore/errors.hpp"

namespace camcore {

namespace {

// A key holds the coordinates' exact bit patterns, so only points with identical coordinates meet,
// with no tolerance.
struct Key {
    std::uint64_t x, y;
    bool operator==(const Key& o) const { return x == o.x && y == o.y; }
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h ^= k.y + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

std::uint64_t bits_of(double v) {
    if (v == 0.0) v = 0.0;  // -0.0 equals 0.0, so both must share a key
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool has_nan(const Point& p) { return std::isnan(p.x) || std::isnan(p.y); }

Key key_of(const Point& p) { return Key{bits_of(p.x), bits_of(p.y)}; }

// Pieces that touch one point, in ascending index; `next` skips those already placed (a placed
// piece never returns to the pool, so the cursor only moves forwards).
struct Touching {
    std::vector<std::size_t> pieces;
    std::size_t next = 0;
};

}  // namespace

ChainResult chain_pieces(const std::vector<Point>& starts, const std::vector<Point>& ends, std::size_t first) {
    const std::size_t n = starts.size();
    if (ends.size() != n) raise(ErrorKind::Value, "chain_pieces: starts and ends differ in length");
    if (first >= n) raise(ErrorKind::Index, "chain_pieces: first piece out of range");

    std::unordered_map<Key, Touching, KeyHash> at;
    at.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // A point with a NaN coordinate is never indexed, and a NaN end finds no next piece, so
        // the chain breaks there.
        if (!has_nan(starts[i])) at[key_of(starts[i])].pieces.push_back(i);
        // A piece whose start and end coincide is listed only once under that point.
        if (!has_nan(ends[i]) && starts[i] != ends[i]) at[key_of(ends[i])].pieces.push_back(i);
    }

    std::vector<char> placed(n, 0);
    ChainResult result;
    result.steps.reserve(n);
    result.steps.push_back({first, false});
    placed[first] = 1;
    Point end = ends[first];

    for (std::size_t count = 1; count < n; ++count) {
        poll_every(count, 4096);
        std::size_t found = n;
        if (!has_nan(end)) {
            auto it = at.find(key_of(end));
            if (it != at.end()) {
                Touching& t = it->second;
                while (t.next < t.pieces.size() && placed[t.pieces[t.next]]) ++t.next;
                // The lowest-index unplaced piece at the end is taken, so at a branch the earlier
                // piece wins.
                if (t.next < t.pieces.size()) found = t.pieces[t.next];
            }
        }
        // When no unplaced piece touches the end, the chain stops and leaves the remaining pieces
        // out of steps.
        if (found == n) {
            result.broken = true;
            break;
        }
        // A piece met at its end is walked backwards: an end at (1,0) meeting a piece from (2,0)
        // to (1,0) continues from (2,0).
        const bool reversed = starts[found] != end;
        placed[found] = 1;
        result.steps.push_back({found, reversed});
        end = reversed ? starts[found] : ends[found];
    }
    return result;
}

std::vector<Segment> chained_segments(const ChainResult& chain, const std::vector<Point>& starts,
                                      const std::vector<Point>& ends, std::size_t arcs) {
    std::vector<Segment> segments;
    segments.reserve(chain.steps.size());
    for (const ChainStep& step : chain.steps) {
        const Point& s = starts[step.piece];
        const Point& e = ends[step.piece];
        // Indices below `arcs` are arcs, and a reversed step swaps the ends so each segment runs
        // along the chain.
        segments.push_back(Segment{step.piece < arcs ? PieceKind::Arc : PieceKind::Line, step.reversed ? e : s,
                                   step.reversed ? s : e, step.piece, step.reversed});
    }
    return segments;
}

}  // namespace camcore
