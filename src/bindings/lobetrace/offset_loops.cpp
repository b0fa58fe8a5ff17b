// Where the offset crosses itself: a wheel wider than a concave stretch of the contour, or a
// concave corner, makes the offset loop past the place the wheel can reach, and a wheel about as
// wide as the stretch makes its samples crowd together. The closed spline through such a run runs
// round the loops and rings at the crowded samples, into the cam. Where it cuts in deeper than
// the material a fitting wheel may leave, the road smooths the run untangled instead. A run
// without loops or crowded samples, and one whose spline stays clear of the contour there, goes
// on as it is.
#include "lobetrace.hpp"

#include "camcore/offset_loops.hpp"

#include <optional>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

py::object untangled_smooth(const Call& c, const py::object& contour, std::optional<double> radius,
                            const py::object& path, const py::object& smooth, const py::object& segment_length) {
    const HostRows run(path);
    if (!run) return smooth;
    const HostRows outline(contour);
    if (!outline || run.size() < 2) return smooth;
    const camcore::RunTangles tangles = camcore::run_tangles(run, camcore::sample_step(outline, run));
    if (tangles.empty()) return smooth;
    const HostRows spline(smooth);
    if (!spline || !radius) return smooth;
    if (!camcore::cuts_beside_tangles(outline, *radius, run, spline, tangles, kMaxMaterial)) return smooth;
    return c.attr("libs").attr("smooth_curve")(to_array(camcore::untangled_run(run)), segment_length, 1);
}

}  // namespace camgrind::lobetrace
