// Points mode between its rows: the controller moves X and C linearly from one row to the next,
// and on a large cam with a small wheel 3,600 rows leave steps whose motion cuts more than half a
// micrometre into the cam (a nose of radius 50 at 300 under wheels of 10 and 20 mm) while every
// row lies on the path. Callers rely on coarse counts, so the block is kept as it is; a note says
// how deep the moves cut and how many points keep them within the material bound.
#include "lobetrace.hpp"

#include "host.hpp"

#include "camcore/clearance.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/road_checks.hpp"
#include "camcore/row_motion.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

namespace {

// The rows as the block writes them: X (the radius less the first row's) and C (degrees, the cam
// turned clockwise) with four decimals, from the first row's radius, where the wheel stands when
// the block starts. Nothing where a value is not a number.
std::optional<std::vector<camcore::AxisRow>> written_rows(const GroundPath& g) {
    const NumberColumn x(g.distance_diffs_from_first), c(g.angles);
    const std::size_t n = py::len(g.final_points);
    double first_radius = 0.0;
    try {
        first_radius = as_double(g.distances[py::int_(0)]);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return std::nullopt;
    }
    return camcore::written_rows(first_radius, n, [&](std::size_t i, double& dx, double& degrees) {
        return text_to_float(x[i].text(), dx) && text_to_float(c[i].text(), degrees);
    });
}

// The rows as the road placed them, where the radii and the angles are float64 vectors: the
// written rows lie within the rounding of their last digit of them.
std::optional<std::vector<camcore::AxisRow>> placed_rows(const GroundPath& g) {
    const NumberColumn r(g.distances), c(g.angles);
    const std::size_t n = py::len(g.final_points);
    const double* radii = r.native(n);
    const double* degrees = c.native(n);
    if (radii == nullptr || degrees == nullptr) return std::nullopt;
    return camcore::placed_rows(radii, degrees, n);
}

// The clearance the road gives the rows it resampled (clear_of_contour), for rows of another
// count: the count the note names is one whose rows, placed so, keep within the bound.
camcore::RowPlacing road_placing(const GroundPath& g, camcore::PointSpan drawn, double radius) {
    const HostRows samples(g.run);
    if (!samples || samples.size() < 2) return nullptr;
    const double reach = camcore::kink_rounding_reach(samples);
    const std::vector<camcore::ReachPocket>* hollows = g.checked.measured_hollows();
    return [drawn, radius, reach, hollows](camcore::PointSpan rows) {
        return camcore::clear_of_contour(drawn, radius, rows, reach, camcore::kMaxRowDepth, hollows);
    };
}

std::string note_text(const Args& a, const Derived& d, double radius, const camcore::MotionDepth& m,
                      std::size_t points_needed, std::size_t points_limit) {
    const double depth = m.depth * 1000, limit = kMaxMaterial * 1000;
    const std::string angle = camcore::format_4f(camcore::reduce_turn(std::atan2(m.at.y, m.at.x), camcore::kTwoPi) *
                                                 180 / camcore::kPi);
    const std::string keeps =
        points_needed > 0
            ? "points_num " + std::to_string(points_needed) + " or more keeps every move within it"
            : "no points_num up to " + std::to_string(points_limit) +
                  " keeps every move within it: the four-decimal X and C values alone move the wheel that far on this cam";
    // The diameter as its block's label writes it: a range's 1.2 - 0.1 is 1.1000, not 1.0999999999999999.
    return "Note: points mode, the wheel of diameter " + four_decimals(a.wheel_dia) + " (radius " +
           camcore::format_4f(radius) + " with dia_fix " + py_str(a.wheel_dia_fix) + "): between two of its " +
           py_str(d.points_num_real) + " points the straight X and C moves cut " +
           camcore::format_fixed(depth, camcore::decimals_above(depth, limit, 3)) +
           " micrometres into the cam at the polar angle " + angle + " degrees (at most " +
           camcore::format_fixed(limit, 1) + " is accepted); " + keeps + ".";
}

}  // namespace

void note_row_motion(const Args& a, const Derived& d, const GroundPath& g) {
    const std::optional<double> radius = g.wheel_radius;
    if (!radius) return;
    HostRows outline;
    camcore::PointSpan drawn;
    if (!checked_contour(g.checked, g.points_orignal_sort, outline, drawn)) return;
    const camcore::ContourDistance contour(drawn, *radius, g.checked.measured_hollows());
    // Most blocks keep within the bound whatever the rounding of what is written: the rows as
    // placed tell so without the written texts.
    const std::optional<std::vector<camcore::AxisRow>> placed = placed_rows(g);
    if (placed && !(camcore::row_motion_depth(contour, *radius, *placed, true).depth > kMaxMaterial)) return;
    const std::optional<std::vector<camcore::AxisRow>> rows = written_rows(g);
    if (!rows) return;
    const camcore::MotionDepth m = camcore::row_motion_depth(contour, *radius, *rows);
    if (!(m.depth > kMaxMaterial)) return;
    // redistribute_points_equally resamples the path at points_num - 1 rows.
    const std::size_t resampled = row_count(d.points_num_real, 1, "number of resampled points");
    const std::size_t limit = camcore::row_search_limit(resampled);
    std::size_t needed = 0;
    const HostRows path(g.smooth);
    if (path)
        needed = camcore::rows_within(contour, *radius, path, resampled, kMaxMaterial, limit,
                                      road_placing(g, drawn, *radius));
    print_note(note_text(a, d, *radius, m, needed > 0 ? needed + 1 : 0, limit + 1));
}

}  // namespace camgrind::lobetrace
