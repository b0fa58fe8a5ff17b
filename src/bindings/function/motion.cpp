// Cam motion of library.function: velocity and acceleration of a lift table, lift from a table
// of velocities or accelerations, circle points, and polar angle with radius of curvature.
#include "arrays.hpp"
#include "binder.hpp"
#include "host.hpp"

#include "camcore/motion.hpp"

#include <initializer_list>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

// Points at column col of the first row and carries the table's column count as the second field;
// the callers here pass only columns 0 and 1.
camcore::Column column_of(const F64Array& table, py::ssize_t col) {
    return camcore::Column{table.data() + col, table.shape(1)};
}

// The n input rows give n output rows of three values, filled in one native call straight into the
// new array's buffer.
py::object calculate_velocity_acceleration(Call& c) {
    F64Array data = real_table(c[0], "data", 2);
    const double revolutions_per_second = as_double(c[1]);
    const auto n = static_cast<std::size_t>(data.shape(0));
    py::array_t<double> out = new_table(n, 3);
    camcore::velocity_acceleration(column_of(data, 0), column_of(data, 1), n, revolutions_per_second,
                                   out.mutable_data());
    return out;
}

py::object calculate_lift(Call& c) {
    F64Array data = real_table(c[0], "data", 2);
    const auto n = static_cast<std::size_t>(data.shape(0));
    // Rows are filtered on column 0 before data_type is looked at, so a table with no row left
    // raises before a bad data_type is reported.
    const camcore::RowOrder rows = camcore::rows_within_turn(column_of(data, 0), n);
    if (rows.count == 0) throw py::value_error("过滤角度后没有剩余有效数据点");
    // The argument order in the call is data, data_type, rate, initial_height, but the rate is
    // read only after the filter and before data_type is checked.
    const double revolutions_per_second = as_double(c[2]);
    camcore::LiftInput input;
    if (py_eq(c[1], py::str("velocity")))
        input = camcore::LiftInput::Velocity;
    else if (py_eq(c[1], py::str("acceleration")))
        input = camcore::LiftInput::Acceleration;
    else
        throw py::value_error("data_type必须是'velocity'或'acceleration'");
    const double initial_height = as_double(c[3]);
    // The output holds only the kept rows, four values each.
    py::array_t<double> out = new_table(rows.count, 4);
    camcore::lift(column_of(data, 0), column_of(data, 1), rows, input, revolutions_per_second, initial_height,
                  out.mutable_data());
    // The second element counts the rows the filter dropped: 10 input rows with 8 kept give an 8
    // by 4 table and 2.
    return py::make_tuple(out, py::int_(n - rows.count));
}

py::object generate_circle_points(Call& c) {
    // The count is validated before the radius is converted, so a bad num_points is reported
    // first.
    const std::size_t n = row_count(c[1], 0, "number of circle points");
    return to_array(camcore::circle_points(as_double(c[0]), n));
}

py::object calculate_curvature_and_angle(Call& c) {
    F64Array data = real_table(c[0], "points", 2);
    // A table with no rows is refused here rather than passed to the native code.
    if (data.shape(0) == 0) throw py::value_error("points holds no rows");
    const double x0 = as_double(c[1]), y0 = as_double(c[2]);
    const bool clockwise = py_truth(c[3]);

    // Packed (x, y) rows are read in place; wider tables give their first two columns.
    std::vector<camcore::Point> copied;
    camcore::PointSpan pts;
    if (data.shape(1) == 2) {
        pts = span_of(data);
    } else {
        // copied is declared outside the branch because pts points into it and must stay valid
        // until curvature_and_angle returns.
        copied = xy_columns(data);
        pts = camcore::span_of(copied);
    }
    // One output row per input point.
    py::array_t<double> out = new_points(pts.size);
    camcore::curvature_and_angle(pts, camcore::Point{x0, y0}, clockwise, out.mutable_data());
    return out;
}

void register_motion(py::module_& m) {
    def_op(m, "calculate_velocity_acceleration", {arg("data"), arg("angle_units_per_second", py::int_(1))},
           calculate_velocity_acceleration, Wrap::Yes);
    def_op(m, "calculate_lift",
           {arg("data"), arg("data_type", py::str("velocity")), arg("angle_units_per_second", py::int_(1)),
            arg("initial_height", py::int_(0))},
           calculate_lift, Wrap::Yes);
    def_op(m, "generate_circle_points", {arg("radius"), arg("num_points")}, generate_circle_points, Wrap::Yes);
    def_op(m, "calculate_curvature_and_angle",
           {arg("points"), arg("x0", py::int_(0)), arg("y0", py::int_(0)), arg("clockwise", py::bool_(false))},
           calculate_curvature_and_angle, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 70, register_motion);
