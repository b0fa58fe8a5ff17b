// Drawings as the road's reader records them, made in the core's tests without a DXF file.
#pragma once

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/numeric.hpp"

namespace camtest {

using camcore::DrawnEntity;
using camcore::EntityShape;
using camcore::Point;

// Default sampling step for lines, circles and polylines, the fixed step for arcs, and the default
// tolerance of join.
inline constexpr double kStep = 0.01;

// A drawing as the reader records it: the entities' points one after the other, each entity
// with its rows, ends and shape.
struct Drawing {
    std::vector<Point> points;
    std::vector<DrawnEntity> entities;
    std::string layer = "0";  // of the entities added next

    // Stamps the entity with the current layer, a handle made from the entity count plus 0x20 in
    // decimal (the first entity gets "32"), and its first row at the current end of points. The
    // returned reference stays valid only until the next entity is pushed, so each builder fills
    // it in and calls done before adding another.
    DrawnEntity& add(const std::string& type, EntityShape shape) {
        DrawnEntity e;
        e.type = type;
        e.layer = layer;
        e.handle = std::to_string(entities.size() + 0x20);
        e.shape = shape;
        e.first = points.size();
        entities.push_back(e);
        return entities.back();
    }
    // Closes the last entity's rows as the half-open range [first, last); needs at least one
    // entity.
    void done() { entities.back().last = points.size(); }

    void line(Point a, Point b, double step = kStep) {
        DrawnEntity& e = add("LINE", EntityShape::Run);
        camcore::add_line_points(a, b, step, points);
        e.start = a;
        e.end = b;
        // A line records its full length as both its start and end step.
        e.start_step = e.end_step = camcore::distance(a, b);
        done();
    }
    void arc(Point c, double r, double start_deg, double end_deg) {
        DrawnEntity& e = add("ARC", EntityShape::Run);
        camcore::add_arc_entity_points(c, r, start_deg, end_deg, false, kStep, points);
        std::tie(e.start, e.end) = camcore::arc_entity_ends(c, r, start_deg, end_deg, false);
        e.radius = r;
        done();
    }
    void circle(Point c, double r, double step = kStep) {
        DrawnEntity& e = add("CIRCLE", EntityShape::Closed);
        camcore::add_circle_points(c, r, step, points);
        e.radius = r;
        done();
    }
    void point(Point p) {
        DrawnEntity& e = add("POINT", EntityShape::Point);
        points.push_back(p);
        e.start = e.end = p;
        done();
    }
    void polyline(const std::vector<Point>& v, bool closed, double step = kStep) {
        DrawnEntity& e = add("LWPOLYLINE", EntityShape::Run);
        std::vector<camcore::PolylineVertex> vertices;
        for (const Point& p : v) vertices.push_back({p.x, p.y, 0.0});
        // Polylines get a zero offset, and the sampler's messages are dropped by the empty
        // callback.
        camcore::add_polyline_points(vertices, closed, {0, 0}, step, points, [](const std::string&) {});
        camcore::describe_polyline(vertices, closed, {0, 0}, e);
        done();
    }
    camcore::ContourJoin join(double tolerance = kStep) const {
        // Joins every entity over the whole point list at once.
        return camcore::join_contour(entities, camcore::span_of(points), tolerance);
    }
};

// Degrees to a point about the origin: polar(2, 90) is about (0, 2).
inline Point polar(double r, double deg) {
    return {r * std::cos(deg * camcore::kPi / 180), r * std::sin(deg * camcore::kPi / 180)};
}

}  // namespace camtest
