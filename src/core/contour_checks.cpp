#include "camcore/contour_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

std::string entity_name(const DrawnEntity& e) { return e.type + " " + e.handle + " (layer " + e.layer + ")"; }

std::string imperial_unit(long long insunits) {
    switch (insunits) {
        case 1: return "inches";
        case 2: return "feet";
        case 3: return "miles";
        case 8: return "microinches";
        case 9: return "mils";
        case 10: return "yards";
        default: return "";
    }
}

std::size_t distinct_points(PointSpan points, std::size_t enough) {
    std::vector<Point> seen;
    for (const Point& p : points) {
        if (seen.size() >= enough) break;
        if (std::none_of(seen.begin(), seen.end(), [&](const Point& q) { return q.x == p.x && q.y == p.y; }))
            seen.push_back(p);
    }
    return seen.size();
}

std::vector<std::size_t> nonpositive_radii(const std::vector<DrawnEntity>& entities) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (entities[i].radius && !(*entities[i].radius > 0)) out.push_back(i);
    return out;
}

// ---------------------------------------------------------------- joining

namespace {

struct End {
    std::size_t entity;
    bool at_end;
    Point at;
};

std::size_t find(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The ends of the runs, and for each the ends of other entities within `tol` (its candidates).
struct EndGraph {
    std::vector<End> ends;
    std::vector<std::vector<std::size_t>> near;

    EndGraph(std::vector<End> e, double tol) : ends(std::move(e)), near(ends.size()) {
        // A grid of cells `tol` wide: the candidates of an end lie in its cell or the ones beside.
        const double width = tol > 0 ? tol : 1.0;
        auto cell = [&](double v) { return static_cast<long long>(std::floor(v / width)); };
        auto key = [](long long cx, long long cy) {
            return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
        };
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid;
        grid.reserve(ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i) grid[key(cell(ends[i].at.x), cell(ends[i].at.y))].push_back(i);
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const long long cx = cell(ends[i].at.x), cy = cell(ends[i].at.y);
            for (long long dx = -1; dx <= 1; ++dx)
                for (long long dy = -1; dy <= 1; ++dy) {
                    auto it = grid.find(key(cx + dx, cy + dy));
                    if (it == grid.end()) continue;
                    for (std::size_t j : it->second)
                        if (j != i && ends[j].entity != ends[i].entity && distance(ends[i].at, ends[j].at) <= tol)
                            near[i].push_back(j);
                }
        }
    }
};

struct Component {
    std::vector<std::size_t> entities;
    std::size_t rows = 0;
    std::vector<std::size_t> open_ends;  // indices into the end graph
};

}  // namespace

