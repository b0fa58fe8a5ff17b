// library.lobetrace: the load sequence, the operation lobetrace, its derived values and the
// ground path from the drawing to the wheel-centre path as polar data.
//
// The road's rules (the checks and their verdicts, the offset, the fits, the NC text) are the
// core's. What stays in this module is the order of the stages: each is called through the
// module's attribute of its name, because a host or a test may replace any of them; the native
// fast path runs only while the attribute is still the module's own (own_attribute.hpp).
#include "lobetrace.hpp"

#include "arrays.hpp"
#include "files.hpp"
#include "fit_rows.hpp"
#include "road_reading.hpp"
#include "road_values.hpp"
#include "unpack.hpp"

#include "camcore/offset.hpp"
#include "camcore/resample.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace camgrind::bind;

namespace camgrind::lobetrace {

namespace {

Derived derive(const Args& a) {
    Derived d;
    d.points_mode = py_eq(a.fit_arc_choice_index, py::int_(0));
    d.points_num_real = d.points_mode ? a.points_num : py::int_(camcore::kArcModeRows);
    d.max_error = py::float_(0.0001) * a.fit_arcs_choice_accuracy;
    d.wheel_dia_str = diameter_label(a.wheel_dia);
    return d;
}

// The parameter step at which the contour is offset: camcore::offset_parameter_step, passed on
// as segment_length itself where the rule keeps it. A contour that is not a plain array of
// points keeps segment_length; the offset reports what is wrong with it.
py::object offset_step(const py::object& contour, const py::object& segment_length) {
    double requested;
    try {
        requested = as_double(segment_length);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return segment_length;
    }
    const HostRows rows(contour);
    if (!rows) return segment_length;
    const double step = camcore::offset_parameter_step(rows, requested);
    if (step == requested) return segment_length;
    return py::float_(step);
}

// The first sort sets the near-zero y values of the array it is given to 0: the road gives it a
// copy of the reader's array, never the reader's own (a host reader may keep it, or hand out a
// read-only one). Anything else the sort converts.
py::object own_rows(const py::object& read) {
    if (!py::isinstance<py::array>(read)) return read;
    return read.attr("copy")();
}

GroundPath ground_path(const Call& c, const Args& a, const Derived& d, const py::object& offset) {
    using namespace pybind11::literals;
    GroundPath g;
    py::object libs = c.attr("libs");
    py::object reader = libs.attr("load_dxf_curve");
    g.points_orignal = read_for_the_road(reader, [&] {
        return reader(a.dxf_path, "offset"_a = offset, "segment_length"_a = a.segment_length);
    });
    g.wheel_radius = wheel_radius_of(a);
    g.checked = check_drawing(a, g.points_orignal, g.wheel_radius);
    g.points_orignal = own_rows(g.points_orignal);
    g.points_orignal_sort = libs.attr("sort_points")("points"_a = g.points_orignal, "clockwise"_a = true,
                                                     "sort_only"_a = true, "close_loop"_a = false);
    py::int_ orignal_num(py::len(g.points_orignal_sort));
    py::object equally = libs.attr("redistribute_points_equally")(g.points_orignal_sort, orignal_num);

    // contour_dir * (wheel_dia + wheel_dia_fix) / 2, in the host's arithmetic: outwards of the
    // clockwise contour, a float even for integer diameters.
    py::object distance = (py::int_(-1) * (a.wheel_dia + a.wheel_dia_fix)) / py::int_(2);
    py::object contour = libs.attr(
        "generate_contour_points")(equally, "contour_distance"_a = distance,
                                   "point_spacing"_a = offset_step(equally, a.segment_length));
    contour = finer_at_sharp_turns(c, equally, distance, contour);
    contour = rows_the_fit_separates(contour);
    py::object first_smooth = libs.attr("smooth_curve")(contour, a.segment_length, 1);
    py::object smooth = untangled_smooth(c, equally, g.wheel_radius, contour, first_smooth, a.segment_length);
    g.run = contour;
    g.smooth = smooth;
    const bool kinked = !smooth.is(first_smooth);
    py::object resampled = libs.attr("redistribute_points_equally")(smooth, d.points_num_real);
    if (!d.points_mode) resampled = with_rows_at_tight_turns(smooth, resampled, kinked);
    resampled = clear_of_contour(g.checked, g.points_orignal_sort, g.wheel_radius, contour, resampled);
    py::object with_crossing = libs.attr("ensure_x_axis_positive_y0")(resampled);
    py::tuple polar = unpack(libs.attr("sort_points")("points"_a = with_crossing, "clockwise"_a = true,
                                                      "sort_only"_a = false, "close_loop"_a = true),
                             6);
    g.final_points = polar[0];
    g.distances = polar[1];
    g.angles = polar[2];
    g.distance_diffs_from_first = polar[3];
    g.distance_diffs = polar[4];
    g.angle_diffs = polar[5];
    return g;
}

py::object lobetrace_op(Call& c) {
    const Args a{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10]};
    require_name_without_nul(a.dxf_path, "dxf_path");
    check_accuracy_factor(a.fit_arc_choice_index, a.fit_arcs_choice_accuracy);
    const Derived d = derive(a);
    py::object offset = c.attr("np").attr("array")(py::make_tuple(0, 0));

