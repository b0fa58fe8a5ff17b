// One image file shown in the host's figure, fitted to the axes by one of three modes; a file
// that cannot be shown gives a note in the axes instead of an error.
#include <string>

#include "files.hpp"
#include "own_attribute.hpp"
#include "scopeview.hpp"
#include "unpack.hpp"

using namespace camgrind::bind;

namespace camgrind::scopeview {

namespace {

// The image view's objects and the caller's settings.
struct ImageView {
    py::object figure, ax, colors;
    py::object image_path, fit_mode, title, show_axis;
    bool bare;  // without frame and title: the image may take the whole figure
};

// The axes the image goes into: the whole figure when bare, else position 111.
py::object image_axes(py::handle figure, bool bare) {
    if (!bare) return figure.attr("add_subplot")(111);
    py::list whole;
    for (int v : {0, 0, 1, 1}) whole.append(v);
    return figure.attr("add_axes")(whole);
}

// The image read by matplotlib, with its height and width as the image gives them and as doubles.
struct ImageData {
    py::object img, img_h, img_w;
    double h, w;
};

// matplotlib's imread as the module bound it.
OwnAttribute own_imread;

// What imread is handed: while it is matplotlib's own and the image is given by its name, a
// stream of the file's bytes, read once, under the file's name (imread takes the format from the
// name of a stream as from a name); else the caller's object itself.
py::object image_input(py::handle imread, py::handle image_path) {
    const bool named = PyUnicode_Check(image_path.ptr()) || py::hasattr(image_path, "__fspath__");
    if (!named || !own_imread.is_own(imread)) {
        require_regular_file(image_path);  // a name, that is; imread reads file objects too
        return py::reinterpret_borrow<py::object>(image_path);
    }
    py::object stream = py::module_::import("io").attr("BytesIO")(read_file_bytes(image_path));
    stream.attr("name") = py::module_::import("os").attr("fsdecode")(image_path);
    return stream;
}

ImageData read_image(const Call& c, py::handle image_path) {
    py::object imread = c.attr("mpimg").attr("imread");
    py::object img = imread(image_input(imread, image_path));
    py::object first_two = py::reinterpret_steal<py::object>(PySlice_New(nullptr, py::int_(2).ptr(), nullptr));
    py::tuple size = unpack(img.attr("shape")[first_two], 2);
    ImageData d{img, size[0], size[1], as_double(size[0]), as_double(size[1])};
    if (d.h == 0 || d.w == 0) {
        PyErr_SetString(PyExc_ValueError, "图像高度或宽度为 0");
        throw py::error_already_set();
    }
    return d;
}

// The height-to-width ratio of the area the image fills: the figure's when bare, else the axes'
// (1 where a size is 0).
double area_aspect(const ImageView& v) {
    const double fig_w = as_double(v.figure.attr("get_figwidth")());
    const double fig_h = as_double(v.figure.attr("get_figheight")());
    if (v.bare) return (fig_w == 0 || fig_h == 0) ? 1.0 : fig_h / fig_w;
    py::object pos = v.ax.attr("get_position")();
    const double pw = as_double(pos.attr("width")), ph = as_double(pos.attr("height"));
    return (fig_w == 0 || fig_h == 0 || pw == 0 || ph == 0) ? 1.0 : (ph * fig_h) / (pw * fig_w);
}

// The image fitted by fit_mode: "fill" stretches it over the area, "cover" fills the area and cuts
// the overhang equally off both sides, anything else shows it whole at its own aspect. Row 0 of
// the image at the top in every mode.
void show_fitted(const ImageView& v, const ImageData& d, double ax_aspect) {
    const double img_aspect = d.h / d.w;
    py::tuple extent = py::make_tuple(0, d.img_w, d.img_h, 0);
    if (py_eq(v.fit_mode, py::str("fill"))) {
        v.ax.attr("imshow")(d.img, py::arg("aspect") = "auto", py::arg("extent") = extent);
    } else if (py_eq(v.fit_mode, py::str("cover"))) {
        v.ax.attr("imshow")(d.img, py::arg("aspect") = "auto");
        if (img_aspect > ax_aspect) {
            // Relatively taller than the area: cut equal bands off the top and the bottom.
            const double crop_h = (d.h - d.w * ax_aspect) / 2;
            v.ax.attr("set_xlim")(0, d.img_w);
            v.ax.attr("set_ylim")(d.h - crop_h, crop_h);
        } else {
            const double crop_w = (d.w - d.h / ax_aspect) / 2;
            v.ax.attr("set_xlim")(crop_w, d.w - crop_w);
            v.ax.attr("set_ylim")(d.img_h, 0);
        }
    } else {
        v.ax.attr("imshow")(d.img, py::arg("aspect") = "equal", py::arg("extent") = extent);
    }
}

// Shows the image with its frame and title; a file that cannot be shown gives the text of the
// note that takes its place, and an empty text otherwise.
std::string show_image(const Call& c, const ImageView& v) {
    try {
        const ImageData d = read_image(c, v.image_path);
        const double ax_aspect = area_aspect(v);
        if (!py_truth(v.show_axis))
            v.ax.attr("axis")("off");
        else
            v.ax.attr("grid")(false);
        show_fitted(v, d, ax_aspect);
        if (py_truth(v.title)) v.ax.attr("set_title")(v.title, py::arg("color") = v.colors[py::str("text_color")]);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_FileNotFoundError)) return "图片未找到:\n" + py_str(v.image_path);
        if (!e.matches(PyExc_Exception)) throw;
        py::object name = c.attr("os").attr("path").attr("basename")(v.image_path);
        return "无法加载图片:\n" + py_str(name) + "\n\n" + py_str(e.value());
    }
    return std::string();
}

// The note in the middle of the axes that stands for an image that cannot be shown.
void show_image_note(const ImageView& v, const std::string& text) {
    py::object get = v.colors.attr("get");
    py::dict box = note_box(get);
    v.ax.attr("text")(0.5, 0.5, text, py::arg("ha") = "center", py::arg("va") = "center",
                      py::arg("color") = get("text_color", "k"), py::arg("wrap") = true,
                      py::arg("transform") = v.ax.attr("transAxes"), py::arg("bbox") = box);
    if (!py_truth(v.show_axis)) v.ax.attr("axis")("off");
}

py::object plot_image(Call& c) {
    py::object figure = c[0], canvas = c[1], image_path = c[2], fit_mode = c[3], title = c[4], show_axis = c[5];

    py::object colors = plot_colors(c);
    clear_figure(figure, colors);
    const bool bare = !py_truth(show_axis) && !py_truth(title);
    py::object ax = image_axes(figure, bare);
    c.attr("apply_plot_style")(ax);
    const ImageView view{figure, ax, colors, image_path, fit_mode, title, show_axis, bare};

    const std::string note = show_image(c, view);
    if (!note.empty()) show_image_note(view, note);
    if (py_truth(show_axis) || py_truth(title)) figure.attr("tight_layout")(py::arg("pad") = 1.0);
    canvas.attr("draw")();
    return py::none();
}

void register_plot_image(py::module_& m) {
    own_imread.record(py::object(m.attr("mpimg").attr("imread")));
    def_op(m, "plot_image",
           {arg("figure"), arg("canvas"), arg("image_path"), arg("fit_mode", py::str("contain")),
            arg("title", py::str("")), arg("show_axis", py::bool_(false))},
           plot_image, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 50, register_plot_image);

}  // namespace camgrind::scopeview
