// Lift tables in library.function: lift profile files (text or workbook) read into polar and
// Cartesian profiles, and a table of (angle, lift) rows turned into a closed contour.
#include "arrays.hpp"
#include "binder.hpp"
#include "files.hpp"
#include "host.hpp"
#include "own_attribute.hpp"

#include "camcore/lift.hpp"
#include "camcore/numeric.hpp"
#include "camcore/textfields.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

// ---------------------------------------------------------------- parse_profile_file

// The cleaned lines of a lift profile file (camcore::profile_line), the lines left empty
// dropped, with the place of each in the file (its line, or its row of the workbook, from 1).
// The views point into the texts held in `owners`.
struct ProfileLines {
    std::vector<py::object> owners;
    std::vector<std::string_view> lines;
    std::vector<std::size_t> places;

    void add_text(std::string_view raw, std::size_t place) {
        const std::string_view line = camcore::profile_line(raw);
        if (line.empty()) return;
        lines.push_back(line);
        places.push_back(place);
    }
};

[[noreturn]] void bad_line(const char* what, std::string_view line) {
    throw py::value_error(std::string(what) + std::string(line));
}

// Runs `read(book)` on an open workbook and closes it afterwards; a reading error is the one the
// caller hears of, not a failed close.
template <class F>
void with_book(py::object book, F&& read) {
    try {
        read(book);
    } catch (...) {
        try {
            book.attr("close")();
        } catch (py::error_already_set&) {
            // ignored: the reading error is the one to report
        }
        throw;
    }
    book.attr("close")();
}

// openpyxl's load_workbook as the module bound it.
OwnAttribute own_load_workbook;

// What the workbook reader is handed for `source`: a new stream of the file's bytes where the
// file was read once (bytes), else the name itself.
py::object book_input(py::handle source) {
    if (PyBytes_Check(source.ptr())) return py::module_::import("io").attr("BytesIO")(source);
    return py::reinterpret_borrow<py::object>(source);
}

// The cells of column A of the active sheet, top down: one per row, gaps included.
py::object column_a(py::handle book, bool values_only) {
    return book.attr("active").attr("iter_rows")(py::arg("min_col") = 1, py::arg("max_col") = 1,
                                                 py::arg("values_only") = values_only);
}

// Refuses the first of `rows` (ascending, counted from 1) that holds a formula. Read with the
// stored results, such a cell has no value when none was stored (a workbook written by a program
// that does not calculate), and skipping it like a blank cell would move every later value onto
// the next angle.
void refuse_formulas_without_result(py::handle load_workbook, py::handle source, const std::vector<std::size_t>& rows) {
    with_book(load_workbook(book_input(source), py::arg("read_only") = true, py::arg("data_only") = false),
              [&](py::object& book) {
                  std::size_t row = 0, next = 0;
                  for (py::handle cells : column_a(book, true)) {
                      if (++row < rows[next]) continue;
                      for (py::handle formula : cells) {
                          if (formula.is_none()) continue;
                          py::object text = py::hasattr(formula, "text") ? formula.attr("text")
                                                                         : py::object(py::str(formula));
                          bad_line("公式单元格没有保存的计算结果: ", "A" + std::to_string(row) + " " + py_str(text));
                      }
                      if (++next == rows.size()) break;
                  }
              });
}

// Column A of the workbook's active sheet, top down, one line per cell with a value: a text cell
// as it stands, any other value as its str(). A cell with an error value, or a formula cell
// without a stored result, is refused (a line missing there would shift the values after it).
// The workbook is closed after reading. `source`: the file's bytes, or its name (see
// workbook_source).
void read_workbook_lines(py::handle load_workbook, py::handle source, ProfileLines& out) {
    std::vector<std::size_t> without_value;  // rows of cells read as numbers that have none
    py::object opened = load_workbook(book_input(source), py::arg("read_only") = true, py::arg("data_only") = true);
    with_book(opened, [&](py::object& book) {
        const py::str number("n"), error("e");
        std::size_t row = 0;
        for (py::handle cells : column_a(book, false)) {
            ++row;
            for (py::handle cell : cells) {
                py::object value = cell.attr("value");
                py::object type = cell.attr("data_type");
                if (value.is_none()) {
                    // Blank, or a formula whose result was not stored (a stored empty text is blank).
                    if (py_eq(type, number)) without_value.push_back(row);
                    continue;
                }
                if (py_eq(type, error))
                    bad_line("单元格的值是错误值: ", "A" + std::to_string(row) + " " + py_str(value));
                py::str text(value);
                out.owners.push_back(text);
                out.add_text(utf8_view(text), row);
            }
        }
    });
    if (!without_value.empty()) refuse_formulas_without_result(load_workbook, source, without_value);
}

// The lines of a text file: UTF-8, a byte-order mark at the very start dropped (it would hide a
// marker on the first line), any of the usual line ends.
void read_text_file_lines(py::handle filename, ProfileLines& out) {
    py::str text = read_text(filename, "utf-8-sig");
    out.owners.push_back(text);
    const std::string_view all = utf8_view(text);
    std::size_t start = 0, line = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        out.add_text(all.substr(start, end - start), ++line);
        start = end + 1;
    }
}

