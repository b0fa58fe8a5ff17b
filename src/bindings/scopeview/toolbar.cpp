// The canvas button bar: "+" and "-" buttons that zoom every axes about its centre, the view
// recorded at the first draw, and the mouse handlers of the canvas: drag to pan, hover read-out
// of the nearest point, wheel zoom about the pointer.
//
// A bar's state lives in one Python namespace object that its handlers and button commands hold
// through functools.partial. matplotlib keeps plain callables strongly (bound methods only
// weakly), so the handlers live as long as the canvas; and the reference cycle canvas ->
// handler -> state -> canvas stays visible to Python's garbage collector.
#include <cmath>
#include <string>
#include <vector>

#include "camcore/plot_geometry.hpp"
#include "arrays.hpp"
#include "scopeview.hpp"

using namespace camgrind::bind;

namespace camgrind::scopeview {

namespace {

// PyObject_HasAttrString gives 1 when the attribute exists; the handlers use get_xlim to pick axes
// with limits and get_zlim to tell 3-D axes from 2-D ones.
bool has(py::handle obj, const char* name) { return PyObject_HasAttrString(obj.ptr(), name) == 1; }

// Element k of a pair (axis limits, a pixel position) as a number.
double number_at(py::handle pair, int k) { return as_double(pair[py::int_(k)]); }

// set_<axis>lim(lo, hi) with the new limits.
void set_limits(py::handle ax, const char* setter, const camcore::AxisRange& r) { ax.attr(setter)(r.lo, r.hi); }

// ---------------------------------------------------------------- zoom buttons and the saved view

void zoom(py::object state, double factor) {
    py::object figure = state.attr("figure");
    // Every axes with limits is zoomed about its own centre, always in x and y and in z when
    // present; '+' passes 0.8 and '-' passes 1.25.
    for (py::handle ax : figure.attr("get_axes")()) {
        if (!has(ax, "get_xlim")) continue;
        py::object xlim = ax.attr("get_xlim")(), ylim = ax.attr("get_ylim")();
        set_limits(ax, "set_xlim", camcore::zoom_about_centre(number_at(xlim, 0), number_at(xlim, 1), factor));
        set_limits(ax, "set_ylim", camcore::zoom_about_centre(number_at(ylim, 0), number_at(ylim, 1), factor));
        if (has(ax, "get_zlim")) {
            py::object zlim = ax.attr("get_zlim")();
            set_limits(ax, "set_zlim", camcore::zoom_about_centre(number_at(zlim, 0), number_at(zlim, 1), factor));
        }
    }
    // One immediate draw after all axes change; it also fires draw_event, which on_draw ignores
    // once a view is stored.
    state.attr("canvas").attr("draw")();
}

void save_initial_view(py::object state) {
    py::dict views = state.attr("initial_views");
    // i counts every axes, skipped ones too, so the keys are positions in get_axes(): with three
    // axes where the second lacks get_xlim, the keys are 0 and 2.
    std::size_t i = 0;
    for (py::handle ax : state.attr("figure").attr("get_axes")()) {
        const std::size_t index = i++;
        if (!has(ax, "get_xlim")) continue;
        py::dict view;
        view["xlim"] = ax.attr("get_xlim")();
        view["ylim"] = ax.attr("get_ylim")();
        if (has(ax, "get_zlim")) view["zlim"] = ax.attr("get_zlim")();
        views[py::int_(index)] = view;
    }
}

void on_draw(py::object state, py::object) {
    // Only a draw that finds initial_views empty stores a view; if no axes had limits then, the
    // dict stays empty and the next draw tries again.
    if (py::len(state.attr("initial_views")) == 0) save_initial_view(state);
}

// ---------------------------------------------------------------- mouse handlers

void hide_note(py::object state) {
    py::object annot = state.attr("annot");
    // annot starts as None, which is falsy, so before the first note exists there is nothing to
    // hide and no redraw is scheduled.
    if (py_truth(annot)) {
        annot.attr("set_visible")(false);
        state.attr("canvas").attr("draw_idle")();
    }
}

void on_press(py::object state, py::object event) {
    // Every press hides the note; only a press inside an axes arms the pan, taking the data
    // coordinates under the pointer as the grabbed point.
    hide_note(state);
    if (py_truth(event.attr("inaxes"))) {
        py::object pan = state.attr("pan_active");
        pan["active"] = true;
        pan["x"] = event.attr("xdata");
        pan["y"] = event.attr("ydata");
    }
}

// A release anywhere, inside an axes or not, ends the pan.
void on_release(py::object state, py::object) { state.attr("pan_active")["active"] = false; }

// The hover note on `ax`, hidden, in the colours the bar took when it made its first note.
py::object make_note(py::object state, py::handle module, py::handle ax) {
    // The colours are fetched once per bar and kept, so later notes keep the look of the first
    // even after the appearance mode changes.
    if (state.attr("note_colors").is_none()) state.attr("note_colors") = module.attr("get_plot_colors")();
    py::object get = state.attr("note_colors").attr("get");
    py::dict bbox = note_box(get);
    py::dict arrow;
    arrow["arrowstyle"] = "->";
    arrow["connectionstyle"] = "arc3,rad=-0.3";
    arrow["color"] = get("text_color", "k");
    // The note starts with empty text at (0, 0) and hidden; hover sets the text, arrow tip and box
    // position before showing it, with the tip in data coordinates and the box in figure pixels.
    py::object note = ax.attr("annotate")("", py::arg("xy") = py::make_tuple(0, 0), py::arg("xycoords") = "data",
                                          py::arg("xytext") = py::make_tuple(0, 0),
                                          py::arg("textcoords") = "figure pixels", py::arg("bbox") = bbox,
                                          py::arg("arrowprops") = arrow, py::arg("color") = get("text_color", "k"),
                                          py::arg("fontweight") = "bold");
    note.attr("set_visible")(false);
    return note;
}

// Keeps a running minimum over every line and scatter group of one axes; the strict compare keeps
// the earlier candidate on a tie, and starting at infinity lets the first finite distance win.
struct Closest {
    bool found = false;
    double x = 0, y = 0;
    double dist_sq = INFINITY;

