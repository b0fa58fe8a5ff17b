// The block of one diameter: points mode (X and C moves, one per path point) or arc mode (arcs
// and lines fitted to the path, moved under the polar transformation).
#include "lobetrace.hpp"

#include "arc_travel.hpp"
#include "unpack.hpp"

#include <string>
#include <utility>

namespace py = pybind11;
namespace nc = camcore::nc;
using namespace camgrind::bind;

namespace camgrind::lobetrace {

namespace {

// x and y of a point for NC text, read and converted left to right.
std::pair<nc::Number, nc::Number> nc_point(py::handle point) {
    nc::Number x = nc_number(point[py::int_(0)]);
    nc::Number y = nc_number(point[py::int_(1)]);
    return {std::move(x), std::move(y)};
}

void append_line(std::string& text, const std::string& line) {
    text += line;
    text += '\n';
}

void append_linear(std::string& text, py::handle point) {
    auto [x, y] = nc_point(point);
    append_line(text, nc::linear_move(x, y));
}

// One move per path point: X the radius difference from the first point, C its polar angle.
std::size_t append_point_moves(std::string& text, const GroundPath& g) {
    const NumberColumn x(g.distance_diffs_from_first), angle(g.angles);
    const std::size_t rows = py::len(g.final_points);
    text.reserve(text.size() + rows * 32 + 64);
    text += nc::points_mode_open();
    const double* xs = x.native(rows);
    const double* cs = angle.native(rows);
    if (xs != nullptr && cs != nullptr) {
        for (std::size_t i = 0; i < rows; ++i) nc::append_axis_line(text, xs[i], cs[i]);
        text += nc::points_mode_close();
        return rows;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const nc::Number dx = x[i];
        const nc::Number c = angle[i];
        append_line(text, nc::axis_move(dx, c));
    }
    text += nc::points_mode_close();
    return rows;
}

// Arcs and lines fitted to the path, written as moves under the polar transformation. Each arc
// carries the code of the direction in which it is travelled (G02 clockwise, G03 counter-
// clockwise, or the other way round with `swap_codes`): a single code for every arc would cut
// the concave stretches of a path bulging the wrong way.
std::size_t append_arc_moves(std::string& text, const Call& c, const Args& a, const Derived& d, const GroundPath& g,
                             bool swap_codes) {
    using namespace pybind11::literals;
    py::object libs = c.attr("libs");
    py::tuple fit = unpack(libs.attr("fit_arcs")(g.final_points, d.max_error), 2);
    py::object arcs = fit[0], failed_intervals = fit[1];
    // A plain truth test: any true if_plot writes the arc reports.
    if (py_truth(a.if_plot)) write_arc_reports(c, a, d, g, arcs, failed_intervals);
    py::object first_row = g.final_points[py::int_(0)];
    py::object segments = libs.attr("sort_arcs_and_lines")(arcs, failed_intervals, "origin"_a = first_row);

    py::object last_row = g.final_points[py::int_(-1)];
    auto [x0, y0] = nc_point(first_row);
    auto [xe, ye] = nc_point(last_row);
    text += nc::transmit_open(x0);
    append_line(text, nc::linear_move(x0, y0));
    append_linear(text, segments[py::int_(0)]["start_point"]);

    py::object array_equal = c.attr("np").attr("array_equal");
    const py::str line_type("line");
    for (py::handle segment : segments) {
        if (py_eq(segment["type"], line_type)) {
            append_linear(text, segment["end_point"]);
            continue;
        }
        auto [x, y] = nc_point(segment["end_point"]);
        py::object data = segment["data"];
        const nc::Number radius = nc_number(data["radius"]);
        const char* code = nc::circular_code(arc_travel(segment, data, array_equal), swap_codes);
        append_line(text, nc::circular_move(code, x, y, radius));
    }
    append_line(text, nc::linear_move(xe, ye));
    text += nc::transmit_close();
    return py::len(segments) + 3;
}

}  // namespace

py::tuple build_block(const Call& c, const Args& a, const Derived& d, const GroundPath& g) {
    std::string text = nc::block_head(d.wheel_dia_str);
    // g_code_reverse == 0 keeps G02 for clockwise travel; any other value swaps the codes.
    const bool swap_codes = !py_eq(a.g_code_reverse, py::int_(0));
    const std::size_t len_segments =
        d.points_mode ? append_point_moves(text, g) : append_arc_moves(text, c, a, d, g, swap_codes);
    text += nc::program_end();
    return py::make_tuple(py::str(text), py::int_(len_segments));
}

}  // namespace camgrind::lobetrace
