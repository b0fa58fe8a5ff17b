// Resampling and thinning of library.function: equal arc-length resampling of closed and open
// paths, and thinning an array to a fraction of its rows.
#include "arrays.hpp"
#include "binder.hpp"

#include "camcore/resample.hpp"

#include <algorithm>
#include <climits>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

// The rows of an (n, 2) numeric array as float64, kept alive by the returned array.
F64Array path_array(py::handle points) {
    // Any array-like of rows will do (a list of pairs too), as with numpy's own functions.
    py::array a = two_dim_array(py::module_::import("numpy").attr("asarray")(points), "points");
    if (a.shape(1) != 2)
        throw py::value_error("points must have two columns (x, y), got " + std::to_string(a.shape(1)));
    require_real(a, "points");
    return F64Array(a);
}

py::object redistribute_points_equally(Call& c) {
    py::object points = c[0], num_points = c[1];
    // The count is checked before the catch-all: this error reaches the caller as it is.
    if (py_lt(num_points, py::int_(2))) throw py::value_error("num_points must be at least 2");
    return c.wrapped([&]() -> py::object {
        F64Array path = path_array(points);
        const std::size_t rows = row_count(num_points, 1, "number of resampled points");
        return to_array(camcore::resample_closed(span_of(path), rows));
    });
}

py::object redistribute_points_equally_open(Call& c) {
    F64Array path = path_array(c[0]);
    const std::size_t rows = row_count(c[1], 0, "number of resampled points");
    return to_array(camcore::resample_open(span_of(path), rows));
}

py::object sample_data(Call& c) {
    py::object data = c[0], sample_rate = c[1], method = c[2];
    const std::size_t n = py::len(data);
    // int(n * sample_rate), at least 1, with the host's own arithmetic on the rate.
    py::object product = py::reinterpret_steal<py::object>(PyNumber_Multiply(py::int_(n).ptr(), sample_rate.ptr()));
    if (!product) throw py::error_already_set();
    py::object sample_size = builtin("int")(product);
    if (!py_gt(sample_size, py::int_(1))) sample_size = py::int_(1);

    if (py_eq(method, py::str("uniform"))) {
        int overflow = 0;
        long long size = PyLong_AsLongLongAndOverflow(sample_size.ptr(), &overflow);
        if (overflow > 0) size = LLONG_MAX;  // more than any row count: every grid index is kept
        return data[index_array(camcore::uniform_sample(n, static_cast<std::size_t>(size)))];
    }
    if (py_eq(method, py::str("random"))) {
        // The process-wide generator, looked up now: a caller who seeds numpy gets numpy's draw.
        py::object drawn = c.attr("np").attr("random").attr("choice")(n, sample_size, py::arg("replace") = false);
        py::array_t<py::ssize_t, py::array::c_style | py::array::forcecast> idx(drawn);
        std::sort(idx.mutable_data(), idx.mutable_data() + idx.size());
        return data[idx];
    }
    throw py::value_error("Invalid sampling method. Choose 'uniform' or 'random'.");
}

void register_resampling(py::module_& m) {
    def_op(m, "redistribute_points_equally", {arg("points"), arg("num_points")}, redistribute_points_equally, Wrap::No);
    def_op(m, "redistribute_points_equally_open", {arg("points"), arg("num_points")}, redistribute_points_equally_open,
           Wrap::Yes);
    def_op(m, "sample_data", {arg("data"), arg("sample_rate"), arg("method", py::str("uniform"))}, sample_data,
           Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 21, register_resampling);
