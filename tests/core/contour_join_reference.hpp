// The contour join written the plain way, every piece end against every other one: quadratic in
// the pieces, and the statement of what join_contour decides. The tests compare the two on many
// small drawings.
#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include "camcore/contour_checks.hpp"

namespace camtest {

inline camcore::ContourJoin reference_join(const std::vector<camcore::DrawnEntity>& entities,
                                           camcore::PointSpan points, double tolerance) {
    using camcore::distance;
    using camcore::EntityShape;
    using camcore::Point;
    camcore::ContourJoin out;
    const std::size_t m = entities.size();
    if (m == 0) return out;
    const double tol = (tolerance > 0 && std::isfinite(tolerance)) ? tolerance : 0.0;
    double scale = 1.0;
    for (const Point& p : points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    const double same = 1e-12 * scale;

    struct End {
        std::size_t entity;
        bool at_end;
        Point at;
    };
    auto self_closed = [&](const camcore::DrawnEntity& e) {
        if (e.shape != EntityShape::Run || distance(e.start, e.end) > tol) return false;
        for (std::size_t r = e.first; r < e.last; ++r)
            if (distance(points[r], e.start) > tol) return true;
        return false;
    };
    std::vector<bool> closed_run(m);
    std::vector<End> ends;
    for (std::size_t i = 0; i < m; ++i) {
        closed_run[i] = self_closed(entities[i]);
        if (entities[i].shape == EntityShape::Run && !closed_run[i]) {
            ends.push_back(End{i, false, entities[i].start});
            ends.push_back(End{i, true, entities[i].end});
        }
    }
    const std::size_t ne = ends.size();
    std::vector<std::vector<std::size_t>> near(ne);
    for (std::size_t i = 0; i < ne; ++i)
        for (std::size_t j = 0; j < ne; ++j)
            if (j != i && ends[j].entity != ends[i].entity && distance(ends[i].at, ends[j].at) <= tol)
                near[i].push_back(j);

    // Every pair within the tolerance, nearest first.
    std::vector<std::size_t> partner(ne, ne);
    std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> pairs;
    for (std::size_t i = 0; i < ne; ++i)
        for (std::size_t j : near[i])
            if (i < j) pairs.push_back({distance(ends[i].at, ends[j].at), {i, j}});
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [d, ij] : pairs)
        if (partner[ij.first] == ne && partner[ij.second] == ne) {
            partner[ij.first] = ij.second;
            partner[ij.second] = ij.first;
        }
    std::vector<bool> in_branch(ne, false);
    for (std::size_t i = 0; i < ne; ++i) {
        if (partner[i] != ne || near[i].empty() || in_branch[i]) continue;
        camcore::Branch b{ends[i].at, {ends[i].entity}};
        in_branch[i] = true;
        for (std::size_t j : near[i]) {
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

    // Groups, the contour among them, strays and loose ends.
    std::vector<std::size_t> parent(m);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i];
        return i;
    };
    for (std::size_t i = 0; i < ne; ++i)
        if (partner[i] != ne) parent[find(ends[i].entity)] = find(ends[partner[i]].entity);
    struct Group {
        std::vector<std::size_t> entities, open_ends;
        std::size_t rows = 0;
    };
    std::vector<Group> groups;
    std::vector<std::size_t> roots;
    auto group_of = [&](std::size_t entity) {
        const std::size_t root = find(entity);
        return static_cast<std::size_t>(std::find(roots.begin(), roots.end(), root) - roots.begin());
    };
    for (std::size_t i = 0; i < m; ++i) {
        std::size_t g = group_of(i);
        if (g == roots.size()) {
            roots.push_back(find(i));
            groups.emplace_back();
        }
        groups[g].entities.push_back(i);
        groups[g].rows += entities[i].last - entities[i].first;
    }
    for (std::size_t i = 0; i < ne; ++i)
        if (partner[i] == ne) groups[group_of(ends[i].entity)].open_ends.push_back(i);
    auto rank = [&](const Group& g) {
        const bool all_points = std::all_of(g.entities.begin(), g.entities.end(),
                                            [&](std::size_t i) { return entities[i].shape == EntityShape::Point; });
        const bool lone_circle = g.entities.size() == 1 && entities[g.entities[0]].type == "CIRCLE";
        return std::make_tuple(!all_points, g.entities.size(), !lone_circle, g.rows);
    };
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < groups.size(); ++k)
        if (rank(groups[k]) > rank(groups[chosen])) chosen = k;
    const Group& contour = groups[chosen];
    std::vector<std::size_t> loose;
    std::vector<bool> stray(m, false);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k == chosen) continue;
        if (!contour.open_ends.empty() && !groups[k].open_ends.empty())
            loose.insert(loose.end(), groups[k].open_ends.begin(), groups[k].open_ends.end());
        else
            for (std::size_t i : groups[k].entities) stray[i] = true;
    }
    for (std::size_t i = 0; i < m; ++i)
        if (stray[i]) out.strays.push_back(i);

    // The chain.
    auto push = [&](Point p) {
        if (out.chain.empty() || distance(out.chain.back(), p) > same) out.chain.push_back(p);
    };
    auto piece = [&](std::size_t e, bool reversed) {
        const camcore::DrawnEntity& d = entities[e];
        out.contour.push_back(e);
        if (d.last == d.first && d.shape != EntityShape::Run) return;
        if (d.shape != EntityShape::Run) {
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
    auto end_of = [&](std::size_t e, bool at_end) {
        for (std::size_t i = 0; i < ne; ++i)
            if (ends[i].entity == e && ends[i].at_end == at_end) return i;
        return ne;
    };
    auto walk = [&](std::size_t e, bool reversed) {
        std::vector<bool> seen(m, false);
        while (!seen[e]) {
            seen[e] = true;
            piece(e, reversed);
            const std::size_t exit = end_of(e, !reversed);
            if (exit == ne || partner[exit] == ne) break;
            e = ends[partner[exit]].entity;
            reversed = ends[partner[exit]].at_end;
        }
    };
    const std::size_t first = contour.entities.front();
    if (!contour.open_ends.empty())
        walk(ends[contour.open_ends.front()].entity, ends[contour.open_ends.front()].at_end);
    else if (entities[first].shape == EntityShape::Run && !closed_run[first])
        walk(first, false);
    else
        piece(first, false);
    if (contour.open_ends.empty()) return out;

    // The openings: every pair of loose ends, nearest first.
    loose.insert(loose.end(), contour.open_ends.begin(), contour.open_ends.end());
    std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> gaps;
    for (std::size_t a = 0; a < loose.size(); ++a)
        for (std::size_t b = a + 1; b < loose.size(); ++b)
            if (ends[loose[a]].entity != ends[loose[b]].entity || loose.size() == 2)
                gaps.push_back({distance(ends[loose[a]].at, ends[loose[b]].at), {loose[a], loose[b]}});
    std::sort(gaps.begin(), gaps.end());
    std::vector<bool> used(ne, false);
    for (const auto& [w, ab] : gaps) {
        if (used[ab.first] || used[ab.second]) continue;
        used[ab.first] = used[ab.second] = true;
        const End& a = ends[ab.first];
        const End& b = ends[ab.second];
        out.gaps.push_back(camcore::ContourGap{a.at, b.at, {a.entity, a.at_end}, {b.entity, b.at_end}, w});
    }
    std::sort(out.gaps.begin(), out.gaps.end(),
              [](const camcore::ContourGap& x, const camcore::ContourGap& y) { return x.width > y.width; });
    if (loose.size() == 2 && out.gaps.size() == 1) {
        const camcore::ContourGap& g = out.gaps.front();
        auto step = [&](const camcore::ContourEnd& e) {
            return e.at_end ? entities[e.entity].end_step : entities[e.entity].start_step;
        };
        double length = 0.0;
        for (std::size_t i = 0; i + 1 < out.chain.size(); ++i) length += distance(out.chain[i], out.chain[i + 1]);
        if (g.width <= 1.5 * std::max(step(g.from), step(g.to)) && g.width <= 0.01 * length) {
            out.bridged = true;
            out.gaps.clear();
        }
    }
    return out;
}

}  // namespace camtest
