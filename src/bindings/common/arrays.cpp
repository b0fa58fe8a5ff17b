/*
 * Moves data between a caller's numpy arrays and native points or values. Some readers copy
 * (xy_columns, column_values, real_values). Others hand out views or spans that rely on the
 * caller's array (span_of, all_rows_column). New arrays are made uninitialised by new_points or
 * new_table and then filled. The checks raise the error types and wording numpy uses for the same
 * misuse: IndexError for a missing axis or column, ValueError for a wrong number of dimensions,
 * TypeError for elements that are not real numbers.
 */
#include "arrays.hpp"

#include <cstring>

namespace camgrind::bind {

namespace {

// numpy's words for taking a column of an array that has no second axis.
[[noreturn]] void raise_not_two_dim(py::ssize_t ndim) {
    throw py::index_error("too many indices for array: array is " + std::to_string(ndim) +
                          "-dimensional, but 2 were indexed");
}

// numpy's words for a column that does not exist.
void require_column(const py::array& a, py::ssize_t col) {
    // Only an index past the end is refused; a negative col is not checked here. A (5, 1) array
    // asked for col 1 gives "index 1 is out of bounds for axis 1 with size 1".
    if (col >= a.shape(1))
        throw py::index_error("index " + std::to_string(col) + " is out of bounds for axis 1 with size " +
                              std::to_string(a.shape(1)));
}

}  // namespace

py::array_t<double> new_points(std::size_t n) {
    return py::array_t<double>({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(2)});
}

// Treats each row of two doubles as one Point. This holds for the C-ordered arrays that new_points
// makes.
camcore::Point* points_of(py::array_t<double>& a) { return reinterpret_cast<camcore::Point*>(a.mutable_data()); }

py::array_t<double> to_array(const std::vector<camcore::Point>& pts) {
    py::array_t<double> out = new_points(pts.size());
    // The copy is skipped for no points, since data() of an empty vector may be null.
    if (!pts.empty()) std::memcpy(out.mutable_data(), pts.data(), pts.size() * sizeof(camcore::Point));
    return out;
}

void zip_columns(const double* x, const double* y, std::size_t n, camcore::Point* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = {x[i], y[i]};
}

py::array_t<double> zip_columns(const double* x, const double* y, std::size_t n) {
    py::array_t<double> out = new_points(n);
    zip_columns(x, y, n, points_of(out));
    return out;
}

py::list ColumnArrays::as_list() const {
    py::list xy;
    xy.append(x);
    xy.append(y);
    return xy;
}

ColumnArrays split_columns(camcore::PointSpan pts) {
    ColumnArrays out{py::array_t<double>(static_cast<py::ssize_t>(pts.size)),
                     py::array_t<double>(static_cast<py::ssize_t>(pts.size))};
    double* x = out.x.mutable_data();
    double* y = out.y.mutable_data();
    // Both arrays have pts.size elements and are filled in one pass.
    for (std::size_t i = 0; i < pts.size; ++i) x[i] = pts[i].x, y[i] = pts[i].y;
    return out;
}

namespace {

py::slice all_rows() { return py::slice(py::none(), py::none(), py::none()); }

}  // namespace

// Indexing with the tuple (slice(None), col) makes numpy do the work, so negative columns and
// numpy's own errors behave as in Python.
py::object all_rows_column(py::handle data, int col) { return data[py::make_tuple(all_rows(), col)]; }

py::object first_columns(py::handle data, int n) {
    return data[py::make_tuple(all_rows(), py::slice(py::none(), py::int_(n), py::none()))];
}

camcore::PointSpan span_of(const F64Array& a) {
    // No copy is made here: F64Array is already C-contiguous float64, so row i sits at doubles 2i
    // and 2i+1.
    if (a.ndim() != 2 || a.shape(1) != 2) throw py::value_error("expected an array of shape (n, 2)");
    return camcore::PointSpan{reinterpret_cast<const camcore::Point*>(a.data()), static_cast<std::size_t>(a.shape(0))};
}

std::vector<camcore::Point> xy_columns(const py::array& a) {
    // The checks run in this order: dimensions, then column count, then element type. A
    // one-dimensional text array therefore gets the IndexError before any TypeError.
    if (a.ndim() != 2) raise_not_two_dim(a.ndim());
    require_column(a, 1);
    require_real(a, "points");
    // unchecked<2> reads honour the strides, so a view or a Fortran-ordered array gives the right
    // values.
    py::array_t<double, py::array::forcecast> d = a;  // converts any numeric dtype
    auto r = d.unchecked<2>();
    std::vector<camcore::Point> out(static_cast<std::size_t>(r.shape(0)));
    for (py::ssize_t i = 0; i < r.shape(0); ++i) out[static_cast<std::size_t>(i)] = {r(i, 0), r(i, 1)};
    return out;
}

py::array two_dim_array(py::handle obj, const std::string& what) {
    if (!py::isinstance<py::array>(obj))
        throw py::type_error(what + " must be a numpy array, not " + std::string(Py_TYPE(obj.ptr())->tp_name));
    py::array a = py::reinterpret_borrow<py::array>(obj);
    // Zero or one dimension gets numpy's IndexError for taking a column; three or more gets a
    // ValueError.
    if (a.ndim() < 2) raise_not_two_dim(a.ndim());
    if (a.ndim() > 2)
        throw py::value_error(what + " must be a two-dimensional array, got " + std::to_string(a.ndim()) +
                              " dimensions");
    return a;
}

void require_real(const py::array& a, const std::string& what) {
    const char kind = a.dtype().kind();
    // These are numpy's kind codes for bool, signed integer, unsigned integer and floating.
    // Complex ('c'), object, text and byte arrays are refused.
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
        throw py::type_error(what + " must hold real numbers, not " + std::string(py::str(a.dtype())));
}

F64Array real_table(py::handle obj, const std::string& what, py::ssize_t columns) {
    py::array a = two_dim_array(py::module_::import("numpy").attr("asarray")(obj), what);
    require_real(a, what);
    // require_column with index shape(1) always throws, naming the first missing column. A (4, 1)
    // table with columns = 2 reports index 1 out of bounds for size 1.
    if (a.shape(1) < columns) require_column(a, a.shape(1));
    return F64Array(a);
}

std::vector<double> real_values(py::handle obj, const std::string& what) {
    py::array a = py::module_::import("numpy").attr("asarray")(obj);
    if (a.ndim() != 1)
        throw py::value_error(what + " must be one-dimensional, got " + std::to_string(a.ndim()) + " dimensions");
    require_real(a, what);
    // The C-contiguous float64 form is a copy only when needed, so data() to data() + size holds
    // the values in order.
    py::array_t<double, py::array::c_style | py::array::forcecast> d(a);
    return std::vector<double>(d.data(), d.data() + d.size());
}

py::array_t<double> new_table(std::size_t rows, std::size_t columns) {
    return py::array_t<double>({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
}

std::vector<double> column_values(const py::array& a, py::ssize_t col) {
    require_column(a, col);
    // Any numeric type is cast to double. Strides are honoured by the unchecked reads that follow.
    py::array_t<double, py::array::forcecast> d(a);
    auto r = d.unchecked<2>();
    std::vector<double> out(static_cast<std::size_t>(r.shape(0)));
    for (py::ssize_t i = 0; i < r.shape(0); ++i) out[static_cast<std::size_t>(i)] = r(i, col);
    return out;
}

std::vector<double> row_major_values(const py::array& a) {
    py::array_t<double, py::array::c_style | py::array::forcecast> d(a);
    return std::vector<double>(d.data(), d.data() + d.size());
}

py::array index_array(const std::vector<std::size_t>& idx) {
    // The element type is py::ssize_t, which numpy sees as intp, the type take accepts as indices
    // without conversion.
    py::array_t<py::ssize_t> out(static_cast<py::ssize_t>(idx.size()));
    py::ssize_t* p = out.mutable_data();
    for (std::size_t i = 0; i < idx.size(); ++i) p[i] = static_cast<py::ssize_t>(idx[i]);
    // Moves the typed array out as a plain py::array.
    return std::move(out);
}

py::array_t<double> float_array(const std::vector<double>& v) {
    py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
    if (!v.empty()) std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(double));
    return out;
}

py::object take_rows(const py::array& arr, const std::vector<std::size_t>& idx) {
    // take keeps the array's element type and any further axes of each row.
    return arr.attr("take")(index_array(idx), py::arg("axis") = 0);
}

void write_zeros(py::array& a, const std::vector<std::size_t>& rows, py::ssize_t col) {
    if (rows.empty()) return;
    char* base = static_cast<char*>(a.mutable_data());
    const auto item = static_cast<std::size_t>(a.itemsize());
    // The byte offset is row * stride0 + col * stride1; for a C-ordered (n, 2) float64 array, row
    // 3 of column 1 is 3*16 + 8 = 56. Each row and col must be in range, since neither is checked
    // here.
    for (std::size_t r : rows)
        std::memset(base + static_cast<py::ssize_t>(r) * a.strides(0) + col * a.strides(1), 0, item);
}

}  // namespace camgrind::bind
