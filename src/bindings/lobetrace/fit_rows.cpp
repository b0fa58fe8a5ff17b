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
    const std::vector<std::size_t> dropped = camcore::rows_the_closed_fit_cannot_separate(rows);
    if (dropped.empty()) return run;
    std::vector<std::size_t> kept;
    kept.reserve(rows.size() - dropped.size());
    for (std::size_t i = 0, d = 0; i < rows.size(); ++i) {
        if (d < dropped.size() && dropped[d] == i)
            ++d;
        else
            kept.push_back(i);
    }
    return take_rows(rows.array(), kept);
}

}  // namespace camgrind::lobetrace
