// Where the offset crosses itself: a wheel wider than a concave stretch of the contour, or a
// concave corner, makes the offset loop past the place the wheel can reach, and a wheel about as
// wide as the stretch makes its samples crowd together. The closed spline through such a run runs
// round the loops and rings at the crowded samples, into the cam. Where it cuts in deeper than
// the material a fitting wheel may leave, the road smooths the run untangled instead. A run
// without loops or crowded samples, and one whose spline stays clear of the contour there, goes
// on as it is. Where the spline still rounds what it cannot follow deeper into the cam than the
// material a fitting wheel may leave, the rows there go out onto the wheel's reach.
#include "lobetrace.hpp"

#include "camcore/clearance.hpp"
#include "camcore/offset_loops.hpp"

#include <optional>
#include <vector>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

py::object untangled_smooth(const Call& c, const py::object& contour, std::optional<double> radius,
                            const py::object& path, const py::object& smooth, const py::object& segment_length) {
    F64Array run, outline, spline;
    if (!host_rows(path, run) || !host_rows(contour, outline) || run.shape(0) < 2) return smooth;
    const camcore::RunTangles tangles = camcore::run_tangles(span_of(run),
                                                             camcore::sample_step(span_of(outline), span_of(run)));
    if (tangles.empty() || !host_rows(smooth, spline) || !radius) return smooth;
    if (!camcore::cuts_beside_tangles(span_of(outline), *radius, span_of(run), span_of(spline), tangles, kMaxMaterial))
        return smooth;
    return c.attr("libs").attr("smooth_curve")(to_array(camcore::untangled_run(span_of(run))), segment_length, 1);
}

py::object clear_of_contour(const CheckedDrawing& checked, const py::object& contour, std::optional<double> radius,
                            const py::object& run, const py::object& rows) {
    F64Array outline, samples, path;
    camcore::PointSpan drawn;
    if (!checked_contour(checked, contour, outline, drawn)) return rows;
    if (!radius || !host_rows(run, samples) || !host_rows(rows, path) || samples.shape(0) < 2) return rows;
    std::vector<camcore::Point> cleared = camcore::clear_of_contour(drawn, *radius, span_of(path),
                                                                    camcore::kink_rounding_reach(span_of(samples)),
                                                                    camcore::kMaxRowDepth, checked.measured_hollows());
    if (cleared.empty()) return rows;
    return to_array(cleared);
}

}  // namespace camgrind::lobetrace
