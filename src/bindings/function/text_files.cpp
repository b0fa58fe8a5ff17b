// Coordinate text files in and array text files out, in library.function: the coordinate reader
// with its encoding fall-back and per-line warnings, and the plain table writer.
#include "arrays.hpp"
#include "binder.hpp"
#include "files.hpp"
#include "host.hpp"

#include "camcore/numfmt.hpp"
#include "camcore/textfields.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <string_view>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

constexpr const char* kReader = "read_coordinates_from_file";

// ---------------------------------------------------------------- read_coordinates_from_file

// The UTF-8 attempt drops a leading byte-order mark, which would otherwise cost the first line.
constexpr const char* kEncodings[] = {"utf-8-sig", "gbk", "gb2312", "iso-8859-1"};

struct Positions {
    std::size_t x = 0, y = 0;
    std::size_t needed() const { return std::max(x, y) + 1; }
};

// A field position as the runtime indexes a list with it: integers (and bool, numpy integers)
// only. A negative one would count from the end of each line; it is refused instead.
std::size_t field_position(py::handle value, const char* name) {
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(std::string("list indices must be integers or slices, not ") +
                             Py_TYPE(value.ptr())->tp_name);
    }
    // Clamped: a position beyond any line's length only means no line has enough fields.
    const Py_ssize_t v = PyNumber_AsSsize_t(index.ptr(), nullptr);
    if (v < 0) throw py::value_error(std::string(name) + " must not be negative, got " + py_str(index));
    return static_cast<std::size_t>(std::min<Py_ssize_t>(v, PY_SSIZE_T_MAX - 1));
}

void warn_line(std::size_t n, const char* what, std::string_view line) {
    print_line("警告：第 " + std::to_string(n) + " 行" + what + "，已跳过：" + std::string(line));
}

class CoordinateReader {
public:
    CoordinateReader(py::object re, py::object separators, Positions pos)
        : re_(std::move(re)), separators_(std::move(separators)), pos_(pos) {}

    // One attempt under one encoding: the whole file, every line from number 1.
    void read(const py::bytes& data, const char* encoding, std::vector<double>& coordinates) {
        py::str text = text_stream(data, encoding).attr("read")();
        coordinates.clear();
        const std::string_view all = utf8_view(text);
        std::size_t start = 0, n = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string_view::npos) end = all.size();
            camcore::poll_every(++n);
            take_line(all.substr(start, end - start), n, coordinates);
            start = end + 1;
        }
    }

private:
    void take_line(std::string_view raw, std::size_t n, std::vector<double>& coordinates) {
        const std::string_view line = camcore::strip_space(raw);
        if (!line.empty() && line[0] == '$') return;
        split(line);
        if (fields_.size() < pos_.needed()) {
            warn_line(n, "数据不足", line);
            return;
        }
        // A value that is not finite once read (nan, inf, beyond a double) is no coordinate.
        double x = 0, y = 0;
        if (!text_to_float(fields_[pos_.x], x) || !text_to_float(fields_[pos_.y], y) || !std::isfinite(x) ||
            !std::isfinite(y)) {
            warn_line(n, "包含无效数据", line);
            return;
        }
        coordinates.push_back(x);
        coordinates.push_back(y);
    }

    void split(std::string_view line) {
        if (separators_.is_none()) {
            camcore::coordinate_fields(line, fields_);
            return;
        }
        // A caller's pattern goes through the runtime's own regular expressions, compiled when
        // the first line needs it.
        if (!pattern_) pattern_ = re_.attr("compile")(separators_);
        py::list pieces = pattern_.attr("split")(py::str(line.data(), line.size()));
        kept_.clear();
        fields_.clear();
        for (py::handle piece : pieces) {
            py::str field = piece.attr("strip")();
            if (PyUnicode_GET_LENGTH(field.ptr()) > 0) kept_.push_back(field);
        }
        for (const py::str& field : kept_) fields_.push_back(utf8_view(field));
    }

    py::object re_, separators_, pattern_;
    Positions pos_;
    std::vector<std::string_view> fields_;
    std::vector<py::str> kept_;  // owns the text behind fields_ for a caller's pattern
};

// The file's bytes, read once for every encoding tried. A missing file is refused in the
// reader's own words; every other failure (a name that is no regular file included) is wrapped.
py::bytes coordinate_file_bytes(py::handle file_path) {
    try {
        return read_file_bytes(file_path);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_FileNotFoundError))
            raise_instead(PyExc_FileNotFoundError, "错误：文件未找到：" + py_str(file_path), e.value());
        std::exception_ptr failure = std::current_exception();
        run_wrapped(kReader, [&] { std::rethrow_exception(failure); });
    }
    return {};
}

py::object read_coordinates_from_file(Call& c) {
    py::object file_path = c[0], separators = c[1];
    Positions pos;
    run_wrapped(kReader, [&] {
        pos.x = field_position(c[2], "x_pos");
        pos.y = field_position(c[3], "y_pos");
    });
    const py::bytes data = coordinate_file_bytes(file_path);

    CoordinateReader reader(c.attr("re"), separators, pos);
    std::vector<double> coordinates;
    const std::size_t last = std::size(kEncodings) - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        try {
            reader.read(data, kEncodings[i], coordinates);
            break;
        } catch (py::error_already_set& e) {
            if (e.matches(PyExc_UnicodeDecodeError)) {
                if (i < last) continue;
                raise_instead(PyExc_RuntimeError, "无法使用已知编码格式读取文件：" + py_str(file_path), e.value());
            }
            std::exception_ptr failure = std::current_exception();
            run_wrapped(kReader, [&] { std::rethrow_exception(failure); });
        } catch (...) {
            std::exception_ptr failure = std::current_exception();
            run_wrapped(kReader, [&] { std::rethrow_exception(failure); });
        }
    }
    if (coordinates.empty()) throw py::value_error("文件中未找到有效的坐标数据。");

    py::array_t<double> out = new_points(coordinates.size() / 2);
    std::memcpy(out.mutable_data(), coordinates.data(), coordinates.size() * sizeof(double));
    return std::move(out);
}

