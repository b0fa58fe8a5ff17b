// Small file utilities of library.function: DXF point output, the leading-white-space strip and
// the general text writer.
#include "arrays.hpp"
#include "binder.hpp"
#include "drawing_writing.hpp"
#include "files.hpp"
#include "own_attribute.hpp"

#include <algorithm>
#include <string>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

// ezdxf's modelspace type as the module loaded it (never released). A drawing made by the
// module's ezdxf, or by whatever stands in its place, whose modelspace is of that type takes its
// entities in bulk; any other modelspace gets the plain calls.
OwnAttribute own_modelspace_type;

bool takes_bulk_entities(const py::object& msp) { return own_modelspace_type.is_own(py::type::handle_of(msp)); }

// ezdxf's own saving, into an open file: the text stream it asks for (the drawing's encoding,
// its "dxfreplace" error handler), written through the shared file writer.
void save_drawing(const py::object& doc, py::handle filename) {
    write_file(filename, py::str("wt"), doc.attr("output_encoding"), py::str("dxfreplace"),
               [&](py::object& f) { doc.attr("write")(f); });
}

// The values of the rows that go into the drawing: x and y of each point, all five of
// (x, y, start width, end width, bulge) that a polyline vertex may give. A value that is not a
// finite real number is refused before anything is written.
void check_rows(py::handle points, std::size_t used) {
    static const char* const names[] = {"x", "y", "start width", "end width", "bulge"};
    std::size_t k = 0;
    for (py::handle row : points) {
        const std::string where = "points[" + std::to_string(k++) + "]";
        if (!py::hasattr(row, "__len__")) continue;  // ezdxf refuses it in its own words
        const std::size_t n = std::min<std::size_t>(py::len(row), used);
        for (std::size_t j = 0; j < n; ++j) require_finite_real(row[py::int_(j)], where, names[j]);
    }
}

// One POINT per row, at its first two values.
void add_points(const py::object& msp, py::handle points) {
    if (takes_bulk_entities(msp)) {
        add_point_entities(msp, points);
        return;
    }
    py::object add_point = msp.attr("add_point");
    py::object first_two = py::reinterpret_steal<py::object>(PySlice_New(nullptr, py::int_(2).ptr(), nullptr));
    for (py::handle row : points) add_point(row[first_two]);
}

py::object create_dxf(Call& c) {
    py::object points = c[0], filename = c[1], mode = c[2], close_polyline = c[3];
    // The new drawing is made before the catch-all: its failures reach the caller as they are.
    py::object doc = new_drawing(c.attr("ezdxf"));
    py::object msp = doc.attr("modelspace")();
    return c.wrapped([&]() -> py::object {
        if (py::isinstance<py::array>(points)) require_real(py::reinterpret_borrow<py::array>(points), "points");
        if (py_eq(mode, py::str("points"))) {
            check_rows(points, 2);
            add_points(msp, points);
        } else if (py_eq(mode, py::str("polyline"))) {
            check_rows(points, 5);
            py::object polyline = takes_bulk_entities(msp) ? add_polyline_in_one_step(msp, points)
                                                           : msp.attr("add_lwpolyline")(points);
            if (py_truth(close_polyline)) polyline.attr("close")();
        } else {
            throw py::value_error("Invalid mode. Choose 'points' or 'polyline'.");
        }
        save_drawing(doc, filename);
        return py::none();
    });
}

py::object remove_leading_whitespace(Call& c) {
    py::object input_file = c[0], output_file = c[1];
    // Universal newlines: LF, CR LF and a lone CR all end a line and arrive as LF. Only the file
    // read must be a regular file; the output may be any file that takes text.
    py::str text = read_text(input_file);
    replace_file_text(output_file, strip_line_starts(text), "utf-8");
    return py::none();
}

py::object write_string_to_file(Call& c) {
    py::object data = c[0], filename = c[1], mode = c[2], encoding = c[3];
    py::object os = c.attr("os");
    py::object dir_name = os.attr("path").attr("dirname")(filename);
    if (py_truth(dir_name) && !py_truth(os.attr("path").attr("exists")(dir_name))) {
        os.attr("makedirs")(dir_name);
        // The messages are the host's texts: a file name may hold what UTF-8 cannot (the
        // runtime's escapes of undecodable bytes).
        print_line(py::str("创建目录: ") + dir_name);
    }
    write_file(filename, mode, encoding, py::none(), [&](py::object& f) { f.attr("write")(data); });
    if (py_eq(mode, py::str("w")))
        print_line(py::str("成功将数据写入到文件 '") + filename + py::str("' (覆盖模式)。"));
    else if (py_eq(mode, py::str("a")))
        print_line(py::str("成功将数据追加到文件 '") + filename + py::str("' (追加模式)。"));
    return py::bool_(true);
}

void register_io_ops(py::module_& m) {
    own_modelspace_type.record(py::module_::import("ezdxf.layouts").attr("Modelspace"));
    def_op(m, "create_dxf",
           {arg("points"), arg("filename", py::str("output.dxf")), arg("mode", py::str("points")),
            arg("close_polyline", py::bool_(false))},
           create_dxf, Wrap::No);
    def_op(m, "remove_leading_whitespace", {arg("input_file"), arg("output_file")}, remove_leading_whitespace,
           Wrap::Yes);
    def_op(m, "write_string_to_file",
           {str_arg("data"), str_arg("filename"), str_arg("mode", py::str("w")), str_arg("encoding", py::str("utf-8"))},
           write_string_to_file, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 90, register_io_ops);
