// Fuzz target: the polyline sampler (add_polyline_points with its bulge arcs, bulge_to_arc,
// describe_polyline) on every polyline of an ASCII DXF text. Each piece sampled alone gives the
// points the whole polyline gives for it, in order, and every point of a bulge piece lies on
// the circle bulge_to_arc names.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camcore/dxf_sampling.hpp"
#include "camcore/errors.hpp"
#include "fuzz_support.hpp"

namespace {

using camcore::Point;
using camcore::PolylineVertex;

const camcore::MessageSink kQuiet = [](const std::string&) {};

// The points of the piece from a to b alone, checked against its arc.
std::vector<Point> piece_points(const PolylineVertex& a, const PolylineVertex& b, const fuzz::Settings& s) {
    std::vector<Point> out;
    camcore::add_polyline_points({a, b}, false, s.offset, *s.segment_length, out, kQuiet);
    const Point from{a.x + s.offset.x, a.y + s.offset.y}, to{b.x + s.offset.x, b.y + s.offset.y};
    if (out.empty() || !fuzz::finite(from) || !fuzz::finite(to) || std::fabs(a.bulge) < 1e-10) return out;
    const camcore::BulgeArc arc = camcore::bulge_to_arc(from, to, a.bulge, kQuiet);
    if (!(arc.radius > 0) || !std::isfinite(arc.radius) || !fuzz::finite(arc.center)) return out;
    // The sampler's points are the centre plus the radius turned, each coordinate rounded to the
    // size of the circle: within rounding of that size of it. Their distance from the centre is
    // measured without squaring: a bulge near 1e308 gives a circle finite in every coordinate but
    // whose squares leave the range of doubles (camcore::distance would give inf).
    const double slack = 1e-9 * (std::fabs(arc.center.x) + std::fabs(arc.center.y) + arc.radius);
    for (const Point& p : out) {
        FUZZ_CHECK(fuzz::finite(p));
        FUZZ_CHECK(std::fabs(std::hypot(p.x - arc.center.x, p.y - arc.center.y) - arc.radius) <= slack);
    }
    return out;
}

void check_polyline(const std::vector<PolylineVertex>& v, bool closed, const fuzz::Settings& s) {
    std::vector<Point> whole;
    camcore::add_polyline_points(v, closed, s.offset, *s.segment_length, whole, kQuiet);
    if (whole.size() > fuzz::kMaxRows) return;
    std::vector<Point> pieces;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const std::vector<Point> p = piece_points(v[i], v[i + 1], s);
        pieces.insert(pieces.end(), p.begin(), p.end());
    }
    if (closed && v.size() >= 2) {
        const std::vector<Point> p = piece_points(v.back(), v.front(), s);
        pieces.insert(pieces.end(), p.begin(), p.end());
    }
    FUZZ_CHECK(whole.size() == pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        FUZZ_CHECK((whole[i].x == pieces[i].x || (whole[i].x != whole[i].x && pieces[i].x != pieces[i].x)) &&
                   (whole[i].y == pieces[i].y || (whole[i].y != whole[i].y && pieces[i].y != pieces[i].y)));

    camcore::DrawnEntity rec;
    camcore::describe_polyline(v, closed, s.offset, rec);
    FUZZ_CHECK(rec.start_step >= 0 || rec.start_step != rec.start_step);
    FUZZ_CHECK(rec.end_step >= 0 || rec.end_step != rec.end_step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Settings written;
    const std::vector<fuzz::DxfEntity> entities = fuzz::read_entities(fuzz::as_text(data, size), written);
    const fuzz::Settings s = fuzz::drawing_settings(entities, written);
    for (const fuzz::DxfEntity& e : entities) {
        if (e.type != "LWPOLYLINE" && e.type != "POLYLINE") continue;
        std::vector<PolylineVertex> v = e.type == "LWPOLYLINE" ? fuzz::lwpolyline_vertices(e.tags)
                                                               : fuzz::polyline_vertices(e);
        if (!fuzz::reader_vertices(v, fuzz::mirrored_plane(e.tags))) continue;
        const bool closed = (fuzz::tag_int(e.tags, 70) & 1) != 0;
        try {
            check_polyline(v, closed, s);
        } catch (const camcore::Error&) {
            // a count that is not finite, or too many points for one drawing: refused
        }
    }
    return 0;
}
