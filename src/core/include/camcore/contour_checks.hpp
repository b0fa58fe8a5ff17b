// What a drawing must be before a wheel path is made from it: one closed contour around the
// origin (the cam's rotation axis) that every ray from the origin meets once. The reader
// records, beside the sampled points, what each drawn entity gave (DrawingReport); the checks
// here work on that record and on the points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// ---------------------------------------------------------------- what the reader records

// How an entity's points run: an open run from `start` to `end` (a LINE, an ARC, an open
// polyline or spline; its ends may coincide), a closed figure (a CIRCLE, a closed polyline), or
// a lone point.
enum class EntityShape { Run, Closed, Point };

struct DrawnEntity {
    std::string type, layer, handle;
    std::size_t first = 0, last = 0;  // its rows [first, last) of the drawing's points
    EntityShape shape = EntityShape::Run;
    Point start{}, end{};  // a run's exact ends (a point: its location)
    // The length of the straight piece that ends at `start` / `end` (a LINE, a straight polyline
    // edge); 0 where the run ends curved.
    double start_step = 0.0, end_step = 0.0;
    std::optional<double> radius;  // ARC and CIRCLE: the radius as drawn
};

struct DrawingReport {
    std::vector<DrawnEntity> entities;                         // the contour entities, in drawing order
    std::vector<std::pair<std::string, std::size_t>> skipped;  // other entity types and their counts
    std::optional<long long> insunits;                         // the header's $INSUNITS
};

// "ARC 2F (layer 0)"
std::string entity_name(const DrawnEntity& e);

// The name of the unit a drawing declares by $INSUNITS when it is not millimetres ("inches",
// "metres", "US survey feet", ...; "an unknown unit" for a code DXF does not define), for the note
// that the coordinates are taken as millimetres all the same; empty for millimetres (4) and for a
// drawing without a unit (0).
std::string non_millimetre_unit(long long insunits);

// ---------------------------------------------------------------- one check each

// The number of distinct points, counted up to `enough`.
std::size_t distinct_points(PointSpan points, std::size_t enough = 3);

// Entities whose drawn radius is not greater than 0 (a CIRCLE or ARC of radius 0 or below).
std::vector<std::size_t> nonpositive_radii(const std::vector<DrawnEntity>& entities);

// The drawn entities joined end to end into the contour. Ends closer than `tolerance` meet,
// nearest first (equally near: the pair of lower end numbers, an entity's start counting before
// its end); an end left over beside others is a branch. The contour is the largest group of
// joined entities (most entities; a lone CIRCLE or a point only where nothing else is drawn);
// everything else is stray. An open contour may have one opening, bridged straight, where it is no
// wider than 1.5 times the straight piece ending at either side of it and than 1 % of the
// contour's length: the missing closing edge of a polyline. The ends are paired through a spatial
// index, so the cost is about linear in the entities whatever their layout. Raises a Value error
// for an entity whose rows lie outside `points`.
struct ContourEnd {
    std::size_t entity = 0;
    bool at_end = false;  // the entity's end, else its start
};
struct ContourGap {
    Point a{}, b{};
    ContourEnd from, to;
    double width = 0.0;
};
struct Branch {
    Point at{};
    std::vector<std::size_t> entities;  // three or more meeting there
};
struct ContourJoin {
    std::vector<std::size_t> contour;  // its entities in travel order
    std::vector<std::size_t> strays;   // every other entity, in drawing order
    std::vector<Branch> branches;
    std::vector<ContourGap> gaps;  // openings not bridged, widest first
    bool bridged = false;          // the one opening that is bridged
    std::vector<Point> chain;      // the contour's points in travel order (closing edge implied)
};
ContourJoin join_contour(const std::vector<DrawnEntity>& entities, PointSpan points, double tolerance);

// How the closed chain lies about the origin. Folds: a ray from the origin meets the chain more
// than once (a point of it turned back about the origin from the farthest angle reached before
// it, farther than `tolerance` from the point that reached it, or more than one winding).
struct Enclosure {
    enum class Kind { Encloses, Outside, Through, Folds } kind = Kind::Encloses;
    int orientation = 1;      // +1 counter-clockwise, -1 clockwise
    double fold_angle = 0.0;  // Folds: the polar angle of such a ray, radians counter-clockwise from +X in [0, 2 pi)
    double distance = 0.0;    // Outside: the origin's distance from the contour
};
Enclosure polar_enclosure(PointSpan chain, double tolerance);

// Points of unknown order (a contour read by another reader) in counter-clockwise polar order
// about the origin, the nearer first for equal angles; a point that repeats the one before it
// (to within rounding: pieces that meet give their meeting point twice) is left out.
std::vector<Point> polar_order(PointSpan points);

}  // namespace camcore