ContourJoin join_contour(const std::vector<DrawnEntity>& entities, PointSpan points, double tolerance) {
    ContourJoin out;
    const std::size_t m = entities.size();
    if (m == 0) return out;
    const double tol = (tolerance > 0 && std::isfinite(tolerance)) ? tolerance : 0.0;
    double scale = 1.0;
    for (const Point& p : points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    const double same = 1e-12 * scale;  // points this close are one point

    // A run whose ends meet and that goes somewhere in between closes on itself (a full ARC, a
    // polyline or spline that returns to its start); its ends are not joined to others.
    auto self_closed = [&](const DrawnEntity& e) {
        if (e.shape != EntityShape::Run || distance(e.start, e.end) > tol) return false;
        for (std::size_t r = e.first; r < e.last; ++r)
            if (distance(points[r], e.start) > tol) return true;
        return false;
    };
    std::vector<bool> closed_run(m);
    std::vector<End> end_list;
    for (std::size_t i = 0; i < m; ++i) {
        closed_run[i] = self_closed(entities[i]);
        if (entities[i].shape == EntityShape::Run && !closed_run[i]) {
            end_list.push_back(End{i, false, entities[i].start});
            end_list.push_back(End{i, true, entities[i].end});
        }
    }
    const EndGraph graph(std::move(end_list), tol);
    const std::vector<End>& ends = graph.ends;
    const std::size_t ne = ends.size();

    // Ends are paired nearest first; an end left over beside a paired one is a third piece there.
    std::vector<std::size_t> partner(ne, ne);
    {
        std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> pairs;
        for (std::size_t i = 0; i < ne; ++i)
            for (std::size_t j : graph.near[i])
                if (i < j) pairs.push_back({distance(ends[i].at, ends[j].at), {i, j}});
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [d, ij] : pairs) {
            (void)d;
            if (partner[ij.first] == ne && partner[ij.second] == ne) {
                partner[ij.first] = ij.second;
                partner[ij.second] = ij.first;
            }
        }
    }
    std::vector<bool> in_branch(ne, false);
    for (std::size_t i = 0; i < ne; ++i) {
        if (partner[i] != ne || graph.near[i].empty() || in_branch[i]) continue;
        Branch b{ends[i].at, {ends[i].entity}};
        in_branch[i] = true;
        for (std::size_t j : graph.near[i]) {
            in_branch[j] = true;
            b.entities.push_back(ends[j].entity);
            if (partner[j] != ne) {
                in_branch[partner[j]] = true;
                b.entities.push_back(ends[partner[j]].entity);
            }
        }
        std::sort(b.entities.begin(), b.entities.end());
        b.entities.erase(std::unique(b.entities.begin(), b.entities.end()), b.entities.end());
        out.branches.push_back(std::move(b));
    }

    // Groups of joined entities.
    std::vector<std::size_t> parent(m);
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < ne; ++i)
        if (partner[i] != ne) parent[find(parent, ends[i].entity)] = find(parent, ends[partner[i]].entity);
    std::unordered_map<std::size_t, std::size_t> group_of;
    std::vector<Component> groups;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t root = find(parent, i);
        auto [it, fresh] = group_of.emplace(root, groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].entities.push_back(i);
        groups[it->second].rows += entities[i].last - entities[i].first;
    }
    for (std::size_t i = 0; i < ne; ++i)
        if (partner[i] == ne) groups[group_of[find(parent, ends[i].entity)]].open_ends.push_back(i);

    // The contour: drawn lines before lone points, then the most entities, then anything before
    // a lone CIRCLE (a base or prime circle beside a cam), then the most points.
    auto rank = [&](const Component& g) {
        const bool all_points = std::all_of(g.entities.begin(), g.entities.end(),
                                            [&](std::size_t i) { return entities[i].shape == EntityShape::Point; });
        const bool lone_circle = g.entities.size() == 1 && entities[g.entities[0]].type == "CIRCLE";
        return std::make_tuple(!all_points, g.entities.size(), !lone_circle, g.rows);
    };
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < groups.size(); ++k)
        if (rank(groups[k]) > rank(groups[chosen])) chosen = k;
    const Component& contour = groups[chosen];

    // An open contour: its open ends and those of other open runs are the ends of its gaps,
    // paired nearest first. Everything else beside the contour is stray.
    std::vector<std::size_t> loose;
    std::vector<bool> stray(m, false);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k == chosen) continue;
        const bool broken_piece = !contour.open_ends.empty() && !groups[k].open_ends.empty();
        if (broken_piece)
            loose.insert(loose.end(), groups[k].open_ends.begin(), groups[k].open_ends.end());
        else
            for (std::size_t i : groups[k].entities) stray[i] = true;
    }
    for (std::size_t i = 0; i < m; ++i)
        if (stray[i]) out.strays.push_back(i);

    // The chain: the contour's pieces one after the other, each in the direction it is travelled,
    // from its exact start up to (not including) its exact end, where the next piece starts. A
    // piece's own points follow one another as sampled; only where pieces meet may a point repeat.
    auto push = [&](Point p) {
        if (out.chain.empty() || distance(out.chain.back(), p) > same) out.chain.push_back(p);
    };
    out.chain.reserve(points.size + 2 * m);
    auto piece = [&](std::size_t e, bool reversed) {
        const DrawnEntity& d = entities[e];
        out.contour.push_back(e);
        if (d.last == d.first && d.shape != EntityShape::Run) return;
        if (d.shape != EntityShape::Run) {  // a closed figure: its points as they run
            push(points[d.first]);
            out.chain.insert(out.chain.end(), points.begin() + d.first + 1, points.begin() + d.last);
            return;
        }
        const Point from = reversed ? d.end : d.start;
        const Point to = reversed ? d.start : d.end;
        const std::size_t before = out.chain.size();
        push(from);
        if (d.last > d.first) {
            if (reversed) {
                push(points[d.last - 1]);
                for (std::size_t r = d.last - 1; r > d.first; --r) out.chain.push_back(points[r - 1]);
            } else {
                push(points[d.first]);
                out.chain.insert(out.chain.end(), points.begin() + d.first + 1, points.begin() + d.last);
            }
        }
        if (out.chain.size() > before && distance(out.chain.back(), to) <= same) out.chain.pop_back();
    };
    // The end of entity e (at_end) as an index of the end graph.
    std::unordered_map<std::size_t, std::size_t> end_index;
    for (std::size_t i = 0; i < ne; ++i) end_index[2 * ends[i].entity + (ends[i].at_end ? 1 : 0)] = i;
    auto walk = [&](std::size_t e, bool reversed) {
        std::vector<bool> seen(m, false);
        while (!seen[e]) {
            seen[e] = true;
            piece(e, reversed);
            const auto exit = end_index.find(2 * e + (reversed ? 0 : 1));
            if (exit == end_index.end() || partner[exit->second] == ne) break;
            const End& next = ends[partner[exit->second]];
            e = next.entity;
            reversed = next.at_end;  // entered at its end: travelled backwards
        }
    };
    const std::size_t first = contour.entities.front();
    if (contour.open_ends.empty()) {
        if (entities[first].shape == EntityShape::Run && !closed_run[first]) {
            walk(first, false);
        } else {
            piece(first, false);
        }
    } else {
        const End& start = ends[contour.open_ends.front()];
        walk(start.entity, start.at_end);
    }

    // The openings of an open contour.
    if (!contour.open_ends.empty()) {
        loose.insert(loose.end(), contour.open_ends.begin(), contour.open_ends.end());
        std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> pairs;
        for (std::size_t a = 0; a < loose.size(); ++a)
            for (std::size_t b = a + 1; b < loose.size(); ++b)
                if (ends[loose[a]].entity != ends[loose[b]].entity || loose.size() == 2)
                    pairs.push_back({distance(ends[loose[a]].at, ends[loose[b]].at), {loose[a], loose[b]}});
        std::sort(pairs.begin(), pairs.end());
        std::vector<bool> used(ne, false);
        for (const auto& [w, ab] : pairs) {
            if (used[ab.first] || used[ab.second]) continue;
            used[ab.first] = used[ab.second] = true;
            const End& a = ends[ab.first];
            const End& b = ends[ab.second];
            out.gaps.push_back(ContourGap{a.at, b.at, {a.entity, a.at_end}, {b.entity, b.at_end}, w});
        }
        std::sort(out.gaps.begin(), out.gaps.end(),
                  [](const ContourGap& x, const ContourGap& y) { return x.width > y.width; });
        if (loose.size() == 2 && out.gaps.size() == 1) {
            const ContourGap& g = out.gaps.front();
            auto step = [&](const ContourEnd& e) {
                return e.at_end ? entities[e.entity].end_step : entities[e.entity].start_step;
            };
            double length = 0.0;
            for (std::size_t i = 0; i + 1 < out.chain.size(); ++i) length += distance(out.chain[i], out.chain[i + 1]);
            if (g.width <= 1.5 * std::max(step(g.from), step(g.to)) && g.width <= 0.01 * length) {
                out.bridged = true;
                out.gaps.clear();
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- about the origin

Enclosure polar_enclosure(PointSpan chain, double tolerance) {
    Enclosure out;
    const std::size_t n = chain.size;
    if (n == 0) return out;
    double scale = 0.0;
    for (const Point& p : chain) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    const double tiny = 1e-12 * scale;

    // The angle turned about the origin from each point to the next (the closing step included),
    // summed, and the largest backward turn against the running farthest angle, measured along
    // the contour (angle times distance from the origin; compared squared).
    const double tiny2 = tiny * tiny;
    double theta = 0.0, total = 0.0;
    double lo = 0.0, hi = 0.0;               // extremes of the unwrapped angle so far
    double back_ccw2 = 0.0, back_cw2 = 0.0;  // deepest return below hi / above lo, squared
    double angle_ccw = 0.0, angle_cw = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = chain[i], q = chain[i + 1 == n ? 0 : i + 1];
        const double cr = p.x * q.y - p.y * q.x;
        const double dt = p.x * q.x + p.y * q.y;
        if (p.x * p.x + p.y * p.y <= tiny2 || (cr == 0 && dt < 0)) {
            out.kind = Enclosure::Kind::Through;
            return out;
        }
        double step;
        if (dt > 0 && std::fabs(cr) <= 0.1 * dt) {
            const double t = cr / dt;  // atan by its series: exact to 1e-8 here, and no call
            const double t2 = t * t;
            step = t * (1 - t2 * (1.0 / 3 - t2 * (1.0 / 5 - t2 / 7)));
        } else {
            step = std::atan2(cr, dt);
        }
        theta += step;
        total += step;
        if (theta > hi) hi = theta;
        if (theta < lo) lo = theta;
        const double rq2 = q.x * q.x + q.y * q.y;
        const double down = hi - theta, up = theta - lo;
        if (down * down * rq2 > back_ccw2) {
            back_ccw2 = down * down * rq2;
            angle_ccw = hi;
        }
        if (up * up * rq2 > back_cw2) {
            back_cw2 = up * up * rq2;
            angle_cw = lo;
        }
    }
    const long winding = std::lround(total / kTwoPi);
    auto polar = [&](double unwrapped) {
        const double a0 = std::atan2(chain[0].y, chain[0].x);
        return reduce_turn(a0 + unwrapped, kTwoPi);
    };
    if (winding == 0) {
        out.kind = Enclosure::Kind::Outside;
        double d = std::hypot(chain[0].x, chain[0].y);
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = chain[i], b = chain[(i + 1) % n];
            const double vx = b.x - a.x, vy = b.y - a.y;
            const double len2 = vx * vx + vy * vy;
            const double t = len2 > 0 ? std::clamp(-(a.x * vx + a.y * vy) / len2, 0.0, 1.0) : 0.0;
            d = std::min(d, std::hypot(a.x + t * vx, a.y + t * vy));
        }
        out.distance = d;
        return out;
    }
    out.orientation = winding > 0 ? 1 : -1;
    const double back2 = winding > 0 ? back_ccw2 : back_cw2;
    if (back2 > tolerance * tolerance) {
        out.kind = Enclosure::Kind::Folds;
        out.fold_angle = polar(winding > 0 ? angle_ccw : angle_cw);
    } else if (std::labs(winding) > 1) {
        out.kind = Enclosure::Kind::Folds;
        out.fold_angle = polar(0.0);
    }
    return out;
}

std::vector<Point> polar_order(PointSpan points) {
    std::vector<std::pair<std::pair<double, double>, std::size_t>> keyed(points.size);
    double scale = 0.0;
    for (std::size_t i = 0; i < points.size; ++i) {
        const Point p = points[i];
        keyed[i] = {{std::atan2(p.y, p.x), std::hypot(p.x, p.y)}, i};
        scale = std::max(scale, keyed[i].first.second);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<Point> out;
    out.reserve(points.size);
    for (const auto& k : keyed) {
        const Point p = points[k.second];
        if (out.empty() || distance(out.back(), p) > 1e-12 * scale) out.push_back(p);
    }
    return out;
}

}  // namespace camcore
