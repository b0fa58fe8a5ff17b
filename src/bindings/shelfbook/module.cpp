// library.shelfbook: the load sequence and the namespace every operation of the module sees.
#include "binder.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

CAMGRIND_MODULE(shelfbook, m) {
    init_module(m);

    // The operations look these names up when they run: the host (or a test) may replace them.
    m.attr("os") = py::module_::import("os");
    m.attr("json") = py::module_::import("json");
    m.attr("shutil") = py::module_::import("shutil");
    m.attr("tk") = py::module_::import("tkinter");
    m.attr("ttk") = py::module_::import("tkinter.ttk");
    m.attr("tkfont") = py::module_::import("tkinter.font");
    m.attr("ctk") = py::module_::import("customtkinter");
    // `from library.messagebox_view import BaseCTkMessageBox`, failing as that statement fails.
    py::object boxes = py::reinterpret_steal<py::object>(
        PyImport_ImportModuleLevel("library.messagebox_view", nullptr, nullptr,
                                   py::make_tuple("BaseCTkMessageBox").ptr(), 0));
    if (!boxes) throw py::error_already_set();
    PyObject* cls = PyObject_GetAttrString(boxes.ptr(), "BaseCTkMessageBox");
    if (cls == nullptr) {
        PyErr_Clear();
        PyErr_SetString(PyExc_ImportError, "cannot import name 'BaseCTkMessageBox' from 'library.messagebox_view'");
        throw py::error_already_set();
    }
    m.attr("BaseCTkMessageBox") = py::reinterpret_steal<py::object>(cls);

    register_all("shelfbook", m);
}
