#include "camcore/road_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/offset.hpp"
#include "camcore/ordering.hpp"
#include "camcore/resample.hpp"

namespace camcore {

double joining_tolerance(double segment_length) {
    return (segment_length > 0 && std::isfinite(segment_length)) ? segment_length : 0.0;
}

namespace {

using Refusal = DrawingRefusal;

// ---------------------------------------------------------------- the drawing, step by step

// A reading without contour entities, another reader's empty array, arcs or circles without a
// positive radius.
Refusal entity_refusal(const DrawingReport* report, PointSpan points, DrawingVerdict& v) {
    if (report && report->entities.empty()) return Refusal::NoEntities;
    if (!report && points.size == 0) return Refusal::NoPoints;
    if (report) v.flat = nonpositive_radii(report->entities);
    return v.flat.empty() ? Refusal::None : Refusal::NonpositiveRadius;
}

// Numbers the road cannot compute with: a coordinate too large, a contour within one segment
// length across (every point within the joining tolerance of every other) or too small for the
// squares of its steps.
Refusal scale_refusal(PointSpan points, double tolerance, DrawingVerdict& v) {
    double largest = -1.0;
    v.lo = v.hi = points[0];
    for (const Point& p : points) {
        const double size = std::max(std::fabs(p.x), std::fabs(p.y));
        if (size > largest) {
            largest = size;
            v.point = p;
        }
        v.lo = {std::min(v.lo.x, p.x), std::min(v.lo.y, p.y)};
        v.hi = {std::max(v.hi.x, p.x), std::max(v.hi.y, p.y)};
    }
    if (largest > kMaxCoordinate) return Refusal::TooLarge;
    const double width = v.hi.x - v.lo.x, height = v.hi.y - v.lo.y;
    if (tolerance > 0 && std::hypot(width, height) <= tolerance) return Refusal::TooSmallForSegment;
    if (std::max(width, height) < kMinExtent) return Refusal::TooSmall;
    return Refusal::None;
}

// The contour joined from the drawn pieces: branches, strays and gaps are refused in that order.
Refusal join_refusal(const DrawingReport& report, PointSpan points, DrawingVerdict& v) {
    v.join = join_contour(report.entities, points, v.tolerance);
    v.chain = std::move(v.join.chain);
    v.join.chain.clear();
    if (!v.join.branches.empty()) return Refusal::Branches;
    if (!v.join.strays.empty()) return Refusal::Strays;
    if (!v.join.gaps.empty()) return Refusal::Gaps;
    return Refusal::None;
}

Refusal far_refusal(PointSpan points, DrawingVerdict& v) {
    const FarPoint far = far_point(points);
    if (far.distance == 0) return Refusal::None;
    v.point = far.at;
    v.distance = far.distance;
    v.median = far.median;
    return Refusal::FarPoint;
}

Refusal enclosure_refusal(DrawingVerdict& v) {
    using Kind = Enclosure::Kind;
    v.enclosure = polar_enclosure(span_of(v.chain), v.tolerance);
    switch (v.enclosure.kind) {
        case Kind::Through: return Refusal::Through;
        case Kind::Outside: return Refusal::Outside;
        case Kind::Folds: return Refusal::Folds;
        case Kind::Encloses: return Refusal::None;
    }
    return Refusal::None;
}

// More samples than the road allows along the contour, or along the wheel-centre path.
Refusal samples_refusal(double wheel_radius, DrawingVerdict& v) {
    if (v.tolerance == 0) return Refusal::None;
    const RoadSamples s = road_samples(span_of(v.chain), v.tolerance, wheel_radius);
    v.length = s.length;
    v.on_contour = s.contour > kMaxContourSamples;
    v.samples = v.on_contour ? s.contour : std::max(s.offset, s.path);
    v.limit = v.on_contour ? kMaxContourSamples : kMaxPathSamples;
    return v.samples > v.limit ? Refusal::TooManySamples : Refusal::None;
}

// Fewer rows in the offset run than its smoothing spline takes. Only a segment length above a
// third of the curve parameter's turn can give so few (the run takes at least 1 / segment_length).
Refusal few_samples_refusal(PointSpan points, DrawingVerdict& v) {
    if (v.tolerance == 0 || std::floor(1.0 / v.tolerance) + 1 >= kMinOffsetSamples) return Refusal::None;
    const double samples = offset_run_samples(points, v.tolerance);
    if (samples >= kMinOffsetSamples) return Refusal::None;
    v.length = closed_path_length(span_of(v.chain));
    v.samples = samples;
    v.limit = kMinOffsetSamples;
    return Refusal::TooFewSamples;
}

bool structured(const DrawingReport* report) {
    return report && std::any_of(report->entities.begin(), report->entities.end(),
                                 [](const DrawnEntity& e) { return e.shape != EntityShape::Point; });
}

}  // namespace

DrawingVerdict drawing_verdict(const DrawingReport* report, PointSpan points, double segment_length,
                               double wheel_radius) {
    DrawingVerdict v;
    v.tolerance = joining_tolerance(segment_length);
    auto done = [&](Refusal r) {
        v.refusal = r;
        return r != Refusal::None;
    };
    if (done(entity_refusal(report, points, v))) return v;
    v.distinct = distinct_points(points);
    if (done(v.distinct < 3 ? Refusal::TooFewPoints : Refusal::None)) return v;
    if (done(scale_refusal(points, v.tolerance, v))) return v;
    // The contour in travel order: joined from the drawn entities, or, where only points are
    // known (another reader, a drawing of POINTs), in polar order as the road sorts them. A far
    // point is looked for before that order, which would merge the rest into a few points.
    if (structured(report)) {
        if (done(join_refusal(*report, points, v)) || done(far_refusal(span_of(v.chain), v))) return v;
    } else {
        if (done(far_refusal(points, v))) return v;
        v.chain = polar_order(points);
    }
    if (done(enclosure_refusal(v)) || done(samples_refusal(wheel_radius, v))) return v;
    done(few_samples_refusal(points, v));
    return v;
}

bool checkable_points(PointSpan points) {
    return std::all_of(points.begin(), points.end(),
                       [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

FarPoint far_point(PointSpan points) {
    // Squared distances: coordinates within kMaxCoordinate keep them finite.
    FarPoint out;
    std::vector<double> squares;
    squares.reserve(points.size);
    std::size_t farthest = 0;
    double most = -1.0;
    for (std::size_t i = 0; i < points.size; ++i) {
        const double r2 = points[i].x * points[i].x + points[i].y * points[i].y;
        if (std::isnan(r2)) continue;
        if (r2 > most) {
            most = r2;
            farthest = i;
        }
        squares.push_back(r2);
    }
    if (squares.empty()) return out;
    auto middle = squares.begin() + static_cast<std::ptrdiff_t>(squares.size() / 2);
    std::nth_element(squares.begin(), middle, squares.end());
    if (*middle > 0 && most > kFarFactor * kFarFactor * *middle)
        out = {points[farthest], std::sqrt(most), std::sqrt(*middle)};
    return out;
}

RoadSamples road_samples(PointSpan chain, double segment_length, double wheel_radius) {
    RoadSamples s;
    s.length = closed_path_length(chain);
    s.contour = static_cast<double>(chain.size);
    const double radius = (wheel_radius > 0 && std::isfinite(wheel_radius)) ? wheel_radius : 0.0;
    s.offset = std::floor(1.0 / offset_parameter_step(chain, segment_length)) + 1;
    s.path = std::floor((s.length + kTwoPi * radius) / segment_length) + 1;
    return s;
}

double fewest_contour_rows(double points, std::size_t entities) { return points - 2.0 * static_cast<double>(entities); }

bool beyond_contour_samples(double points, std::size_t entities, double segment_length, double limit) {
    return joining_tolerance(segment_length) > 0 && fewest_contour_rows(points, entities) > limit;
}

double offset_run_samples(PointSpan points, double segment_length) {
    std::vector<Point> rows(points.begin(), points.end());
    snap_to_x_axis(rows);
    const std::vector<std::size_t> order = polar_order(span_of(rows), true, false).rows;
    std::vector<Point> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(rows[i]);
    if (sorted.size() < 2) return 0.0;
    const std::vector<Point> equal = resample_closed(span_of(sorted), sorted.size() - 1);
    return std::floor(1.0 / offset_parameter_step(span_of(equal), segment_length)) + 1;
}

std::vector<StrayLayer> tally_strays(const std::vector<DrawnEntity>& entities, const ContourJoin& join,
                                     std::size_t named) {
    std::vector<std::string> contour_layers;
    for (std::size_t i : join.contour)
        if (std::find(contour_layers.begin(), contour_layers.end(), entities[i].layer) == contour_layers.end())
            contour_layers.push_back(entities[i].layer);
    auto is_contour_layer = [&](const std::string& layer) {
        return std::find(contour_layers.begin(), contour_layers.end(), layer) != contour_layers.end();
    };
    std::vector<StrayLayer> layers;
    auto layer_of = [&](const std::string& name) -> StrayLayer& {
        for (StrayLayer& l : layers)
            if (l.layer == name) return l;
        layers.push_back(StrayLayer{name, is_contour_layer(name), {}});
        return layers.back();
    };
    auto kind_of = [](StrayLayer& l, const std::string& type) -> StrayKind& {
        for (StrayKind& k : l.kinds)
            if (k.type == type) return k;
        l.kinds.push_back(StrayKind{type, 0, {}});
        return l.kinds.back();
    };
    for (std::size_t i : join.strays) {
        StrayLayer& l = layer_of(entities[i].layer);
        StrayKind& k = kind_of(l, entities[i].type);
        ++k.count;
        if (l.contours && k.named.size() < named) k.named.push_back(i);
    }
    std::stable_partition(layers.begin(), layers.end(), [](const StrayLayer& l) { return l.contours; });
    return layers;
}

// ---------------------------------------------------------------- the wheel

namespace {

// The wheel diameter 2 radius - fix, floored to 4 decimals.
double floored_diameter(double radius, double fix) { return std::floor((2 * radius - fix) * 1e4) / 1e4; }

}  // namespace

WheelVerdict wheel_verdict(PointSpan chain, double radius, double fix) {
    WheelVerdict w;
    if (!(radius > 0) || !std::isfinite(radius)) return w;  // no wheel to measure: the offset reports the values
    w.pockets = wheel_reach(chain, radius);
    if (deepest_material(w.pockets) <= kMaxMaterial) return w;
    w.fits = false;
    w.worst = w.pockets.front();
    for (const ReachPocket& p : w.pockets)
        if (p.depth > w.worst.depth) w.worst = p;
    w.cause = pocket_concavity(chain, w.worst);

    // The largest wheel that fits, no larger than the deepest hollow's corner lets in (the
    // points cannot show material finer than their spacing).
    const FittingWheel fitting = fitting_wheel(chain, kMaxMaterial, radius);
    w.fitting = fitting.radius;
    w.limit = fitting.limit;
    bool corner_sets = false;
    if (w.cause.corner) {
        const double corner = corner_fitting_radius(w.cause.angle, kMaxMaterial);
        corner_sets = corner < w.fitting;
        if (corner_sets) w.fitting = corner;
    }
    w.largest = floored_diameter(w.fitting, fix);

    // Another spot sets that wheel where the deepest one alone would let in a wheel whose
    // diameter reads larger.
    if (corner_sets || !fitting.limited || in_pocket(w.limit, w.worst.deepest, chain.size)) return w;
    const double alone = fitting_wheel(chain, kMaxMaterial, radius, w.worst.deepest).radius;
    w.set_elsewhere = floored_diameter(alone, fix) > w.largest;
    if (w.set_elsewhere) w.limit_cause = pocket_concavity(chain, w.limit);
    return w;
}

int decimals_above(double value, double limit, int least) {
    const double shown = std::strtod(format_fixed(limit, least).c_str(), nullptr);
    int d = least;
    while (d < 17 && !(std::strtod(format_fixed(value, d).c_str(), nullptr) > shown)) ++d;
    return d;
}

}  // namespace camcore
