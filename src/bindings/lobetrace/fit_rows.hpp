// The offset run as the road hands it to the closed spline fit.
#pragma once

#include <pybind11/pybind11.h>

namespace camgrind::lobetrace {

namespace py = pybind11;

// `run` without the rows that the closed spline fit's chord parameter cannot tell from the row
// before them, as a new float64 array of the rows the fit takes (camcore::rows_the_closed_fit_takes);
// `run` itself where there are none, or where it is not an (n, 2) array of numbers (smooth_curve
// then says what is wrong with it).
py::object rows_the_fit_separates(const py::object& run);

}  // namespace camgrind::lobetrace
