// The two interactive HTML reports: point sets (plot_coordinates) and fitted arcs over the path
// they were fitted to (plot_arcs_html). plotly builds and writes the pages; the ranges and the
// arc samples are computed natively.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "camcore/plot_geometry.hpp"
#include "scopeview.hpp"
#include "files.hpp"
#include "arrays.hpp"
#include "unpack.hpp"

using namespace camgrind::bind;

namespace camgrind::scopeview {

namespace {

// The note box put before </body>: absolutely placed in the lower right corner, selectable.
const char* const kNoteOpen =
    "\n"
    "            <div style=\"\n"
    "                position: absolute; bottom: 10px; right: 10px;\n"
    "                background-color: white; border: 1px solid black; padding: 10px;\n"
    "                max-width: max-content; white-space: nowrap; user-select: text;\n"
    "                -webkit-user-select: text; -moz-user-select: text; -ms-user-select: text;\n"
    "                font-family: Arial, sans-serif; font-size: 14px;\n"
    "                line-height: 1.5; overflow: visible; z-index: 1000;\n"
    "            \">\n"
    "                ";
const char* const kNoteClose =
    "\n"
    "            </div>\n"
    "            ";

// Creates the directory part of `path` (with its missing parents) when it does not exist yet.
void make_parent_dirs(const Call& c, py::handle path) {
    py::object os = c.attr("os");
    py::object dir = os.attr("path").attr("dirname")(path);
    if (py_truth(dir) && !py_truth(os.attr("path").attr("exists")(dir))) os.attr("makedirs")(dir);
}

// The figure's page as plotly's writer makes it with its default options. A path is opened here
// as UTF-8 (older plotly versions wrote with the platform's encoding, which garbles the Chinese
// trace names on a non-UTF-8 system); anything else goes to plotly's writer unchanged.
void write_page(const Call& c, py::handle fig, py::handle path) {
    const bool is_path = PyUnicode_Check(path.ptr()) || PyBytes_Check(path.ptr()) ||
                         py::isinstance(path, c.attr("os").attr("PathLike"));
    if (!is_path) {
        fig.attr("write_html")(path);
        return;
    }
    write_file(path, py::str("w"), py::str("utf-8"), py::none(), [&](py::object& f) { fig.attr("write_html")(f); });
}

py::list range_list(const camcore::AxisRange& r) {
    py::list out;
    out.append(py::float_(r.lo));
    out.append(py::float_(r.hi));
    return out;
}

// ---------------------------------------------------------------- plot_coordinates

py::dict trace_params(py::handle item, py::handle fig) {
    py::object get = item.attr("get");
    const std::string default_name = "Data " + std::to_string(py::len(fig.attr("data")) + 1);
    py::object name = get("name", py::str(default_name));
    py::object color = get("color", py::none());
    py::object size = get("size", 3);
    py::object mode = get("mode", "markers");
    py::object line_style = get("line_style", py::none());
    py::object line_width = get("line_width", 2);
    py::object text = get("text", py::none());
    py::object textposition = get("textposition", "top center");
    py::object textfont = get("textfont", py::none());
    py::object showlegend = get("showlegend", true);

    py::dict marker;
    marker["size"] = size;
    if (py_truth(color)) marker["color"] = color;
    py::dict line;
    line["width"] = line_width;
    if (py_truth(color)) line["color"] = color;
    if (py_truth(line_style)) line["dash"] = line_style;

    py::dict params;
    params["mode"] = mode;
    params["marker"] = marker;
    params["line"] = line;
    params["name"] = name;
    params["showlegend"] = showlegend;
    if (!text.is_none()) {
        params["text"] = text;
        params["textposition"] = textposition;
        if (py_truth(textfont)) params["textfont"] = textfont;
    }
    return params;
}

// The points of one trace already in the figure, as rows, or None when it has none for `dim`.
py::object trace_points(const Call& c, py::handle trace, int dim) {
    py::object go = c.attr("go");
    py::object np = c.attr("np");
    if (py::isinstance(trace, go.attr("Scatter")) && dim == 2) {
        py::object x = trace.attr("x"), y = trace.attr("y");
        if (!x.is_none() && !y.is_none()) return np.attr("column_stack")(py::make_tuple(x, y));
    } else if (py::isinstance(trace, go.attr("Scatter3d")) && dim == 3) {
        py::object x = trace.attr("x"), y = trace.attr("y"), z = trace.attr("z");
        if (!x.is_none() && !y.is_none() && !z.is_none()) return np.attr("column_stack")(py::make_tuple(x, y, z));
    }
    return py::none();
}

// Ranges that fit `points` (a 2-D array of `dim` columns): equal spans with kept aspect (always
// in 3-D), else the extent padded by 5 %.
std::vector<camcore::AxisRange> fitted_ranges(const py::array& points, int dim, bool equal) {
    std::vector<camcore::Extent> extents;
    extents.reserve(static_cast<std::size_t>(dim));
    for (int k = 0; k < dim; ++k) extents.push_back(camcore::extent_of(column_values(points, k)));
    if (equal) return camcore::equal_ranges(extents);
    std::vector<camcore::AxisRange> out;
    out.reserve(extents.size());
    for (const camcore::Extent& e : extents) out.push_back(camcore::padded_range(e));
    return out;
}

// The dimension the report starts with: 2 when forced, else that of the figure's first trace
// (3 for a Scatter3d, 2 for a Scatter), 0 (unset) otherwise.
int starting_dimension(const Call& c, py::handle fig, py::handle force_2d) {
    if (py_truth(force_2d)) return 2;
    py::object go = c.attr("go");
    py::object traces = fig.attr("data");
    if (py::len(traces) == 0) return 0;
    py::object first = traces[py::int_(0)];
    if (py::isinstance(first, go.attr("Scatter3d"))) return 3;
    if (py::isinstance(first, go.attr("Scatter"))) return 2;
    return 0;
}

// One item's points and their dimension.
struct ItemData {
    py::object data;
    long long dim;
};

// The points of one item of data_list, when they can join a report of dimension `dim` (0: any):
// a non-empty 2-D array of 2 or 3 columns (with force_2d, its first 2). Otherwise a printed note
// says why the item is skipped, and nothing is returned.
std::optional<ItemData> usable_item_data(const Call& c, py::handle item, py::handle force_2d, int dim) {
    if (!PyDict_Check(item.ptr())) {
        print_line("Skipping item: not a dictionary.");
        return std::nullopt;
    }
    const std::string name = py_str(item.attr("get")("name", "Unnamed"));
    py::object data = item.attr("get")("data");
    if (data.is_none() || !py::isinstance(data, c.attr("np").attr("ndarray")) ||
        py::int_(data.attr("size")).cast<long long>() == 0) {
        print_line("Skipping item, missing or invalid 'data': " + name);
        return std::nullopt;
    }
    py::object shape = data.attr("shape");
    if (py::int_(data.attr("ndim")).cast<long long>() != 2) {
        print_line("Skipping item, 'data' must be 2D array, but got shape " + py_str(shape) + ": " + name);
        return std::nullopt;
    }
    long long current_dim = shape[py::int_(1)].cast<long long>();
    if (current_dim != 2 && current_dim != 3) {
        print_line("Skipping item, 'data' shape must be (n, 2) or (n, 3), but got " + py_str(shape) + ": " + name);
        return std::nullopt;
    }
    if (py_truth(force_2d) && current_dim == 3) {
        py::tuple cut = py::make_tuple(shape[py::int_(0)], 2);
        print_line("Force 2D mode: extracting first 2 columns from 3D data '" + name + "' (shape " + py_str(shape) +
                   " -> " + py_str(cut) + ")");
        data = first_columns(data, 2);
        current_dim = 2;
    }
    if (dim != 0 && dim != current_dim) {
        print_line("Skipping item, dimension mismatch. Expected " + std::to_string(dim) + "D, got " +
                   std::to_string(current_dim) + "D: " + name);
        return std::nullopt;
    }
    return ItemData{data, current_dim};
}

// A Scatter (2-D) or Scatter3d trace of the item's points, with the item's trace parameters.
void add_item_trace(const Call& c, py::handle fig, py::handle item, const ItemData& d) {
    py::dict params = trace_params(item, fig);
    py::dict kwargs;
    kwargs["x"] = all_rows_column(d.data, 0);
    kwargs["y"] = all_rows_column(d.data, 1);
    if (d.dim == 3) kwargs["z"] = all_rows_column(d.data, 2);
    kwargs.attr("update")(params);
    py::object kind = c.attr("go").attr(d.dim == 2 ? "Scatter" : "Scatter3d");
    fig.attr("add_trace")(kind(**kwargs));
}

// The points of the items added to the figure, and the report's dimension after them.
struct AddedItems {
    py::list data;
    int dim;
};

AddedItems add_items(const Call& c, py::handle fig, py::handle data_list, py::handle force_2d, int dim) {
    AddedItems added{py::list(), dim};
    for (py::handle item : data_list) {
        const std::optional<ItemData> d = usable_item_data(c, item, force_2d, added.dim);
        if (!d) continue;
        if (added.dim == 0) added.dim = static_cast<int>(d->dim);
        added.data.append(d->data);
        add_item_trace(c, fig, item, *d);
    }
    return added;
}

// A report without any data: the figure under its title marked "(No data)", written when asked.
py::object empty_report(const Call& c, py::handle fig, py::handle title, py::handle save_path) {
    print_line("No new data and no existing data in figure.");
    fig.attr("update_layout")(py::arg("title") = py::str(py_str(title) + " (No data)"));
    if (py_truth(save_path)) {
        make_parent_dirs(c, save_path);
        write_page(c, fig, save_path);
    }
    return py::reinterpret_borrow<py::object>(fig);
}

// The points the axis ranges are fitted to, stacked: the new items, then every trace of the
// figure (the new ones again; minima and maxima do not mind). An empty (0, dim) array when there
// are none or they do not stack, after a printed note.
py::object range_points(const Call& c, py::handle fig, const py::list& new_data, int dim) {
    py::list all_points_for_range;
    for (py::handle data : new_data) all_points_for_range.append(data);
    for (py::handle trace : fig.attr("data")) {
        try {
            py::object pts = trace_points(c, trace, dim);
            if (!pts.is_none()) all_points_for_range.append(pts);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            print_line("Warning: Could not extract points from existing trace '" + py_str(trace.attr("name")) +
                       "': " + py_str(e.value()));
        }
    }
    py::object np = c.attr("np");
    py::object empty = np.attr("empty")(py::make_tuple(0, dim));
    if (py::len(all_points_for_range) == 0) {
        print_line("Warning: No points found to calculate axis ranges.");
        return empty;
    }
    try {
        return np.attr("vstack")(all_points_for_range);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        print_line("Error concatenating points: " + py_str(e.value()) + ". Defaulting to empty array.");
        return empty;
    }
}

// The note box of multiline_text (its lines stripped and joined by <br>); empty without a text.
py::str note_div(py::handle multiline_text) {
    if (!py_truth(multiline_text)) return py::str("");
    py::list pieces;
    for (py::handle piece : multiline_text.attr("split")("\n")) pieces.append(piece.attr("strip")());
    py::object cleaned = py::str("<br>").attr("join")(pieces);
    return py::str(py::str(kNoteOpen) + cleaned + py::str(kNoteClose));
}

py::dict report_layout(py::handle title) {
    py::dict layout;
    layout["title"] = title;
    layout["font"] = py::dict(py::arg("size") = 14);
    layout["legend"] = py::dict(py::arg("x") = 1.05, py::arg("y") = 1, py::arg("xanchor") = "left",
                                py::arg("yanchor") = "top");
    layout["margin"] = py::dict(py::arg("l") = 50, py::arg("r") = 300, py::arg("t") = 50, py::arg("b") = 200);
    return layout;
}

// The caller's ranges when it gives one for every axis, else ranges fitted to the points (in 3-D
// a cube whatever the aspect setting says).
std::vector<py::object> axis_ranges(const py::array& points, int dim, py::handle keep_aspect_ratio,
                                    py::handle axis_range) {
    const char* const axis_names[] = {"x", "y", "z"};
    const std::size_t axes = static_cast<std::size_t>(dim);
    std::vector<py::object> ranges(axes, py::none());
    if (py_truth(axis_range))
        for (std::size_t k = 0; k < axes; ++k) ranges[k] = axis_range.attr("get")(axis_names[k]);
    if (std::any_of(ranges.begin(), ranges.end(), [](const py::object& r) { return r.is_none(); })) {
        auto r = fitted_ranges(points, dim, dim == 3 || py_truth(keep_aspect_ratio));
        for (std::size_t k = 0; k < axes; ++k) ranges[k] = range_list(r[k]);
    }
    return ranges;
}

void set_flat_axes(py::dict& layout, const std::vector<py::object>& ranges, py::handle keep_aspect_ratio) {
    py::dict xaxis, yaxis;
    xaxis["range"] = ranges[0];
    yaxis["range"] = ranges[1];
    if (py_truth(keep_aspect_ratio)) {
        xaxis["scaleanchor"] = "y";
        yaxis["scaleanchor"] = "x";
    }
    layout["xaxis_title"] = "X";
    layout["yaxis_title"] = "Y";
    layout["xaxis"] = xaxis;
    layout["yaxis"] = yaxis;
}

void set_solid_scene(py::dict& layout, const std::vector<py::object>& ranges, py::handle keep_aspect_ratio) {
    auto axis = [](const char* name, py::handle range) {
        py::dict d;
        d["title"] = name;
        d["nticks"] = 10;
        d["range"] = range;
        return d;
    };
    py::dict scene;
    scene["xaxis"] = axis("X", ranges[0]);
    scene["yaxis"] = axis("Y", ranges[1]);
    scene["zaxis"] = axis("Z", ranges[2]);
    if (py_truth(keep_aspect_ratio)) {
        scene["aspectmode"] = "manual";
        scene["aspectratio"] = py::dict(py::arg("x") = 1, py::arg("y") = 1, py::arg("z") = 1);
    }
    layout["scene"] = scene;
}

// The axes of the layout, ranged over the points; nothing (after a printed note) without points.
void set_report_axes(py::dict& layout, const py::object& all_points, int dim, py::handle keep_aspect_ratio,
                     py::handle axis_range) {
    if (py::int_(all_points.attr("size")).cast<long long>() == 0) {
        print_line("No data points found; skipping axis range calculation.");
        return;
    }
    const std::vector<py::object> ranges = axis_ranges(py::reinterpret_borrow<py::array>(all_points), dim,
                                                       keep_aspect_ratio, axis_range);
    if (dim == 2)
        set_flat_axes(layout, ranges, keep_aspect_ratio);
    else
        set_solid_scene(layout, ranges, keep_aspect_ratio);
}

// The whole page with plotly's script inlined and its mode bar shown, the note box before </body>.
void save_report(const Call& c, py::handle fig, py::handle save_path, const py::str& text_div) {
    make_parent_dirs(c, save_path);
    py::dict config;
    config["displayModeBar"] = true;
    py::object html = fig.attr("to_html")(py::arg("full_html") = true, py::arg("include_plotlyjs") = true,
                                          py::arg("config") = config);
    if (py::len(text_div) > 0) html = html.attr("replace")("</body>", text_div + py::str("</body>"));
    replace_file_text(save_path, html, "utf-8");
}

py::object plot_coordinates(Call& c) {
    py::object data_list = c[0], title = c[1], save_path = c[2], fig = c[3], multiline_text = c[4],
               keep_aspect_ratio = c[5], axis_range = c[6], force_2d = c[7];
    if (fig.is_none()) fig = c.attr("go").attr("Figure")();

    const AddedItems added = add_items(c, fig, data_list, force_2d, starting_dimension(c, fig, force_2d));
    if (py::len(added.data) == 0 && py::len(fig.attr("data")) == 0) return empty_report(c, fig, title, save_path);
    if (added.dim == 0) {
        print_line("Could not determine dimension. Aborting.");
        return fig;
    }

    const py::object all_points = range_points(c, fig, added.data, added.dim);
    const py::str text_div = note_div(multiline_text);
    py::dict layout = report_layout(title);
    set_report_axes(layout, all_points, added.dim, keep_aspect_ratio, axis_range);
    fig.attr("update_layout")(**layout);
    if (py_truth(save_path)) save_report(c, fig, save_path, text_div);
    return fig;
}

// ---------------------------------------------------------------- plot_arcs_html

py::object plot_arcs_html(Call& c) {
    py::object arcs = c[0], points = c[1], failed_intervals = c[2], save_path = c[3];
    py::object go = c.attr("go");
    py::object scatter = go.attr("Scatter");

    py::object fig = go.attr("Figure")();
    fig.attr("add_trace")(scatter(py::arg("x") = all_rows_column(points, 0), py::arg("y") = all_rows_column(points, 1),
                                  py::arg("mode") = "markers",
                                  py::arg("marker") = py::dict(py::arg("color") = "red", py::arg("size") = 3),
                                  py::arg("name") = "原始曲线"));

    const std::size_t n_lines = py::len(failed_intervals);
    for (std::size_t i = 0; i < n_lines; ++i) {
        py::tuple ends = unpack(failed_intervals[py::int_(i)], 2);
        py::object start = ends[0], end = ends[1];
        py::list xs, ys;
        xs.append(start[py::int_(0)]);
        xs.append(end[py::int_(0)]);
        ys.append(start[py::int_(1)]);
        ys.append(end[py::int_(1)]);
        fig.attr("add_trace")(
            scatter(py::arg("x") = xs, py::arg("y") = ys, py::arg("mode") = "lines",
                    py::arg("line") = py::dict(py::arg("color") = "#1ac711", py::arg("dash") = "dash"),
                    py::arg("name") = "直线段 " + std::to_string(i + 1)));
    }

    std::size_t i = 0;
    for (py::handle arc : arcs) {
        py::tuple center = unpack(arc[py::str("center")], 2);
        const double xc = as_double(center[0]), yc = as_double(center[1]);
        py::object radius = arc[py::str("radius")];
        const double r = as_double(radius);
        const double start_deg = as_double(arc[py::str("start_angle")]);
        const double end_deg = as_double(arc[py::str("end_angle")]);
        const std::vector<camcore::Point> samples = camcore::arc_samples({xc, yc}, r, start_deg, end_deg, 100);
        const ColumnArrays xy = split_columns(camcore::span_of(samples));
        ++i;
        fig.attr("add_trace")(scatter(py::arg("x") = xy.x, py::arg("y") = xy.y, py::arg("mode") = "lines",
                                      py::arg("name") = "R" + std::to_string(i) + " = " + py_format(radius, ".4f")));
    }

    py::dict equal_x, equal_y;
    equal_x["scaleanchor"] = "y";
    equal_x["scaleratio"] = 1;
    equal_y["scaleanchor"] = "x";
    equal_y["scaleratio"] = 1;
    fig.attr("update_layout")(py::arg("xaxis") = equal_x, py::arg("yaxis") = equal_y,
                              py::arg("title") = "离散点拟合圆弧",
                              py::arg("legend") = py::dict(py::arg("font") = py::dict(py::arg("size") = 14)),
                              py::arg("margin") = py::dict(py::arg("l") = 50, py::arg("r") = 300, py::arg("t") = 50,
                                                           py::arg("b") = 200));

    write_page(c, fig, save_path);
    return py::none();
}

void register_plot_coordinates(py::module_& m) {
    def_op(m, "plot_coordinates",
           {arg("data_list"), arg("title"), arg("save_path", py::none()), arg("fig", py::none()),
            arg("multiline_text", py::str("")), arg("keep_aspect_ratio", py::bool_(true)),
            arg("axis_range", py::none()), arg("force_2d", py::bool_(false))},
           plot_coordinates, Wrap::Yes);
}

void register_plot_arcs_html(py::module_& m) {
    py::object no_intervals = py::module_::import("numpy").attr("empty")(py::make_tuple(0, 2, 2),
                                                                         py::arg("dtype") = "float64");
    def_op(m, "plot_arcs_html",
           {arg("arcs"), arg("points"), arg("failed_intervals", no_intervals), arg("save_path", py::str(""))},
           plot_arcs_html, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 90, register_plot_coordinates);
CAMGRIND_REGISTER(scopeview, 91, register_plot_arcs_html);

}  // namespace camgrind::scopeview
