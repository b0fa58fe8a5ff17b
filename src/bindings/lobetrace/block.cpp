// The block of one diameter: points mode (X and C moves, one per path point) or arc mode (arcs
// and lines fitted to the path, moved under the polar transformation).
#include "lobetrace.hpp"

#include "records.hpp"
#include "unpack.hpp"

#include "camcore/written_arcs.hpp"

#include <string>
#include <vector>

namespace nc = camcore::nc;
using namespace camgrind::bind;

namespace camgrind::lobetrace {

namespace {

// One move per path point: X the radius difference from the first point, C its polar angle.
std::string point_moves(const GroundPath& g, std::size_t& motion_lines) {
    const NumberColumn x(g.distance_diffs_from_first), angle(g.angles);
    const std::size_t rows = py::len(g.final_points);
    motion_lines = rows;
    const double* xs = x.native(rows);
    const double* cs = angle.native(rows);
    if (xs != nullptr && cs != nullptr) return nc::points_moves(xs, cs, rows);
    std::vector<nc::AxisValues> values;
    for (std::size_t i = 0; i < rows; ++i) {
        nc::Number dx = x[i];
        nc::Number c = angle[i];
        values.push_back({std::move(dx), std::move(c)});
    }
    return nc::points_moves(values);
}

// The circle an arc segment was fitted on.
camcore::Circle fitted_circle(py::handle segment) {
    py::object data = segment["data"];
    py::tuple centre = unpack(data["center"], 2);
    return camcore::Circle{camcore::Point{as_double(centre[0]), as_double(centre[1])}, as_double(data["radius"])};
}

// Arcs and lines fitted to the path, written as moves under the polar transformation. Each arc
// carries the code of the direction in which it is travelled (G02 clockwise, G03 counter-
// clockwise, or the other way round with `swap_codes`): a single code for every arc would cut
// the concave stretches of a path bulging the wrong way. An arc whose written form would run off
// its fitted circle (one that sweeps nearly half of it) is written as two or more.
std::string arc_moves(const Call& c, const Args& a, const Derived& d, const GroundPath& g, bool swap_codes,
                      std::size_t& motion_lines) {
    using namespace pybind11::literals;
    py::object libs = c.attr("libs");
    py::tuple fit = unpack(libs.attr("fit_arcs")(g.final_points, d.max_error), 2);
    py::object arcs = fit[0], failed_intervals = fit[1];
    // A plain truth test: any true if_plot writes the arc reports.
    if (py_truth(a.if_plot)) write_arc_reports(c, a, d, g, arcs, failed_intervals);
    py::object first_row = g.final_points[py::int_(0)];
    py::object segments = libs.attr("sort_arcs_and_lines")(arcs, failed_intervals, "origin"_a = first_row);

    py::object last_row = g.final_points[py::int_(-1)];
    const nc::XY first = nc_xy(first_row);
    const nc::XY last = nc_xy(last_row);
    const nc::XY start = nc_xy(segments[py::int_(0)]["start_point"]);
    py::object array_equal = c.attr("np").attr("array_equal");
    std::vector<nc::Move> moves;
    std::vector<camcore::Circle> fitted;
    for (py::handle segment : segments) {
        moves.push_back(block_move(segment, array_equal));
        fitted.push_back(moves.back().kind == camcore::PieceKind::Arc ? fitted_circle(segment) : camcore::Circle{});
    }
    moves = nc::split_straying_arcs(start, moves, fitted, nc::kMaxArcStray);
    motion_lines = nc::path_motion_lines(moves.size());
    return nc::transmit_moves(first, start, moves, last, swap_codes);
}

}  // namespace

py::tuple build_block(const Call& c, const Args& a, const Derived& d, const GroundPath& g) {
    std::string text = nc::block_head(d.wheel_dia_str);
    // g_code_reverse == 0 keeps G02 for clockwise travel; any other value swaps the codes.
    const bool swap_codes = !py_eq(a.g_code_reverse, py::int_(0));
    std::size_t motion_lines = 0;
    text += d.points_mode ? point_moves(g, motion_lines) : arc_moves(c, a, d, g, swap_codes, motion_lines);
    if (d.points_mode) note_row_motion(a, d, g);
    text += nc::program_end();
    return py::make_tuple(py::str(text), py::int_(motion_lines));
}

}  // namespace camgrind::lobetrace
