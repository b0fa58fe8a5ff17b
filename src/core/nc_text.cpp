/*
 * Builds the text of NC programs as strings: G01, G02 and G03 motion lines, X and C axis lines,
 * comment blocks set off by a rule line, wheel-diameter selector jumps, and labelled reports of
 * fitted arcs and listing rows. Most numbers arrive as Number, which carries text made once by
 * format_4f, and cat joins texts and Numbers through the put overloads. path_motion writes the
 * shared move sequence, and arc_program and transmit_moves each wrap it between their own opening
 * and closing text. The selectors jump to DIA_ labels that block_head writes, so both must get the
 * same suffix text for a jump to land.
 */
#include "camcore/nc_text.hpp"

#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"

namespace camcore::nc {

namespace {

constexpr std::string_view kRule = ";********************************";

void put(std::string& out, const char* text) { out.append(text); }
void put(std::string& out, std::string_view text) { out.append(text); }
void put(std::string& out, const std::string& text) { out.append(text); }
void put(std::string& out, const Number& n) { out.append(n.text()); }

// The parts one after another: texts as they stand, numbers as their texts.
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (put(out, parts), ...);
    return out;
}

}  // namespace

// The value is turned into text here, once, by format_4f, and every later write of this Number
// goes through text() instead of formatting again.
Number::Number(double v) : text_(format_4f(v)) {}

std::string_view rule() { return kRule; }

// Gives "<code> X=<x> Y=<y>" with no newline; path_motion adds the newline to each line.
std::string move(std::string_view code, const Number& x, const Number& y) { return cat(code, " X=", x, " Y=", y); }

std::string linear_move(const Number& x, const Number& y) { return move("G01", x, y); }

std::string circular_move(std::string_view code, const Number& x, const Number& y, const Number& radius) {
    return cat(code, " X=", x, " Y=", y, " CR=", radius);
}

std::string axis_move(const Number& x, const Number& c) { return cat("X=", x, " C=DC(", c, ")"); }

// Writes the axis_move layout plus a newline straight into out with append_fixed at four decimals,
// so the raw-array points_moves builds no Number or temporary string for each row.
void append_axis_line(std::string& out, double x, double c) {
    out += "X=";
    append_fixed(out, x, 4);
    out += " C=DC(";
    append_fixed(out, c, 4);
    out += ")\n";
}

Turn arc_turn(double start_angle, double end_angle, bool reversed) {
    // The difference is taken from normalized angles, so it lies in [0, 360). For example, start
    // 350 and end 10 give 20, which is counterclockwise, and start 10 and end 350 give 340, which
    // is clockwise. Exactly 180 counts as counterclockwise unless reversed is set.
    const double diff = normalize_angle(normalize_angle(end_angle) - normalize_angle(start_angle));
    const bool clockwise = (diff > 180.0) != reversed;
    return clockwise ? Turn::Clockwise : Turn::Counterclockwise;
}

const char* circular_code(Turn travel, bool swap_codes) {
    // Clockwise maps to G02 and counterclockwise to G03, and swap_codes exchanges them;
    // arc_program always passes true.
    const bool clockwise = (travel == Turn::Clockwise) != swap_codes;
    return clockwise ? "G02" : "G03";
}

Turn travel(Turn turn, bool reversed) {
    if (!reversed) return turn;
    return turn == Turn::Clockwise ? Turn::Counterclockwise : Turn::Clockwise;
}

// Writes a G01 line to from, a G01 line to start, one line per move and a closing G01 line to to,
// which is moves.size() + 3 lines in all. Only end points and CR radii are written; no arc centre
// is written.
std::string path_motion(const XY& from, const XY& start, const std::vector<Move>& moves, const XY& to,
                        bool swap_codes) {
    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += '\n';
    };
    line(linear_move(from.x, from.y));
    line(linear_move(start.x, start.y));
    for (const Move& m : moves) {
        if (m.kind == PieceKind::Line) {
            line(linear_move(m.end.x, m.end.y));
        } else {
            // A move traversed backwards turns the other way, so its direction is flipped by
            // travel before it is mapped to a code.
            const char* code = circular_code(travel(m.turn, m.reversed), swap_codes);
            line(circular_move(code, m.end.x, m.end.y, m.radius));
        }
    }
    line(linear_move(to.x, to.y));
    return out;
}

