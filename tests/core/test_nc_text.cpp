/*
 * Checks the NC text builders: motion lines with four-decimal numbers, the choice between G02 and
 * G03 from travel direction, swap and arc angles, and the framing pieces that are joined into a
 * program. These pieces are program heads, points-mode and arc-mode blocks, the diameter selector
 * and header comments. Most tests append the pieces in the order a program needs them. They then
 * compare the result line by line after stripped_lines removes indentation and blank lines, so
 * content and order are checked. A few exact prefix checks also pin the leading line feed and the
 * indentation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camcore/nc_text.hpp"
#include "test_support.hpp"

namespace nc = camcore::nc;
using camtest::kInf;
using camtest::kNan;

namespace {

// The lines of `text` without their leading white space, empty ones dropped: the program as the
// controller receives it after the leading-white-space strip.
std::vector<std::string> stripped_lines(const std::string& text) {
    // Splits on '\n' only, so a '\r' stays inside its line; for example "a\n  b\n\n" gives {"a",
    // "b"}.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // On a line of blanks only, find_first_not_of returns npos and erase(0, npos) empties it,
        // so the next check drops it.
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.find_first_not_of(" \t") != std::string::npos) out.push_back(line);
        // When the text ends in '\n', start reaches size() and the loop stops without adding an
        // empty last line.
        start = end + 1;
    }
    return out;
}

}  // namespace

TEST(NcMotion, LinearCircularAndAxisMoves) {
    // A small negative value keeps its sign after rounding to four decimals, as the Number cases
    // below also show.
    EXPECT_EQ(nc::linear_move(5.0, -0.00004), "G01 X=5.0000 Y=-0.0000");
    // An integer argument is formatted like a double, so 2 is written as 2.0000.
    EXPECT_EQ(nc::move("G02", 1.23456, 2), "G02 X=1.2346 Y=2.0000");
    EXPECT_EQ(nc::circular_move("G03", 0.5, -1.5, 2.5), "G03 X=0.5000 Y=-1.5000 CR=2.5000");
    // A string coordinate goes in as written ("3"); NaN is written "nan", and 1e16 gets all its
    // digits with no exponent.
    EXPECT_EQ(nc::circular_move("G02", "3", 1e16, kNan), "G02 X=3 Y=10000000000000000.0000 CR=nan");
    // The C angle is wrapped in DC(), and 359.99996 rounds up to 360.0000 rather than being
    // reduced to 0.
    EXPECT_EQ(nc::axis_move(-0.00004, 359.99996), "X=-0.0000 C=DC(360.0000)");
    // The appending form writes the same line, with its line feed.
    std::string lines = "COMPCAD\n";
    // The "COMPCAD\n" seed makes sure a line feed comes before the first appended line, so rfind
    // on the next lines always finds one.
    for (const auto& [x, c] :
         std::initializer_list<std::pair<double, double>>{{-0.00004, 359.99996}, {kNan, 1e16}, {0.00005, 0.00015}}) {
        nc::append_axis_line(lines, x, c);
        // rfind starts at size() - 2 to skip the line feed just appended and find the one before
        // it; +1 then points at the start of the last line.
        EXPECT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1), nc::axis_move(x, c) + "\n");
    }
}

TEST(NcNumber, FourDecimalsAsTheRuntimeWritesThem) {
    struct Case {
        double v;
        const char* text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0.00005, "0.0001"},    // the stored value lies just above the tie
             {0.00015, "0.0001"},    // ... and this one just below it
             {-0.00004, "-0.0000"},  // the sign of a small negative value is kept
             {-0.0, "-0.0000"},
             {1e16, "10000000000000000.0000"},
             {123.45675, "123.4567"},  // stored just below the tie
             {kNan, "nan"},
             {-kNan, "nan"},
             {kInf, "inf"},
             {-kInf, "-inf"},
         }) {
        // The value is streamed on failure, so a wrong case names its input.
        EXPECT_EQ(nc::Number(c.v).text(), c.text) << c.v;
    }
    // A text made by the host goes in as it stands.
    EXPECT_EQ(nc::Number("0.0002").text(), "0.0002");
    // The std::string form keeps the text as written, with no padding to four decimals.
    EXPECT_EQ(nc::Number(std::string("7")).text(), "7");
}

TEST(NcCircularCode, TravelDirectionAndSwap) {
    using nc::Turn;
    struct Case {
        Turn travel;
        bool swap;
        const char* code;
    };
    for (const Case& c : std::initializer_list<Case>{
             {Turn::Clockwise, false, "G02"},
             {Turn::Counterclockwise, false, "G03"},
             {Turn::Clockwise, true, "G03"},
             {Turn::Counterclockwise, true, "G02"},
         }) {
        // swap flips the code chosen from the travel direction, so clockwise gives G02 unswapped
        // and G03 swapped.
        EXPECT_STREQ(nc::circular_code(c.travel, c.swap), c.code);
    }
}

TEST(NcCircularCode, ArcTurnFromTheRecordsAngles) {
    using nc::Turn;
    struct Case {
        double start, end;
        Turn forward;
    };
    for (const Case& c : std::initializer_list<Case>{
             {10, 40, Turn::Counterclockwise},
             {40, 10, Turn::Clockwise},
             {350, 370, Turn::Counterclockwise},  // reduced to 350 and 10: 20 degrees on
             {10, -20, Turn::Clockwise},
             {90, -90, Turn::Counterclockwise},  // exactly -180: counter-clockwise
             {0, 180, Turn::Counterclockwise},
             {0, -179.9, Turn::Clockwise},
             {25, 25, Turn::Counterclockwise},
             {kNan, 10, Turn::Counterclockwise},
         }) {
        EXPECT_EQ(nc::arc_turn(c.start, c.end), c.forward) << c.start << " -> " << c.end;
        // The third argument reverses the result in every case, including the equal-angle and NaN
        // cases that give counterclockwise going forward.
        const Turn back = c.forward == Turn::Clockwise ? Turn::Counterclockwise : Turn::Clockwise;
        EXPECT_EQ(nc::arc_turn(c.start, c.end, true), back) << c.start << " -> " << c.end << " reversed";
    }
}

TEST(NcFraming, ArcProgramOfOneRun) {
    // Zero points (5, 5) and (6, 6), one straight run from (0, 0) to (1, 0).
    std::string text = nc::arc_program_head(4);
    for (const std::string& line :
         {nc::linear_move(5, 5), nc::linear_move(0, 0), nc::linear_move(1, 0), nc::linear_move(6, 6)})
        text += line + "\n";
    text += nc::program_end();
    // The head starts with a line feed and four blanks before its first ';', which stripped_lines
    // would otherwise hide.
    EXPECT_EQ(text.substr(0, 6), "\n    ;");
    EXPECT_EQ(stripped_lines(text),
              (std::vector<std::string>{";********************************", ";以XY坐标系为基准",
                                        ";G03 G02 可能需要根据实际情况调整", ";轨迹程序段数:4",
                                        ";********************************", "G01 X=5.0000 Y=5.0000",
                                        "G01 X=0.0000 Y=0.0000", "G01 X=1.0000 Y=0.0000", "G01 X=6.0000 Y=6.0000",
                                        "RET"}));
}

TEST(NcFraming, PointsModeBlock) {
    // The suffix is the four-decimal text with its '.' replaced by '_', so 300.0 becomes 300_0000,
    // as in the DIA_ label.
    const std::string suffix = nc::label_suffix(nc::Number(300.0).text());
    EXPECT_EQ(suffix, "300_0000");
    std::string text = nc::block_head(suffix);
    // The opening adds the TRANS line and COMPCAD, and the closing adds COMPOF, so the axis moves
    // sit between them.
    text += nc::points_mode_open();
    for (const auto& [x, c] : std::initializer_list<std::pair<double, double>>{{0, 0}, {0.5, 180}, {0, 0}})
        text += nc::axis_move(x, c) + "\n";
    text += nc::points_mode_close();
    text += nc::program_end();
    // The block as built: a line feed first, the head lines indented by eight blanks.
    const std::string head =
        "\n        ;********************************\n        DIA_300_0000:\n        G64 G90 G01\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(stripped_lines(text),
              (std::vector<std::string>{";********************************", "DIA_300_0000:", "G64 G90 G01",
                                        "TRANS X=$AA_IM[X] C=$AA_IM[C]", "COMPCAD", "X=0.0000 C=DC(0.0000)",
                                        "X=0.5000 C=DC(180.0000)", "X=0.0000 C=DC(0.0000)", "COMPOF", "RET"}));
}

TEST(NcFraming, ArcModeBlock) {
    std::string text = nc::block_head("255_5000");
    // The offset's four-decimal text follows a minus in the base-tool line, so -0.00004 yields two
    // minus signs. NEWCONF and TRANSMIT follow.
    text += nc::transmit_open(-0.00004);
    text += nc::linear_move(130, 0) + "\n";
    // Clockwise with no swap selects G02, which matches the expected arc line.
    text += nc::circular_move(nc::circular_code(nc::Turn::Clockwise, false), 0, -130, 130) + "\n";
    text += nc::transmit_close();
    text += nc::program_end();
    EXPECT_EQ(stripped_lines(text),
              (std::vector<std::string>{";********************************", "DIA_255_5000:", "G64 G90 G01",
                                        "$MC_TRANSMIT_BASE_TOOL_1[0]=$AA_IM[X]--0.0000",
                                        "$MC_TRANSMIT_ROT_AX_OFFSET_1=$AA_IM[C]", "NEWCONF", "TRANSMIT",
                                        "G01 X=130.0000 Y=0.0000", "G02 X=0.0000 Y=-130.0000 CR=130.0000", "TRAFOOF",
                                        "RET"}));
}

// Every character at which the host runtime breaks lines ends a comment line, and the next line
// is a comment too: a header text never puts a move before the selector.
TEST(NcFraming, HeaderTextBreaksStayComments) {
    // Each entry is one break sequence; some of them are several UTF-8 bytes long.
    const char* breaks[] = {"\n",   "\r",   "\r\n",     "\v",           "\f",          "\x1c",
                            "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};
    for (const char* brk : breaks) {
        const std::string text = std::string("Cam 7") + brk + "G01 X=999 C=DC(0)";
        // comment_text turns each break into "\n;" but does not prefix the first segment.
        // header_comment adds the rule line and the first ';'.
        EXPECT_EQ(nc::comment_text(text), "Cam 7\n;G01 X=999 C=DC(0)") << text;
        EXPECT_EQ(nc::header_comment(text), ";********************************\n;Cam 7\n;G01 X=999 C=DC(0)") << text;
    }
    // CR LF is one break; CR CR and LF CR are two; other bytes of the same UTF-8 lead stay.
    EXPECT_EQ(nc::comment_text("a\r\r\nb\n\rc"), "a\n;\n;b\n;\n;c");
    EXPECT_EQ(nc::comment_text("\xc2\xb0 \xe2\x80\xa6"), "\xc2\xb0 \xe2\x80\xa6");
    EXPECT_EQ(nc::comment_text("\xe2\x80"), "\xe2\x80");  // cut short: no break
    // The fields are version text, date text, largest diameter, smallest diameter, compensation,
    // step text and count text, as the later selector test shows; a break inside the version text
    // is also turned into a comment line.
    const std::string info = nc::program_info({"1.0\rG01 X=999", "d", 300.0, 280.0, 0.0, "10", "3"});
    EXPECT_NE(info.find(";软件版本:1.0\n;G01 X=999\n"), std::string::npos);
}

TEST(NcFraming, MainProgramHeadAndSelector) {
    // Empty text still gives one bare ';' line, and a trailing break gives a trailing bare ';'.
    EXPECT_EQ(nc::header_comment(""), ";********************************\n;");
    EXPECT_EQ(nc::header_comment("A\nB"), ";********************************\n;A\n;B");
    EXPECT_EQ(nc::header_comment("A\n"), ";********************************\n;A\n;");

    std::string text = nc::header_comment("cam 7");
    text += nc::program_info({"2.1", "2024-05-06 07:08:09", 300.0, 280.0, -0.5, "10", "3603"});
    const double dia[] = {300, 290, 280};
    std::string suffix[3];
    // The labels built here must match the ones the blocks' heads use, since each GOTOF jumps to
    // DIA_<suffix>.
    for (int i = 0; i < 3; ++i) suffix[i] = nc::label_suffix(nc::Number(dia[i]).text());
    // The opening line tests for at least the largest diameter. Each step tests the half-open
    // range between neighbouring diameters, and the closing line sends anything below the smallest
    // to the last block.
    text += nc::selector_open(dia[0], suffix[0]);
    for (int i = 1; i < 3; ++i) text += nc::selector_step(dia[i - 1], dia[i], suffix[i]);
    text += nc::selector_close(dia[2], suffix[2]);
    EXPECT_EQ(text.back(), ' ');  // the first block's line feed follows
    EXPECT_EQ(stripped_lines(text), (std::vector<std::string>{
                                        ";********************************",
                                        ";cam 7",
                                        ";********************************",
                                        ";软件版本:2.1",
                                        ";生成日期:2024-05-06 07:08:09",
                                        ";********************************",
                                        ";砂轮直径范围:300.0000 - 280.0000",
                                        ";砂轮直径补偿:-0.5000",
                                        ";砂轮步距:10",
                                        ";轨迹程序段数:3603",
                                        ";********************************",
                                        ";WHEEL_DIA - 当前砂轮直径",
                                        ";调用此程序前 X C 轴需要移动到起始位置,不需要执行 TRANS 坐标偏移",
                                        ";********************************",
                                        "STOPRE;停止预读",
                                        "IF (WHEEL_DIA>=300.0000) GOTOF DIA_300_0000;",
                                        "IF (WHEEL_DIA<300.0000) AND (WHEEL_DIA>=290.0000) GOTOF DIA_290_0000;",
                                        "IF (WHEEL_DIA<290.0000) AND (WHEEL_DIA>=280.0000) GOTOF DIA_280_0000;",
                                        "IF (WHEEL_DIA<280.0000) GOTOF DIA_280_0000;",
                                    }));
}
