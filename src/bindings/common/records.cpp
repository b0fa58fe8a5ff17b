/*
 * Converts between the core's results and the host's dict-and-array records. host_fit turns an arc
 * scan into arc dicts and pairs of straight-piece rows. The point helpers read (x, y) pairs from
 * host arrays, and the move and text builders read segment and arc dicts back into NC values.
 * Numbers written into a program pass through require_finite_real before nc_number, while block
 * and text values skip that check. Host errors from lookups and conversions propagate as
 * error_already_set.
 */
#include "records.hpp"

#include <pybind11/numpy.h>

#include <utility>

#include "host.hpp"
#include "unpack.hpp"

namespace camgrind::bind {

namespace nc = camcore::nc;

// ---------------------------------------------------------------- the fit result

py::tuple host_fit(const camcore::ArcScan& scan, camcore::PointSpan path, py::handle points, const py::object& np) {
    // Each value is wrapped as numpy.float64, so the records hold numpy scalars rather than plain
    // floats.
    py::object f64 = np.attr("float64");
    auto pair = [&f64](const camcore::Point& p) { return py::make_tuple(f64(p.x), f64(p.y)); };
    // The smoothed ends are rows of the host's own array taken by index, not the core's fitted
    // coordinates.
    auto row = [&points](std::size_t i) -> py::object { return points[py::int_(i)]; };
    py::list arcs;
    for (const camcore::ArcPiece& piece : scan.arcs) {
        const camcore::FittedArc a = camcore::fitted_arc(piece, path);
        py::dict record;
        record["center"] = pair(a.center);
        record["radius"] = f64(a.radius);
        record["start_point"] = pair(a.start);
        record["end_point"] = pair(a.end);
        record["start_point_smoothed"] = row(piece.first_row);
        record["end_point_smoothed"] = row(piece.last_row);
        record["start_angle"] = f64(a.start_angle);
        record["end_angle"] = f64(a.end_angle);
        arcs.append(record);
    }
    // With no straight pieces an explicit (0, 2, 2) array is returned, since np.array of an empty
    // list would have shape (0,).
    if (scan.straight.empty()) return py::make_tuple(arcs, np.attr("empty")(py::make_tuple(0, 2, 2)));
    py::list pairs;
    for (const camcore::StraightPiece& s : scan.straight) {
        py::list ends;
        ends.append(row(s.first_row));
        ends.append(row(s.last_row));
        pairs.append(ends);
    }
    // Each entry pairs two host rows, so for (x, y) rows np.array builds an (n, 2, 2) array.
    return py::make_tuple(arcs, np.attr("array")(pairs));
}

// ---------------------------------------------------------------- points

namespace {

// The values of a float64 array of shape (2,).
bool float64_pair(py::handle point, camcore::Point& out) {
    // pybind11's array_t check accepts only ndarrays whose dtype is already float64; other dtypes
    // go through asarray in float_pair.
    if (!py::isinstance<py::array_t<double>>(point)) return false;
    auto a = py::reinterpret_borrow<py::array_t<double>>(point);
    // A point of shape (3,) or (1, 2) is not a pair.
    if (a.ndim() != 1 || a.shape(0) != 2) return false;
    auto r = a.unchecked<1>();
    out = {r(0), r(1)};
    return true;
}

}  // namespace

bool float_pair(py::handle point, const py::object& asarray, camcore::Point& out) {
    // A float64 array needs no conversion, so one of the wrong shape fails at once instead of
    // going through asarray.
    if (py::isinstance<py::array_t<double>>(point)) return float64_pair(point, out);
    py::object arr;
    try {
        arr = asarray(point);
    } catch (py::error_already_set& e) {
        // Only Exception-family errors mean "not a pair"; KeyboardInterrupt and SystemExit
        // propagate.
        if (!e.matches(PyExc_Exception)) throw;
        return false;
    }
    return float64_pair(arr, out);
}

bool same_point(py::handle a, py::handle b, const py::object& array_equal) {
    camcore::Point pa, pb;
    // Points are compared natively only when both are float64 pairs; any other form goes through
    // the host's array_equal and the truth of its result.
    if (float64_pair(a, pa) && float64_pair(b, pb)) return pa == pb;
    return py_truth(array_equal(a, b));
}

// ---------------------------------------------------------------- segments

py::dict host_segment(const char* type, py::object start, py::object end, py::object data) {
    py::dict segment;
    segment["type"] = type;
    segment["start_point"] = std::move(start);
    segment["end_point"] = std::move(end);
    segment["data"] = std::move(data);
    return segment;
}

bool travelled_in_reverse(py::handle piece, py::handle record, const py::object& array_equal) {
    // A record that is not a mapping, or that lacks either smoothed end, counts as travelled
    // forward.
    if (!PyMapping_Check(record.ptr())) return false;
    py::object d = py::reinterpret_borrow<py::object>(record);
    if (!d.contains("start_point_smoothed") || !d.contains("end_point_smoothed")) return false;
    py::object record_start = d["start_point_smoothed"];
    py::object record_end = d["end_point_smoothed"];
    py::object travelled_end = piece["end_point"];
    // A segment counts as reversed when it ends at the record's smoothed start but not at its
    // smoothed end, so an arc whose two smoothed ends coincide counts as forward.
    return same_point(travelled_end, record_start, array_equal) && !same_point(travelled_end, record_end, array_equal);
}

// ---------------------------------------------------------------- texts of host values

namespace {

nc::Number nc_value(py::handle value, const Source* source, const char* part) {
    // With no source the value is written unchecked; with one, the label is the source's what plus
    // the coordinate, for example "end point x".
    if (source != nullptr) require_finite_real(value, source->where, std::string(source->what) + part);
    return nc_number(value);
}

// A value of a program, refused unless finite and real.
nc::Number checked_value(py::handle value, const std::string& where, const char* what) {
    require_finite_real(value, where, what);
    return nc_number(value);
}

// Any type other than "line" is handled as an arc.
bool is_line(py::handle segment) { return py_eq(segment["type"], py::str("line")); }

nc::Move line_move(nc::XY end) {
    nc::Move m;
    m.end = std::move(end);
    return m;
}

nc::Move arc_move(nc::XY end, nc::Number radius, nc::Turn turn, bool reversed) {
    nc::Move m;
    m.kind = camcore::PieceKind::Arc;
    m.end = std::move(end);
    m.radius = std::move(radius);
    m.turn = turn;
    m.reversed = reversed;
    return m;
}

}  // namespace

nc::XY nc_xy(py::handle point, const Source* source) {
    nc::Number x = nc_value(point[py::int_(0)], source, " x");
    nc::Number y = nc_value(point[py::int_(1)], source, " y");
    return {std::move(x), std::move(y)};
}

nc::Move program_move(py::handle segment, const std::string& where, py::handle module, const py::object& array_equal) {
    const Source end_point{where, "end point"};
    if (is_line(segment)) return line_move(nc_xy(segment["end_point"], &end_point));
    py::object data = segment["data"];
    // analyze_arc is looked up on the module at each call, so a replacement set on the module is
    // the one called.
    py::tuple analysis = unpack(module.attr("analyze_arc")(data), 3);
    // Any direction text other than "clockwise" gives counterclockwise.
    const nc::Turn turn = py_eq(analysis[2], py::str("clockwise")) ? nc::Turn::Clockwise : nc::Turn::Counterclockwise;
    // The direction and reversal are settled before any value is converted, so their errors come
    // before a non-finite end point's.
    const bool reversed = travelled_in_reverse(segment, data, array_equal);
    nc::XY end = nc_xy(segment["end_point"], &end_point);
    nc::Number radius = checked_value(data["radius"], where, "radius");
    return arc_move(std::move(end), std::move(radius), turn, reversed);
}

nc::Move block_move(py::handle segment, const py::object& array_equal) {
    // Block moves check nothing for finiteness and take the turn from the recorded angles instead
    // of from analyze_arc.
    if (is_line(segment)) return line_move(nc_xy(segment["end_point"]));
    nc::XY end = nc_xy(segment["end_point"]);
    py::object data = segment["data"];
    nc::Number radius = nc_number(data["radius"]);
    // as_double reads the angles as float() would, so a text value raises instead of being parsed.
    const double start_angle = as_double(data["start_angle"]);
    const double end_angle = as_double(data["end_angle"]);
    const bool reversed = travelled_in_reverse(segment, data, array_equal);
    return arc_move(std::move(end), std::move(radius), nc::arc_turn(start_angle, end_angle), reversed);
}

nc::LineText line_text(py::handle ends) {
    py::tuple pair = unpack(ends, 2);
    nc::XY start = nc_xy(pair[0]);
    nc::XY end = nc_xy(pair[1]);
    return {std::move(start), std::move(end)};
}

nc::ArcText arc_text(py::handle arc) {
    // Every value is looked up first (the centre unpacked as it comes), then each is converted in
    // the order of the text.
    py::tuple center = unpack(arc["center"], 2);
    py::object radius = arc["radius"];
    py::object start_point = arc["start_point"];
    py::object end_point = arc["end_point"];
    py::object start_smoothed = arc["start_point_smoothed"];
    py::object end_smoothed = arc["end_point_smoothed"];
    py::object start_angle = arc["start_angle"];
    py::object end_angle = arc["end_angle"];
    nc::ArcText t;
    t.start = nc_xy(start_point);
    t.end = nc_xy(end_point);
    t.start_smoothed = nc_xy(start_smoothed);
    t.end_smoothed = nc_xy(end_smoothed);
    t.radius = nc_number(radius);
    t.center.x = nc_number(center[0]);
    t.center.y = nc_number(center[1]);
    t.start_angle = nc_number(start_angle);
    t.end_angle = nc_number(end_angle);
    return t;
}

// ---------------------------------------------------------------- the main program's blocks

std::string diameter_label(const nc::Number& diameter) { return nc::label_suffix(diameter.text()); }
// The host number is first written to four decimals, and the label is built from that text.
std::string diameter_label(py::handle diameter) { return diameter_label(nc_number(diameter)); }

}  // namespace camgrind::bind