std::string arc_info(const std::vector<LineText>& lines, const std::vector<ArcText>& arcs) {
    std::string out = "拟合圆弧段信息\n\n";
    auto xy = [&out](const XY& p) { out += cat(p.x, ", ", p.y); };
    // The line-segment heading appears only when there are line segments, but the arc heading
    // below is written even when arcs is empty. Both lists are numbered from 1.
    if (!lines.empty()) out += "直线段:\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += cat("第 ", std::to_string(i + 1), " 段 - 直线段起点坐标: [");
        xy(lines[i].start);
        out += "], 直线段终点坐标: [";
        xy(lines[i].end);
        out += "]\n";
    }
    out += "\n圆弧段:\n";
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const ArcText& a = arcs[i];
        out += cat("第 ", std::to_string(i + 1), " 段 - 标准起点坐标: [");
        xy(a.start);
        out += "], 标准终点坐标: [";
        xy(a.end);
        out += "], 平滑起点坐标: [";
        xy(a.start_smoothed);
        out += "], 平滑终点坐标: [";
        xy(a.end_smoothed);
        // Each arc takes two output lines, and the second begins with the indented radius.
        out += cat("]\n          圆弧半径: ", a.radius, ", 圆心坐标: [");
        xy(a.center);
        out += cat("], 圆弧相对圆心角度范围: [", a.start_angle, ", ", a.end_angle, "]\n");
    }
    return out;
}

// row is printed as given, with no +1 as arc_info adds, so the caller chooses where the numbering
// starts.
std::string listing_line(std::size_t row, const ListingRow& v) {
    return cat("第 ", std::to_string(row), " 点 - 坐标: [", v.point.x, ", ", v.point.y, "], 绝对半径: ", v.distance,
               ", 绝对角度: ", v.angle, ", 绝对半径差值: ", v.distance_from_first, ", 增量半径差值: ", v.distance_diff,
               ", 增量角度差值: ", v.angle_diff, "\n");
}

std::string arc_program_head(std::size_t motion_lines) {
    // The head ends with a newline and four spaces, so the motion text that follows starts at the
    // head's indent.
    return cat("\n    ", kRule, "\n    ;以XY坐标系为基准\n    ;G03 G02 可能需要根据实际情况调整\n    ;轨迹程序段数:",
               std::to_string(motion_lines), "\n    ", kRule, "\n    ");
}

std::string_view program_end() { return "RET\n"; }

std::string arc_program(const XY& from, const XY& start, const std::vector<Move>& moves, const XY& to) {
    // The line count in the head comes from path_motion_lines(moves.size()), while path_motion
    // writes moves.size() + 3 lines.
    return cat(arc_program_head(path_motion_lines(moves.size())), path_motion(from, start, moves, to, true),
               program_end());
}

// Turns each '.' into '_', so "12.3400" becomes "12_3400", which forms part of a DIA_ label name.
std::string label_suffix(std::string_view four_decimals) {
    std::string s(four_decimals);
    for (char& ch : s)
        if (ch == '.') ch = '_';
    return s;
}

std::string block_head(std::string_view suffix) {
    return cat("\n        ", kRule, "\n        DIA_", suffix, ":\n        G64 G90 G01\n        ");
}

std::string_view points_mode_open() { return "TRANS X=$AA_IM[X] C=$AA_IM[C]\nCOMPCAD\n"; }
std::string_view points_mode_close() { return "COMPOF\n"; }

std::string points_moves(const double* x, const double* c, std::size_t rows) {
    std::string out;
    // The reserve of 32 bytes per row plus 64 for the mode lines is only a size hint, and longer
    // rows still fit.
    out.reserve(rows * 32 + 64);
    out += points_mode_open();
    for (std::size_t i = 0; i < rows; ++i) append_axis_line(out, x[i], c[i]);
    out += points_mode_close();
    return out;
}

