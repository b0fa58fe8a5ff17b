// Host I/O for the binding units: printing through the host's stdout, the host's own texts,
// numbers and comparisons, text files, counts given by the caller, the runtime's `% 360`, and
// numbers written as NC text.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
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

// format(value, format_spec) of the host, for host objects (ints, numpy scalars, floats alike).
std::string py_format(py::handle value, const char* format_spec);

// str(value) of the host.
std::string py_str(py::handle value);

// A host number as a double, as the runtime's float() takes numbers (__float__, __index__);
// a text is not parsed.
double as_double(py::handle v);

// `a == b` and `bool(v)` with the host's semantics (the objects' own __eq__ and __bool__).
bool py_eq(py::handle a, py::handle b);
bool py_truth(py::handle v);

// A name of the builtins module (open, print, len, ...), looked up now.
py::object builtin(const char* name);

// open(path, mode, encoding=encoding), write `text` in one piece, close: the file is closed
// whether or not the write succeeds (as a `with` block would).
void write_text_file(py::handle path, py::handle mode, py::handle text, py::handle encoding);

// open(path, "r", encoding=encoding).readlines() in universal-newline mode, closed afterwards.
py::list read_text_lines(py::handle path, const char* encoding = "utf-8");

// open(path, "r", encoding=encoding).read(): the whole text, line ends turned into "\n".
py::str read_text(py::handle path, const char* encoding = "utf-8");

// ---------------------------------------------------------------- files the system writes
//
// Every file is written whole or not at all: to a temporary file in the target's directory,
// flushed and synced, then renamed over the target. On a failure (a full disk, a file-size
// limit, an error while the content is made, an interrupt) the temporary is removed and the
// target is left as it was. The target is resolved first: a symbolic link is followed and the
// file it points to is replaced, so the link stays; a dangling link gets its file made. A target
// that exists and is not a regular file (a device, a FIFO) is written in place, without a
// temporary, and a directory is refused as open() refuses it; so is a file the caller may not
// write (the rename would need only the directory's permission). The temporary's name is short (a
// fixed prefix and a random part), so any name the file system takes can be written. Errors
// about the temporary name the target, as the caller gave it.

// A replacement of one regular file through a temporary file beside it (see above), renamed over
// the target by commit(). A target that is a device or a FIFO is staged in a temporary file
// beside the name as given and written in place by commit(). Until it is committed the
// temporary file is removed when the object goes away.
class FileReplacement {
public:
    explicit FileReplacement(py::handle target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file's path, as host text (for steps that rework the file by name).
    const py::object& path() const { return tmp_; }
    // Starts the temporary file as a copy of the target's present content (for appending, or for
    // writing over its start).
    void copy_target();
    // Opens the temporary file as open(path, mode, encoding=encoding, errors=errors) would (an
    // "x" mode as "w": the target's absence is the commit's to check), hands it to `body`, then
    // flushes, syncs and closes it. Once only.
    void write(py::handle mode, py::handle encoding, py::handle errors, const std::function<void(py::object&)>& body);
    // write() of `pieces` (host texts) one after another in text mode with `encoding` (nullptr: the
    // platform's default text encoding, as `open` without one); line feeds go out as the
    // platform's line separator.
    void write_text(const std::vector<py::object>& pieces, const char* encoding);
    // Renames the temporary file over the target. An existing target keeps its permission bits, a
    // new one gets the usual ones for the process's umask. `exclusive`: the target must not exist
    // (FileExistsError, as an "x" mode gives), checked as the file is put in place. A device or a
    // FIFO gets the temporary file's bytes written into it, and the temporary file is removed.
    void commit(bool exclusive = false);

private:
    void write_in_place();

    py::object shown_, target_, tmp_, fd_;
    bool in_place_ = false;
    bool committed_ = false;
};

// Writes the file `target` as open(target, mode, encoding=encoding, errors=errors), body(file)
// and close would, but whole or not at all (see above): "w" gives the new content, "a" the old
// one followed by the new, "r+" the new over the start of the old, "x" refuses an existing file;
// the mode, the encoding and the errors are the runtime's own to accept or refuse. `body` must
// only write.
void write_file(py::handle target, py::handle mode, py::handle encoding, py::handle errors,
                const std::function<void(py::object&)>& body);

// Writes `text` as the whole content of `path` through write_file, in text mode with `encoding`
// (nullptr: the platform's default text encoding); line feeds go out as the platform's line
// separator.
void replace_file_text(py::handle path, py::handle text, const char* encoding = "utf-8");

// Copies every source over its target as one step, for files the system replaces together (a
// stored part loaded over the host's configuration files). Each source is first copied with
// `copy(source, temporary)` (shutil.copy2, say: content, permission bits and times) to a
// temporary file in its target's directory; only when all are staged is each renamed over its
// target. A target that is a symbolic link is replaced at the file it points to, so the link
// stays. A failure while staging (a source that is a directory, a target's directory gone, a
// full disk, a target that is a directory) removes the temporaries and changes no target; the
// error goes on.
void replace_files(const std::vector<std::pair<py::object, py::object>>& copies, py::handle copy);

// The text with the leading white space of every line taken off, as the runtime's lstrip() takes
// it (a byte-order mark is no white space), so empty lines vanish; worked on the text's own code
// units, the result a text of the narrowest kind again.
py::str strip_line_starts(py::handle text);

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
