#include "drawing_writing.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstddef>

#include "arrays.hpp"
#include "camcore/errors.hpp"

namespace camgrind::bind {

namespace {

// An LWPOLYLINE vertex as ezdxf keeps it: x, y, start width, end width, bulge.
constexpr std::size_t kVertexValues = 5;

// A numpy array itself (a subclass such as a matrix or a masked array yields other rows) of real
// numbers in two dimensions: its values can be read natively, as the rows would give them.
bool is_real_table(py::handle points) {
    if (!py::type::handle_of(points).is(py::module_::import("numpy").attr("ndarray"))) return false;
    auto a = py::reinterpret_borrow<py::array>(points);
    const char kind = a.dtype().kind();
    return a.ndim() == 2 && (kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f');
}

// The first `n` columns of a real table as C-ordered doubles (numpy's own conversion, which is
// the value each element gives as a Python float).
F64Array leading_columns(py::handle table, std::size_t n) {
    return F64Array(first_columns(table, static_cast<int>(n)));
}

std::size_t columns_of(py::handle table) {
    return static_cast<std::size_t>(py::reinterpret_borrow<py::array>(table).shape(1));
}

// The (rows, 5) vertex table of a real table: its first five columns, zero where it has fewer.
py::array_t<double> vertex_table(py::handle table) {
    const std::size_t given = std::min(columns_of(table), kVertexValues);
    const F64Array values = leading_columns(table, given);
    const auto rows = static_cast<std::size_t>(values.shape(0));
    py::array_t<double> vertices = new_table(rows, kVertexValues);
    const double* in = values.data();
    double* out = vertices.mutable_data();
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < kVertexValues; ++j)
            out[i * kVertexValues + j] = j < given ? in[i * given + j] : 0.0;
    }
    return vertices;
}

// ezdxf's own conversion of each row into a vertex, as add_lwpolyline converts it.
py::list compiled_vertices(py::handle points) {
    py::object compile = py::module_::import("ezdxf.entities.lwpolyline").attr("compile_array");
    py::list vertices;
    for (py::handle row : points) vertices.append(compile(row));
    return vertices;
}

}  // namespace

py::object add_polyline_in_one_step(const py::object& msp, py::handle points) {
    py::object polyline = msp.attr("add_lwpolyline")(py::tuple());
    py::object vertices = is_real_table(points) ? py::object(vertex_table(points)) : compiled_vertices(points);
    // An empty run stays the empty vertex array add_lwpolyline made.
    if (py::len(vertices) > 0) polyline.attr("lwpoints").attr("set")(vertices);
    return polyline;
}

void add_point_entities(const py::object& msp, py::handle points) {
    py::object point_type = py::module_::import("ezdxf.entities").attr("Point");
    py::object vec3 = py::module_::import("ezdxf.math").attr("Vec3");
    const py::dict defaults = point_type.attr("DEFAULT_ATTRIBS");
    py::object add_entity = msp.attr("add_entity");
    const py::str location("location");
    // add_point's steps less its checks: the entity's default attributes and its location, then
    // the layout binds it (its handle) and takes it in (its owner).
    auto add = [&](const py::object& at) {
        py::object entity = point_type();
        py::object set = entity.attr("dxf").attr("unprotected_set");
        for (auto item : defaults) set(item.first, item.second);
        set(location, at);
        add_entity(entity);
    };
    if (is_real_table(points) && columns_of(points) >= 2) {
        const F64Array xy = leading_columns(points, 2);
        const double* v = xy.data();
        const auto rows = static_cast<std::size_t>(xy.shape(0));
        for (std::size_t i = 0; i < rows; ++i) {
            camcore::poll_every(i);
            add(vec3(v[2 * i], v[2 * i + 1]));
        }
        return;
    }
    py::object first_two = py::reinterpret_steal<py::object>(PySlice_New(nullptr, py::int_(2).ptr(), nullptr));
    for (py::handle row : points) add(vec3(row[first_two]));
}

}  // namespace camgrind::bind
