// Values of the main road that the host passes and that both lobetrace (one wheel) and
// wheelpass (a range of wheels) check before any work, with one wording for each refusal.
#pragma once

#include <pybind11/pybind11.h>

namespace camgrind::bind {

namespace py = pybind11;

// A value of the road that must be a real number (what float() takes as a number; a text is
// none) and finite: TypeError "<name> must be a number, got ..." for anything else, ValueError
// "<name> must be a finite number, got ..." for a NaN or an infinity. Returns its value; the
// object itself goes on into the host's arithmetic.
double finite_value(const py::object& v, const char* name);

// The arc accuracy factor of arc mode (a fit_arc_choice_index other than 0): a finite number
// greater than 0 and at most camcore::kMaxAccuracyFactor (camcore::accuracy_factor_accepted);
// refused as finite_value refuses, or with ValueError naming the bound. Points mode does not
// use it, so it is not looked at there.
void check_accuracy_factor(const py::object& fit_arc_choice_index, const py::object& fit_arcs_choice_accuracy);

}  // namespace camgrind::bind
