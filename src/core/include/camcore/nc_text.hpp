// NC text in the controller's language: motion lines, circular moves and their codes, and the
// framing of the arc program, the diameter blocks and the main program with its diameter
// selector. Texts come back without their line feed unless a function says otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "camcore/path_records.hpp"

namespace camcore::nc {

// A number as it goes into NC text. Made from a double it is the four-decimal text of the
// host runtime's format(v, ".4f") (correctly rounded, "-0.0000" kept, "nan" and "inf" as the
// runtime spells them); made from a text it is that text as it stands, for values whose text
// the host makes itself (an integer, a Decimal, a value of a type of its own).
class Number {
public:
    Number() = default;  // the empty text
    Number(double v);
    // Any other arithmetic value, as the double it converts to (so a literal 0 is a number).
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    Number(T v) : Number(static_cast<double>(v)) {}
    Number(std::string text) : text_(std::move(text)) {}
    Number(const char* text) : text_(text) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A point as it goes into NC text.
struct XY {
    Number x;
    Number y;
};

// ";" and 32 asterisks: the rule line of every comment frame.
std::string_view rule();

// ---------------------------------------------------------------- motion lines

// "<code> X=<x> Y=<y>".
std::string move(std::string_view code, const Number& x, const Number& y);
// "G01 X=<x> Y=<y>".
std::string linear_move(const Number& x, const Number& y);
// "<code> X=<x> Y=<y> CR=<radius>": a circular move given by its end point and radius (the
// shorter arc of that radius).
std::string circular_move(std::string_view code, const Number& x, const Number& y, const Number& radius);
// "X=<x> C=DC(<c>)": a move of the X axis and of the rotary C axis by the shorter way.
std::string axis_move(const Number& x, const Number& c);

// axis_move(x, c) and its line feed appended to `out`: for blocks of thousands of moves.
void append_axis_line(std::string& out, double x, double c);

// ---------------------------------------------------------------- circular codes

enum class Turn { Clockwise, Counterclockwise };

// The direction in which an arc is travelled, from its start and end angles in degrees
// (counter-clockwise from +X): clockwise when (end mod 360 - start mod 360) mod 360 lies
// strictly above 180, each remainder floored as the runtime's `%` takes it. So a sweep strictly
// between -180 and 0 is clockwise, one from 0 to 180 or of exactly -180 counter-clockwise, and
// NaN angles give counter-clockwise. `reversed`: the arc is travelled from its end to its start.
Turn arc_turn(double start_angle, double end_angle, bool reversed = false);

// "G02" for clockwise travel and "G03" for counter-clockwise, or the other way round when
// `swap_codes`.
const char* circular_code(Turn travel, bool swap_codes);

// ---------------------------------------------------------------- fitted paths

// One segment of a chained path as the program moves along it: a line to its end, or an arc to
// its end with its radius, the direction of the arc as fitted (from its start and end angle) and
// whether the path travels it from its end to its start.
struct Move {
    PieceKind kind = PieceKind::Line;
    XY end;
    Number radius;                       // arcs only
    Turn turn = Turn::Counterclockwise;  // arcs only
    bool reversed = false;               // arcs only
};

// The direction in which a path travels an arc fitted in direction `turn`.
Turn travel(Turn turn, bool reversed);

// The motion lines of a path, each with its line feed: a straight move to `from`, one to the
// path's `start`, then per segment a straight move to the end of a line or the circular move to
// the end of an arc (the code of its travel, see circular_code), and a straight move to `to`:
// path_motion_lines(moves.size()) lines.
std::string path_motion(const XY& from, const XY& start, const std::vector<Move>& moves, const XY& to, bool swap_codes);

// The motion lines of a path of `moves` segments: the segments framed by the three straight moves
// to `from`, to `start` and to `to`.
constexpr std::size_t path_motion_lines(std::size_t moves) { return moves + 3; }

// The information text of a fitted path: the title, the straight pieces (when there are any)
// and the arcs, each with its values as written.
struct LineText {
    XY start, end;
};
struct ArcText {
    XY start, end, start_smoothed, end_smoothed;
    Number radius;
    XY center;
    Number start_angle, end_angle;
};
std::string arc_info(const std::vector<LineText>& lines, const std::vector<ArcText>& arcs);

// One line of the point listing of a path, for its row `row`, with its line feed: the point, its
// polar radius and angle, the radius less the first row's, and the differences from the row
// before.
struct ListingRow {
    XY point;
    Number distance, angle, distance_from_first, distance_diff, angle_diff;
};
std::string listing_line(std::size_t row, const ListingRow& values);

// ---------------------------------------------------------------- arc program

// The comment head of an arc program of `motion_lines` motion lines: a line feed, then the rule,
// the reference-system and code notes, the count and the rule again, each line indented by four
// blanks; four blanks begin the next line.
std::string arc_program_head(std::size_t motion_lines);

// "RET\n": the end of a program or block.
std::string_view program_end();

// The arc program of a path: its head, the motion lines of path_motion (from and to the
// machine's zero points), in which a clockwise arc is written G03 (the head asks the operator to
// check the codes on the machine), and RET.
std::string arc_program(const XY& from, const XY& start, const std::vector<Move>& moves, const XY& to);

// ---------------------------------------------------------------- diameter blocks

// A wheel diameter's label suffix: its four-decimal text with every "." made "_" (300.0000
// gives 300_0000).
std::string label_suffix(std::string_view four_decimals);

// The head of one diameter's block: a line feed, the rule, "DIA_<suffix>:" and "G64 G90 G01",
// each indented by eight blanks; eight blanks begin the next line.
std::string block_head(std::string_view suffix);

// Points mode: the set-up lines before the axis moves and the closing line after them, each
// with its line feed.
std::string_view points_mode_open();
std::string_view points_mode_close();

// The points-mode moves of a block: the set-up, one axis_move line per row (X the row's value of
// `x`, C of `c`) and the closing line. From the values themselves, or from their texts.
std::string points_moves(const double* x, const double* c, std::size_t rows);
struct AxisValues {
    Number x, c;
};
std::string points_moves(const std::vector<AxisValues>& rows);

// Arc mode: the polar-transformation set-up for a path starting at x = `x0`, and the closing
// line, each line with its line feed.
std::string transmit_open(const Number& x0);
std::string_view transmit_close();

// The arc-mode moves of a block: the set-up for a path whose first row is `first`, the motion
// lines of path_motion from `first` to `last`, and the closing line.
std::string transmit_moves(const XY& first, const XY& start, const std::vector<Move>& moves, const XY& last,
                           bool swap_codes);

// ---------------------------------------------------------------- main program

// Host text made comment text: every line break in it (LF, CR, CR LF, and the other characters
// at which the host runtime splits lines: VT, FF, FS, GS, RS, NEL, U+2028 and U+2029; UTF-8)
// becomes a line feed followed by ";", so each of its lines stays a comment whatever a controller
// or the leading-white-space strip takes for a line end.
std::string comment_text(std::string_view text);

// The comment lines of the host's header text: the rule, then ";" + each line of `text` (split
// at every line break of comment_text; an empty text is one empty line), joined by line feeds,
// no final one.
std::string header_comment(std::string_view text);

// The program's information lines, each after a line feed and indented by four blanks: a
// rule, the software version and the date, a rule, the diameter range, the diameter
// compensation, the diameter step and the motion-line count. No line feed at the end.
struct ProgramInfo {
    std::string version;  // as the host writes it (its line breaks made comment lines)
    std::string date;
    Number largest;
    Number smallest;
    Number compensation;
    std::string step;          // as the host writes it
    std::string motion_lines;  // as the host writes it
};
std::string program_info(const ProgramInfo& info);

// The selector's opening: the WHEEL_DIA comment frame, the pre-read stop, and the jump of every
// wheel of at least `largest` to its block; lines indented by four blanks, four blanks after.
std::string selector_open(const Number& largest, std::string_view suffix);

// The jump of a wheel below `upper` and at least `lower` to the block of `lower`, with its line
// feed.
std::string selector_step(const Number& upper, const Number& lower, std::string_view suffix);

// The jump of a wheel below `smallest` to its block, on a line of its own after a line feed;
// four blanks after.
std::string selector_close(const Number& smallest, std::string_view suffix);

}  // namespace camcore::nc