    const GroundPath g = ground_path(c, a, d, offset);
    refuse_material_left(a, g);

    // `if_plot == True`: True, 1 and 1.0 open this gate, 2 does not.
    if (py_eq(a.if_plot, py::bool_(true)) && full_level(a)) write_point_diagnostics(c, a, d, g);

    return run_wrapped(kWriteStep, [&]() -> py::object { return build_block(c, a, d, g); });
}

void register_lobetrace(py::module_& m) {
    def_op(m, "lobetrace",
           {arg("dxf_path"), arg("save_path"), arg("segment_length"), arg("points_num"), arg("wheel_dia"),
            arg("wheel_dia_fix"), arg("fit_arc_choice_index", py::int_(0)),
            arg("fit_arcs_choice_accuracy", py::int_(1)), arg("g_code_reverse", py::int_(0)),
            arg("if_plot", py::bool_(false)), arg("ui_config_name", py::str("limited"))},
           lobetrace_op, Wrap::No);
}

CAMGRIND_REGISTER(lobetrace, 10, register_lobetrace);

}  // namespace

bool full_level(const Args& a) { return py_eq(a.ui_config_name, py::str("full")); }

py::str output_path(const Args& a, const std::string& name) { return py::str(py::str(a.save_path) + py::str(name)); }

NumberColumn::NumberColumn(py::object seq) : seq_(std::move(seq)) {
    if (!py::isinstance<py::array_t<double>>(seq_)) return;
    auto arr = py::reinterpret_borrow<py::array>(seq_);
    if (arr.ndim() != 1) return;
    data_ = static_cast<const char*>(arr.data());
    stride_ = arr.strides(0);
    size_ = static_cast<std::size_t>(arr.shape(0));
}

const double* NumberColumn::native(std::size_t n) const {
    if (data_ == nullptr || stride_ != static_cast<py::ssize_t>(sizeof(double)) || size_ < n) return nullptr;
    return reinterpret_cast<const double*>(data_);
}

camcore::nc::Number NumberColumn::operator[](std::size_t i) const {
    if (data_ != nullptr && i < size_) {
        double v;
        std::memcpy(&v, data_ + static_cast<py::ssize_t>(i) * stride_, sizeof v);
        return v;
    }
    return nc_number(seq_[py::int_(i)]);
}

}  // namespace camgrind::lobetrace

CAMGRIND_MODULE(lobetrace, m) {
    init_module(m);

    // Bound in this order. The operations of library.function are reached through `libs` and the
    // report writers as module globals, all looked up when they are called.
    m.attr("libs") = py::module_::import("library.function");
    py::module_ scopeview = py::module_::import("library.scopeview");
    m.attr("plot_coordinates") = scopeview.attr("plot_coordinates");
    m.attr("plot_arcs_html") = scopeview.attr("plot_arcs_html");
    m.attr("np") = py::module_::import("numpy");

    register_all("lobetrace", m);
}
