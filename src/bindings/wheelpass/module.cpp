// library.wheelpass: the main program over a range of wheel diameters. One block per diameter
// from lobetrace, the comment header and the WHEEL_DIA selector in front, the file written whole
// and stripped of leading white space, and on request handed to the host's encryption bridge.
#include <pybind11/eval.h>

#include "binder.hpp"
#include "files.hpp"
#include "own_attribute.hpp"
#include "records.hpp"
#include "road_values.hpp"
#include "unpack.hpp"
#include "wheelpass.hpp"

#include "camcore/nc_text.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/wheel_range.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace py = pybind11;
namespace nc = camcore::nc;
using namespace camgrind::bind;

namespace {

constexpr const char* kEncryptionStep = "wheelpass - Quarvel Encryption";
// The controller program's tables hold this many diameters.
constexpr long long kMaxDiameters = 100;

struct Args {
    py::object dia_max, dia_min, dia_fix, dia_step, dxf_path, save_path, segment_length, points_num, head_content,
        version, fit_arc_choice_index, fit_arcs_choice_accuracy, g_code_reverse, quarvel_encryption, ui_config_name;
};

// The diameters of the range, largest first for a positive step, as NC numbers and their label
// suffixes, and whether the last is dia_min (a step that does not divide the range stops short).
struct Range {
    std::vector<py::object> diameters;
    std::vector<nc::Number> numbers;
    std::vector<std::string> labels;
    bool ends_on_min = true;
};

[[noreturn]] void refuse(const std::string& message) { throw py::value_error(message); }

// The wheel diameter's steps: their number, (dia_max - dia_min) / dia_step in decimal arithmetic from the values' own
// texts, truncated toward zero, so 300.0 to 299.3 in steps of 0.1 is 7 steps, not 6; and whether
// the steps end on dia_min (300 to 250 in steps of 15 end at 255).
struct DiameterSteps {
    py::object count;
    bool ends_on_min = true;
};

DiameterSteps diameter_steps(const Call& c, const Args& a) {
    py::object decimal = c.attr("Decimal");
    auto exact = [&](const py::object& v, const char* name) {
        try {
            return decimal(py::str(v));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            refuse(std::string(name) + " must be a number written in decimal digits, got " + py_str(py::repr(v)));
        }
    };
    py::object largest = exact(a.dia_max, "dia_max");
    py::object smallest = exact(a.dia_min, "dia_min");
    py::object step = exact(a.dia_step, "dia_step");
    DiameterSteps s;
    s.count = builtin("int")((largest - smallest) / step);
    s.ends_on_min = py_eq(largest - s.count * step, smallest);
    return s;
}

// A count as a refusal shows it: its digits, or where it has more than 15 (a step of 1e-300 gives
// a count of 302 digits) "about " and the count to one significant digit as
// format(Decimal(count), ".0e") writes it ("about 5e+301").
std::string readable_count(const Call& c, const py::object& count) {
    std::string digits = py_str(count);
    if (digits.size() <= 15) return digits;
    return "about " + py_format(c.attr("Decimal")(count), ".0e");
}

// The range values as the host wrote them, for the refusals.
std::string range_text(const Args& a) {
    return "dia_max " + py_str(a.dia_max) + ", dia_min " + py_str(a.dia_min) + ", dia_step " + py_str(a.dia_step);
}

// One diameter of the range and its compensated wheel radius: a number greater than 0 whose
// four-decimal label does not read 0, both below camcore::kDiameterLimit (the labels would lose
// their last digits, and the road's arithmetic overflows long before 1e300).
void check_diameter(const Args& a, const py::object& dia, const nc::Number& number) {
    const double value = as_double(dia);
    if (!(value > 0) || !std::isfinite(value))
        refuse("the wheel diameter range reaches the diameter " + py_str(dia) + " (" + range_text(a) +
               "): every wheel diameter must be a number greater than 0");
    if (!camcore::within_diameter_limit(value))
        refuse("the wheel diameter range reaches the diameter " + py_str(dia) + " (" + range_text(a) +
               "): every wheel diameter must be less than " + camcore::format_fixed(camcore::kDiameterLimit, 0) +
               ", so that four decimals write it exactly");
    if (camcore::label_reads_zero(number.text()))
        refuse("the wheel diameter " + py_str(dia) + " (" + range_text(a) + ") gets the label DIA_" +
               diameter_label(number) + ": a wheel diameter must be at least 0.0001 to be written with four decimals");
    const double compensated = as_double(dia + a.dia_fix);
    const double radius = compensated / 2;
    if (!(radius > 0) || !std::isfinite(radius))
        refuse("the wheel diameter " + py_str(dia) + " with dia_fix " + py_str(a.dia_fix) + " gives the wheel radius " +
               camcore::float_repr(radius) + ": the compensated wheel radius must be greater than 0");
    if (!camcore::within_diameter_limit(compensated))
        refuse("the wheel diameter " + py_str(dia) + " with dia_fix " + py_str(a.dia_fix) +
               " gives the compensated wheel diameter " + camcore::float_repr(compensated) + ": it must be less than " +
               camcore::format_fixed(camcore::kDiameterLimit, 0) + ", so that four decimals write it exactly");
}

// The diameters dia_max - dia_step * i, in the arithmetic of the values passed. A range that
// cannot make a sound program is refused before any block is made: values that are not finite
// numbers, a step that is 0 or negative (the diameters would rise and the selector send every
// wheel to the smallest block), an empty range, more diameters than a program holds, diameters
// too close to get labels of their own, a diameter or compensated wheel radius that is not
// greater than 0, or too large to be written exactly, and, in arc mode, an accuracy factor no
// fit can keep to.
Range diameter_range(const Call& c, const Args& a) {
    finite_value(a.dia_max, "dia_max");
    finite_value(a.dia_min, "dia_min");
    const double step = finite_value(a.dia_step, "dia_step");
    finite_value(a.dia_fix, "dia_fix");
    check_accuracy_factor(a.fit_arc_choice_index, a.fit_arcs_choice_accuracy);
    if (step < 0) refuse("the wheel diameter step must not be negative, got " + py_str(a.dia_step));
    if (step == 0) refuse("the wheel diameter step dia_step must be greater than 0, got " + py_str(a.dia_step));
    const DiameterSteps steps = diameter_steps(c, a);
    const py::object& count = steps.count;
    if (count < py::int_(0))
        refuse("the wheel diameter range is empty: dia_max " + py_str(a.dia_max) + " lies below dia_min " +
               py_str(a.dia_min) + " by at least one step of " + py_str(a.dia_step));
    if (count >= py::int_(kMaxDiameters))
        refuse("the wheel diameter range holds " + readable_count(c, count + py::int_(1)) +
               " diameters; a main program holds at most " + std::to_string(kMaxDiameters));

    const long long last = count.cast<long long>();
    Range r;
    r.ends_on_min = steps.ends_on_min;
    std::unordered_map<std::string, std::size_t> seen;
    for (long long i = 0; i <= last; ++i) {
        py::object dia = a.dia_max - a.dia_step * py::int_(i);
        nc::Number number = nc_number(dia);
        check_diameter(a, dia, number);
        std::string label = diameter_label(number);
        auto [earlier, fresh] = seen.emplace(label, r.diameters.size());
        if (!fresh)
            refuse("the wheel diameters " + py_str(r.diameters[earlier->second]) + " and " + py_str(dia) +
                   " both get the label DIA_" + label + ": the step " + py_str(a.dia_step) +
                   " is too small for diameters written with four decimals");
        r.diameters.push_back(std::move(dia));
        r.numbers.push_back(std::move(number));
        r.labels.push_back(std::move(label));
    }
    return r;
}

// The names of the files the run writes (the program, its encrypted copy, the first wheel's
// diagnostic files), checked with the range before any block is made against what the output
// folder's file system holds.
void check_written_names(const Call& c, const Args& a, const Range& r) {
    const camgrind::wheelpass::RunOutput run{a.dxf_path,
                                             a.save_path,
                                             r.labels[0],
                                             !py_eq(a.fit_arc_choice_index, py::int_(0)),
                                             py_truth(a.quarvel_encryption),
                                             py_eq(a.ui_config_name, py::str("full"))};
    camgrind::wheelpass::written_files(c, run);
}

// The texts written into the program's comments: the host's header text and the version's text
// must have a UTF-8 form (a lone surrogate has none), checked before any block is made. A head
// that is no text at all fails where it is split, as it always has.
void check_texts(const Args& a) {
    auto writable = [](const py::object& text, const char* name) {
        try {
            utf8_view(text);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_UnicodeEncodeError)) throw;
            refuse(std::string(name) + " must be a text that UTF-8 can write, got " + py_str(py::repr(text)) +
                   " (a lone surrogate at position " + py_str(e.value().attr("start")) + ")");
        }
    };
    if (PyUnicode_Check(a.head_content.ptr())) writable(a.head_content, "head_content");
    writable(py::str(a.version), "version");
}

