// Point groups drawn into the host's figure (2-D or 3-D, markers or lines, a themed legend), and
// equal scale on the three axes of a 3-D axes.
#include <cmath>
#include <optional>
#include <string>

#include "arrays.hpp"
#include "scopeview.hpp"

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

// The axes of a points plot and its kind.
struct PointsAxes {
    Kind kind;
    py::object ax;
};

// A themed 2-D axes for plot_type "2d", a 3-D one for "3d"; none, after a printed note, otherwise.
std::optional<PointsAxes> points_axes(const Call& c, py::handle figure, py::handle colors, py::handle plot_type) {
    if (py_eq(plot_type, py::str("2d"))) return PointsAxes{Kind::Flat, themed_axes(c, figure, colors, false)};
    if (py_eq(plot_type, py::str("3d"))) return PointsAxes{Kind::Solid, themed_axes(c, figure, colors, true)};
    print_line("plot_type 必须是 '2d' 或 '3d'");
    return std::nullopt;
}

// What the plot settings give every group: the default colours by position, the default marker
// size and whether groups are drawn as lines.
struct GroupDefaults {
    py::object colors;
    std::size_t n_colors;
    py::object point_size;
    py::object line_plot;
};

// One data group as it is drawn.
struct PointGroup {
    py::object points, label, color, size;
    long long n_cols;
};

// Group `pos` of data_groups with its defaults filled in: a mapping whose 'data' is a 2-D numpy
// array; none, after a printed note, otherwise.
std::optional<PointGroup> point_group(const Call& c, py::handle item, std::size_t pos, const GroupDefaults& d) {
    if (!PyDict_Check(item.ptr())) {
        print_line("data_groups 中的第 " + std::to_string(pos) + " 项不是字典，已跳过。");
        return std::nullopt;
    }
    py::object get = item.attr("get");
    py::object points = get("data");
    if (!py::isinstance(points, c.attr("np").attr("ndarray")) || py::int_(points.attr("ndim")).cast<long long>() != 2) {
        print_line("跳过组 '" + py_str(get("name", pos)) + "': 'data' 必须是二维 numpy 数组。");
        return std::nullopt;
    }
    PointGroup g;
    g.points = points;
    g.label = get("name", py::str("Data " + std::to_string(pos + 1)));
    g.color = get("color");
    if (g.color.is_none()) g.color = d.colors[py::int_(pos % d.n_colors)];
    g.size = get("size", d.point_size);
    g.n_cols = points.attr("shape")[py::int_(1)].cast<long long>();
    return g;
}

void draw_flat_group(py::handle ax, const PointGroup& g, py::handle line_plot) {
    if (g.n_cols < 2) {
        print_line("跳过 2D 组 '" + py_str(g.label) + "': 数据需要至少2列。");
        return;
    }
    py::object x = all_rows_column(g.points, 0), y = all_rows_column(g.points, 1);
    if (py_truth(line_plot))
        ax.attr("plot")(x, y, py::arg("color") = g.color, py::arg("linewidth") = 2, py::arg("marker") = "o",
                        py::arg("markersize") = g.size, py::arg("label") = g.label);
    else
        ax.attr("scatter")(x, y, py::arg("color") = g.color, py::arg("s") = squared(g.size), py::arg("alpha") = 0.8,
                           py::arg("linewidth") = 0.5, py::arg("label") = g.label);
}

void draw_solid_group(py::handle ax, const PointGroup& g, py::handle line_plot) {
    if (g.n_cols < 3) {
        print_line("跳过 3D 组 '" + py_str(g.label) + "': 数据需要至少3列。");
        return;
    }
    py::object x = all_rows_column(g.points, 0), y = all_rows_column(g.points, 1), z = all_rows_column(g.points, 2);
    if (py_truth(line_plot))
        ax.attr("plot")(x, y, z, py::arg("color") = g.color, py::arg("linewidth") = 2, py::arg("marker") = "o",
                        py::arg("markersize") = g.size, py::arg("markerfacecolor") = g.color,
                        py::arg("label") = g.label);
    else
        ax.attr("scatter")(x, y, z, py::arg("color") = g.color, py::arg("s") = squared(g.size), py::arg("alpha") = 0.8,
                           py::arg("edgecolors") = "none", py::arg("linewidth") = 0.5, py::arg("label") = g.label);
}

void draw_groups(const Call& c, const PointsAxes& axes, py::handle data_groups, const GroupDefaults& d) {
    std::size_t pos = 0;
    for (py::handle item : data_groups) {
        const std::optional<PointGroup> g = point_group(c, item, pos++, d);
        if (!g) continue;
        if (axes.kind == Kind::Flat)
            draw_flat_group(axes.ax, *g, d.line_plot);
        else
            draw_solid_group(axes.ax, *g, d.line_plot);
    }
}

// Equal scale on every axis when asked (2-D: by the data limits), else a free 2-D aspect.
void set_points_aspect(const Call& c, const PointsAxes& axes, py::handle equal_aspect) {
    if (py_truth(equal_aspect)) {
        if (axes.kind == Kind::Flat)
            axes.ax.attr("set_aspect")("equal", py::arg("adjustable") = "datalim");
        else
            c.attr("set_axes_equal_3d")(axes.ax);
    } else if (axes.kind == Kind::Flat) {
        axes.ax.attr("set_aspect")("auto");
    }
}

// The themed legend of the groups drawn, if any; scatter groups are shown by sample lines.
void points_legend(const Call& c, py::handle ax, py::handle colors, py::handle line_plot) {
    py::tuple handles_labels = ax.attr("get_legend_handles_labels")();
    py::object handles = handles_labels[0], labels = handles_labels[1];
    if (py::len(handles) == 0) return;
    py::object to_use = py_truth(line_plot) ? handles : py::object(legend_lines(c, handles));
    themed_legend(ax, colors,
                  py::dict(py::arg("handles") = to_use, py::arg("labels") = labels, py::arg("loc") = "lower right",
                           py::arg("fontsize") = "large"));
}

py::object plot_points(Call& c) {
    py::object figure = c[0], canvas = c[1], data_groups = c[2], plot_type = c[3], title = c[4], xlabel = c[5],
               ylabel = c[6], zlabel = c[7], default_point_size = c[8], line_plot = c[9], equal_aspect = c[10];

    py::object colors = plot_colors(c);
    clear_figure(figure, colors);
    py::object default_colors = c.attr("plt").attr("get_cmap")("tab10").attr("colors");
    const std::optional<PointsAxes> axes = points_axes(c, figure, colors, plot_type);
    if (!axes) return py::none();
    if (!PyList_Check(data_groups.ptr())) {
        print_line("data_groups 必须是一个列表 (list)");
        return py::none();
    }

    draw_groups(c, *axes, data_groups,
                GroupDefaults{default_colors, py::len(default_colors), default_point_size, line_plot});
    axes->ax.attr("set_title")(title);
    axes->ax.attr("set_xlabel")(xlabel);
    axes->ax.attr("set_ylabel")(ylabel);
    if (axes->kind == Kind::Solid) axes->ax.attr("set_zlabel")(zlabel);
    set_points_aspect(c, *axes, equal_aspect);
    points_legend(c, axes->ax, colors, line_plot);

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
