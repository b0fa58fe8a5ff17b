// The records of a fitted path between the host and the core: the fit result as the host's arc
// dicts and straight-piece array, the host's pieces as the core's points for chaining and the
// chained segments back as the host's segment dicts, and the host's records as the texts the
// core writes (the values the host made, in the host's own number texts where the host formats a
// value itself, see nc_number).
//
// A host record is read key by key and value by value in the order its text is written, so that
// of several faults the first one in the text is the one reported, as a step-by-step writer would.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

#include "camcore/arc_scan.hpp"
#include "camcore/geometry.hpp"
#include "camcore/nc_text.hpp"
#include "camcore/path_records.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// ---------------------------------------------------------------- the fit result

// The host's result of fit_arcs for the scan of `points` (the caller's array; `path` its rows as
// points): a list of arc dicts (center, radius, start_point, end_point as pairs of float64, the
// smoothed ends as rows of the caller's array, so that pieces chain by exact equality, the angles
// as float64) and a (k, 2, 2) array of the straight pieces' end rows (np.empty((0, 2, 2)) for
// none).
py::tuple host_fit(const camcore::ArcScan& scan, camcore::PointSpan path, py::handle points, const py::object& np);

// ---------------------------------------------------------------- points

// A host point as np.array_equal sees it, when that is a float64 array of shape (2,): a float64
// array itself, or what `asarray` (numpy's) makes of the point. Anything else (ints, other shapes,
// objects numpy cannot read) gives false and is left to the host's own comparison.
bool float_pair(py::handle point, const py::object& asarray, camcore::Point& out);

// np.array_equal(a, b): natively when both are float64 arrays of shape (2,), else by `array_equal`.
bool same_point(py::handle a, py::handle b, const py::object& array_equal);

// ---------------------------------------------------------------- segments

// The host's segment dict {"type", "start_point", "end_point", "data"}.
py::dict host_segment(const char* type, py::object start, py::object end, py::object data);

// True when the ordering of arcs and lines took this arc piece in reverse: the piece ends where
// its arc record starts. A record without its smoothed ends, or whose two ends coincide, tells
// nothing: not reversed.
bool travelled_in_reverse(py::handle piece, py::handle record, const py::object& array_equal);

// ---------------------------------------------------------------- texts of host values

// Where a value of a program is read from, for the refusal of a value that is not a finite real
// number (see require_finite_real): the record (`segments[3]`) and the value's name.
struct Source {
    const std::string& where;
    const char* what;
};

// x and y of a host point as NC numbers, read and converted left to right; with a source, a
// value that is not a finite real number is refused first.
camcore::nc::XY nc_xy(py::handle point, const Source* source = nullptr);

// A segment of the caller's ordered path as the arc program moves along it: read in the order
// type, record ("data"), the record's direction by the analyze_arc of `module` (looked up for
// each arc, as the host may replace it), the reversal, the end point and the radius, every
// written value refused unless finite and real.
camcore::nc::Move program_move(py::handle segment, const std::string& where, py::handle module,
                               const py::object& array_equal);

// A segment of a diameter block's ordered path: read in the order type, end point, record,
// radius, the direction from the record's start and end angle, the reversal.
camcore::nc::Move block_move(py::handle segment, const py::object& array_equal);

// The texts of a straight piece (a pair of points) and of an arc record, for the information text.
camcore::nc::LineText line_text(py::handle ends);
camcore::nc::ArcText arc_text(py::handle arc);

// ---------------------------------------------------------------- the main program's blocks

// The step of the main program that writes its file; the diameter blocks report their failures
// under the same name.
inline constexpr const char* kWriteStep = "wheelpass - write file";

// A wheel diameter's label suffix, the same for its block and the selector's jump to it: its
// four-decimal text (nc_number) with "." made "_" (300_0000).
std::string diameter_label(const camcore::nc::Number& diameter);
std::string diameter_label(py::handle diameter);

}  // namespace camgrind::bind
