// What the road refuses before it makes anything, in the order it refuses it: a drawing that is
// not one closed contour around the origin (the cam's rotation axis), one whose numbers the road
// cannot compute with or whose samples would be beyond any machine, and a wheel that cannot
// reach the contour. Each verdict names its refusal and carries the numbers that say where and
// how much; the binding writes the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/geometry.hpp"
#include "camcore/wheel_reach.hpp"

namespace camcore {

// Coordinates up to this size keep every square, product and length the road forms (the origin
// check, the offset's normals, the spline's chord lengths) within the range of doubles.
constexpr double kMaxCoordinate = 1e100;
// A contour smaller than this across has sample steps whose squares fall below that range.
constexpr double kMinExtent = 1e-100;
// A point farther from the origin than this many times the median distance of the contour's
// points is not part of a cam (a cam's nose lies a few times its base radius out).
constexpr double kFarFactor = 1000.0;
// The most rows of the contour the road fits its splines through and resamples (each costs it some
// 300 bytes), and the most samples it may take along the wheel-centre path (the offset's and the
// closed spline's, some 15 bytes each, as many as a drawing may give): a few gigabytes at most.
constexpr double kMaxContourSamples = 5.0e6;
constexpr double kMaxPathSamples = static_cast<double>(kMaxDrawingPoints);
// The fewest rows of the offset run the road smooths: the closed spline through them is a cubic
// (splprep's k = 3), which needs more rows than its degree; with fewer the offset's own normals
// already come out NaN (the first row repeated at the end leaves two distinct rows).
constexpr double kMinOffsetSamples = 4.0;
// Most entities a message names one by one.
constexpr std::size_t kNamedEntities = 10;

// The tolerance within which the drawing's pieces join: the segment length, or 0 where that is
// no positive finite number (the road's own steps then say what is wrong with it).
double joining_tolerance(double segment_length);

// ---------------------------------------------------------------- the drawing

enum class DrawingRefusal {
    None,
    NoEntities,          // a reading without contour entities
    NoPoints,            // another reader's empty array
    NonpositiveRadius,   // `flat`
    TooFewPoints,        // `distinct`
    TooLarge,            // `point` has a coordinate beyond kMaxCoordinate
    TooSmallForSegment,  // the box `lo`..`hi` lies within one segment length across
    TooSmall,            // the box `lo`..`hi` is less than kMinExtent across
    Branches,            // `join`
    Strays,              // `join`
    Gaps,                // `join`
    FarPoint,            // `point`, `distance` from the origin, `median` the median distance
    Through,             // `enclosure`
    Outside,             // `enclosure`
    Folds,               // `enclosure`
    TooManySamples,      // `length` of the contour, `samples` the road would take beyond `limit`
                         // (kMaxContourSamples where `on_contour`, else kMaxPathSamples)
    TooFewSamples,       // `length` of the contour, `samples` of the offset run below `limit`
                         // (kMinOffsetSamples)
};

struct DrawingVerdict {
    DrawingRefusal refusal = DrawingRefusal::None;
    double tolerance = 0.0;  // the joining tolerance
    std::vector<std::size_t> flat;
    std::size_t distinct = 0;
    Point point{}, lo{}, hi{};
    double distance = 0.0, median = 0.0;
    ContourJoin join;  // its chain moved to `chain`
    Enclosure enclosure;
    double length = 0.0, samples = 0.0, limit = 0.0;
    bool on_contour = false;
    std::vector<Point> chain;  // the contour in travel order
};

// The drawing read as `points` (with `report`, the reader's record, where the road's own reader
// read it; null for another reader's points, which get the checks that need only points), for
// the segment length and a wheel of radius `wheel_radius` (0 where unknown). Where a record
// shows drawn pieces, the contour is joined from them; else its points are taken in polar order.
DrawingVerdict drawing_verdict(const DrawingReport* report, PointSpan points, double segment_length,
                               double wheel_radius);

// Whether another reader's points can be checked as a drawing: every coordinate a finite number
// (the road's own steps say what is wrong with others).
bool checkable_points(PointSpan points);

// A point of `points` farther from the origin than kFarFactor times their median distance from
// it (the farthest); `distance` 0 where there is none.
struct FarPoint {
    Point at{};
    double distance = 0.0, median = 0.0;
};
FarPoint far_point(PointSpan points);

// The samples the road takes for a contour `chain`: its rows, the offset's samples
// (offset_parameter_step) and the wheel-centre path's at the segment length, about the contour's
// length and a turn of the wheel's radius long.
struct RoadSamples {
    double length = 0.0;  // the contour's, closed
    double contour = 0.0, offset = 0.0, path = 0.0;
};
RoadSamples road_samples(PointSpan chain, double segment_length, double wheel_radius);

// The fewest rows the road's contour can have where the drawing's `entities` drawn entities gave
// `points` rows and none lies beside the contour (a drawing with strays is refused before its
// samples are counted): joined end to end, each piece leaves out at most two of its rows, where
// it meets the piece before it and the one after it (join_contour's chain).
double fewest_contour_rows(double points, std::size_t entities);

// Whether the road refuses a drawing for its samples along the contour (more than `limit`, the
// road's kMaxContourSamples) whatever its pieces' joins take, known from the reader's count of
// its rows before any is made: never where the segment length gives no joining tolerance (the road
// then counts none).
bool beyond_contour_samples(double points, std::size_t entities, double segment_length,
                            double limit = kMaxContourSamples);

// The rows of the offset run the road makes of the contour's `points` (the rows as read, in any
// order) at the segment length: it orders them clockwise by polar angle (sort_points, which
// first sets y values near 0 to 0), resamples them to one row fewer at equal steps along the
// closed path (redistribute_points_equally: the first row comes again at the end) and offsets
// that at int(1 / offset_parameter_step) + 1 steps of the spline's parameter. Never below
// int(1 / segment_length) + 1.
double offset_run_samples(PointSpan points, double segment_length);

// The stray entities beside the contour, counted by layer and type: the layers the contour is
// drawn on first, each with the entities of each type named up to `named`; then every other
// layer, in the order its first stray comes, with a count per type.
struct StrayKind {
    std::string type;
    std::size_t count = 0;
    std::vector<std::size_t> named;  // on a layer of the contour
};
struct StrayLayer {
    std::string layer;
    bool contours = false;  // the contour is drawn on it
    std::vector<StrayKind> kinds;
};
std::vector<StrayLayer> tally_strays(const std::vector<DrawnEntity>& entities, const ContourJoin& join,
                                     std::size_t named = kNamedEntities);

// ---------------------------------------------------------------- the wheel

// Whether a wheel of radius `radius` (compensation `fix` included) reaches the contour `chain`
// leaving at most kMaxMaterial anywhere. Where not: its deepest hollow and what makes it, the
// largest radius that fits (no larger than the corner of that hollow lets in), the largest wheel
// diameter that fits with `fix` (floored to 4 decimals; 0 or below where none fits), and the
// hollow that sets that wheel where it is another than the deepest one.
struct WheelVerdict {
    std::vector<ReachPocket> pockets;  // every hollow the wheel leaves: wheel_reach(chain, radius)
    bool fits = true;
    ReachPocket worst;
    Concavity cause;
    double fitting = 0.0;
    double largest = 0.0;
    bool set_elsewhere = false;
    ReachPocket limit;
    Concavity limit_cause;
};
WheelVerdict wheel_verdict(PointSpan chain, double radius, double fix);

// The fewest decimals, at least `least`, with which `value` reads above `limit` written with
// `least` decimals: a depth just above the limit never reads as the limit itself.
int decimals_above(double value, double limit, int least);

}  // namespace camcore
