// Point orderings of library.function: polar ordering around the origin, ordering by x, the
// nearest-neighbour chain, and completing a curve with a point at a given x.
#include "arrays.hpp"
#include "binder.hpp"

#include "camcore/offset.hpp"
#include "camcore/ordering.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

py::object sort_points(Call& c) {
    // The column-count check comes first and its message reads like numpy's own indexing error.
    py::array points = two_dim_array(c[0], "points");
    if (points.shape(1) < 2)
        throw py::index_error("index 1 is out of bounds for axis 1 with size " + std::to_string(points.shape(1)));
    require_real(points, "points");
    // The array is written to below, so a read-only one is refused before anything changes.
    if (!points.writeable()) throw py::value_error("assignment destination is read-only");

    // The snap goes into the caller's array first and stays there whatever fails later.
    std::vector<camcore::Point> pts = xy_columns(points);
    write_zeros(points, camcore::snap_to_x_axis(pts), 1);
    // A table wider than two columns is still snapped in place before this check rejects it.
    if (points.shape(1) > 2) throw py::value_error("too many values to unpack (expected 2)");

    // c[1] is clockwise, c[3] is close_loop, and c[2] (sort_only) is read only after ordering.
    const bool clockwise = py_truth(c[1]);
    const bool close_loop = py_truth(c[3]);
    camcore::PolarOrder r = camcore::polar_order(camcore::span_of(pts), clockwise, close_loop);
    // Rows come from the caller's array, which now holds the snapped values.
    py::object final_points = take_rows(points, r.rows);
    // With sort_only true only the reordered rows return; otherwise the rows plus five float
    // arrays from the polar order.
    if (py_truth(c[2])) return final_points;
    return py::make_tuple(final_points, float_array(r.distances), float_array(r.angles),
                          float_array(r.distance_diffs_from_first), float_array(r.distance_diffs),
                          float_array(r.angle_diffs));
}

py::object sort_points_x(Call& c) {
    py::array points = two_dim_array(c[0], "points");
    require_real(points, "points");
    std::vector<double> x = column_values(points, 0);
    // x0 is converted before mode is checked, so a bad x0 raises ahead of a bad mode.
    const double x0 = as_double(c[2]);
    camcore::XOrder mode;
    if (py_eq(c[1], py::str("asc")))
        mode = camcore::XOrder::Asc;
    else if (py_eq(c[1], py::str("desc")))
        mode = camcore::XOrder::Desc;
    else if (py_eq(c[1], py::str("apart")))
        mode = camcore::XOrder::Apart;
    else
        throw py::value_error("Invalid mode. Choose 'asc', 'desc', or 'apart'.");
    return take_rows(points, camcore::order_by_x(x, x0, mode));
}

py::object sort_points_auto(Call& c) {
    py::object points = c[0];
    // An empty input is returned as the same object, without conversion.
    if (py::len(points) == 0) return points;
    py::array rows = c.attr("np").attr("asarray")(points);
    if (rows.ndim() != 2)
        throw py::value_error("points must be a sequence of rows of equal length, got an array of " +
                              std::to_string(rows.ndim()) + " dimension(s)");
    require_real(rows, "points");
    const auto n = static_cast<std::size_t>(rows.shape(0));
    const auto k = static_cast<std::size_t>(rows.shape(1));
    const std::vector<double> values = row_major_values(rows);
    // A row that is not finite is near no row: the chain would end before it without a word.
    camcore::check_finite_rows(values, n, k);
    // The chain runs over all k columns of each row, not just x and y.
    std::vector<std::size_t> chain = camcore::chain_nearest(values, n, k);
    return take_rows(rows, chain);
}

py::object add_point_if_missing(Call& c) {
    py::object curve_points = c[0], x0 = c[1];
    py::array curve = two_dim_array(curve_points, "curve_points");
    require_real(curve, "curve_points");
    camcore::XLookup found = camcore::lookup_x(column_values(curve, 0), as_double(x0));
    // When x0 is found the caller's own object comes back unchanged.
    if (found.present) return curve_points;

    py::object np = c.attr("np");
    // The new row takes x0 and the y of the row lookup_x reported as nearest: rows (0, 5) and (3,
    // 7) with x0 = 2.5 and nearest = 1 add (2.5, 7).
    py::object closest_y = curve[py::make_tuple(found.nearest, 1)];
    py::list row;
    row.append(x0);
    row.append(closest_y);
    py::list new_point;
    new_point.append(row);
    py::array updated = np.attr("vstack")(py::make_tuple(curve, np.attr("array")(new_point)));
    // The stacked rows are reordered by column 0 so the new row lands in x order.
    return take_rows(updated, camcore::argsort(column_values(updated, 0)));
}

void register_ordering(py::module_& m) {
    def_op(m, "sort_points",
           {arg("points"), arg("clockwise", py::bool_(true)), arg("sort_only", py::bool_(true)),
            arg("close_loop", py::bool_(false))},
           sort_points, Wrap::Yes);
    def_op(m, "sort_points_x", {arg("points"), arg("mode", py::str("asc")), arg("x0", py::int_(0))}, sort_points_x,
           Wrap::Yes);
    def_op(m, "sort_points_auto", {arg("points")}, sort_points_auto, Wrap::Yes);
    def_op(m, "add_point_if_missing", {arg("curve_points"), arg("x0", py::int_(0))}, add_point_if_missing, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 20, register_ordering);
