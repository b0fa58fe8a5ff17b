// Fuzz target: the drawing checks on the records and points that an ASCII DXF text gives
// (LINE, ARC, CIRCLE, POINT and polylines sampled as the drawing reader samples them): the
// contour join (join_contour), then the enclosure of the origin by its chain (polar_enclosure).
// Every entity is in the contour or a stray, never both, and every chain point is a sampled point
// or an entity's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/errors.hpp"
#include "fuzz_support.hpp"

namespace {

using camcore::Point;

struct PointBits {
    std::size_t operator()(const Point& p) const {
        std::uint64_t x, y;
        std::memcpy(&x, &p.x, sizeof x);
        std::memcpy(&y, &p.y, sizeof y);
        return static_cast<std::size_t>(x * 0x9E3779B97F4A7C15ull ^ y);
    }
};
struct SameBits {
    bool operator()(const Point& a, const Point& b) const { return std::memcmp(&a, &b, sizeof a) == 0; }
};

void check_join(const fuzz::Drawing& d, const camcore::ContourJoin& join) {
    const std::size_t m = d.entities.size();
    std::vector<int> seen(m, 0);
    for (const std::size_t e : join.contour) {
        FUZZ_CHECK(e < m);
        FUZZ_CHECK(seen[e] == 0);
        seen[e] = 1;
    }
    for (std::size_t k = 0; k < join.strays.size(); ++k) {
        const std::size_t e = join.strays[k];
        FUZZ_CHECK(e < m);
        FUZZ_CHECK(seen[e] == 0);
        seen[e] = 2;
        if (k > 0) FUZZ_CHECK(join.strays[k - 1] < e);
    }
    for (const camcore::Branch& b : join.branches)
        for (const std::size_t e : b.entities) FUZZ_CHECK(e < m);
    for (const camcore::ContourGap& g : join.gaps) FUZZ_CHECK(g.from.entity < m && g.to.entity < m);
    if (m > 0) FUZZ_CHECK(!join.contour.empty());

    std::unordered_set<Point, PointBits, SameBits> known(d.points.begin(), d.points.end());
    for (const camcore::DrawnEntity& e : d.entities) {
        known.insert(e.start);
        known.insert(e.end);
    }
    for (const Point& p : join.chain) FUZZ_CHECK(known.count(p) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Settings written;
    const std::vector<fuzz::DxfEntity> entities = fuzz::read_entities(fuzz::as_text(data, size), written);
    const fuzz::Settings s = fuzz::drawing_settings(entities, written);
    fuzz::Drawing d;
    try {
        for (const fuzz::DxfEntity& e : entities) {
            if (!fuzz::add_entity(e, s, d)) return 0;  // the reader refuses the drawing
            if (d.points.size() > fuzz::kMaxRows) return 0;
        }
    } catch (const camcore::Error&) {
        return 0;  // a count that is not finite, or too many points: refused
    }
    const camcore::PointSpan points = camcore::span_of(d.points);
    const camcore::ContourJoin join = camcore::join_contour(d.entities, points, *s.tolerance);
    check_join(d, join);
    camcore::polar_enclosure(camcore::span_of(join.chain), *s.tolerance);
    return 0;
}
