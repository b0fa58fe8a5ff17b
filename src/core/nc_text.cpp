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

Number::Number(double v) : text_(format_4f(v)) {}

std::string_view rule() { return kRule; }

std::string move(std::string_view code, const Number& x, const Number& y) { return cat(code, " X=", x, " Y=", y); }

std::string linear_move(const Number& x, const Number& y) { return move("G01", x, y); }

std::string circular_move(std::string_view code, const Number& x, const Number& y, const Number& radius) {
    return cat(code, " X=", x, " Y=", y, " CR=", radius);
}

std::string axis_move(const Number& x, const Number& c) { return cat("X=", x, " C=DC(", c, ")"); }

void append_axis_line(std::string& out, double x, double c) {
    out += "X=";
    append_fixed(out, x, 4);
    out += " C=DC(";
    append_fixed(out, c, 4);
    out += ")\n";
}

Turn arc_turn(double start_angle, double end_angle, bool reversed) {
    const double diff = normalize_angle(normalize_angle(end_angle) - normalize_angle(start_angle));
    const bool clockwise = (diff > 180.0) != reversed;
    return clockwise ? Turn::Clockwise : Turn::Counterclockwise;
}

const char* circular_code(Turn travel, bool swap_codes) {
    const bool clockwise = (travel == Turn::Clockwise) != swap_codes;
    return clockwise ? "G02" : "G03";
}

std::string arc_program_head(std::size_t motion_lines) {
    return cat("\n    ", kRule, "\n    ;以XY坐标系为基准\n    ;G03 G02 可能需要根据实际情况调整\n    ;轨迹程序段数:",
               std::to_string(motion_lines), "\n    ", kRule, "\n    ");
}

std::string_view program_end() { return "RET\n"; }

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

std::string transmit_open(const Number& x0) {
    return cat("$MC_TRANSMIT_BASE_TOOL_1[0]=$AA_IM[X]-", x0, "\n$MC_TRANSMIT_ROT_AX_OFFSET_1=$AA_IM[C]\nNEWCONF\nTRANSMIT\n");
}

std::string_view transmit_close() { return "TRAFOOF\n"; }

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
            if (i + 1 < n && text[i + 1] == '\n') skip = 1;
        } else if (ch == 0xc2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            brk = true;  // NEL
            skip = 1;
        } else if (ch == 0xe2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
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

std::string header_comment(std::string_view text) { return cat(kRule, "\n;", comment_text(text)); }

std::string program_info(const ProgramInfo& info) {
    return cat("\n    ", kRule, "\n    ;软件版本:", comment_text(info.version), "\n    ;生成日期:", info.date, "\n    ", kRule,
               "\n    ;砂轮直径范围:", info.largest, " - ", info.smallest, "\n    ;砂轮直径补偿:", info.compensation,
               "\n    ;砂轮步距:", info.step, "\n    ;轨迹程序段数:", info.motion_lines);
}

std::string selector_open(const Number& largest, std::string_view suffix) {
    return cat("\n    ", kRule, "\n    ;WHEEL_DIA - 当前砂轮直径\n    ;调用此程序前 X C 轴需要移动到起始位置,不需要执行 TRANS 坐标偏移\n    ",
               kRule, "\n    STOPRE;停止预读\n    IF (WHEEL_DIA>=", largest, ") GOTOF DIA_", suffix, ";\n    ");
}

std::string selector_step(const Number& upper, const Number& lower, std::string_view suffix) {
    return cat("IF (WHEEL_DIA<", upper, ") AND (WHEEL_DIA>=", lower, ") GOTOF DIA_", suffix, ";\n");
}

std::string selector_close(const Number& smallest, std::string_view suffix) {
    return cat("\n    IF (WHEEL_DIA<", smallest, ") GOTOF DIA_", suffix, ";\n    ");
}

}  // namespace camcore::nc
