// library.function: the load sequence and the namespace every operation of the module sees.
#include "binder.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

CAMGRIND_MODULE(function, m) {
    init_module(m);

    py::module_ np = py::module_::import("numpy");
    m.attr("np") = np;
    // Code written for older numpy still spells np.float; every user of numpy in the process
    // sees the alias from here on. It is set before any other package is imported.
    np.attr("float") = np.attr("float64");

    m.attr("ezdxf") = py::module_::import("ezdxf");
    m.attr("math") = py::module_::import("math");
    py::module_ interpolate = py::module_::import("scipy.interpolate");
    for (const char* name : {"splprep", "splev", "UnivariateSpline", "interp1d"}) m.attr(name) = interpolate.attr(name);
    m.attr("cumulative_trapezoid") = py::module_::import("scipy.integrate").attr("cumulative_trapezoid");
    m.attr("medfilt") = py::module_::import("scipy.signal").attr("medfilt");
    m.attr("BSpline") = py::module_::import("geomdl.BSpline");
    m.attr("load_workbook") = py::module_::import("openpyxl").attr("load_workbook");
    for (const char* name : {"re", "subprocess", "os", "json"}) m.attr(name) = py::module_::import(name);
    m.attr("OrderedDict") = py::module_::import("collections").attr("OrderedDict");
    m.attr("datetime") = py::module_::import("datetime").attr("datetime");

    register_all("function", m);
}
