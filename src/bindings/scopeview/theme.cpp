// Plot theme: Chinese fonts for matplotlib, the colour table of the host's appearance mode, and
// the styling of 2-D and 3-D axes with it.
#include "scopeview.hpp"

using namespace camgrind::bind;

namespace camgrind::scopeview {

// Returns a fresh dict on each call; the callers here read figure_bg, axes_bg, text_color and
// similar keys from it, so a replacement must supply them.
py::object plot_colors(const Call& c) { return c.attr("get_plot_colors")(); }

void clear_figure(py::handle figure, py::handle colors) {
    figure.attr("clear")();
    // The face colour is set after clear(), on the now-empty figure.
    figure.attr("set_facecolor")(colors[py::str("figure_bg")]);
}

// Both kinds take position 111, one axes filling the figure; 2-D styling goes through the module
// attribute, 3-D styling directly through style_3d_axes.
py::object themed_axes(const Call& c, py::handle figure, py::handle colors, bool solid) {
    if (solid) {
        py::object ax = figure.attr("add_subplot")(111, py::arg("projection") = "3d");
        style_3d_axes(ax, colors);
        return ax;
    }
    py::object ax = figure.attr("add_subplot")(111);
    c.attr("apply_plot_style")(ax);
    return ax;
}

py::object themed_legend(py::handle ax, py::handle colors, py::dict options) {
    // These two keys overwrite any facecolor or edgecolor the caller put in options.
    options["facecolor"] = colors[py::str("axes_bg")];
    options["edgecolor"] = colors[py::str("spine_color")];
    py::object legend = ax.attr("legend")(**options);
    py::object text_color = colors[py::str("text_color")];
    // The text colour is set on each legend text after the legend is built.
    for (py::handle text : legend.attr("get_texts")()) text.attr("set_color")(text_color);
    return legend;
}

py::dict note_box(py::handle get) {
    py::dict box;
    box["boxstyle"] = "round";
    // get is a mapping's get, so a missing key falls back: an empty mapping gives face 'w' and
    // edge 'k'.
    box["fc"] = get("axes_bg", "w");
    box["ec"] = get("spine_color", "k");
    box["alpha"] = 0.8;
    return box;
}

void style_3d_axes(py::handle ax, py::handle colors) {
    py::object text_color = colors[py::str("text_color")];
    ax.attr("set_facecolor")(colors[py::str("axes_bg")]);
    const char* axes[] = {"xaxis", "yaxis", "zaxis"};
    // Panes are left unfilled, so the axes face colour shows behind them; only their edges take
    // grid_color.
    for (const char* a : axes) ax.attr(a).attr("pane").attr("fill") = py::bool_(false);
    for (const char* a : axes) ax.attr(a).attr("pane").attr("set_edgecolor")(colors[py::str("grid_color")]);
    for (const char* a : axes) ax.attr(a).attr("label").attr("set_color")(text_color);
    ax.attr("tick_params")(py::arg("colors") = text_color);
    ax.attr("title").attr("set_color")(text_color);
}

namespace {

py::list font_list(std::initializer_list<const char*> names) {
    py::list out;
    for (const char* n : names) out.append(py::str(n));
    return out;
}

py::object setup_matplotlib_font(Call& c) {
    // Outside the guard: a failing system query reaches the caller.
    py::object system = c.attr("platform").attr("system")();
    try {
        py::object rc = c.attr("plt").attr("rcParams");
        py::list fonts;
        // Any system name other than Windows or Darwin, Linux included, gets the third list.
        if (py_eq(system, py::str("Windows")))
            fonts = font_list({"Microsoft YaHei", "SimHei", "SimSun", "KaiTi"});
        else if (py_eq(system, py::str("Darwin")))
            fonts = font_list({"PingFang SC", "Heiti TC", "STHeiti", "Arial Unicode MS"});
        else
            fonts = font_list({"WenQuanYi Micro Hei", "Droid Sans Fallback", "DejaVu Sans"});
        rc[py::str("font.sans-serif")] = fonts;
        // Minus signs are drawn as an ASCII hyphen instead of the Unicode minus.
        rc[py::str("axes.unicode_minus")] = py::bool_(false);
    } catch (py::error_already_set& e) {
        // Only Python exceptions deriving from Exception are handled; others, such as
        // KeyboardInterrupt, pass on unchanged.
        if (!e.matches(PyExc_Exception)) throw;
        print_line("设置中文字体失败: " + py_str(e.value()));
        // rcParams is looked up again here; if plt was what failed in the try, this lookup raises
        // to the caller.
        py::object rc = c.attr("plt").attr("rcParams");
        rc[py::str("font.sans-serif")] = font_list({"sans-serif"});
        rc[py::str("axes.unicode_minus")] = py::bool_(false);
    }
    return py::none();
}

py::object get_plot_colors(Call& c) {
    // The mode is lower-cased before the compare, so 'Dark' selects the dark table; every other
    // mode gets the light one.
    py::object mode = c.attr("ctk").attr("get_appearance_mode")().attr("lower")();
    const bool dark = py_eq(mode, py::str("dark"));
    const char* keys[] = {"figure_bg", "canvas_bg", "axes_bg", "text_color", "grid_color", "spine_color", "line_color"};
    const char* dark_colors[] = {"#2b2b2b", "#2b2b2b", "#2b2b2b", "#dce4ee", "#404040", "#404040", "#1f6aa5"};
    const char* light_colors[] = {"#ebebeb", "#ebebeb", "#ebebeb", "#000000", "#d0d0d0", "#d0d0d0", "#1f6aa5"};
    py::dict colors;
    // The three arrays are parallel by index and hold 7 entries each, which is the loop's bound;
    // line_color is the same in both tables.
    for (std::size_t i = 0; i < 7; ++i) colors[py::str(keys[i])] = py::str(dark ? dark_colors[i] : light_colors[i]);
    return std::move(colors);
}

py::object apply_plot_style(Call& c) {
    py::object ax = c[0];
    py::object colors = plot_colors(c);
    py::object text_color = colors[py::str("text_color")];
    ax.attr("set_facecolor")(colors[py::str("axes_bg")]);
    ax.attr("title").attr("set_color")(text_color);
    ax.attr("xaxis").attr("label").attr("set_color")(text_color);
    ax.attr("yaxis").attr("label").attr("set_color")(text_color);
    ax.attr("tick_params")(py::arg("colors") = text_color);
    // Switches on a dashed grid, 0.5 wide at alpha 0.7, in the theme's grid colour; every spine
    // then gets the spine colour and width 1.
    ax.attr("grid")(true, py::arg("color") = colors[py::str("grid_color")], py::arg("linestyle") = "--",
                    py::arg("linewidth") = 0.5, py::arg("alpha") = 0.7);
    py::object spine_color = colors[py::str("spine_color")];
    for (py::handle spine : ax.attr("spines").attr("values")()) {
        spine.attr("set_edgecolor")(spine_color);
        spine.attr("set_linewidth")(1);
    }
    return py::none();
}

void register_theme(py::module_& m) {
    // Registered as module attributes, which is where plot_colors and themed_axes find
    // get_plot_colors and apply_plot_style by name.
    def_op(m, "setup_matplotlib_font", {}, setup_matplotlib_font, Wrap::No);
    def_op(m, "get_plot_colors", {}, get_plot_colors, Wrap::No);
    def_op(m, "apply_plot_style", {arg("ax")}, apply_plot_style, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 20, register_theme);

}  // namespace camgrind::scopeview
