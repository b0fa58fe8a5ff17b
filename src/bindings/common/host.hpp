// Host I/O for the binding units: printing through the host's stdout, the host's own texts,
// numbers and comparisons, counts given by the caller, the runtime's `% 360`, and numbers
// written as NC text. The files the system reads and writes are in files.hpp.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camcore/nc_text.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// print(text) of the host: goes to sys.stdout as it stands at call time.
void print_line(const std::string& text);
// print(text) of the host for a text object it made (kept as it is, whatever characters it holds).
void print_line(py::handle text);

// A note about the input of an operation: print_line(text), except that while a NoteRun is open
// on this thread a text already printed in that run is not printed again (an operation that
// calls another once per wheel names a drawing's units once).
void print_note(const std::string& text);

// The run of an operation whose inner calls print each of their notes once. The record lives in
// the interpreter's state of this thread, so it holds across the extension modules; a run opened
// inside another keeps its own record, and the outer one's comes back when it closes.
class NoteRun {
public:
    NoteRun();
    ~NoteRun();
    NoteRun(const NoteRun&) = delete;
    NoteRun& operator=(const NoteRun&) = delete;

private:
    py::object previous_;  // the record of the run this one was opened in, or null
};

// format(value, format_spec) of the host, for host objects (ints, numpy scalars, floats alike).
std::string py_format(py::handle value, const char* format_spec);

// str(value) of the host.
std::string py_str(py::handle value);

// A host number as a double, as the runtime's float() takes numbers (__float__, __index__);
// a text is not parsed.
double as_double(py::handle v);

// `a == b`, `a < b`, `a <= b`, `a > b`, `a >= b` and `bool(v)` with the host's semantics (the
// objects' own comparisons and __bool__; an object is equal to itself, as for the runtime's `in`).
bool py_eq(py::handle a, py::handle b);
bool py_lt(py::handle a, py::handle b);
bool py_le(py::handle a, py::handle b);
bool py_gt(py::handle a, py::handle b);
bool py_ge(py::handle a, py::handle b);
bool py_truth(py::handle v);

// A name of the builtins module (open, print, len, ...), looked up now.
py::object builtin(const char* name);

// The text with the leading white space of every line taken off, as the runtime's lstrip() takes
// it (a byte-order mark is no white space), so empty lines vanish; worked on the text's own code
// units, the result a text of the narrowest kind again.
py::str strip_line_starts(py::handle text);
// The same for a text that comes in pieces: `at_line_start` says whether `text` begins a line and
// is left saying whether the next piece does (start with true).
py::str strip_line_starts(py::handle text, bool& at_line_start);

// A host number written into a program or a drawing must be a finite real number: refuses a NaN
// or an infinity (of a float, a numpy scalar, a Decimal) and a complex value with ValueError
// "<where>: <what> <value> is not a finite real number". Values that are not numbers at all are
// left to the writer's own conversion.
void require_finite_real(py::handle value, const std::string& where, const std::string& what);

// A result row count from the caller's integer `count` (taken through __index__, as numpy's
// linspace takes its num) less `less`: a negative result is refused in numpy's words ("Number
// of samples, -1, must be non-negative."), one beyond a long long or the core's checked_count
// limit with an error naming `what`. Raises error_already_set or a core error.
std::size_t row_count(py::handle count, long long less, const std::string& what);

// The UTF-8 form of the host text `text`, kept by the text object itself (valid while it
// lives). Raises error_already_set for text that has no UTF-8 form (lone surrogates).
std::string_view utf8_view(py::handle text);

// float(text) of the runtime for UTF-8 `text`: plain decimals natively, every other form
// (underscores, other scripts' digits, inf and nan spellings, out-of-range exponents) by the
// runtime itself. False, with no error pending, when the runtime refuses the text.
bool text_to_float(std::string_view text, double& out);

// `angle % 360` with the runtime's own arithmetic: the floored remainder, an int for an int.
py::object mod_360(py::handle angle);

// A host number for NC text: a float (the runtime's own or numpy's float64) as its value, which
// the core writes as format(v, ".4f") would; any other value (an int, a Decimal, another numpy
// scalar) as the host's own format(v, ".4f"), so every written byte is the host's.
camcore::nc::Number nc_number(py::handle v);

// The four-decimal text of a host number, as nc_number writes it.
std::string four_decimals(py::handle v);

}  // namespace camgrind::bind
