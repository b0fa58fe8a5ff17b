// Where the wheel fits a hollow but the path the road made for it does not reach the bottom (the
// smoothing spline crosses above the narrow dip of the wheel-centre path in a notch the wheel
// fits only just), the road refuses the wheel before anything of it is written.
#include "lobetrace.hpp"

#include "camcore/material_left.hpp"
#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/road_checks.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

namespace {

std::string refusal_text(const Args& a, double radius, const camcore::MaterialLeft& m) {
    const double depth = m.depth * 1000, limit = kMaxMaterial * 1000;
    const std::string angle = camcore::format_4f(camcore::reduce_turn(std::atan2(m.at.y, m.at.x), camcore::kTwoPi) *
                                                 180 / camcore::kPi);
    // The diameter as its block's label writes it.
    return "the wheel of diameter " + four_decimals(a.wheel_dia) + " (radius " + camcore::format_4f(radius) +
           " with dia_fix " + py_str(a.wheel_dia_fix) + ") fits the hollow of the contour in " + py_str(a.dxf_path) +
           " at the polar angle " + angle + " degrees (" + camcore::format_4f(m.at.x) + ", " +
           camcore::format_4f(m.at.y) +
           "), but the path the road makes for it passes above the bottom: it would leave " +
           camcore::format_4f(m.depth) + " of material there (" +
           camcore::format_fixed(depth, camcore::decimals_above(depth, limit, 1)) + " micrometres, at most " +
           camcore::format_fixed(limit, 1) + " is accepted)";
}

}  // namespace

void refuse_material_left(const Args& a, const GroundPath& g) {
    const std::optional<double> radius = g.wheel_radius;
    if (!radius || !(*radius > 0) || !std::isfinite(*radius)) return;
    HostRows outline;
    camcore::PointSpan drawn;
    if (!checked_contour(g.checked, g.points_orignal_sort, outline, drawn)) return;
    const std::vector<camcore::ReachPocket> hollows = camcore::material_hollows(drawn, *radius);
    if (hollows.empty()) return;
    // The wheel-centre path the rows are resampled from: where it passes above a hollow's bottom,
    // no count of rows reaches it.
    const HostRows smooth(g.smooth);
    if (!smooth) return;
    const camcore::MaterialLeft m = camcore::material_left(drawn, hollows, smooth, *radius);
    if (m.depth > kMaxMaterial) throw py::value_error(refusal_text(a, *radius, m));
}

}  // namespace camgrind::lobetrace
