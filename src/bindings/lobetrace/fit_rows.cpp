// The offset run's rows that the closed spline fit cannot take. Where the offset's sample count
// lands on the count of rows it was fitted through, the run ends on its first point twice (the
// resampled contour repeats its first row at its end, and the offset closes the loop again), a
// step too short for the fit's chord parameter: scipy's splprep refuses the run ("Invalid
// inputs."). Dropping such a row leaves the fit as it was meant: any run with no such step is
// handed on as it is.
#include "fit_rows.hpp"

#include <vector>

#include "arrays.hpp"
#include "host_rows.hpp"

#include "camcore/fitpack_curve.hpp"

namespace camgrind::lobetrace {

using namespace camgrind::bind;

py::object rows_the_fit_separates(const py::object& run) {
    const HostRows rows(run);
    if (!rows) return run;
    const std::vector<std::size_t> kept = camcore::rows_the_closed_fit_takes(rows);
    if (kept.empty()) return run;
    return take_rows(rows.array(), kept);
}

}  // namespace camgrind::lobetrace
