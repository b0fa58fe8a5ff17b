// What the road refuses before it makes anything: the core's verdicts on the drawing and the
// wheel (camcore::drawing_verdict, camcore::wheel_verdict) for the points load_dxf_curve returned
// and the record of the drawn entities that travels with them (points from another reader, which
// the host may put in its place, get the checks that need only the points); here they become the
// texts of the refusals.
#include "lobetrace.hpp"

#include "arrays.hpp"
#include "drawing_reading.hpp"

#include "camcore/contour_checks.hpp"
#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/road_checks.hpp"
#include "camcore/wheel_reach.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace camgrind::bind;
using camcore::DrawingRefusal;
using camcore::DrawnEntity;
using camcore::format_4f;
using camcore::kNamedEntities;
using camcore::Point;

namespace camgrind::lobetrace {

namespace {

// Every refusal reaches the host as a ValueError carrying the composed text; the road stops at the
// first one.
[[noreturn]] void refuse(const std::string& message) { throw py::value_error(message); }

// Four decimals for reading a message; repr_at below uses the full float text instead, so a
// coordinate that is refused for its size is shown as it is rather than rounded.
std::string point_text(Point p) { return "(" + format_4f(p.x) + ", " + format_4f(p.y) + ")"; }
std::string repr_at(Point p) { return "(" + camcore::float_repr(p.x) + ", " + camcore::float_repr(p.y) + ")"; }
// The polar angle from atan2, reduced over a full turn by reduce_turn and then turned from radians
// into degrees for the message.
std::string degrees(Point p) {
    return format_4f(camcore::reduce_turn(std::atan2(p.y, p.x), camcore::kTwoPi) * 180 / camcore::kPi);
}

// "A, B and C", at most kNamedEntities of them, then "and N more".
template <class Name>
std::string listed(const std::vector<std::size_t>& which, std::size_t total, Name name) {
    // `total` may exceed `which.size()` when only some of a counted group carry names. " and " is
    // placed only before the entry that is last of `total`, and a tail " and N more" counts
    // everything past kNamedEntities. For example, three names with a total of three give "A, B
    // and C".
    std::string out;
    for (std::size_t k = 0; k < which.size() && k < kNamedEntities; ++k) {
        if (k > 0) out += k + 1 == total ? " and " : ", ";
        out += name(which[k]);
    }
    if (total > kNamedEntities) out += " and " + std::to_string(total - kNamedEntities) + " more";
    return out;
}

// Here every listed index is named, so the total is just the number of indices.
std::string names(const std::vector<DrawnEntity>& entities, const std::vector<std::size_t>& which) {
    return listed(which, which.size(), [&](std::size_t i) { return camcore::entity_name(entities[i]); });
}

// Each skipped pair is a type name and how many of it were passed over, shown as "skipped: T (2),
// U (1)". With nothing skipped, the only explanation left is an empty model space.
std::string skipped_types(const camcore::DrawingReport& r) {
    if (r.skipped.empty()) return "the model space is empty";
    std::string out = "skipped: ";
    for (std::size_t k = 0; k < r.skipped.size(); ++k)
        out += (k ? ", " : "") + r.skipped[k].first + " (" + std::to_string(r.skipped[k].second) + ")";
    return out;
}

// The points as the reading recorded them, or another reader's (n, 2) array of finite numbers
// (read into `held`); false when the points are not of that form (the road's own steps then say
// what is wrong).
bool read_points(const py::object& read, Reading& reading, HostRows& held) {
    // A reading with a drawing report already carries its points, so none of the checks below are
    // needed for it.
    reading = reading_of(read);
    if (reading.report) return true;
    // An object without a length makes this return -1 with an error set. The error is cleared so
    // the conversion below decides instead.
    const Py_ssize_t count = PyObject_Length(read.ptr());
    if (count < 0) PyErr_Clear();
    // Reading.points stays empty here, so the verdict itself names the missing points.
    if (count == 0) return true;  // no points at all
    // `held` owns the converted rows and reading.points only views them. That is why the caller
    // supplies `held`, which must outlive `reading`.
    held = HostRows(read);
    if (!held || !camcore::checkable_points(held)) return false;
    reading.points = held;
    return true;
}

// ---------------------------------------------------------------- the drawing's refusals

std::string radii_text(const std::string& file, const camcore::DrawingReport& r, const std::vector<std::size_t>& flat) {
    // Names at most kNamedEntities flat pieces, each with its radius. value_or(0.0) covers an
    // entity that records no radius.
    std::string list;
    for (std::size_t k = 0; k < flat.size() && k < kNamedEntities; ++k) {
        const DrawnEntity& e = r.entities[flat[k]];
        list += (k ? ", " : "") + camcore::entity_name(e) + " of radius " + camcore::float_repr(e.radius.value_or(0.0));
    }
    if (flat.size() > kNamedEntities) list += " and " + std::to_string(flat.size() - kNamedEntities) + " more";
    return file + " holds " + list + ": the arcs and circles of a contour need a radius greater than 0";
}

// Every stray, counted by layer and type, with the names of those on the contour's layer.
std::string stray_tally(const std::vector<DrawnEntity>& entities, const camcore::ContourJoin& join) {
    // Layers are joined by "; ", and within a layer the kinds are joined like listed() does. Each
    // kind shows its count, and the named members of a kind are listed by type and handle.
    std::string out;
    for (const camcore::StrayLayer& layer : camcore::tally_strays(entities, join)) {
        out += out.empty() ? "" : "; ";
        out += (layer.contours ? "on the contour's layer " : "on layer ") + layer.layer + ", ";
        for (std::size_t k = 0; k < layer.kinds.size(); ++k) {
            const camcore::StrayKind& kind = layer.kinds[k];
            if (k > 0) out += k + 1 == layer.kinds.size() ? " and " : ", ";
            out += std::to_string(kind.count) + " " + kind.type;
            if (!kind.named.empty())
                out += " (" +
                       listed(kind.named, kind.count,
                              [&](std::size_t i) { return entities[i].type + " " + entities[i].handle; }) +
                       ")";
        }
    }
    return out;
}

std::string strays_text(const std::string& file, const std::vector<DrawnEntity>& entities,
                        const camcore::ContourJoin& join) {
    // Every message ends by naming the contour's own pieces, so the user knows which entities to
    // keep.
    const std::string remains = "; delete them so that only the contour (" + names(entities, join.contour) +
                                ") remains";
    // A handful of strays is named one by one; more than kNamedEntities are summarised by layer
    // and type instead.
    if (join.strays.size() <= kNamedEntities)
        return file + " holds entities besides its one closed contour: " + names(entities, join.strays) + remains;
    return file + " holds " + std::to_string(join.strays.size()) +
           " entities besides its one closed contour: " + stray_tally(entities, join) + remains;
}

std::string gaps_text(const std::string& file, const std::vector<DrawnEntity>& entities,
                      const camcore::ContourJoin& join, double tolerance) {
    // Only the first recorded gap is described in detail; the count covers all of them.
    const camcore::ContourGap& g = join.gaps.front();
    // A gap end is told as the start or the end of a named entity, from the at_end flag.
    auto end_of = [&](const camcore::ContourEnd& e) {
        return std::string(e.at_end ? "the end" : "the start") + " of " + camcore::entity_name(entities[e.entity]);
    };
    const bool one = join.gaps.size() == 1;
    const std::string count = one ? "a gap" : std::to_string(join.gaps.size()) + " gaps";
    return "the contour in " + file + " is open: it has " + count + " that no drawn entity covers, " +
           (one ? "" : "the widest ") + format_4f(g.width) + " wide between " + point_text(g.a) + ", " +
           end_of(g.from) + ", and " + point_text(g.b) + ", " + end_of(g.to) +
           "; its pieces must meet within the segment length " + camcore::float_repr(tolerance) +
           " (only a polyline written without its closing edge may miss that one edge: no wider than 1.5 times the straight edge beside it and than 1 % of the contour's length)";
}

// The extent is the bounding box, hi minus lo on each axis, reported as "width by height".
std::string scale_text(const std::string& file, const camcore::DrawingVerdict& v) {
    const std::string size = camcore::float_repr(v.hi.x - v.lo.x) + " by " + camcore::float_repr(v.hi.y - v.lo.y);
    if (v.refusal == DrawingRefusal::TooLarge)
        return "the contour in " + file + " has coordinates too large to compute with: its point " + repr_at(v.point) +
               " has a coordinate beyond " + camcore::float_repr(camcore::kMaxCoordinate) +
               " in size, where the squares the road forms leave the range of numbers; scale the drawing down";
    if (v.refusal == DrawingRefusal::TooSmallForSegment)
        return "the contour in " + file + " is too small for the segment length " + camcore::float_repr(v.tolerance) +
               ": it measures " + size +
               ", so all its points lie within one segment length of each other; draw the contour in millimetres or choose a smaller segment_length";
    return "the contour in " + file + " is too small to compute with: it measures " + size + ", less than " +
           camcore::float_repr(camcore::kMinExtent) +
           " across, where the squares the road forms fall below the range of numbers; scale the drawing up";
}

std::string enclosure_text(const std::string& file, const camcore::DrawingVerdict& v) {
    // The three enclosure refusals share this phrase for the rotation axis.
    const std::string axis = "the origin (0, 0), the cam's rotation axis";
    if (v.refusal == DrawingRefusal::Through)
        return "the contour in " + file + " passes through " + axis +
               "; place the drawing with the rotation axis inside the contour at the origin";
    if (v.refusal == DrawingRefusal::Outside)
        return "the contour in " + file + " does not enclose " + axis + ": the origin lies " +
               format_4f(v.enclosure.distance) + " outside it; place the drawing with the rotation axis at the origin";
    // The remaining case is a fold, where a ray meets the contour more than once; its angle is
    // stored in radians and shown in degrees.
    return "the contour in " + file + " folds back about " + axis + ": the ray from the origin at the polar angle " +
           format_4f(v.enclosure.fold_angle * 180 / camcore::kPi) +
           " degrees meets it more than once, so its points cannot be ordered by angle; every ray from the origin must meet the contour once";
}

// The cases that read *r (no entities, radii, branches, strays, gaps) assume the verdict came with
// a drawing report. Points from another reader reach only the cases that use v alone.
std::string drawing_text(const std::string& file, const camcore::DrawingReport* r, const camcore::DrawingVerdict& v) {
    switch (v.refusal) {
        case DrawingRefusal::NoEntities:
            return "no contour found in " + file +
                   ": it holds no LINE, ARC, CIRCLE, LWPOLYLINE, POLYLINE, SPLINE or POINT entity in its model space (" +
                   skipped_types(*r) + ")";
        case DrawingRefusal::NoPoints: return "no contour found in " + file + ": the drawing gave no points";
        case DrawingRefusal::NonpositiveRadius: return radii_text(file, *r, v.flat);
        case DrawingRefusal::TooFewPoints:
            return "the contour in " + file + " has fewer than three distinct points (" + std::to_string(v.distinct) +
                   "): a closed contour around the origin is needed";
        case DrawingRefusal::Branches: {
            // Only the first branch point is reported, with the entities meeting there.
            const camcore::Branch& b = v.join.branches.front();
            return "the contour in " + file + " branches at " + point_text(b.at) + ": " +
                   names(r->entities, b.entities) +
                   " meet there; a contour is one closed line, so delete the extra or doubled pieces";
        }
        case DrawingRefusal::Strays: return strays_text(file, r->entities, v.join);
        case DrawingRefusal::Gaps: return gaps_text(file, r->entities, v.join, v.tolerance);
        case DrawingRefusal::FarPoint:
            return "the contour in " + file + " has a point far from the rest: " + point_text(v.point) + " lies " +
                   format_4f(v.distance) + " from the origin, more than " +
                   camcore::format_fixed(camcore::kFarFactor, 0) + " times as far as the median of its points (" +
                   format_4f(v.median) + "); delete the stray point or piece there";
        case DrawingRefusal::TooManySamples:
            return "the contour in " + file + " is " + format_4f(v.length) + " long: at the segment length " +
                   camcore::float_repr(v.tolerance) + " the road would take " + camcore::format_fixed(v.samples, 0) +
                   (v.on_contour ? " samples along it" : " samples along the wheel-centre path") + ", more than the " +
                   camcore::format_fixed(v.limit, 0) + " it allows; choose a larger segment_length";
        case DrawingRefusal::TooFewSamples:
            return "the contour in " + file + " is " + format_4f(v.length) + " long: at the segment length " +
                   camcore::float_repr(v.tolerance) + " the road would take only " +
                   camcore::format_fixed(v.samples, 0) + " samples along it for its offset, fewer than the " +
                   camcore::format_fixed(v.limit, 0) +
                   " the smoothing spline through them needs (a cubic); choose a smaller segment_length";
        case DrawingRefusal::TooLarge:
        case DrawingRefusal::TooSmallForSegment:
        case DrawingRefusal::TooSmall: return scale_text(file, v);
        // Through, Outside and the fold refusal all fall through to here.
        default: return enclosure_text(file, v);
    }
}

// ---------------------------------------------------------------- the wheel's refusal

// The wheel's radius (wheel_dia + wheel_dia_fix) / 2 and its compensation, where both are numbers.
struct Wheel {
    // `radius` is already halved from the diameter with its fix included; `fix` is wheel_dia_fix
    // on its own, passed to the wheel verdict.
    double radius, fix;
};
// There is no wheel when the radius is unknown or dia_fix is not a number. Only Exception
// subclasses are swallowed; anything outside Exception, such as a keyboard interrupt, still
// propagates.
std::optional<Wheel> wheel_of(const Args& a, std::optional<double> radius) {
    if (!radius) return std::nullopt;
    try {
        return Wheel{*radius, as_double(a.wheel_dia_fix)};
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return std::nullopt;  // no wheel to measure: the offset reports the values
    }
}

// A corner is described by its angle in degrees, a curved stretch by its radius.
std::string hollow_text(const camcore::Concavity& c) {
    return c.corner ? "a concave corner of " + format_4f(c.angle * 180 / camcore::kPi) + " degrees"
                    : "a concave stretch of radius " + format_4f(c.radius);
}

std::string wheel_text(const std::string& file, const Args& a, const Wheel& wheel, camcore::PointSpan chain,
                       const camcore::WheelVerdict& w) {
    // w.worst.deepest indexes the chain at the point where the most material would remain.
    const Point deepest = chain[w.worst.deepest];
    std::string set_by;
    // When the limit on the wheel's size comes from a different hollow than the worst one, that
    // hollow is also named with its position.
    if (w.set_elsewhere) {
        const Point spot = chain[w.limit.deepest];
        set_by = ", set by " + hollow_text(w.limit_cause) + " at the polar angle " + degrees(spot) + " degrees " +
                 point_text(spot);
    }
    // A positive largest diameter means a smaller wheel would fit. Otherwise even the fitting
    // radius is too small with this dia_fix, and the corner itself must change.
    const std::string fits = w.largest > 0 ? "the largest wheel diameter that fits is " + format_4f(w.largest) + set_by
                                           : "no wheel fits with dia_fix " + py_str(a.wheel_dia_fix) +
                                                 " (the largest wheel radius that fits is " + format_4f(w.fitting) +
                                                 set_by + "): round the corner in the drawing";
    // Depths are in drawing units, taken as millimetres, and shown times 1000 as micrometres: a
    // depth of 0.0025 reads as 2.5 micrometres.
    const double limit = camcore::kMaxMaterial * 1000;
    const double depth = w.worst.depth * 1000;
    return "the wheel of diameter " + py_str(a.wheel_dia) + " (radius " + format_4f(wheel.radius) + " with dia_fix " +
           py_str(a.wheel_dia_fix) + ") cannot reach " + hollow_text(w.cause) + " of the contour in " + file +
           " at the polar angle " + degrees(deepest) + " degrees " + point_text(deepest) + ": it would leave " +
           format_4f(w.worst.depth) + " of material there (" +
           camcore::format_fixed(depth, camcore::decimals_above(depth, limit, 1)) + " micrometres, at most " +
           camcore::format_fixed(limit, 1) + " is accepted); " + fits;
}

}  // namespace

// The sum uses the host's own addition on the two arguments, so 400 and 0.5 give a radius of
// 200.25. Any non-numeric result gives no radius rather than an error.
std::optional<double> wheel_radius_of(const Args& a) {
    try {
        return as_double(a.wheel_dia + a.wheel_dia_fix) / 2;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return std::nullopt;
    }
}

// The ordered chain from the verdict is preferred. Without one, the raw points are converted, and
// `held` keeps that conversion alive for the span.
bool checked_contour(const CheckedDrawing& checked, const py::object& points, HostRows& held,
                     camcore::PointSpan& contour) {
    // A non-empty chain means the drawing was checked, so its points are already in contour order.
    if (!checked.chain.empty()) {
        contour = camcore::span_of(checked.chain);
        return true;
    }
    held = HostRows(points);
    if (!held) return false;
    contour = held;
    return true;
}

// Points of an unusable form make this return an empty result without refusing, which leaves the
// later steps to report the problem.
CheckedDrawing check_drawing(const Args& a, const py::object& read, std::optional<double> radius) {
    const std::string file = py_str(a.dxf_path);
    Reading reading;
    HostRows held;
    if (!read_points(read, reading, held)) return {};
    const camcore::DrawingReport* r = reading.report;

    // A unit other than millimetres only prints a note; the coordinates are never rescaled.
    if (r && r->insunits) {
        const std::string unit = camcore::non_millimetre_unit(*r->insunits);
        if (!unit.empty())
            print_note("Note: " + file + " declares its units as " + unit + " ($INSUNITS " +
                       std::to_string(*r->insunits) + "); its coordinates are taken as millimetres.");
    }
    // A segment length that is not a number is passed on as NaN instead of failing here.
    double segment_length = std::numeric_limits<double>::quiet_NaN();
    try {
        segment_length = as_double(a.segment_length);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    const std::optional<Wheel> wheel = wheel_of(a, radius);

    // Without a wheel, a radius of 0.0 goes to the drawing verdict.
    const camcore::DrawingVerdict v = camcore::drawing_verdict(r, reading.points, segment_length,
                                                               wheel ? wheel->radius : 0.0);
    if (v.refusal != DrawingRefusal::None) refuse(drawing_text(file, r, v));
    CheckedDrawing checked;
    checked.chain = v.chain;
    // Without a wheel, the result returns before wheel_measured is set and carries no hollows.
    if (!wheel) return checked;
    const camcore::PointSpan chain = camcore::span_of(checked.chain);
    // The wheel is judged on the verdict's own chain, never on the raw points, so its indexes
    // match `chain` in wheel_text.
    camcore::WheelVerdict w = camcore::wheel_verdict(chain, wheel->radius, wheel->fix);
    if (!w.fits) refuse(wheel_text(file, a, *wheel, chain, w));
    checked.wheel_measured = true;
    // The pockets found while judging the wheel are moved out so that later steps can use them.
    checked.hollows = std::move(w.pockets);
    return checked;
}

}  // namespace camgrind::lobetrace
