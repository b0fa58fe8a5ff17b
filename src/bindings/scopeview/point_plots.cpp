// Point groups drawn into the host's figure (2-D or 3-D, markers or lines, a themed legend), and
// equal scale on the three axes of a 3-D axes.
#include <cmath>
#include <string>

#include "scopeview.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

namespace camgrind::scopeview {

namespace {

enum class Kind { Flat, Solid };  // 2-D or 3-D axes

py::object squared(py::handle v) {
    py::object r = py::reinterpret_steal<py::object>(PyNumber_Power(v.ptr(), py::int_(2).ptr(), Py_None));
    if (!r) throw py::error_already_set();
    return r;
}

// Short solid sample lines in each scatter group's first face colour (its edge colour when it
// has no face colour), in place of the scatter markers in the legend.
py::list legend_lines(const Call& c, py::handle handles) {
    py::object line2d = c.attr("Line2D");
    py::list out;
    for (py::handle h : handles) {
        py::object face = h.attr("get_facecolor")();
        py::object colour = py::len(face) > 0 ? face[py::int_(0)] : h.attr("get_edgecolor")()[py::int_(0)];
        py::list zero;
        zero.append(0);
        out.append(line2d(zero, zero, py::arg("linestyle") = "-", py::arg("linewidth") = 2, py::arg("color") = colour));
    }
    return out;
}

py::object plot_points(Call& c) {
    py::object figure = c[0], canvas = c[1], data_groups = c[2], plot_type = c[3], title = c[4], xlabel = c[5],
               ylabel = c[6], zlabel = c[7], default_point_size = c[8], line_plot = c[9], equal_aspect = c[10];

    py::object colors = plot_colors(c);
    clear_figure(figure, colors);
    py::object default_colors = c.attr("plt").attr("get_cmap")("tab10").attr("colors");

    Kind kind;
    py::object ax;
    if (py_eq(plot_type, py::str("2d"))) {
        kind = Kind::Flat;
        ax = themed_axes(c, figure, colors, false);
    } else if (py_eq(plot_type, py::str("3d"))) {
        kind = Kind::Solid;
        ax = themed_axes(c, figure, colors, true);
    } else {
        print_line("plot_type 必须是 '2d' 或 '3d'");
        return py::none();
    }

    if (!PyList_Check(data_groups.ptr())) {
        print_line("data_groups 必须是一个列表 (list)");
        return py::none();
    }

    py::object ndarray = c.attr("np").attr("ndarray");
    const std::size_t n_colors = py::len(default_colors);
    std::size_t i = 0;
    for (py::handle item : data_groups) {
        const std::size_t pos = i++;
        if (!PyDict_Check(item.ptr())) {
            print_line("data_groups 中的第 " + std::to_string(pos) + " 项不是字典，已跳过。");
            continue;
        }
        py::object get = item.attr("get");
        py::object points = get("data");
        if (!py::isinstance(points, ndarray) || py::int_(points.attr("ndim")).cast<long long>() != 2) {
            print_line("跳过组 '" + py_str(get("name", pos)) + "': 'data' 必须是二维 numpy 数组。");
            continue;
        }
        py::object label = get("name", py::str("Data " + std::to_string(pos + 1)));
        py::object color = get("color");
        if (color.is_none()) color = default_colors[py::int_(pos % n_colors)];
        py::object size = get("size", default_point_size);
        const long long n_cols = points.attr("shape")[py::int_(1)].cast<long long>();

        if (kind == Kind::Flat) {
            if (n_cols < 2) {
                print_line("跳过 2D 组 '" + py_str(label) + "': 数据需要至少2列。");
                continue;
            }
            py::object x = column(points, 0), y = column(points, 1);
            if (py_truth(line_plot))
                ax.attr("plot")(x, y, py::arg("color") = color, py::arg("linewidth") = 2, py::arg("marker") = "o",
                                py::arg("markersize") = size, py::arg("label") = label);
            else
                ax.attr("scatter")(x, y, py::arg("color") = color, py::arg("s") = squared(size), py::arg("alpha") = 0.8,
                                   py::arg("linewidth") = 0.5, py::arg("label") = label);
        } else {
            if (n_cols < 3) {
                print_line("跳过 3D 组 '" + py_str(label) + "': 数据需要至少3列。");
                continue;
            }
            py::object x = column(points, 0), y = column(points, 1), z = column(points, 2);
            if (py_truth(line_plot))
                ax.attr("plot")(x, y, z, py::arg("color") = color, py::arg("linewidth") = 2, py::arg("marker") = "o",
                                py::arg("markersize") = size, py::arg("markerfacecolor") = color,
                                py::arg("label") = label);
            else
                ax.attr("scatter")(x, y, z, py::arg("color") = color, py::arg("s") = squared(size),
                                   py::arg("alpha") = 0.8, py::arg("edgecolors") = "none", py::arg("linewidth") = 0.5,
                                   py::arg("label") = label);
        }
    }

    ax.attr("set_title")(title);
    ax.attr("set_xlabel")(xlabel);
    ax.attr("set_ylabel")(ylabel);
    if (kind == Kind::Solid) ax.attr("set_zlabel")(zlabel);

    if (py_truth(equal_aspect)) {
        if (kind == Kind::Flat)
            ax.attr("set_aspect")("equal", py::arg("adjustable") = "datalim");
        else
            c.attr("set_axes_equal_3d")(ax);
    } else if (kind == Kind::Flat) {
        ax.attr("set_aspect")("auto");
    }

    py::tuple handles_labels = ax.attr("get_legend_handles_labels")();
    py::object handles = handles_labels[0], labels = handles_labels[1];
    if (py::len(handles) > 0) {
        py::object to_use = py_truth(line_plot) ? handles : py::object(legend_lines(c, handles));
        themed_legend(ax, colors,
                      py::dict(py::arg("handles") = to_use, py::arg("labels") = labels, py::arg("loc") = "lower right",
                               py::arg("fontsize") = "large"));
    }

    figure.attr("tight_layout")(py::arg("pad") = 1.5);
    canvas.attr("draw")();
    return py::none();
}

double limit(py::handle pair, int k) { return as_double(pair[py::int_(k)]); }

py::object set_axes_equal_3d(Call& c) {
    py::object ax = c[0];
    py::object limits[3] = {ax.attr("get_xlim3d")(), ax.attr("get_ylim3d")(), ax.attr("get_zlim3d")()};
    double middle[3];
    double largest = 0;
    for (int k = 0; k < 3; ++k) {
        const double lo = limit(limits[k], 0), hi = limit(limits[k], 1);
        const double range = std::fabs(hi - lo);
        middle[k] = (lo + hi) / 2;  // numpy's mean of the pair
        // As the runtime's max compares: the first of equal values stays, a later NaN never wins.
        if (k == 0 || range > largest) largest = range;
    }
    const double radius = 0.5 * largest;
    const char* setters[] = {"set_xlim3d", "set_ylim3d", "set_zlim3d"};
    for (int k = 0; k < 3; ++k) {
        py::list pair;
        pair.append(middle[k] - radius);
        pair.append(middle[k] + radius);
        ax.attr(setters[k])(pair);
    }
    return py::none();
}

void register_plot_points(py::module_& m) {
    def_op(m, "plot_points",
           {arg("figure"), arg("canvas"), arg("data_groups"), arg("plot_type", py::str("2d")),
            arg("title", py::str("Points Plot")), arg("xlabel", py::str("X")), arg("ylabel", py::str("Y")),
            arg("zlabel", py::str("Z")), arg("default_point_size", py::int_(2)), arg("line_plot", py::bool_(false)),
            arg("equal_aspect", py::bool_(true))},
           plot_points, Wrap::No);
}

void register_set_axes_equal_3d(py::module_& m) {
    def_op(m, "set_axes_equal_3d", {arg("ax")}, set_axes_equal_3d, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 40, register_plot_points);
CAMGRIND_REGISTER(scopeview, 60, register_set_axes_equal_3d);

}  // namespace camgrind::scopeview
