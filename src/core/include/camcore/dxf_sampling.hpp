// Turning the geometry of DXF drawing entities into contour points: straight and circular
// pieces, polyline bulges, and splines with their length estimate.
//
// Every sampler appends to `out`. Line and arc pieces leave their end point out, so that
// consecutive pieces of one path do not repeat their joints; splines keep both ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "camcore/bspline.hpp"
#include "camcore/contour_checks.hpp"
#include "camcore/errors.hpp"
#include "camcore/geometry.hpp"

namespace camcore {

// Receives the lines an import prints (warnings, the length estimator's notes).
using MessageSink = std::function<void(const std::string&)>;

// Most points one drawing may give. 2e7 rows are 320 MB, hundreds of times any contour; a
// mistyped coordinate or radius must not make gigabytes.
constexpr std::size_t kMaxDrawingPoints = 20'000'000;

// Raised by a sampler whose piece would take the drawing past kMaxDrawingPoints, before anything
// is allocated for it; the reader names the entity.
class TooManyPoints : public Error {
public:
    explicit TooManyPoints(const std::string& message) : Error(ErrorKind::Value, message) {}
};

// Where a sampler's points go: appended to a vector, or only counted. Counting runs every check
// of the sampling (counts that are no number, the room within kMaxDrawingPoints, the warnings)
// and makes no point, so that a drawing the checks refuse is refused before anything is sampled.
class PointOutput {
public:
    explicit PointOutput(std::vector<Point>& points) : points_(&points) {}
    // Counts from 0.
    PointOutput() = default;

    bool counting() const { return points_ == nullptr; }
    // The points so far (counted ones included).
    std::size_t size() const { return points_ != nullptr ? points_->size() : counted_; }
    // Makes room for `more` points, refusing a drawing that would pass kMaxDrawingPoints.
    void make_room(double more);
    // Counts `n` points that are not made, of a piece `length` long.
    void count(std::size_t n, double length) {
        counted_ += n;
        length_ += length;
    }
    // The length of the pieces counted so far.
    double length() const { return length_; }
    void push_back(Point p) { points_->push_back(p); }

private:
    std::vector<Point>* points_ = nullptr;
    std::size_t counted_ = 0;
    double length_ = 0.0;
};

// ceil(length / segment_length) points from `start` towards `end`, evenly spaced, end left out.
// A piece of length 0 gives none.
void add_line_points(Point start, Point end, double segment_length, PointOutput& out);
void add_line_points(Point start, Point end, double segment_length, std::vector<Point>& out);

// Counter-clockwise arc from `start_angle` to `end_angle` (radians, each reduced into [0, 2pi)
// first, so the sweep lies in [0, 2pi)). At least 2 points, end left out. Nothing for a radius or
// an unreduced sweep below 1e-10.
void add_arc_points(Point center, double radius, double start_angle, double end_angle, double segment_length,
                    PointOutput& out);
void add_arc_points(Point center, double radius, double start_angle, double end_angle, double segment_length,
                    std::vector<Point>& out);

// Clockwise arc from `start_angle` down to `end_angle` (radians, taken as they are, start above
// end). Same counts and exclusions as the counter-clockwise form.
void add_arc_points_cw(Point center, double radius, double start_angle, double end_angle, double segment_length,
                       PointOutput& out);
void add_arc_points_cw(Point center, double radius, double start_angle, double end_angle, double segment_length,
                       std::vector<Point>& out);

// An ARC entity: angles in degrees, counter-clockwise. Angles that differ by a non-zero multiple
// of 360 degrees are the full circle from the start angle. With `mirrored` the angles are those
// of an object coordinate system whose x axis is world -x (see is_flipped_extrusion); `center`
// is in world coordinates either way.
void add_arc_entity_points(Point center, double radius, double start_deg, double end_deg, bool mirrored,
                           double segment_length, PointOutput& out);
void add_arc_entity_points(Point center, double radius, double start_deg, double end_deg, bool mirrored,
                           double segment_length, std::vector<Point>& out);

// The two ends of that ARC in world coordinates, in the order add_arc_entity_points runs from
// one to the other.
std::pair<Point, Point> arc_entity_ends(Point center, double radius, double start_deg, double end_deg, bool mirrored);

// A CIRCLE entity: four counter-clockwise quarters starting at the angle 0.
void add_circle_points(Point center, double radius, double segment_length, PointOutput& out);
void add_circle_points(Point center, double radius, double segment_length, std::vector<Point>& out);

// Centre, radius and angles (radians) of the arc a bulged polyline piece stands for. A positive
// bulge gives end_angle above start_angle, a negative one start_angle above end_angle.
struct BulgeArc {
    Point center;
    double radius;
    double start_angle;
    double end_angle;
};

// A zero sagitta, or a radius that is not finite and positive, gives radius 0 (a piece that adds
// no point); the latter also sends a warning line to `warn`.
BulgeArc bulge_to_arc(Point start, Point end, double bulge, const MessageSink& warn);

struct PolylineVertex {
    double x;
    double y;
    double bulge;  // of the piece that starts at this vertex
};

// The pieces between consecutive vertices, moved by `offset`, and for a closed polyline the piece
// from the last vertex back to the first with the last vertex's bulge.
void add_polyline_points(const std::vector<PolylineVertex>& vertices, bool closed, Point offset, double segment_length,
                         PointOutput& out, const MessageSink& warn);
void add_polyline_points(const std::vector<PolylineVertex>& vertices, bool closed, Point offset, double segment_length,
                         std::vector<Point>& out, const MessageSink& warn);

// How the points of that polyline run, for the drawing checks: closed, or a run between its first
// and last vertex (moved by `offset`) with the lengths of its first and last edge where they are
// straight. Fewer than two vertices give a run that goes nowhere.
void describe_polyline(const std::vector<PolylineVertex>& vertices, bool closed, Point offset, DrawnEntity& rec);

// True for an extrusion direction (0, 0, -1): the entity's x axis then points along world -x.
bool is_flipped_extrusion(double x, double y, double z);

// ---------------------------------------------------------------- splines

// Length of the polyline through the curve points at u = 0, 1/n, ..., 1.
double polyline_length(const BSplineCurve& curve, std::size_t n);

// Measures with min_points steps, then with ever doubled counts (capped at max_points) until the
// relative change falls below `tolerance` or max_iterations have run. Prints one line to `print`
// on how it ended.
double estimate_curve_length(const BSplineCurve& curve, const MessageSink& print, std::size_t min_points = 100,
                             std::size_t max_points = 100000, double tolerance = 1e-6, int max_iterations = 20);

// int(length / segment_length) + 1 points at equal parameter steps, both ends included, for a
// curve of the given (estimated) length; a curve shorter than segment_length gives its two end
// points.
void add_spline_points(const BSplineCurve& curve, double length, double segment_length, PointOutput& out);
// The same with the length estimated first (estimate_curve_length, which prints to `print`).
void add_spline_points(const BSplineCurve& curve, double segment_length, std::vector<Point>& out,
                       const MessageSink& print);

}  // namespace camcore
