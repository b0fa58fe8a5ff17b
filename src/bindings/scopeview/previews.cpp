// Demo plots that show the current theme, redrawing and clearing a figure, saving it through
// Tk's save dialog, and the placeholders the host's menu calls.
#include <cmath>
#include <vector>

#include "camcore/numeric.hpp"
#include "arrays.hpp"
#include "scopeview.hpp"

using namespace camgrind::bind;

namespace camgrind::scopeview {

namespace {

// Demo data go to matplotlib as plain Python lists of ints built from the literal values.
py::list numbers(std::initializer_list<int> values) {
    py::list out;
    for (int v : values) out.append(v);
    return out;
}

// Clears the figure and adds one themed axes at position 111.
py::object fresh_axes(const Call& c, py::handle figure, py::handle colors, bool solid) {
    // Clearing first removes every earlier axes and sets the themed background, so the axes added
    // next is the only one in the figure.
    clear_figure(figure, colors);
    return themed_axes(c, figure, colors, solid);
}

// The demo's title and axis labels (x, y and, for 3-D, z).
void label_axes(py::handle ax, const char* title, std::initializer_list<const char*> labels) {
    ax.attr("set_title")(title);
    // Labels go by position: the first to x, the second to y and a third to z; setters has three
    // entries, so callers pass at most three labels.
    const char* setters[] = {"set_xlabel", "set_ylabel", "set_zlabel"};
    std::size_t k = 0;
    for (const char* label : labels) ax.attr(setters[k++])(label);
}

// Uses the same padding as plot_points; draw() redraws the canvas at once instead of scheduling an
// idle redraw.
void finish(py::handle figure, py::handle canvas) {
    figure.attr("tight_layout")(py::arg("pad") = 1.5);
    canvas.attr("draw")();
}

py::object preview_2d_plot(Call& c) {
    py::object figure = c[0], canvas = c[1];
    py::object colors = plot_colors(c);
    py::object ax = fresh_axes(c, figure, colors, false);
    // Four points joined by one line in the theme's line colour: x 1..4 against y 1, 4, 2, 3.
    ax.attr("plot")(numbers({1, 2, 3, 4}), numbers({1, 4, 2, 3}), py::arg("color") = colors[py::str("line_color")],
                    py::arg("linewidth") = 2);
    label_axes(ax, "2D Preview", {"X Axis", "Y Axis"});
    finish(figure, canvas);
    return py::none();
}

py::object preview_3d_plot(Call& c) {
    py::object figure = c[0], canvas = c[1];
    py::object colors = plot_colors(c);
    py::object ax = fresh_axes(c, figure, colors, true);
    // Uses the same x and y as the 2-D preview with z equal to x, so the line rises as it goes
    // along x.
    ax.attr("plot")(numbers({1, 2, 3, 4}), numbers({1, 4, 2, 3}), numbers({1, 2, 3, 4}),
                    py::arg("color") = colors[py::str("line_color")], py::arg("linewidth") = 2);
    label_axes(ax, "3D Preview", {"X Axis", "Y Axis", "Z Axis"});
    // Called after plotting, because set_axes_equal_3d reads the current limits and widens each
    // one to the largest of the three ranges around its middle.
    c.attr("set_axes_equal_3d")(ax);
    finish(figure, canvas);
    return py::none();
}

py::object show_curve_plot(Call& c) {
    py::object figure = c[0], canvas = c[1];
    py::object colors = plot_colors(c);
    py::object ax = fresh_axes(c, figure, colors, false);
    // Both curves share this one x array, which is converted once into xs below.
    const std::vector<double> x = camcore::linspace(0.0, 10.0, 100);
    std::vector<double> sin_x, cos_x;
    for (double v : x) {
        sin_x.push_back(std::sin(v));
        cos_x.push_back(std::cos(v));
    }
    py::object xs = float_array(x);
    ax.attr("plot")(xs, float_array(sin_x), py::arg("color") = colors[py::str("line_color")], py::arg("linewidth") = 2,
                    py::arg("label") = "sin(x)");
    // The second curve keeps one colour in both modes.
    ax.attr("plot")(xs, float_array(cos_x), py::arg("color") = "#ff6b6b", py::arg("linewidth") = 2,
                    py::arg("label") = "cos(x)");
    label_axes(ax, "Curve Plot", {"X", "Y"});
    // Auto aspect lets the curves fill the axes; with equal scale, a y range of about -1..1
    // against x from 0 to 10 would be a thin strip.
    ax.attr("set_aspect")("auto");
    // No options are passed, so location and font size stay matplotlib's; only the face, edge and
    // text colours come from the theme.
    themed_legend(ax, colors, py::dict());
    finish(figure, canvas);
    return py::none();
}

py::object refresh_plot(Call& c) {
    c[0].attr("draw")();
    return py::none();
}

py::object clear_plot(Call& c) {
    py::object figure = c[0], canvas = c[1];
    py::object colors = plot_colors(c);
    // The figure is left empty on the themed background, and the canvas shows it only after the
    // draw below.
    clear_figure(figure, colors);
    canvas.attr("draw")();
    return py::none();
}

// Tk's save dialog, taken from tkinter at each call (a host or a test may replace it).
py::object ask_save_name(const char* extension, std::initializer_list<std::pair<const char*, const char*>> types) {
    py::list filetypes;
    for (const auto& t : types) filetypes.append(py::make_tuple(t.first, t.second));
    py::object dialog = py::module_::import("tkinter.filedialog").attr("asksaveasfilename");
    // File types go as (label, pattern) tuples; the chosen path comes back, or a falsy value when
    // the dialog is cancelled.
    return dialog(py::arg("defaultextension") = extension, py::arg("filetypes") = filetypes);
}

py::object save_plot(Call& c) {
    py::object figure = c[0];
    py::object path = ask_save_name(".png", {{"PNG files", "*.png"}, {"PDF files", "*.pdf"}, {"All files", "*.*"}});
    if (!py_truth(path)) return py::none();  // cancelled
    // Saved at 300 dpi and cropped to the drawn content; the figure's current face colour is
    // passed so the file keeps the themed background.
    figure.attr("savefig")(path, py::arg("dpi") = 300, py::arg("bbox_inches") = "tight",
                           py::arg("facecolor") = figure.attr("get_facecolor")());
    return py::none();
}

py::object export_data(Call&) {
    // The name is asked for; what an export would write is not defined, so nothing is written.
    py::object path = ask_save_name(".csv", {{"CSV files", "*.csv"}, {"Excel files", "*.xlsx"}, {"All files", "*.*"}});
    (void)py_truth(path);
    return py::none();
}

// Shared by analyze_data and view_result: both take no arguments and return None.
py::object nothing(Call&) { return py::none(); }

// Each argument list gives the order in which the function reads c[0] and c[1]; refresh_plot takes
// only the canvas, so its c[0] is the canvas.
void register_previews(py::module_& m) {
    def_op(m, "preview_2d_plot", {arg("figure"), arg("canvas")}, preview_2d_plot, Wrap::No);
    def_op(m, "preview_3d_plot", {arg("figure"), arg("canvas")}, preview_3d_plot, Wrap::No);
    def_op(m, "show_curve_plot", {arg("figure"), arg("canvas")}, show_curve_plot, Wrap::No);
    def_op(m, "refresh_plot", {arg("canvas")}, refresh_plot, Wrap::No);
    def_op(m, "clear_plot", {arg("figure"), arg("canvas")}, clear_plot, Wrap::No);
    def_op(m, "save_plot", {arg("figure")}, save_plot, Wrap::No);
    def_op(m, "export_data", {}, export_data, Wrap::No);
    def_op(m, "analyze_data", {}, nothing, Wrap::No);
    def_op(m, "view_result", {}, nothing, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 70, register_previews);

}  // namespace camgrind::scopeview
