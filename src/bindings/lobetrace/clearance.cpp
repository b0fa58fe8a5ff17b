// Where the spline through the offset run still rounds what it cannot follow deeper into the cam
// than the material a fitting wheel may leave, the rows there go out onto the wheel's reach.
#include "lobetrace.hpp"

#include "camcore/clearance.hpp"

#include <optional>
#include <vector>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

py::object clear_of_contour(const CheckedDrawing& checked, const py::object& contour, const py::object& distance,
                            const py::object& run, const py::object& rows) {
    F64Array outline, samples, path;
    camcore::PointSpan drawn;
    if (!checked_contour(checked, contour, outline, drawn)) return rows;
    if (!host_rows(run, samples) || !host_rows(rows, path) || samples.shape(0) < 2) return rows;
    const std::optional<double> radius = wheel_radius(distance);
    if (!radius) return rows;
    std::vector<camcore::Point> cleared = camcore::clear_of_contour(drawn, *radius, span_of(path),
                                                                    camcore::kink_rounding_reach(span_of(samples)),
                                                                    camcore::kMaxRowDepth,
                                                                    checked.hollows_for(*radius));
    if (cleared.empty()) return rows;
    return to_array(cleared);
}

}  // namespace camgrind::lobetrace
