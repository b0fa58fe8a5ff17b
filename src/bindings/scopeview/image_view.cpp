// One image file shown in the host's figure, fitted to the axes by one of three modes; a file
// that cannot be shown gives a note in the axes instead of an error.
#include <string>

#include "scopeview.hpp"
#include "unpack.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

namespace camgrind::scopeview {

namespace {

py::object plot_image(Call& c) {
    py::object figure = c[0], canvas = c[1], image_path = c[2], fit_mode = c[3], title = c[4], show_axis = c[5];

    py::object colors = plot_colors(c);
    clear_figure(figure, colors);
    // Without frame and title the image may take the whole figure.
    const bool bare = !py_truth(show_axis) && !py_truth(title);
    py::object ax;
    if (bare) {
        py::list whole;
        for (int v : {0, 0, 1, 1}) whole.append(v);
        ax = figure.attr("add_axes")(whole);
    } else {
        ax = figure.attr("add_subplot")(111);
    }
    c.attr("apply_plot_style")(ax);

    std::string err_text;
    try {
        py::object img = c.attr("mpimg").attr("imread")(image_path);
        py::object first_two = py::reinterpret_steal<py::object>(PySlice_New(nullptr, py::int_(2).ptr(), nullptr));
        py::tuple size = unpack(img.attr("shape")[first_two], 2);
        py::object img_h = size[0], img_w = size[1];
        const double h = as_double(img_h), w = as_double(img_w);
        if (h == 0 || w == 0) {
            PyErr_SetString(PyExc_ValueError, "图像高度或宽度为 0");
            throw py::error_already_set();
        }
        const double img_aspect = h / w;
        const double fig_w = as_double(figure.attr("get_figwidth")());
        const double fig_h = as_double(figure.attr("get_figheight")());
        double ax_aspect;
        if (bare) {
            ax_aspect = (fig_w == 0 || fig_h == 0) ? 1.0 : fig_h / fig_w;
        } else {
            py::object pos = ax.attr("get_position")();
            const double pw = as_double(pos.attr("width")), ph = as_double(pos.attr("height"));
            ax_aspect = (fig_w == 0 || fig_h == 0 || pw == 0 || ph == 0) ? 1.0 : (ph * fig_h) / (pw * fig_w);
        }

        if (!py_truth(show_axis))
            ax.attr("axis")("off");
        else
            ax.attr("grid")(false);

        // Row 0 of the image at the top in every mode.
        py::tuple extent = py::make_tuple(0, img_w, img_h, 0);
        if (py_eq(fit_mode, py::str("fill"))) {
            ax.attr("imshow")(img, py::arg("aspect") = "auto", py::arg("extent") = extent);
        } else if (py_eq(fit_mode, py::str("cover"))) {
            ax.attr("imshow")(img, py::arg("aspect") = "auto");
            if (img_aspect > ax_aspect) {
                // Relatively taller than the area: cut equal bands off the top and the bottom.
                const double crop_h = (h - w * ax_aspect) / 2;
                ax.attr("set_xlim")(0, img_w);
                ax.attr("set_ylim")(h - crop_h, crop_h);
            } else {
                const double crop_w = (w - h / ax_aspect) / 2;
                ax.attr("set_xlim")(crop_w, w - crop_w);
                ax.attr("set_ylim")(img_h, 0);
            }
        } else {
            ax.attr("imshow")(img, py::arg("aspect") = "equal", py::arg("extent") = extent);
        }
        if (py_truth(title)) ax.attr("set_title")(title, py::arg("color") = colors[py::str("text_color")]);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_FileNotFoundError)) {
            err_text = "图片未找到:\n" + py_str(image_path);
        } else if (e.matches(PyExc_Exception)) {
            py::object name = c.attr("os").attr("path").attr("basename")(image_path);
            err_text = "无法加载图片:\n" + py_str(name) + "\n\n" + py_str(e.value());
        } else {
            throw;
        }
    }

    if (!err_text.empty()) {
        py::object get = colors.attr("get");
        py::dict box = note_box(get);
        ax.attr("text")(0.5, 0.5, err_text, py::arg("ha") = "center", py::arg("va") = "center",
                        py::arg("color") = get("text_color", "k"), py::arg("wrap") = true,
                        py::arg("transform") = ax.attr("transAxes"), py::arg("bbox") = box);
        if (!py_truth(show_axis)) ax.attr("axis")("off");
    }
    if (py_truth(show_axis) || py_truth(title)) figure.attr("tight_layout")(py::arg("pad") = 1.0);
    canvas.attr("draw")();
    return py::none();
}

void register_plot_image(py::module_& m) {
    def_op(m, "plot_image",
           {arg("figure"), arg("canvas"), arg("image_path"), arg("fit_mode", py::str("contain")),
            arg("title", py::str("")), arg("show_axis", py::bool_(false))},
           plot_image, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(scopeview, 50, register_plot_image);

}  // namespace camgrind::scopeview
