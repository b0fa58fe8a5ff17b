// library.lobetrace: one wheel diameter from the drawing to its NC block. The pieces that the
// operation's stages share.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "binder.hpp"
#include "host_rows.hpp"
#include "camcore/geometry.hpp"
#include "camcore/nc_text.hpp"
#include "camcore/wheel_reach.hpp"
#include "records.hpp"

namespace camgrind::lobetrace {

namespace py = pybind11;
using bind::Call;
// The block stage reports its failures under the main program's write step.
using bind::kWriteStep;

// The arguments of one call, by name.
struct Args {
    py::object dxf_path, save_path, segment_length, points_num, wheel_dia, wheel_dia_fix;
    py::object fit_arc_choice_index, fit_arcs_choice_accuracy, g_code_reverse, if_plot, ui_config_name;
};

// The values derived from the arguments before any work.
struct Derived {
    bool points_mode = true;     // fit_arc_choice_index == 0
    py::object points_num_real;  // points_num, or 3600 in arc mode
    py::object max_error;        // 0.0001 * fit_arcs_choice_accuracy
    std::string wheel_dia_str;   // the diameter's label suffix
};

// What check_drawing checked: the contour, in travel order (joined from the drawn entities with
// their exact ends, a LINE's end point, which the reader's samples leave out, included; or the
// points in polar order; empty where the points could not be checked), and the hollows the
// wheel of the road's radius leaves on it, camcore::wheel_reach(chain, radius), where the wheel
// was measured.
struct CheckedDrawing {
    std::vector<camcore::Point> chain;
    bool wheel_measured = false;
    std::vector<camcore::ReachPocket> hollows;

    // The hollows, where the checks measured them on the chain; null where they did not.
    const std::vector<camcore::ReachPocket>* measured_hollows() const {
        return !chain.empty() && wheel_measured ? &hollows : nullptr;
    }
};

// The arrays of the ground path that the later stages read.
struct GroundPath {
    py::object points_orignal;       // as read, near-zero y values zeroed by the first sort
    py::object points_orignal_sort;  // the contour, ordered clockwise
    // The six arrays of the final clockwise sort, closed by a repeat of the first row.
    py::object final_points, distances, angles, distance_diffs_from_first, distance_diffs, angle_diffs;
    // The wheel's radius, (wheel_dia + wheel_dia_fix) / 2, derived once for every stage that
    // measures the wheel; nothing where the host's values give no number.
    std::optional<double> wheel_radius;
    CheckedDrawing checked;  // what check_drawing checked
    py::object run;          // the offset samples the wheel-centre path was smoothed through
    py::object smooth;       // the wheel-centre path the rows are resampled from
};

// A host sequence of numbers read by index, each element as NC text: a float64 numpy vector is
// read natively, anything else through the host's own indexing.
class NumberColumn {
public:
    explicit NumberColumn(py::object seq);
    camcore::nc::Number operator[](std::size_t i) const;
    // The values themselves when the column is a contiguous float64 vector of at least `n`
    // elements, else null.
    const double* native(std::size_t n) const;

private:
    py::object seq_;
    const char* data_ = nullptr;  // set for a float64 vector
    py::ssize_t stride_ = 0;
    std::size_t size_ = 0;
};

// str(save_path) + name, as the host's text (whatever characters save_path holds).
py::str output_path(const Args& a, const std::string& name);

// Refuses (ValueError) a drawing that is not one closed contour around the origin, and a wheel
// of radius `radius` (wheel_radius_of) that cannot reach the contour, given what load_dxf_curve
// returned; prints a line where the drawing declares a unit other than millimetres. Returns what
// it checked.
CheckedDrawing check_drawing(const Args& a, const py::object& read, std::optional<double> radius);

// The contour the stages after the checks measure against: the chain check_drawing checked, or,
// where it checked none, the rows of `points` (held in `held`); false where those are no rows.
bool checked_contour(const CheckedDrawing& checked, const py::object& points, bind::HostRows& held,
                     camcore::PointSpan& contour);

// The wheel's radius, (wheel_dia + wheel_dia_fix) / 2; nothing where the host's values give no
// number (the offset then reports them).
std::optional<double> wheel_radius_of(const Args& a);

// The material a wheel may leave on the contour and still count as fitting: the core's limit.
using camcore::kMaxMaterial;

// `offset`, the contour's offset at `distance` (generate_contour_points), with the stretches where
// it turns sharply from one sample to the next sampled again, finer; `offset` itself when it
// turns gently everywhere.
py::object finer_at_sharp_turns(const Call& c, const py::object& contour, const py::object& distance,
                                const py::object& offset);

// The resampled `rows` of the closed `path` with rows of the path added where it turns tightly
// between two of them (arc mode), on either side of a row where the rows turn sharply (a corner
// the path's own points barely resolve) and, on a path through the kinks of an untangled offset
// (`kinked`), about every sharp kink; `rows` itself when nothing is added.
py::object with_rows_at_tight_turns(const py::object& path, const py::object& rows, bool kinked);

// `smooth`, the closed spline through the offset run `path` (smooth_curve), or where the run
// crosses itself or stalls and that spline cuts into `contour` deeper than kMaxMaterial there, the
// spline through the run untangled (its loops cut out, its crowded rows thinned, its kinks given
// points): the wheel-centre path the wheel of radius `radius` can take (`smooth` where there is
// no radius).
py::object untangled_smooth(const Call& c, const py::object& contour, std::optional<double> radius,
                            const py::object& path, const py::object& smooth, const py::object& segment_length);

// `rows` of the path of the wheel of radius `radius` round the contour (smoothed through the offset
// samples `run`) kept clear of it (camcore::clear_of_contour); `rows` itself when no row lies
// deeper than camcore::kMaxRowDepth, or there is no radius. The contour is the chain
// check_drawing checked, with the hollows it measured for this wheel, or the points `contour`
// where it checked none.
py::object clear_of_contour(const CheckedDrawing& checked, const py::object& contour, std::optional<double> radius,
                            const py::object& run, const py::object& rows);

// The point DXF files, the point listing and the comparison report of one diameter.
void write_point_diagnostics(const Call& c, const Args& a, const Derived& d, const GroundPath& g);

// The arc HTML report and, at the full level, the arc DXF and the arc information text.
void write_arc_reports(const Call& c, const Args& a, const Derived& d, const GroundPath& g, const py::object& arcs,
                       const py::object& failed_intervals);

// Points mode: prints a note where the straight X and C moves between two rows of the block cut
// deeper into the cam than kMaxMaterial, with the depth and the smallest points_num that keeps
// them within it (camcore::row_motion_depth, camcore::rows_within). The block stays as it is.
void note_row_motion(const Args& a, const Derived& d, const GroundPath& g);

// Refuses (ValueError) the wheel where the wheel-centre path the rows are resampled from (g.smooth)
// leaves more than kMaxMaterial on a point of a hollow the wheel fits (camcore::material_hollows,
// camcore::material_left): the spline passes above the hollow's narrow bottom, and no count of
// rows or fit of arcs reaches it. Nothing is written before.
void refuse_material_left(const Args& a, const GroundPath& g);

// The block text and its motion-line count: the dia_result pair. Runs unwrapped; the caller
// wraps it.
py::tuple build_block(const Call& c, const Args& a, const Derived& d, const GroundPath& g);

// True when the diagnostic level is full: exactly the text "full".
bool full_level(const Args& a);

}  // namespace camgrind::lobetrace