// "Note: ..." when the steps do not end on dia_min, naming the last diameter written; printed
// once in a run, as the notes of the road are.
void note_short_range(const Args& a, const Range& r) {
    if (r.ends_on_min) return;
    print_note("Note: the wheel diameter step " + py_str(a.dia_step) + " does not divide the range from " +
               py_str(a.dia_max) + " to " + py_str(a.dia_min) + "; the last diameter written is " +
               r.numbers.back().text() + ".");
}

// ";" and 32 asterisks, then ";" + every line of the host's header text, split at every line
// break (comment_text). The host's own split and concatenation decide for a text that is not
// plain UTF-8 (split by the same breaks) or not a str at all (split at line feeds).
py::str header_comment(py::handle head_content) {
    py::object lines;
    if (PyUnicode_Check(head_content.ptr())) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(head_content.ptr(), &size);
        if (utf8 != nullptr) return py::str(nc::header_comment(std::string_view(utf8, static_cast<std::size_t>(size))));
        PyErr_Clear();
        lines = py::module_::import("re").attr("split")(R"(\r\n|[\n\r\x0b\x0c\x1c\x1d\x1e\x85\u2028\u2029])",
                                                        head_content);
    } else {
        lines = head_content.attr("split")("\n");
    }
    py::list modified;
    for (py::handle line : lines) modified.append(py::str(";") + line);
    return py::str(py::str(std::string(nc::rule()) + "\n") + py::str("\n").attr("join")(modified));
}

