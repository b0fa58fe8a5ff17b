// library.scopeview: the load sequence and the namespace every operation of the module sees.
// Loading only imports; matplotlib's settings stay as they are until the host asks for the
// Chinese fonts (setup_matplotlib_font).
#include "binder.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

CAMGRIND_MODULE(scopeview, m) {
    init_module(m);

    // Bound in this order; the operations look every one of them up at call time, so a host or
    // a test may replace them.
    m.attr("ctk") = py::module_::import("customtkinter");
    m.attr("tk") = py::module_::import("tkinter");
    m.attr("plt") = py::module_::import("matplotlib.pyplot");
    m.attr("Line2D") = py::module_::import("matplotlib.lines").attr("Line2D");
    m.attr("mpimg") = py::module_::import("matplotlib.image");
    m.attr("platform") = py::module_::import("platform");
    m.attr("np") = py::module_::import("numpy");
    m.attr("go") = py::module_::import("plotly.graph_objs");
    m.attr("os") = py::module_::import("os");

    register_all("scopeview", m);
}
