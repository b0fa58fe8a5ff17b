// Arc and line ordering of a fitted path, and its three writers: the arc drawing, the arc
// information text and the arc program text with its arc analysis.
#include "binder.hpp"
#include "drawing_writing.hpp"
#include "files.hpp"
#include "records.hpp"
#include "unpack.hpp"

#include "camcore/arc_chain.hpp"
#include "camcore/nc_text.hpp"
#include "camcore/path_records.hpp"

#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
namespace nc = camcore::nc;
using namespace camgrind::bind;

namespace {

// ---------------------------------------------------------------- sort_arcs_and_lines

py::object sort_arcs_and_lines(Call& c) {
    // The arcs, the failed intervals (the straight pieces) and the origin are the call's three
    // arguments.
    py::object arcs = c[0], failed_intervals = c[1], origin = c[2];
    py::object np = c.attr("np");

    // The pool: every arc between its smoothed ends, then every straight piece.
    struct Piece {
        // The ends stay host objects, so each segment returns the very objects it was given.
        py::object start, end, data;
    };
    std::vector<Piece> pool;
    for (py::handle arc : arcs)
        pool.push_back(
            {arc["start_point_smoothed"], arc["end_point_smoothed"], py::reinterpret_borrow<py::object>(arc)});
    const std::size_t n_arcs = pool.size();
    // Each failed interval is read as entry[0] and entry[1]; it joins the pool after every arc, so
    // pool indices below n_arcs are arcs.
    for (py::handle entry : failed_intervals)
        pool.push_back({entry[py::int_(0)], entry[py::int_(1)], py::reinterpret_borrow<py::object>(entry)});

    // The first piece: the one whose start lies nearest to origin, the earliest on a tie.
    py::object norm = np.attr("linalg").attr("norm");
    py::list lengths;
    // The distance is computed in the host's arithmetic, with the origin subtracted from each
    // start.
    for (const Piece& piece : pool) lengths.append(norm(piece.start - origin));
    // argmin picks the first of equal distances. An empty pool makes argmin raise.
    const std::size_t first = np.attr("argmin")(lengths).cast<std::size_t>();

    // Points of the fitter are float pairs and chain natively; anything else is compared by
    // np.array_equal, one comparison at a time.
    const std::size_t n = pool.size();
    std::vector<camcore::Point> starts(n), ends(n);
    py::object asarray = np.attr("asarray");
    // The native chain is used only when every end of every piece is a float pair; one other end
    // sends the whole chain through array_equal.
    bool native = true;
    for (std::size_t i = 0; i < n && native; ++i)
        native = float_pair(pool[i].start, asarray, starts[i]) && float_pair(pool[i].end, asarray, ends[i]);
    py::object array_equal = np.attr("array_equal");
    // Turns a PieceEnd back into its host object for the array_equal comparison.
    auto end_object = [&pool](const camcore::PieceEnd& e) -> const py::object& {
        return e.start ? pool[e.piece].start : pool[e.piece].end;
    };
    const camcore::ChainResult chain = native
                                           ? camcore::chain_pieces(starts, ends, first)
                                           : camcore::chain_pieces_by(
                                                 n, first, [&](const camcore::PieceEnd& a, const camcore::PieceEnd& b) {
                                                     return py_truth(array_equal(end_object(a), end_object(b)));
                                                 });

    py::list result;
    for (const camcore::ChainStep& step : chain.steps) {
        const Piece& piece = pool[step.piece];
        // A reversed step swaps the ends, so each segment runs in travel direction; data stays the
        // piece's own record.
        result.append(host_segment(step.piece < n_arcs ? "arc" : "line", step.reversed ? piece.end : piece.start,
                                   step.reversed ? piece.start : piece.end, piece.data));
    }
    // The segments chained so far are built first, so the ValueError can name the last end point
    // reached.
    if (chain.broken) {
        py::object end = result[result.size() - 1]["end_point"];
        throw py::value_error("无法找到这一点后的曲线端点: " + py_str(end));
    }
    return std::move(result);
}

// ---------------------------------------------------------------- save_arcs_to_dxf

py::object save_arcs_to_dxf(Call& c) {
    py::object arcs = c[0], failed_intervals = c[1], filename = c[2];
    py::object doc = new_drawing(c.attr("ezdxf"));
    py::object msp = doc.attr("modelspace")();
    // The angles' own arithmetic: the host's numbers stay the host's.
    const py::object full_turn = py::int_(360);
    const py::object half_turn = py::int_(180);
    std::size_t k = 0;
    for (py::handle arc : arcs) {
        const std::string where = "arcs[" + std::to_string(k++) + "]";
        // unpack fails exactly as `x, y = arc["center"]` would for a centre that is not two items.
        py::tuple center = unpack(arc["center"], 2);
        py::object radius = arc["radius"];
        py::object start = arc["start_angle"];
        py::object end = arc["end_angle"];
        // No drawing gets a NaN or an infinity: the piece is refused before anything is written.
        require_finite_real(center[0], where, "centre x");
        require_finite_real(center[1], where, "centre y");
        require_finite_real(radius, where, "radius");
        require_finite_real(start, where, "start angle");
        require_finite_real(end, where, "end angle");
        camcore::drawing_arc_angles(start, end, full_turn, half_turn);
        msp.attr("add_arc")(py::arg("center") = py::make_tuple(center[0], center[1]), py::arg("radius") = radius,
                            py::arg("start_angle") = start, py::arg("end_angle") = end);
    }
    if (py::len(failed_intervals) > 0) {
        k = 0;
        for (py::handle entry : failed_intervals) {
            const std::string where = "failed_intervals[" + std::to_string(k++) + "]";
            py::tuple ends = unpack(entry, 2);
            // The names are indexed by end and then by coordinate, for the refusal text.
            static const char* const names[2][2] = {{"start x", "start y"}, {"end x", "end y"}};
            for (int e = 0; e < 2; ++e)
                for (int j = 0; j < 2; ++j) require_finite_real(ends[e][py::int_(j)], where, names[e][j]);
            // The line is added only after all four of its coordinates have passed.
            msp.attr("add_line")(ends[0], ends[1]);
        }
    }
    // The drawing is written in text mode, in the document's output encoding, with the
    // "dxfreplace" error handler.
    write_file(filename, py::str("wt"), doc.attr("output_encoding"), py::str("dxfreplace"),
               [&](py::object& f) { doc.attr("write")(f); });
    return py::none();
}

// ---------------------------------------------------------------- save_arcs_info

// The text is made whole before the file is touched, so a failure leaves the previous file.
py::object save_arcs_info(Call& c) {
    py::object arcs = c[0], failed_intervals = c[1], filename = c[2];
    // The straight pieces are converted before the arcs, so a fault in a failed interval is
    // reported before any fault in an arc.
    std::vector<nc::LineText> lines(py::len(failed_intervals));
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = line_text(failed_intervals[py::int_(i)]);
    std::vector<nc::ArcText> arc_texts(py::len(arcs));
    for (std::size_t i = 0; i < arc_texts.size(); ++i) arc_texts[i] = arc_text(arcs[py::int_(i)]);
    replace_file_text(filename, py::str(nc::arc_info(lines, arc_texts)), "utf-8");
    return py::none();
}

// ---------------------------------------------------------------- analyze_arc

int check_quadrant(py::handle angle) {
    // The comparisons are made on host objects: 90 gives 2 and 359.5 gives 4; a NaN fails every
    // test and falls to 4.
    py::object a = mod_360(angle);
    const py::int_ zero(0), quarter(90), half(180), three_quarters(270);
    if (zero <= a && a < quarter) return 1;
    if (quarter <= a && a < half) return 2;
    if (half <= a && a < three_quarters) return 3;
    return 4;  // NaN included
}

const char* determine_direction(py::handle start, py::handle end) {
    // Start 10 and end 350 give a difference of 340, which is over 180, so clockwise. A difference
    // of exactly 180 counts as counterclockwise.
    py::object diff = mod_360(py::reinterpret_borrow<py::object>(end) - py::reinterpret_borrow<py::object>(start));
    return diff > py::int_(180) ? "clockwise" : "counterclockwise";
}

py::object analyze_arc(Call& c) {
    py::object arc = c[0];
    // Both angles are reduced before they are used, so quadrant and direction work from the same
    // reduced values.
    py::object start_angle = mod_360(arc["start_angle"]);
    py::object end_angle = mod_360(arc["end_angle"]);
    int start_quadrant = check_quadrant(start_angle);
    int end_quadrant = check_quadrant(end_angle);
    const char* direction = determine_direction(start_angle, end_angle);
    // Returns (start quadrant, end quadrant, direction); save_arcs_to_program's moves look this
    // function up on the module.
    return py::make_tuple(start_quadrant, end_quadrant, direction);
}

// ---------------------------------------------------------------- save_arcs_to_program

py::object save_arcs_to_program(Call& c) {
    py::object zero_points = c[0], segments = c[1], filename = c[2];
    (void)py::len(segments);  // a segment list without a length fails before the catch-all

    // The body is wrapped here rather than at registration, so only the length check above fails
    // unwrapped.
    return c.wrapped([&]() -> py::object {
        const std::string first = "zero_points[0]", last = "zero_points[-1]", start = "segments[0]";
        const Source from{first, "point"}, path_start{start, "start point"}, to{last, "point"};
        // Values are read in the order first zero point, path start, each segment, then last zero
        // point, so the first fault in that order is the one reported.
        const nc::XY zero_first = nc_xy(zero_points[py::int_(0)], &from);
        const nc::XY start_point = nc_xy(segments[py::int_(0)]["start_point"], &path_start);
        py::object array_equal = c.attr("np").attr("array_equal");
        std::vector<nc::Move> moves;
        std::size_t k = 0;
        for (py::handle segment : segments)
            moves.push_back(program_move(segment, "segments[" + std::to_string(k++) + "]", c.module, array_equal));
        const nc::XY zero_last = nc_xy(zero_points[py::int_(-1)], &to);

        // Made and stripped in memory, written once: a link's target gets the finished program
        // and a failure leaves the previous file whole.
        const std::string text = nc::arc_program(zero_first, start_point, moves, zero_last);
        replace_file_text(filename, strip_line_starts(py::str(text)), "utf-8");
        return py::none();
    });
}

void register_arc_writers(py::module_& m) {
    // The default arguments are built once at registration, so every call that omits them shares
    // the same empty (0, 2, 2) array and origin array.
    py::object empty = m.attr("np").attr("empty");
    def_op(m, "sort_arcs_and_lines",
           {arg("arcs"), arg("failed_intervals"), arg("origin", m.attr("np").attr("array")(py::make_tuple(0, 0)))},
           sort_arcs_and_lines, Wrap::Yes);
    def_op(m, "save_arcs_to_dxf",
           {arg("arcs"), arg("failed_intervals", empty(py::make_tuple(0, 2, 2))), arg("filename", py::str(""))},
           save_arcs_to_dxf, Wrap::Yes);
    def_op(m, "save_arcs_info",
           {arg("arcs"), arg("failed_intervals", empty(py::make_tuple(0, 2, 2))), arg("filename", py::str(""))},
           save_arcs_info, Wrap::Yes);
    // Registered unwrapped, because save_arcs_to_program does its own wrapping after its length
    // check.
    def_op(m, "save_arcs_to_program", {arg("zero_points"), arg("segments"), arg("filename", py::str(""))},
           save_arcs_to_program, Wrap::No);
    def_op(m, "analyze_arc", {arg("arc")}, analyze_arc, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 50, register_arc_writers);