// The head of the main program: the header comment, the program information and the selector.
py::str program_head(const Call& c, const Args& a, const Range& r, const py::object& len_segments) {
    py::str comment = header_comment(a.head_content);
    py::object now = c.attr("datetime").attr("now")();
    const std::string date = py_str(now.attr("strftime")("%Y-%m-%d %H:%M:%S"));
    const std::size_t last = r.diameters.size() - 1;
    const nc::ProgramInfo info{py_str(a.version),    date,
                               r.numbers[0],         r.numbers[last],
                               nc_number(a.dia_fix), py_str(a.dia_step),
                               py_str(len_segments)};
    std::string text = nc::program_info(info);
    text += nc::selector_open(r.numbers[0], r.labels[0]);
    for (std::size_t i = 1; i <= last; ++i) text += nc::selector_step(r.numbers[i - 1], r.numbers[i], r.labels[i]);
    text += nc::selector_close(r.numbers[last], r.labels[last]);
    return py::str(comment + py::str(text));
}

// save_path + "/" + the program's name.
py::object program_path(const Args& a, const py::object& stem) {
    return py::str(py::str(a.save_path) + py::str("/") + camgrind::wheelpass::program_name(stem));
}

// function.remove_leading_whitespace as this module bound it when it loaded, where that is the
// native operation.
OwnAttribute own_remove_leading_whitespace;

// Whether the pieces can be stripped as they are written, as the strip would find them in the
// file: texts without a carriage return (text mode writes their line feeds as the platform's line
// ends and a reading turns those back into line feeds, whatever the platform; a carriage return
// would come back as a line end of its own, or as one with a following line feed).
bool strippable_as_written(const std::vector<py::object>& pieces) {
    for (const py::object& piece : pieces) {
        if (!PyUnicode_CheckExact(piece.ptr())) return false;
        const py::ssize_t cr = PyUnicode_FindChar(piece.ptr(), '\r', 0, PyUnicode_GET_LENGTH(piece.ptr()), 1);
        if (cr == -2) throw py::error_already_set();
        if (cr != -1) return false;
    }
    return true;
}

