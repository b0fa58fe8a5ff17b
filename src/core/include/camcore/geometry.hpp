// Plain geometry types of the core.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace camcore {

// One (x, y) point. Laid out as two doubles, so a C-contiguous N x 2 float64 array is an
// array of Points.
struct Point {
    double x;
    double y;
};
static_assert(sizeof(Point) == 2 * sizeof(double), "Point must be two packed doubles");

// Equal when both coordinates are (IEEE: -0 equals 0, a NaN equals nothing), as numpy's
// array_equal compares two rows.
inline bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Point& a, const Point& b) { return !(a == b); }
inline Point operator+(const Point& a, const Point& b) { return Point{a.x + b.x, a.y + b.y}; }
inline Point operator-(const Point& a, const Point& b) { return Point{a.x - b.x, a.y - b.y}; }

// A circle: a fitted arc's, or one drawn through points.
struct Circle {
    Point centre{};
    double radius = 0.0;
};

// The cross product of two directions: positive when v points to the left of u.
inline double cross(const Point& u, const Point& v) { return u.x * v.y - u.y * v.x; }

// The signed angle from direction u to direction v, radians, counter-clockwise positive; 0 when
// either has no length.
inline double turn_angle(const Point& u, const Point& v) { return std::atan2(cross(u, v), u.x * v.x + u.y * v.y); }

// The turn of the path a -> b -> c at b: from the step that arrives to the step that leaves.
inline double turn_through(const Point& a, const Point& b, const Point& c) { return turn_angle(b - a, c - b); }

// A read-only run of points (a row range of a path).
struct PointSpan {
    const Point* data = nullptr;
    std::size_t size = 0;

    const Point& operator[](std::size_t i) const { return data[i]; }
    const Point* begin() const { return data; }
    const Point* end() const { return data + size; }
    PointSpan sub(std::size_t first, std::size_t count) const { return PointSpan{data + first, count}; }
};

// Euclidean distance, as numpy's norm of the difference of two rows computes it.
inline double distance(const Point& a, const Point& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

inline PointSpan span_of(const std::vector<Point>& v) { return PointSpan{v.data(), v.size()}; }

// The point of the segment from a to b nearest to p (a where the segment has no length).
inline Point nearest_on_segment(const Point& p, const Point& a, const Point& b) {
    const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
    return Point{a.x + t * ex, a.y + t * ey};
}

// Twice the signed area of the closed polygon: positive where it runs counter-clockwise.
inline double twice_area(PointSpan polygon) {
    if (polygon.size == 0) return 0.0;
    double s = cross(polygon[polygon.size - 1], polygon[0]);
    for (std::size_t i = 0; i + 1 < polygon.size; ++i) s += cross(polygon[i], polygon[i + 1]);
    return s;
}

}  // namespace camcore