    void consider(const py::object& xdata, const py::object& ydata, double px, double py_) {
        // Both arrays are flattened in row-major order and paired by index; only xs is checked for
        // emptiness.
        std::vector<double> xs = row_major_values(py::array(xdata)), ys = row_major_values(py::array(ydata));
        if (xs.empty()) return;
        const camcore::NearestPoint n = camcore::nearest_point(xs, ys, px, py_);
        if (n.dist_sq < dist_sq) {
            dist_sq = n.dist_sq;
            x = xs[n.index];
            y = ys[n.index];
            found = true;
        }
    }
};

void hover(py::object state, py::handle module, py::object event) {
    py::object canvas = state.attr("canvas");
    py::object ax = event.attr("inaxes");
    if (!py_truth(ax) || has(ax, "get_zlim")) {  // outside every axes, or 3-D: no read-out
        hide_note(state);
        return;
    }
    py::object annot = state.attr("annot");
    if (annot.is_none()) {
        annot = make_note(state, module, ax);
    } else {
        py::object note_axes = annot.attr("axes");
        // Compared by identity: the note is reused only while it belongs to the axes under the
        // pointer.
        if (!note_axes.is(ax)) {
            // An artist cannot move to another axes: the note of the old axes goes, a new one in
            // the same style takes its place here. (A cleared figure has already detached it.)
            if (!note_axes.is_none()) annot.attr("remove")();
            annot = make_note(state, module, ax);
        }
    }
    // Written back so that a replaced or newly made note is the one later events see.
    state.attr("annot") = annot;

    const double ex = as_double(event.attr("xdata")), ey = as_double(event.attr("ydata"));
    Closest closest;
    for (py::handle line : ax.attr("get_lines")()) {
        py::tuple data = line.attr("get_data")();
        if (py::len(data[0]) == 0) continue;
        closest.consider(data[0], data[1], ex, ey);
    }
    py::object masked = module.attr("np").attr("ma").attr("MaskedArray");
    for (py::handle coll : ax.attr("collections")) {
        // Only collections whose exact class name is PathCollection, as scatter makes, are
        // searched; other collections, subclasses included, are not.
        if (py_str(py::type::of(coll).attr("__name__")) != "PathCollection") continue;
        py::object offsets = coll.attr("get_offsets")();
        if (py::int_(offsets.attr("size")).cast<long long>() == 0) continue;
        // A masked array is replaced by its underlying data, so masked points still count as
        // candidates.
        if (py::isinstance(offsets, masked)) offsets = offsets.attr("data");
        closest.consider(all_rows_column(offsets, 0), all_rows_column(offsets, 1), ex, ey);
    }

    if (closest.found) {
        py::list points;
        points.append(py::make_tuple(closest.x, closest.y));
        // The nearest point is chosen in data units, then mapped to display pixels so it can be
        // compared with event.x and event.y.
        py::object pixel = ax.attr("transData").attr("transform")(points)[py::int_(0)];
        const double dx = number_at(pixel, 0) - as_double(event.attr("x"));
        const double dy = number_at(pixel, 1) - as_double(event.attr("y"));
        // The note shows only under 15 pixels: a point at pixel (100, 100) with the pointer at
        // (109, 112) is exactly 15 away and stays hidden.
        if (std::sqrt(dx * dx + dy * dy) < 15) {
            annot.attr("set_text")("X: " + py_format(py::float_(closest.x), ".3f") +
                                   "\nY: " + py_format(py::float_(closest.y), ".3f"));
            annot.attr("xy") = py::make_tuple(closest.x, closest.y);
            // The box sits 15 pixels right of and 15 below the pointer.
            annot.attr("set_position")(
                py::make_tuple(as_double(event.attr("x")) + 15, as_double(event.attr("y")) - 15));
            annot.attr("set_visible")(true);
        } else {
            annot.attr("set_visible")(false);
        }
    } else {
        annot.attr("set_visible")(false);
    }
    canvas.attr("draw_idle")();
}

void on_motion(py::object state, py::handle module, py::object event) {
    py::object pan = state.attr("pan_active");
    py::object xdata = event.attr("xdata"), ydata = event.attr("ydata");
    // A pan needs the press to have started inside an axes and the pointer to be inside one now
    // with data coordinates; otherwise the motion is a hover.
    if (py_truth(pan["active"]) && py_truth(event.attr("inaxes")) && !xdata.is_none() && !ydata.is_none()) {
        // The data point grabbed at the press stays under the pointer: the shift is the pointer's
        // position now (in the limits before the shift) less the grabbed point.
        const double dx = as_double(xdata) - as_double(pan["x"]);
        const double dy = as_double(ydata) - as_double(pan["y"]);
        // Every axes with limits moves by the dx and dy measured in the axes under the pointer;
        // with anchor x 2.0 and the pointer now at 2.5, dx is 0.5 and limits (0, 10) become (-0.5,
        // 9.5), putting 2.0 back under the pointer.
        for (py::handle ax : state.attr("figure").attr("get_axes")()) {
            if (!has(ax, "get_xlim")) continue;
            py::object xlim = ax.attr("get_xlim")(), ylim = ax.attr("get_ylim")();
            ax.attr("set_xlim")(number_at(xlim, 0) - dx, number_at(xlim, 1) - dx);
            ax.attr("set_ylim")(number_at(ylim, 0) - dy, number_at(ylim, 1) - dy);
        }
        // The anchor is never updated: after the shift the pointer's data position equals it
        // again, so the next motion measures from the same grabbed point.
        state.attr("canvas").attr("draw")();
        return;
    }
    hover(state, module, event);
}

void on_scroll(py::object state, py::object event) {
    if (!py_truth(event.attr("inaxes"))) return;
    const double base_scale = 1.1;
    double scale;
    py::object button = event.attr("button");
    // Wheel up gives the factor 1/1.1, about 0.909, and wheel down gives 1.1; any other button
    // value returns with the limits unchanged.
    if (py_eq(button, py::str("up")))
        scale = 1 / base_scale;
    else if (py_eq(button, py::str("down")))
        scale = base_scale;
    else
        return;
    for (py::handle ax : state.attr("figure").attr("get_axes")()) {
        if (!has(ax, "get_xlim")) continue;
        py::object xlim = ax.attr("get_xlim")(), ylim = ax.attr("get_ylim")();
        // The pointer's data position in the axes under it is the fixed point for every axes; z,
        // for which the event gives no position, is scaled about its centre instead.
        const double xdata = as_double(event.attr("xdata")), ydata = as_double(event.attr("ydata"));
        const camcore::AxisRange xr = camcore::zoom_about(number_at(xlim, 0), number_at(xlim, 1), xdata, scale);
        const camcore::AxisRange yr = camcore::zoom_about(number_at(ylim, 0), number_at(ylim, 1), ydata, scale);
        ax.attr("set_xlim")(py::make_tuple(xr.lo, xr.hi));
        ax.attr("set_ylim")(py::make_tuple(yr.lo, yr.hi));
        if (has(ax, "get_zlim")) {
            py::object zlim = ax.attr("get_zlim")();
            set_limits(ax, "set_zlim", camcore::zoom_about_centre(number_at(zlim, 0), number_at(zlim, 1), scale));
        }
    }
    state.attr("canvas").attr("draw")();
}

// ---------------------------------------------------------------- the bar

py::object create_custom_toolbar(Call& c) {
    // Builds the state, the two zoom buttons and five canvas handlers; each handler and command is
    // a partial with the state as first argument, so all share one pan dict, one note and one
    // saved-view dict.
    py::object parent_frame = c[0], canvas = c[1], figure = c[2];
    py::handle module = c.module;
    py::object partial = py::module_::import("functools").attr("partial");

    py::dict pan;
    pan["active"] = false;
    pan["x"] = 0;
    pan["y"] = 0;
    py::object state = py::module_::import("types").attr(
        "SimpleNamespace")(py::arg("canvas") = canvas, py::arg("figure") = figure,
                           py::arg("initial_views") = py::dict(), py::arg("annot") = py::none(),
                           py::arg("note_colors") = py::none(), py::arg("pan_active") = pan);

    // The zoom commands take no arguments from the button, because the partial supplies the state.
    py::object zoom_in = partial(py::cpp_function([](py::object s) { zoom(s, 0.8); }), state);
    py::object zoom_out = partial(py::cpp_function([](py::object s) { zoom(s, 1.25); }), state);
    py::object draw_handler = partial(py::cpp_function(&on_draw), state);

    // Connected when the bar is made, so the first draw afterwards stores the initial view.
    canvas.attr("mpl_connect")("draw_event", draw_handler);

    py::object ctk = c.attr("ctk");
    py::object container = ctk.attr("CTkFrame")(parent_frame, py::arg("fg_color") = "transparent");
    container.attr("pack")(py::arg("expand") = true);
    py::object left = c.attr("tk").attr("LEFT");
    // Packed left to right into the frame in this order, '+' before '-', with 15 pixels of padding
    // on each side.
    for (const auto& [text, command] : {std::pair<const char*, py::object>{"+", zoom_in}, {"-", zoom_out}}) {
        py::object button = ctk.attr(
            "CTkButton")(container, py::arg("text") = text, py::arg("command") = command, py::arg("width") = 50,
                         py::arg("height") = 26, py::arg("fg_color") = py::make_tuple("#3B8ED0", "#1F6AA5"),
                         py::arg("hover_color") = py::make_tuple("#5AA4E0", "#2E7DB7"), py::arg("text_color") = "white",
                         py::arg("font") = py::make_tuple("Microsoft YaHei", 14, "bold"),
                         py::arg("corner_radius") = 20);
        button.attr("pack")(py::arg("side") = left, py::arg("padx") = 15);
    }

    py::object press = partial(py::cpp_function(&on_press), state);
    py::object release = partial(py::cpp_function(&on_release), state);
    // module is captured so hover can reach get_plot_colors and np through the module at event
    // time, picking up any replacements.
    py::object motion = partial(py::cpp_function(
                                    [module](py::object s, py::object event) { on_motion(s, module, event); }),
                                state);
    py::object scroll = partial(py::cpp_function(&on_scroll), state);
    // Press, release, motion and scroll each get their own handler, and every one reads and writes
    // the same state.
    canvas.attr("mpl_connect")("button_press_event", press);
    canvas.attr("mpl_connect")("button_release_event", release);
    canvas.attr("mpl_connect")("motion_notify_event", motion);
    canvas.attr("mpl_connect")("scroll_event", scroll);
    return py::none();
}

void register_toolbar(py::module_& m) {
    def_op(m, "create_custom_toolbar", {arg("parent_frame"), arg("canvas"), arg("figure")}, create_custom_toolbar,
           Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 10, register_toolbar);

}  // namespace camgrind::scopeview