// What a workbook is read from: while the module's load_workbook is openpyxl's own and the name
// ends in .xlsx, the file's bytes, read once (openpyxl reads a stream as it reads the file of
// such a name); else the name, for the reader in its place to open, or for openpyxl to refuse by
// its ending alone (.xls) as it always has.
py::object workbook_source(py::handle load_workbook, py::handle filename) {
    if (own_load_workbook.is_own(load_workbook) && py_truth(filename.attr("lower")().attr("endswith")(".xlsx")))
        return read_file_bytes(filename);
    return py::reinterpret_borrow<py::object>(filename);
}

void read_file_lines(const Call& c, py::handle filename, ProfileLines& out) {
    // The endings in any letter case: a workbook named LIFT.XLSX is no text file.
    if (py_truth(filename.attr("lower")().attr("endswith")(py::make_tuple(".xlsx", ".xls")))) {
        py::object load_workbook = c.attr("load_workbook");
        read_workbook_lines(load_workbook, workbook_source(load_workbook, filename), out);
    } else {
        read_text_file_lines(filename, out);
    }
}

py::object parse_profile_file(Call& c) {
    py::object filename = c[0], clockwise = c[1], data_type = c[2];
    ProfileLines lines;
    require_regular_file(filename);  // before its ending is looked at; the read checks what it opens
    read_file_lines(c, filename, lines);
    const camcore::ProfileScan scan = camcore::scan_profile(lines.lines, text_to_float, lines.places);
    lines = ProfileLines();

    const py::str relative("relative");
    py::list profiles;
    for (const camcore::ProfileRange& block : scan.blocks) {
        const bool shifted = scan.has_shift && py_eq(data_type, relative);
        const camcore::ProfileBlock pb = camcore::profile_block(block.angles, block.values, shifted, scan.shift_amount,
                                                                scan.base_radius, scan.meas_wheel_radius);
        py::array_t<double> angles = float_array(pb.angles);
        py::array_t<double> radii = float_array(pb.radii);
        py::object xy = c.attr("polar_to_cartesian")(angles, radii, clockwise, py::arg("use_degrees") = true);
        py::dict record;
        record["polar"] = zip_columns(angles.data(), radii.data(), pb.angles.size());
        record["cartesian"] = xy;
        profiles.append(record);
    }
    return py::make_tuple(profiles, py::float_(scan.base_radius), py::float_(scan.meas_wheel_radius));
}

// ---------------------------------------------------------------- lift_polar_to_cartesian

// Columns 0 and 1 of the caller's table (which has both), read in place when it holds aligned
// native float64 values; any other real element type is copied to float64 first (into `copy`).
camcore::LiftColumns lift_columns(const py::array& table, py::array& copy) {
    constexpr auto kItem = static_cast<py::ssize_t>(sizeof(double));
    py::array source = table;
    const bool in_place = py::isinstance<py::array_t<double>>(table) && table.strides(0) % kItem == 0 &&
                          table.strides(1) % kItem == 0 &&
                          reinterpret_cast<std::uintptr_t>(table.data()) % alignof(double) == 0;
    if (!in_place) {
        copy = py::array_t<double, py::array::c_style | py::array::forcecast>(table);
        source = copy;
    }
    camcore::LiftColumns cols;
    cols.rows = static_cast<std::size_t>(source.shape(0));
    cols.angle = static_cast<const double*>(source.data());
    cols.lift = cols.angle + source.strides(1) / kItem;
    cols.stride = source.strides(0) / kItem;
    return cols;
}

py::object lift_polar_to_cartesian(Call& c) {
    py::handle angle_scale = c[1], base_radius = c[2], interpolation_step = c[3], clockwise = c[4];
    // Read in the order the steps need them: a failing later argument is not reached first.
    py::array table = two_dim_array(c[0], "polar_coords");
    require_real(table, "polar_coords");
    if (table.shape(1) < 1) column_values(table, 0);  // numpy's IndexError for a missing column
    const double scale = as_double(angle_scale);
    if (table.shape(1) < 2) column_values(table, 1);
    py::array copy;
    const camcore::LiftColumns cols = lift_columns(table, copy);

    const camcore::LiftSplit split = camcore::split_lift_table(cols, scale, py_truth(clockwise));
    // The step is read only when the gap is bridged.
    const std::vector<double> fill = split.gap_filled() ? split.fill_angles(as_double(interpolation_step))
                                                        : std::vector<double>();
    const std::size_t rows = camcore::lift_contour_rows(split, fill);
    const double base = as_double(base_radius);
    py::array_t<double> contour = new_points(rows);
    const camcore::LiftExtremes ext = camcore::lift_contour(cols, split, fill, base, points_of(contour));
    py::object float64 = c.attr("np").attr("float64");
    return py::make_tuple(contour, float64(ext.max_distance), float64(ext.max_distance_angle),
                          float64(ext.min_distance), float64(ext.min_distance_angle));
}

void register_lift_tables(py::module_& m) {
    own_load_workbook.record(m, "load_workbook");
    def_op(m, "parse_profile_file",
           {arg("filename"), arg("clockwise", py::bool_(true)), arg("data_type", py::str("absolute"))},
           parse_profile_file, Wrap::Yes);
    def_op(m, "lift_polar_to_cartesian",
           {arg("polar_coords"), arg("angle_scale", py::float_(1.0)), arg("base_radius", py::int_(0)),
            arg("interpolation_step", py::float_(0.1)), arg("clockwise", py::bool_(false))},
           lift_polar_to_cartesian, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 65, register_lift_tables);
