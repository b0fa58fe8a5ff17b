// Where the spline through the offset run still rounds what it cannot follow deeper into the cam
// than the material a fitting wheel may leave, the rows there go out onto the wheel's reach.
#include "lobetrace.hpp"

#include "camcore/clearance.hpp"

#include <optional>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

py::object clear_of_contour(const CheckedDrawing& checked, const py::object& contour, std::optional<double> radius,
                            const py::object& run, const py::object& rows) {
    HostRows outline;
    camcore::PointSpan drawn;
    if (!checked_contour(checked, contour, outline, drawn) || !radius) return rows;
    const HostRows samples(run);
    if (!samples) return rows;
    const HostRows path(rows);
    if (!path || samples.size() < 2) return rows;
    return rows_or(rows, camcore::clear_of_contour(drawn, *radius, path, camcore::kink_rounding_reach(samples),
                                                   camcore::kMaxRowDepth, checked.measured_hollows()));
}

}  // namespace camgrind::lobetrace
