// Arc and line ordering of a fitted path, and its three writers: the arc drawing, the arc
// information text and the arc program text with its arc analysis.
#include <pybind11/numpy.h>

#include "arc_travel.hpp"
#include "binder.hpp"
#include "unpack.hpp"

#include "camcore/arc_chain.hpp"
#include "camcore/nc_text.hpp"

#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
namespace nc = camcore::nc;
using namespace camgrind::bind;

namespace {

// ---------------------------------------------------------------- sort_arcs_and_lines

py::dict make_piece(const char* type, py::object start, py::object end, py::object data) {
    py::dict piece;
    piece["type"] = type;
    piece["start_point"] = std::move(start);
    piece["end_point"] = std::move(end);
    piece["data"] = std::move(data);
    return piece;
}

void reverse_piece(py::dict& piece) {
    py::object start = piece["start_point"];
    piece["start_point"] = piece["end_point"];
    piece["end_point"] = start;
}

// A point as np.array_equal sees it, when that is a float64 array of shape (2,). Anything else
// (ints, other shapes, objects numpy cannot read) is left to the generic comparison.
bool float_pair(py::handle p, const py::object& asarray, camcore::Point& out) {
    py::object arr;
    if (py::isinstance<py::array_t<double>>(p)) {
        arr = py::reinterpret_borrow<py::object>(p);
    } else {
        try {
            arr = asarray(p);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            return false;
        }
        if (!py::isinstance<py::array_t<double>>(arr)) return false;
    }
    auto a = py::reinterpret_borrow<py::array_t<double>>(arr);
    if (a.ndim() != 1 || a.shape(0) != 2) return false;
    auto r = a.unchecked<1>();
    out = {r(0), r(1)};
    return true;
}

py::object sort_arcs_and_lines(Call& c) {
    py::object arcs = c[0], failed_intervals = c[1], origin = c[2];
    py::object np = c.attr("np");

    std::vector<py::dict> pool;
    for (py::handle arc : arcs) {
        py::object start = arc["start_point_smoothed"];
        py::object end = arc["end_point_smoothed"];
        pool.push_back(make_piece("arc", start, end, py::reinterpret_borrow<py::object>(arc)));
    }
    for (py::handle entry : failed_intervals) {
        py::object start = entry[py::int_(0)];
        py::object end = entry[py::int_(1)];
        pool.push_back(make_piece("line", start, end, py::reinterpret_borrow<py::object>(entry)));
    }

    // The first piece: the one whose start lies nearest to origin, the earliest on a tie.
    py::object norm = np.attr("linalg").attr("norm");
    py::list lengths;
    for (py::dict& piece : pool) lengths.append(norm(py::object(piece["start_point"]) - origin));
    const std::size_t first = np.attr("argmin")(lengths).cast<std::size_t>();

    const std::size_t n = pool.size();
    py::list result;
    auto chain_broken = [&]() {
        py::object end = result[result.size() - 1]["end_point"];
        throw py::value_error("无法找到这一点后的曲线端点: " + py_str(end));
    };

    // Points of the fitter are float pairs: chain them natively. Anything else goes through
    // np.array_equal piece by piece, as slow as it is exact.
    py::object asarray = np.attr("asarray");
    std::vector<camcore::Point> starts(n), ends(n);
    bool native = true;
    for (std::size_t i = 0; i < n && native; ++i)
        native = float_pair(pool[i]["start_point"], asarray, starts[i]) &&
                 float_pair(pool[i]["end_point"], asarray, ends[i]);

    if (native) {
        camcore::ChainResult chain = camcore::chain_pieces(starts, ends, first);
        for (const camcore::ChainStep& step : chain.steps) {
            if (step.reversed) reverse_piece(pool[step.piece]);
            result.append(pool[step.piece]);
        }
        if (chain.broken) chain_broken();
        return std::move(result);
    }

    py::object array_equal = np.attr("array_equal");
    std::vector<std::size_t> remaining;
    for (std::size_t i = 0; i < n; ++i)
        if (i != first) remaining.push_back(i);
    result.append(pool[first]);
    py::object end = pool[first]["end_point"];
    while (!remaining.empty()) {
        bool taken = false;
        for (std::size_t k = 0; k < remaining.size(); ++k) {
            py::dict& piece = pool[remaining[k]];
            bool forward = py_truth(array_equal(end, piece["start_point"]));
            if (!forward && !py_truth(array_equal(end, piece["end_point"]))) continue;
            if (!forward) reverse_piece(piece);
            result.append(piece);
            end = piece["end_point"];
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
            taken = true;
            break;
        }
        if (!taken) chain_broken();
    }
    return std::move(result);
}

// ---------------------------------------------------------------- save_arcs_to_dxf

py::object save_arcs_to_dxf(Call& c) {
    py::object arcs = c[0], failed_intervals = c[1], filename = c[2];
    py::object doc = c.attr("ezdxf").attr("new")(py::arg("dxfversion") = "R2000");
    py::object msp = doc.attr("modelspace")();
    const py::int_ full_turn(360);
    const py::int_ half_turn(180);
    std::size_t k = 0;
    for (py::handle arc : arcs) {
        const std::string where = "arcs[" + std::to_string(k++) + "]";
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
        // A DXF arc always runs counter-clockwise: a clockwise record is drawn from its end
        // angle to its start angle, both raised by a turn so that the start stays below the end.
        if (end < start) end = end + full_turn;
        if (end - start > half_turn) {
            py::object new_start = end;
            end = start + full_turn;
            start = new_start;
        }
        msp.attr("add_arc")(py::arg("center") = py::make_tuple(center[0], center[1]), py::arg("radius") = radius,
                            py::arg("start_angle") = start, py::arg("end_angle") = end);
    }
    if (py::len(failed_intervals) > 0) {
        k = 0;
        for (py::handle entry : failed_intervals) {
            const std::string where = "failed_intervals[" + std::to_string(k++) + "]";
            py::tuple ends = unpack(entry, 2);
            static const char* const names[2][2] = {{"start x", "start y"}, {"end x", "end y"}};
            for (int e = 0; e < 2; ++e)
                for (int j = 0; j < 2; ++j) require_finite_real(ends[e][py::int_(j)], where, names[e][j]);
            msp.attr("add_line")(ends[0], ends[1]);
        }
    }
    write_file(filename, py::str("wt"), doc.attr("output_encoding"), py::str("dxfreplace"),
               [&](py::object& f) { doc.attr("write")(f); });
    return py::none();
}

// ---------------------------------------------------------------- save_arcs_info

std::string f4(py::handle v) { return four_decimals(v); }

// "x, y" of a point. Appended step by step: every value is read and formatted left to right, so
// of several faults the first one in the text is the one reported.
void append_xy(std::string& text, py::handle point) {
    text += f4(point[py::int_(0)]);
    text += ", ";
    text += f4(point[py::int_(1)]);
}

// The text is made whole before the file is touched, so a failure leaves the previous file.
py::object save_arcs_info(Call& c) {
    py::object arcs = c[0], failed_intervals = c[1], filename = c[2];
    std::string info = "拟合圆弧段信息\n\n";
    auto write_piece = [&info](const std::string& text) { info += text; };

    const std::size_t n_lines = py::len(failed_intervals);
    if (n_lines > 0) {
        write_piece("直线段:\n");
        for (std::size_t i = 0; i < n_lines; ++i) {
            py::tuple ends = unpack(failed_intervals[py::int_(i)], 2);
            std::string line = "第 " + std::to_string(i + 1) + " 段 - 直线段起点坐标: [";
            append_xy(line, ends[0]);
            line += "], 直线段终点坐标: [";
            append_xy(line, ends[1]);
            line += "]\n";
            write_piece(line);
        }
    }

    write_piece("\n圆弧段:\n");
    const std::size_t n_arcs = py::len(arcs);
    for (std::size_t i = 0; i < n_arcs; ++i) {
        py::object arc = arcs[py::int_(i)];
        py::tuple center = unpack(arc["center"], 2);
        py::object radius = arc["radius"];
        py::object start_point = arc["start_point"];
        py::object end_point = arc["end_point"];
        py::object start_smoothed = arc["start_point_smoothed"];
        py::object end_smoothed = arc["end_point_smoothed"];
        py::object start_angle = arc["start_angle"];
        py::object end_angle = arc["end_angle"];
        std::string text = "第 " + std::to_string(i + 1) + " 段 - 标准起点坐标: [";
        append_xy(text, start_point);
        text += "], 标准终点坐标: [";
        append_xy(text, end_point);
        text += "], 平滑起点坐标: [";
        append_xy(text, start_smoothed);
        text += "], 平滑终点坐标: [";
        append_xy(text, end_smoothed);
        text += "]\n          圆弧半径: ";
        text += f4(radius);
        text += ", 圆心坐标: [";
        text += f4(center[0]);
        text += ", ";
        text += f4(center[1]);
        text += "], 圆弧相对圆心角度范围: [";
        text += f4(start_angle);
        text += ", ";
        text += f4(end_angle);
        text += "]\n";
        write_piece(text);
    }
    replace_file_text(filename, py::str(info), "utf-8");
    return py::none();
}

// ---------------------------------------------------------------- analyze_arc

int check_quadrant(py::handle angle) {
    py::object a = mod_360(angle);
    const py::int_ zero(0), quarter(90), half(180), three_quarters(270);
    if (zero <= a && a < quarter) return 1;
    if (quarter <= a && a < half) return 2;
    if (half <= a && a < three_quarters) return 3;
    return 4;  // NaN included
}

const char* determine_direction(py::handle start, py::handle end) {
    py::object diff = mod_360(py::reinterpret_borrow<py::object>(end) - py::reinterpret_borrow<py::object>(start));
    return diff > py::int_(180) ? "clockwise" : "counterclockwise";
}

py::object analyze_arc(Call& c) {
    py::object arc = c[0];
    py::object start_angle = mod_360(arc["start_angle"]);
    py::object end_angle = mod_360(arc["end_angle"]);
    int start_quadrant = check_quadrant(start_angle);
    int end_quadrant = check_quadrant(end_angle);
    const char* direction = determine_direction(start_angle, end_angle);
    return py::make_tuple(start_quadrant, end_quadrant, direction);
}

// ---------------------------------------------------------------- save_arcs_to_program

// x and y of a point for NC text, read and converted left to right: of several faults the first
// one in the text is the one reported. A controller must get no NaN, infinity or complex value:
// such a point is refused, named by `where`.
std::pair<nc::Number, nc::Number> nc_point(py::handle point, const std::string& where, const char* what) {
    py::object x_value = point[py::int_(0)];
    require_finite_real(x_value, where, std::string(what) + " x");
    nc::Number x = nc_number(x_value);
    py::object y_value = point[py::int_(1)];
    require_finite_real(y_value, where, std::string(what) + " y");
    nc::Number y = nc_number(y_value);
    return {std::move(x), std::move(y)};
}

std::string linear_line(py::handle point, const std::string& where, const char* what) {
    auto [x, y] = nc_point(point, where, what);
    return nc::linear_move(x, y) + "\n";
}

py::object save_arcs_to_program(Call& c) {
    py::object zero_points = c[0], segments = c[1], filename = c[2];
    // The header (and the length it needs) stands before the catch-all.
    std::string text = nc::arc_program_head(py::len(segments) + 3);

    return c.wrapped([&]() -> py::object {
        text += linear_line(zero_points[py::int_(0)], "zero_points[0]", "point");
        text += linear_line(segments[py::int_(0)]["start_point"], "segments[0]", "start point");
        py::object array_equal = c.attr("np").attr("array_equal");
        std::size_t k = 0;
        for (py::handle piece : segments) {
            const std::string where = "segments[" + std::to_string(k++) + "]";
            if (py_eq(piece["type"], py::str("line"))) {
                text += linear_line(piece["end_point"], where, "end point");
                continue;
            }
            py::object data = piece["data"];
            py::tuple analysis = unpack(c.attr("analyze_arc")(data), 3);
            bool clockwise = py_eq(analysis[2], py::str("clockwise"));
            // A reversed piece is travelled against its record's direction; its code must
            // follow the travel, or the controller cuts the arc bulging the wrong way.
            if (travelled_in_reverse(piece, data, array_equal)) clockwise = !clockwise;
            // This program writes a clockwise arc as G03 (its head asks the operator to check the
            // codes on the machine): the swapped assignment.
            const char* circle_mark =
                nc::circular_code(clockwise ? nc::Turn::Clockwise : nc::Turn::Counterclockwise, true);
            auto [x, y] = nc_point(piece["end_point"], where, "end point");
            py::object radius_value = data["radius"];
            require_finite_real(radius_value, where, "radius");
            const nc::Number radius = nc_number(radius_value);
            text += nc::circular_move(circle_mark, x, y, radius) + "\n";
        }
        text += linear_line(zero_points[py::int_(-1)], "zero_points[-1]", "point");
        text += nc::program_end();

        // Made and stripped in memory, written once: a link's target gets the finished program
        // and a failure leaves the previous file whole.
        replace_file_text(filename, strip_line_starts(py::str(text)), "utf-8");
        return py::none();
    });
}

void register_arc_writers(py::module_& m) {
    py::object empty = m.attr("np").attr("empty");
    def_op(m, "sort_arcs_and_lines",
           {arg("arcs"), arg("failed_intervals"), arg("origin", m.attr("np").attr("array")(py::make_tuple(0, 0)))},
           sort_arcs_and_lines, Wrap::Yes,
           "把圆弧与直线段按端点首尾相接排成一条路径，从起点离 origin 最近的一段开始；返回段记录列表。");
    def_op(m, "save_arcs_to_dxf", {arg("arcs"), arg("failed_intervals", empty(py::make_tuple(0, 2, 2))), arg("filename", py::str(""))},
           save_arcs_to_dxf, Wrap::Yes, "将拟合的圆弧（ARC）与直线段（LINE）写入 DXF 文件（R2000）。");
    def_op(m, "save_arcs_info", {arg("arcs"), arg("failed_intervals", empty(py::make_tuple(0, 2, 2))), arg("filename", py::str(""))},
           save_arcs_info, Wrap::Yes, "将拟合的直线段与圆弧段信息写入 UTF-8 文本文件。");
    def_op(m, "save_arcs_to_program", {arg("zero_points"), arg("segments"), arg("filename", py::str(""))},
           save_arcs_to_program, Wrap::No,
           "将排好序的圆弧与直线段写成数控圆弧程序文本，并去掉每行开头的空白。");
    def_op(m, "analyze_arc", {arg("arc")}, analyze_arc, Wrap::Yes,
           "按起止角度判断圆弧的起点象限、终点象限与方向（'clockwise' 或 'counterclockwise'）。");
}

}  // namespace

CAMGRIND_REGISTER(function, 50, register_arc_writers);