// ---------------------------------------------------------------- write_2d_array_to_file

// A value text read as a number equals zero: the "-" of a negative zero, or of a value too
// small to show a digit, is dropped.
bool drops_sign(const std::string& text) {
    return !text.empty() && text[0] == '-' && as_double(builtin("float")(py::str(text))) == 0.0;
}

// The precision of a fixed-point format "." + digits + "f" that the native formatter takes
// (up to three digits), or -1 for any other format text.
int native_precision(const std::string& format_spec) {
    if (format_spec.size() < 3 || format_spec.size() > 5 || format_spec.front() != '.' || format_spec.back() != 'f')
        return -1;
    int precision = 0;
    for (std::size_t i = 1; i + 1 < format_spec.size(); ++i) {
        if (format_spec[i] < '0' || format_spec[i] > '9') return -1;
        precision = precision * 10 + (format_spec[i] - '0');
    }
    return precision;
}

// A two-dimensional float64 array of the plain array type (any memory layout or byte order):
// walked row by row, its elements are the runtime's own floats, whose texts are made natively.
bool is_float64_table(py::handle arr) {
    py::object ndarray = py::module_::import("numpy").attr("ndarray");
    if (Py_TYPE(arr.ptr()) != reinterpret_cast<PyTypeObject*>(ndarray.ptr())) return false;
    py::array a = py::reinterpret_borrow<py::array>(arr);
    return a.ndim() == 2 && a.dtype().kind() == 'f' && a.dtype().itemsize() == 8;
}

// Row texts of a float64 table, formatted natively: `decimals` < 0 for the shortest text.
std::string float64_table_text(const py::array& arr, int decimals) {
    F64Array a(arr);  // a copy only for a byte-swapped or non-contiguous array
    const std::size_t rows = static_cast<std::size_t>(a.shape(0));
    const std::size_t cols = static_cast<std::size_t>(a.shape(1));
    const double* v = a.data();
    std::string out;
    out.reserve(rows * (cols * (decimals < 0 ? 20 : 12 + static_cast<std::size_t>(decimals)) + 1));
    for (std::size_t r = 0; r < rows; ++r) {
        camcore::poll_every(r);
        for (std::size_t k = 0; k < cols; ++k) {
            if (k != 0) out += ' ';
            const std::size_t start = out.size();
            const double x = v[r * cols + k];
            if (decimals < 0)
                camcore::append_repr(out, x);
            else
                camcore::append_fixed(out, x, decimals);
            // The sign rule: the text of a zero ("-" and zero digits only) carries no "-".
            if (out[start] == '-' && out.find_first_not_of("-0.", start) == std::string::npos) out.erase(start, 1);
        }
        out += '\n';
    }
    return out;
}

py::object write_2d_array_to_file(Call& c) {
    py::object arr = c[0], file_path = c[1], decimal_places = c[2];
    const bool shortest = decimal_places.is_none();
    // The format text is made as each value is formatted: with no value to format, any
    // decimal_places goes through.
    std::string value_format;
    bool have_format = false;
    auto format_spec = [&]() -> const std::string& {
        if (!have_format) {
            value_format = "." + py_format(decimal_places, "") + "f";
            have_format = true;
        }
        return value_format;
    };

    py::object text;
    if (is_float64_table(arr)) {
        py::array a = py::reinterpret_borrow<py::array>(arr);
        const bool has_values = a.shape(0) > 0 && a.shape(1) > 0;
        const int decimals = shortest ? -1 : has_values ? native_precision(format_spec()) : 0;
        if (shortest || decimals >= 0) text = py::str(float64_table_text(a, decimals));
    }
    if (!text) {
        // Any other array or list of rows: each element's own str or format, as the runtime
        // writes that element type.
        std::string out;
        std::size_t n = 0;
        for (py::handle row : arr) {
            camcore::poll_every(++n);
            bool first = true;
            for (py::handle x : row) {
                std::string value = shortest ? py_str(x) : py_format(x, format_spec().c_str());
                if (!first) out += ' ';
                out.append(value, drops_sign(value) ? 1 : 0, std::string::npos);
                first = false;
            }
            out += '\n';
        }
        text = py::str(out);
    }
    // The whole table is made before the file is touched, and goes in through a temporary file:
    // a failure leaves the previous file as it was.
    replace_file_text(file_path, text, nullptr);
    return py::none();
}

void register_text_files(py::module_& m) {
    def_op(m, kReader,
           {arg("file_path"), arg("separators", py::none()), arg("x_pos", py::int_(0)), arg("y_pos", py::int_(1))},
           read_coordinates_from_file,
           // its own handlers: a missing file, an undecodable file and no point at all stay unwrapped
           Wrap::No);
    def_op(m, "write_2d_array_to_file", {arg("arr"), arg("file_path"), arg("decimal_places", py::none())},
           write_2d_array_to_file, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 80, register_text_files);
