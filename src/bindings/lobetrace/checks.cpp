// What the road refuses before it makes anything: a drawing that is not one closed contour around
// the rotation axis, and a wheel that cannot reach the contour. The checks work on the points
// load_dxf_curve returned and on the record of the drawn entities that travels with them; points
// from another reader (the host may replace it) get the checks that need only the points.
#include "lobetrace.hpp"

#include "arrays.hpp"
#include "drawing_reading.hpp"

#include "camcore/contour_checks.hpp"
#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/wheel_reach.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::DrawnEntity;
using camcore::Point;

namespace camgrind::lobetrace {

namespace {

// Most entities a message names one by one.
constexpr std::size_t kNamed = 10;

[[noreturn]] void refuse(const std::string& message) { throw py::value_error(message); }

std::string f4(double v) { return camcore::format_4f(v); }
std::string at(Point p) { return "(" + f4(p.x) + ", " + f4(p.y) + ")"; }
std::string degrees(Point p) {
    return f4(camcore::reduce_turn(std::atan2(p.y, p.x), camcore::kTwoPi) * 180 / camcore::kPi);
}

std::string names(const std::vector<DrawnEntity>& entities, const std::vector<std::size_t>& which) {
    std::string out;
    for (std::size_t k = 0; k < which.size() && k < kNamed; ++k) {
        if (k > 0) out += k + 1 == which.size() ? " and " : ", ";
        out += camcore::entity_name(entities[which[k]]);
    }
    if (which.size() > kNamed) out += " and " + std::to_string(which.size() - kNamed) + " more";
    return out;
}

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
bool points_of(const py::object& read, Reading& reading, F64Array& held) {
    reading = reading_of(read);
    if (reading.report) return true;
    const Py_ssize_t count = PyObject_Length(read.ptr());
    if (count < 0) PyErr_Clear();
    if (count == 0) return true;  // no points at all
    if (!host_rows(read, held)) return false;
    const camcore::PointSpan rows = span_of(held);
    for (const Point& p : rows)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    reading.points = rows;
    return true;
}

void check_structure(const std::string& file, const camcore::DrawingReport& r, camcore::PointSpan points,
                     double tolerance, std::vector<Point>& chain) {
    const auto& entities = r.entities;
    const camcore::ContourJoin join = camcore::join_contour(entities, points, tolerance);
    if (!join.branches.empty()) {
        const camcore::Branch& b = join.branches.front();
        refuse("the contour in " + file + " branches at " + at(b.at) + ": " + names(entities, b.entities) +
               " meet there; a contour is one closed line, so delete the extra or doubled pieces");
    }
    if (!join.strays.empty())
        refuse(file + " holds entities besides its one closed contour: " + names(entities, join.strays) +
               "; delete them so that only the contour (" + names(entities, join.contour) + ") remains");
    if (!join.gaps.empty()) {
        const camcore::ContourGap& g = join.gaps.front();
        auto end_of = [&](const camcore::ContourEnd& e) {
            return std::string(e.at_end ? "the end" : "the start") + " of " + camcore::entity_name(entities[e.entity]);
        };
        const std::string count = join.gaps.size() == 1 ? "a gap" : std::to_string(join.gaps.size()) + " gaps";
        refuse("the contour in " + file + " is open: it has " + count + " that no drawn entity covers, " +
               (join.gaps.size() == 1 ? "" : "the widest ") + f4(g.width) + " wide between " + at(g.a) + ", " +
               end_of(g.from) + ", and " + at(g.b) + ", " + end_of(g.to) +
               "; its pieces must meet within the segment "
               "length " +
               camcore::float_repr(tolerance) +
               " (only a polyline written without its closing edge may "
               "miss that one edge: no wider than 1.5 times the straight edge beside it and than 1 % of the "
               "contour's length)");
    }
    chain = join.chain;
}

void check_enclosure(const std::string& file, camcore::PointSpan chain, double tolerance) {
    using Kind = camcore::Enclosure::Kind;
    const camcore::Enclosure e = camcore::polar_enclosure(chain, tolerance);
    const std::string axis = "the origin (0, 0), the cam's rotation axis";
    if (e.kind == Kind::Through)
        refuse("the contour in " + file + " passes through " + axis +
               "; place the drawing with the rotation axis "
               "inside the contour at the origin");
    if (e.kind == Kind::Outside)
        refuse("the contour in " + file + " does not enclose " + axis + ": the origin lies " + f4(e.distance) +
               " outside it; place the drawing with the rotation axis at the origin");
    if (e.kind == Kind::Folds)
        refuse("the contour in " + file + " folds back about " + axis +
               ": the ray from the origin at the polar "
               "angle " +
               f4(e.fold_angle * 180 / camcore::kPi) +
               " degrees meets it more than once, so its points "
               "cannot be ordered by angle; every ray from the origin must meet the contour once");
}

void check_wheel(const std::string& file, const Args& a, camcore::PointSpan chain) {
    double radius, fix;
    try {
        radius = as_double(a.wheel_dia + a.wheel_dia_fix) / 2;
        fix = as_double(a.wheel_dia_fix);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return;  // no wheel to measure: the offset reports the values
    }
    if (!(radius > 0) || !std::isfinite(radius)) return;
    const std::vector<camcore::ReachPocket> pockets = camcore::wheel_reach(chain, radius);
    if (camcore::deepest_material(pockets) <= kMaxMaterial) return;

    const camcore::ReachPocket* worst = &pockets.front();
    for (const camcore::ReachPocket& p : pockets)
        if (p.depth > worst->depth) worst = &p;
    const Point deepest = chain[worst->deepest];
    const camcore::Concavity cause = camcore::pocket_concavity(chain, *worst);
    const std::string what = cause.corner ? "a concave corner of " + f4(cause.angle * 180 / camcore::kPi) + " degrees"
                                          : "a concave stretch of radius " + f4(cause.radius);
    double fitting = camcore::largest_fitting_radius(chain, kMaxMaterial, radius);
    if (cause.corner) fitting = std::min(fitting, camcore::corner_fitting_radius(cause.angle, kMaxMaterial));
    const double largest = std::floor((2 * fitting - fix) * 1e4) / 1e4;
    const std::string fits = largest > 0 ? "the largest wheel diameter that fits is " + f4(largest)
                                         : "no wheel fits with dia_fix " + py_str(a.wheel_dia_fix) +
                                               " (the largest wheel radius that fits is " + f4(fitting) +
                                               "): round the corner in the drawing";
    refuse("the wheel of diameter " + py_str(a.wheel_dia) + " (radius " + f4(radius) + " with dia_fix " +
           py_str(a.wheel_dia_fix) + ") cannot reach " + what + " of the contour in " + file + " at the polar angle " +
           degrees(deepest) + " degrees " + at(deepest) + ": it would leave " + f4(worst->depth) +
           " of material there (" + camcore::format_fixed(worst->depth * 1000, 1) + " micrometres, at most " +
           camcore::format_fixed(kMaxMaterial * 1000, 1) + " is accepted); " + fits);
}

}  // namespace

void check_drawing(const Args& a, const py::object& read) {
    const std::string file = py_str(a.dxf_path);
    Reading reading;
    F64Array held;
    if (!points_of(read, reading, held)) return;
    const camcore::DrawingReport* r = reading.report;
    const camcore::PointSpan points = reading.points;

    if (r && r->insunits) {
        const std::string unit = camcore::imperial_unit(*r->insunits);
        if (!unit.empty())
            print_note("Note: " + file + " declares its units as " + unit + " ($INSUNITS " +
                       std::to_string(*r->insunits) + "); its coordinates are taken as millimetres.");
    }
    if (r && r->entities.empty())
        refuse("no contour found in " + file +
               ": it holds no LINE, ARC, CIRCLE, LWPOLYLINE, POLYLINE, SPLINE or "
               "POINT entity in its model space (" +
               skipped_types(*r) + ")");
    if (!r && points.size == 0) refuse("no contour found in " + file + ": the drawing gave no points");
    if (r) {
        const std::vector<std::size_t> flat = camcore::nonpositive_radii(r->entities);
        if (!flat.empty()) {
            std::string list;
            for (std::size_t k = 0; k < flat.size() && k < kNamed; ++k)
                list += (k ? ", " : "") + camcore::entity_name(r->entities[flat[k]]) + " of radius " +
                        camcore::float_repr(*r->entities[flat[k]].radius);
            refuse(file + " holds " + list + ": the arcs and circles of a contour need a radius greater than 0");
        }
    }
    const std::size_t distinct = camcore::distinct_points(points);
    if (distinct < 3)
        refuse("the contour in " + file + " has fewer than three distinct points (" + std::to_string(distinct) +
               "): a closed contour around the origin is needed");

    double tolerance = 0.0;
    try {
        tolerance = as_double(a.segment_length);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    if (!(tolerance > 0) || !std::isfinite(tolerance)) tolerance = 0.0;

    // The contour in travel order: joined from the drawn entities, or, where only points are
    // known (another reader, a drawing of POINTs), in polar order as the road sorts them.
    std::vector<Point> chain;
    const bool structured = r && std::any_of(r->entities.begin(), r->entities.end(), [](const DrawnEntity& e) {
                                return e.shape != camcore::EntityShape::Point;
                            });
    if (structured)
        check_structure(file, *r, points, tolerance, chain);
    else
        chain = camcore::polar_order(points);
    check_enclosure(file, camcore::span_of(chain), tolerance);
    check_wheel(file, a, camcore::span_of(chain));
}

}  // namespace camgrind::lobetrace