std::string points_moves(const std::vector<AxisValues>& rows) {
    std::string out;
    out.reserve(rows.size() * 32 + 64);
    out += points_mode_open();
    // Does the same as the raw-array overload, but each value goes through Number and format_4f.
    for (const AxisValues& r : rows) out += cat(axis_move(r.x, r.c), "\n");
    out += points_mode_close();
    return out;
}

std::string transmit_open(const Number& x0) {
    // The tool base is the current X position minus x0; transmit_moves passes the x of its first
    // point.
    return cat("$MC_TRANSMIT_BASE_TOOL_1[0]=$AA_IM[X]-", x0,
               "\n$MC_TRANSMIT_ROT_AX_OFFSET_1=$AA_IM[C]\nNEWCONF\nTRANSMIT\n");
}

std::string_view transmit_close() { return "TRAFOOF\n"; }

std::string transmit_moves(const XY& first, const XY& start, const std::vector<Move>& moves, const XY& last,
                           bool swap_codes) {
    return cat(transmit_open(first.x), path_motion(first, start, moves, last, swap_codes), transmit_close());
}

// Every line break becomes "\n;" so each continued line still starts as a comment, and all other
// bytes are copied as they are. CR LF counts as one break, and so do the multi-byte UTF-8 breaks.
// For example, "a\r\nb" becomes "a\n;b".
std::string comment_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        std::size_t skip = 0;  // further bytes of the break
        bool brk = false;
        if (ch == '\n' || ch == '\v' || ch == '\f' || ch == 0x1c || ch == 0x1d || ch == 0x1e) {
            brk = true;
        } else if (ch == '\r') {
            brk = true;
            // skip moves past the LF that pairs with this CR, so one break is written and not two.
            if (i + 1 < n && text[i + 1] == '\n') skip = 1;
        } else if (ch == 0xc2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            brk = true;  // NEL
            skip = 1;
        } else if (ch == 0xe2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            brk = true;  // LINE SEPARATOR, PARAGRAPH SEPARATOR
            skip = 2;
        }
        if (brk) {
            out += "\n;";
            i += skip;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// No newline follows the text, so the caller writes the next line break.
std::string header_comment(std::string_view text) { return cat(kRule, "\n;", comment_text(text)); }

std::string program_info(const ProgramInfo& info) {
    // Only the version passes through comment_text, and the other fields are written as they are.
    // The text ends after the line count with no newline.
    return cat("\n    ", kRule, "\n    ;软件版本:", comment_text(info.version), "\n    ;生成日期:", info.date, "\n    ",
               kRule, "\n    ;砂轮直径范围:", info.largest, " - ", info.smallest,
               "\n    ;砂轮直径补偿:", info.compensation, "\n    ;砂轮步距:", info.step,
               "\n    ;轨迹程序段数:", info.motion_lines);
}

// The first test takes every diameter at or above largest. Each selector_step takes the half-open
// range [lower, upper), and selector_close takes everything below smallest. Every diameter gets a
// jump when each step's upper bound equals the previous lower bound.
std::string selector_open(const Number& largest, std::string_view suffix) {
    return cat(
        "\n    ", kRule,
        "\n    ;WHEEL_DIA - 当前砂轮直径\n    ;调用此程序前 X C 轴需要移动到起始位置,不需要执行 TRANS 坐标偏移\n    ",
        kRule, "\n    STOPRE;停止预读\n    IF (WHEEL_DIA>=", largest, ") GOTOF DIA_", suffix, ";\n    ");
}

std::string selector_step(const Number& upper, const Number& lower, std::string_view suffix) {
    // With upper 50 and lower 48, a WHEEL_DIA of 48 jumps here, but a WHEEL_DIA of 50 does not,
    // because an earlier test catches it.
    return cat("IF (WHEEL_DIA<", upper, ") AND (WHEEL_DIA>=", lower, ") GOTOF DIA_", suffix, ";\n");
}

std::string selector_close(const Number& smallest, std::string_view suffix) {
    return cat("\n    IF (WHEEL_DIA<", smallest, ") GOTOF DIA_", suffix, ";\n    ");
}

}  // namespace camcore::nc