// The program is written whole to a temporary file beside it, stripped and renamed over the
// program (a device or a FIFO gets it written in place): a failure never leaves a truncated
// program nor destroys the previous one. With the module's own strip the pieces are stripped as
// they go into the file, one at a time; a strip the host put in place is run on the written file.
// The strip is a step of the write, so a full disk there is reported as a failed write.
void write_program(const Call& c, const py::object& file_name, const std::vector<py::object>& pieces) {
    run_wrapped(kWriteStep, [&] {
        FileReplacement out(file_name);
        py::object strip = c.attr("remove_leading_whitespace");
        if (own_remove_leading_whitespace.is_own(strip) && strippable_as_written(pieces)) {
            out.write(py::str("w"), py::str("utf-8"), py::none(), [&](py::object& f) {
                bool at_line_start = true;
                py::object write = f.attr("write");
                for (const py::object& piece : pieces) write(strip_line_starts(piece, at_line_start));
            });
        } else {
            out.write_text(pieces, "utf-8");
            strip(out.path(), out.path());
        }
        out.commit();
    });
}

void encrypt(const py::object& file_name) {
    // Imported only now, and as the host's import statement would: a missing bridge or name
    // arrives as the runtime's own import error.
    py::dict ns;
    ns["__builtins__"] = py::module_::import("builtins");
    py::exec("from library.quarvel_encryption import _get_app_base_path, _find_protector_exe, _run_encryption_process",
             ns);
    run_wrapped(kEncryptionStep, [&] {
        py::object base_path = ns["_get_app_base_path"]();
        py::object protector_path = ns["_find_protector_exe"](base_path);
        if (!py_truth(protector_path)) {
            PyErr_SetString(PyExc_FileNotFoundError, "核心加密组件丢失。");
            throw py::error_already_set();
        }
        ns["_run_encryption_process"](file_name, protector_path);
    });
}

py::object wheelpass_op(Call& c) {
    using namespace pybind11::literals;
    const Args a{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14]};
    require_name_without_nul(a.dxf_path, "dxf_path");
    py::object stem = camgrind::wheelpass::drawing_stem(c, a.dxf_path);

    check_texts(a);
    const Range r = diameter_range(c, a);
    check_written_names(c, a, r);

    std::vector<py::object> pieces(1);  // the head goes first, once the last count is known
    py::object len_segments;
    const NoteRun notes;  // a drawing's note once, not once per diameter
    for (std::size_t i = 0; i < r.diameters.size(); ++i) {
        py::object result = c.attr("lobetrace")(a.dxf_path, a.save_path, a.segment_length, a.points_num, r.diameters[i],
                                                a.dia_fix, a.fit_arc_choice_index, a.fit_arcs_choice_accuracy,
                                                a.g_code_reverse, "if_plot"_a = py::bool_(i == 0),
                                                "ui_config_name"_a = a.ui_config_name);
        py::tuple block = unpack(result, 2);
        pieces.push_back(block[0]);
        len_segments = block[1];
    }
    pieces[0] = program_head(c, a, r, len_segments);

    const py::object file_name = program_path(a, stem);
    write_program(c, file_name, pieces);
    note_short_range(a, r);
    if (py_truth(a.quarvel_encryption)) encrypt(file_name);
    return py::none();
}

void register_wheelpass(py::module_& m) {
    def_op(m, "wheelpass",
           {arg("dia_max"), arg("dia_min"), arg("dia_fix"), arg("dia_step"), arg("dxf_path"), arg("save_path"),
            arg("segment_length"), arg("points_num"), arg("head_content"), arg("version"), arg("fit_arc_choice_index"),
            arg("fit_arcs_choice_accuracy"), arg("g_code_reverse"), arg("quarvel_encryption"), arg("ui_config_name")},
           wheelpass_op, Wrap::No);
}

CAMGRIND_REGISTER(wheelpass, 10, register_wheelpass);

}  // namespace

CAMGRIND_MODULE(wheelpass, m) {
    init_module(m);

    // Bound in this order; the operation looks each of them up when it runs, so a host or a test
    // may replace them (a fixed clock through `datetime`).
    m.attr("lobetrace") = py::module_::import("library.lobetrace").attr("lobetrace");
    m.attr("remove_leading_whitespace") = py::module_::import("library.function").attr("remove_leading_whitespace");
    // Run while the program is written only where it is library.function's own operation: a
    // function the host put in its place before this module loaded is called on the file.
    py::object strip = m.attr("remove_leading_whitespace");
    if (is_operation_of(strip, "library.function", "remove_leading_whitespace"))
        own_remove_leading_whitespace.record(strip);
    m.attr("Decimal") = py::module_::import("decimal").attr("Decimal");
    m.attr("os") = py::module_::import("os");
    m.attr("datetime") = py::module_::import("datetime").attr("datetime");

    register_all("wheelpass", m);
}
