/*
 * Checks that a host numpy array is a two-dimensional table of real numbers, then moves values
 * between numpy and std::vector. Single columns and whole tables are copied out as doubles. Index
 * lists and double vectors become new arrays, rows are selected with numpy's take, and chosen
 * cells are zeroed in place. two_dim_array and require_real are meant to run before the readers,
 * which assume two dimensions.
 */
#include "rows.hpp"

#include <cstring>

namespace camgrind::bind {

py::array two_dim_array(py::handle obj, const std::string& what) {
    if (!py::isinstance<py::array>(obj))
        throw py::type_error(what + " must be a numpy array, not " + std::string(Py_TYPE(obj.ptr())->tp_name));
    py::array a = py::reinterpret_borrow<py::array>(obj);
    // A one-dimensional array gets numpy's own indexing wording, as a[:, j] on it would raise;
    // three or more dimensions get a ValueError.
    if (a.ndim() < 2)
        throw py::index_error("too many indices for array: array is " + std::to_string(a.ndim()) +
                              "-dimensional, but 2 were indexed");
    if (a.ndim() > 2)
        throw py::value_error(what + " must be a two-dimensional array, got " + std::to_string(a.ndim()) +
                              " dimensions");
    return a;
}

void require_real(const py::array& a, const std::string& what) {
    const char kind = a.dtype().kind();
    // Booleans, signed and unsigned integers and floats pass; complex, object, string and other
    // kinds are refused.
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
        throw py::type_error(what + " must hold real numbers, not " + std::string(py::str(a.dtype())));
}

static void require_column(const py::array& a, py::ssize_t col) {
    // The IndexError copies numpy's wording: col 2 on shape (n, 2) reads "index 2 is out of bounds
    // for axis 1 with size 2".
    if (col >= a.shape(1))
        throw py::index_error("index " + std::to_string(col) + " is out of bounds for axis 1 with size " +
                              std::to_string(a.shape(1)));
}

std::vector<double> column_values(const py::array& a, py::ssize_t col) {
    require_column(a, col);
    // forcecast converts an integer or boolean array to double. unchecked<2> does no checks of its
    // own, so the array must already be two-dimensional.
    py::array_t<double, py::array::forcecast> d(a);
    auto r = d.unchecked<2>();
    std::vector<double> out(static_cast<std::size_t>(r.shape(0)));
    for (py::ssize_t i = 0; i < r.shape(0); ++i) out[static_cast<std::size_t>(i)] = r(i, col);
    return out;
}

std::vector<double> row_major_values(const py::array& a) {
    // c_style makes the data contiguous and row-major, so a (2, 2) array comes out as a00, a01,
    // a10, a11.
    py::array_t<double, py::array::c_style | py::array::forcecast> d(a);
    return std::vector<double>(d.data(), d.data() + d.size());
}

py::array index_array(const std::vector<std::size_t>& idx) {
    py::array_t<py::ssize_t> out(static_cast<py::ssize_t>(idx.size()));
    py::ssize_t* p = out.mutable_data();
    for (std::size_t i = 0; i < idx.size(); ++i) p[i] = static_cast<py::ssize_t>(idx[i]);
    return std::move(out);
}

py::array_t<double> float_array(const std::vector<double>& v) {
    py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
    // An empty vector skips memcpy, because its data() may be null.
    if (!v.empty()) std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(double));
    return out;
}

py::object take_rows(const py::array& arr, const std::vector<std::size_t>& idx) {
    // take along axis 0 returns a new array of the rows in idx order; a repeated index repeats its
    // row.
    return arr.attr("take")(index_array(idx), py::arg("axis") = 0);
}

void write_zeros(py::array& a, const std::vector<std::size_t>& rows, py::ssize_t col) {
    if (rows.empty()) return;
    // The cells are addressed through both strides, so a non-contiguous view is written in place;
    // zero bytes of itemsize give 0 for integers and 0.0 for floats. rows and col must be in
    // range, as nothing here checks them.
    char* base = static_cast<char*>(a.mutable_data());
    const auto item = static_cast<std::size_t>(a.itemsize());
    for (std::size_t r : rows)
        std::memset(base + static_cast<py::ssize_t>(r) * a.strides(0) + col * a.strides(1), 0, item);
}

}  // namespace camgrind::bind
