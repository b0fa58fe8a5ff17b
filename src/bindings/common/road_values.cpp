/*
 * Checks the road's values before any work. finite_value turns a host object into a finite double
 * or refuses it with a TypeError or ValueError that names the value. check_accuracy_factor reads
 * the arc accuracy factor through finite_value, and only in arc mode, then holds it to the core's
 * bound.
 */
#include "road_values.hpp"

#include <cmath>
#include <string>

#include "host.hpp"

#include "camcore/numfmt.hpp"
#include "camcore/wheel_range.hpp"

namespace camgrind::bind {

namespace {

// Setting the pending error and then throwing error_already_set hands the host a TypeError with
// exactly this text.
[[noreturn]] void refuse_type(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw py::error_already_set();
}

}  // namespace

double finite_value(const py::object& v, const char* name) {
    // The repr is taken before any conversion, so both refusals show the value as the host wrote
    // it.
    const std::string shown = py_str(py::repr(v));
    auto no_number = [&] {
        refuse_type(std::string(name) + " must be a number, got " + shown + " (" + Py_TYPE(v.ptr())->tp_name + ")");
    };
    // float() takes a text of digits; a value of the road is no text.
    if (PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr())) no_number();
    double d = 0.0;
    try {
        d = as_double(v);
    } catch (py::error_already_set& e) {
        // Only the conversion's TypeError and ValueError become the "must be a number" refusal;
        // any other error is rethrown as it came.
        if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
        no_number();
    }
    // float('nan') or float('inf') converts without error at the step above and is refused only
    // here.
    if (!std::isfinite(d)) throw py::value_error(std::string(name) + " must be a finite number, got " + shown);
    return d;
}

void check_accuracy_factor(const py::object& fit_arc_choice_index, const py::object& fit_arcs_choice_accuracy) {
    // In points mode the factor is never read, so a factor of any kind passes there.
    if (py_eq(fit_arc_choice_index, py::int_(0))) return;
    const double factor = finite_value(fit_arcs_choice_accuracy, "fit_arcs_choice_accuracy");
    // The refusal states the bound with no decimals, and the path tolerance as 0.0001 times that
    // bound.
    if (!camcore::accuracy_factor_accepted(factor))
        throw py::value_error("the arc accuracy factor fit_arcs_choice_accuracy must be greater than 0 and at most " +
                              camcore::format_fixed(camcore::kMaxAccuracyFactor, 0) + " (arcs within " +
                              camcore::float_repr(0.0001 * camcore::kMaxAccuracyFactor) +
                              " mm of the wheel-centre path), got " + py_str(fit_arcs_choice_accuracy));
}

}  // namespace camgrind::bind
