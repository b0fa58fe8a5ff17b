// Test-only module: exposes the shared binding machinery so the tests can drive it directly.
// Built and installed only when the test suite is built.
#include <chrono>
#include <cmath>

#include "binder.hpp"
#include "files.hpp"
#include "own_attribute.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/parallel.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

camcore::ErrorKind kind_of(const std::string& name) {
    using K = camcore::ErrorKind;
    if (name == "value") return K::Value;
    if (name == "index") return K::Index;
    if (name == "zerodiv") return K::ZeroDivision;
    if (name == "overflow") return K::Overflow;
    if (name == "memory") return K::Memory;
    if (name == "type") return K::Type;
    if (name == "linalg") return K::LinAlg;
    return K::Runtime;
}

OwnAttribute own_probe;

// The shared binder: parameters by position and keyword, defaults of every kind.
void def_binder_probes(py::module_& m) {
    def_op(
        m, "passthrough", {arg("a"), arg("b", m.attr("SHARED")), arg("c", py::none())},
        [](Call& c) -> py::object { return py::make_tuple(c[0], c[1], c[2]); }, Wrap::No);
    def_op(
        m, "two_required", {arg("a"), arg("b")}, [](Call& c) -> py::object { return py::make_tuple(c[0], c[1]); },
        Wrap::No);
    def_op(
        m, "typed", {str_arg("data"), str_arg("mode", py::str("w"))},
        [](Call& c) -> py::object { return py::make_tuple(c[0], c[1]); }, Wrap::No);
    // Defaults of every kind a signature shows as a literal, and some it shows as `...`.
    py::list items;
    items.append(1);
    items.append(py::none());
    def_op(
        m, "defaults",
        {arg("a"), arg("none", py::none()), arg("flag", py::bool_(false)), arg("count", py::int_(-3)),
         arg("ratio", py::float_(1e-05)), arg("text", py::str("\xe6\x9b\xb2 'q'\n")),
         arg("raw", py::bytes(std::string("\0b", 2))), arg("pair", py::make_tuple(0, py::make_tuple(1.5, "x"))),
         arg("one", py::make_tuple(7)), arg("items", items),
         arg("array", py::module_::import("numpy").attr("zeros")(2)), arg("nan", py::float_(std::nan(""))),
         arg("in_tuple", py::make_tuple(1, py::module_::import("builtins").attr("object")()))},
        [](Call& c) -> py::object {
            py::list values;
            for (const py::object& v : c.values) values.append(v);
            return py::tuple(values);
        },
        Wrap::No);
}

// The error wrapper, over Python's errors, the core's and the standard library's.
void def_error_probes(py::module_& m) {
    def_op(m, "raise_exc", {arg("exc")}, [](Call& c) -> py::object {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(c[0].ptr())), c[0].ptr());
        throw py::error_already_set();
    });
    def_op(m, "call_wrapped", {arg("fn")}, [](Call& c) -> py::object { return c[0](); });
    def_op(m, "raise_core", {arg("kind"), arg("message")},
           [](Call& c) -> py::object { camcore::raise(kind_of(c[0].cast<std::string>()), c[1].cast<std::string>()); });
    def_op(
        m, "raise_core_unwrapped", {arg("kind"), arg("message")},
        [](Call& c) -> py::object { camcore::raise(kind_of(c[0].cast<std::string>()), c[1].cast<std::string>()); },
        Wrap::No);
    def_op(m, "raise_std", {arg("message")},
           [](Call& c) -> py::object { throw std::logic_error(c[0].cast<std::string>()); });
}

// The core's number texts and checked counts.
void def_number_probes(py::module_& m) {
    def_op(
        m, "format_fixed", {arg("value"), arg("decimals", py::int_(4))},
        [](Call& c) -> py::object { return py::str(camcore::format_fixed(c[0].cast<double>(), c[1].cast<int>())); },
        Wrap::No);
    def_op(
        m, "float_repr", {arg("value")},
        [](Call& c) -> py::object { return py::str(camcore::float_repr(c[0].cast<double>())); }, Wrap::No);
    def_op(m, "checked_count", {arg("value")},
           [](Call& c) -> py::object { return py::int_(camcore::checked_count(c[0].cast<double>(), "point count")); });
}

// The fast paths' "still the module's own" test: record_own(name) records the module's attribute
// `name` as it stands; is_own(obj) tells whether `obj` is the recorded object.
void def_own_probes(py::module_& m) {
    def_op(
        m, "record_own", {arg("name")},
        [](Call& c) -> py::object {
            own_probe.record(c.attr(py_str(c[0]).c_str()));
            return py::none();
        },
        Wrap::No);
    def_op(
        m, "is_own", {arg("obj")}, [](Call& c) -> py::object { return py::bool_(own_probe.is_own(c[0])); }, Wrap::No);
}

// Native code reaching Python: printing through its stdout, loops that poll for Ctrl-C.
void def_native_run_probes(py::module_& m) {
    def_op(m, "print_text", {arg("text")}, [](Call& c) -> py::object {
        print_line(c[0].cast<std::string>());
        return py::none();
    });
    // Spins in native code for up to `seconds`, polling for Ctrl-C as long loops do. `started`,
    // when given, is called once from inside the loop, so a test can send its signal only once
    // the loop is known to be running.
    def_op(m, "spin", {arg("seconds"), arg("started", py::none())}, [](Call& c) -> py::object {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(c[0].cast<double>());
        py::object started = c[1];
        while (std::chrono::steady_clock::now() < until) {
            camcore::poll_interrupt();
            if (!started.is_none()) {
                py::object call = started;
                started = py::none();
                call();
            }
        }
        return py::none();
    });
    // Spins for up to `seconds` on every hardware thread without the interpreter lock, in
    // chunks of a millisecond; only the calling thread polls for Ctrl-C, between its chunks.
    // `started`, when given, is called just before the lock is released; no Python code runs
    // after it, so only the loop's polling can see a signal sent then.
    def_op(m, "spin_parallel", {arg("seconds"), arg("started", py::none())}, [](Call& c) -> py::object {
        const double seconds = c[0].cast<double>();
        if (!c[1].is_none()) c[1]();
        py::gil_scoped_release release;
        const std::size_t chunks = static_cast<std::size_t>(seconds * 1000) * camcore::hardware_threads();
        camcore::parallel_for(chunks, 1, [](std::size_t, std::size_t) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        return py::none();
    });
}

// The shared file readers the catalogue reads and copies its files through.
void def_file_probes(py::module_& m) {
    def_op(m, "read_text", {arg("path")}, [](Call& c) -> py::object { return read_text(c[0]); }, Wrap::No);
    def_op(
        m, "copy_regular_file", {arg("source"), arg("target")},
        [](Call& c) -> py::object {
            copy_regular_file(c[0], c[1]);
            return py::none();
        },
        Wrap::No);
}

}  // namespace

CAMGRIND_MODULE(_bindtest, m) {
    init_module(m);
    m.attr("SHARED") = py::list();
    def_binder_probes(m);
    def_error_probes(m);
    def_number_probes(m);
    def_own_probes(m);
    def_native_run_probes(m);
    def_file_probes(m);
}
