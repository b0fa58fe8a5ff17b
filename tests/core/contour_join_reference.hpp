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

namespace reference {

using camcore::distance;
using camcore::EntityShape;
using camcore::Point;

// One end of one entity: at_end tells whether `at` is its end point rather than its start point.
struct End {
    std::size_t entity;
    bool at_end;
    Point at;
};

// closed_run has one flag per entity; list holds ends only for runs that are not closed;
// partner[i] is the index in list of the end joined to end i.
struct Ends {
    std::vector<End> list;
    std::vector<bool> closed_run;
    std::vector<std::size_t> partner;  // list.size() for none
};

// Pairs ends greedily, nearest first, and appends to `branches` each junction where more ends meet
// than can pair. Ends of the same entity are never paired or counted as near here.
inline Ends pair_every_end(const std::vector<camcore::DrawnEntity>& entities, camcore::PointSpan points, double tol,
                           std::vector<camcore::Branch>& branches) {
    Ends ends;
    auto self_closed = [&](const camcore::DrawnEntity& e) {
        // A run is closed when it returns to its start within tol and some row strays farther than
        // tol from that start; a run whose rows all stay that near counts as open.
        if (e.shape != EntityShape::Run || distance(e.start, e.end) > tol) return false;
        for (std::size_t r = e.first; r < e.last; ++r)
            if (distance(points[r], e.start) > tol) return true;
        return false;
    };
    for (std::size_t i = 0; i < entities.size(); ++i) {
        ends.closed_run.push_back(self_closed(entities[i]));
        // Points and other non-run shapes, and closed runs, contribute no ends.
        if (entities[i].shape == EntityShape::Run && !ends.closed_run[i]) {
            ends.list.push_back(End{i, false, entities[i].start});
            ends.list.push_back(End{i, true, entities[i].end});
        }
    }
    const std::vector<End>& e = ends.list;
    const std::size_t ne = e.size();
    std::vector<std::vector<std::size_t>> near(ne);
    for (std::size_t i = 0; i < ne; ++i)
        for (std::size_t j = 0; j < ne; ++j)
            if (j != i && e[j].entity != e[i].entity && distance(e[i].at, e[j].at) <= tol) near[i].push_back(j);
    // Every pair within the tolerance, nearest first.
    ends.partner.assign(ne, ne);
    std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> pairs;
    for (std::size_t i = 0; i < ne; ++i)
        for (std::size_t j : near[i])
            if (i < j) pairs.push_back({distance(e[i].at, e[j].at), {i, j}});
    // Pairs sort by distance, then by the smaller index and then the larger, so ties resolve the
    // same way every time.
    std::sort(pairs.begin(), pairs.end());
    // An end that is already taken keeps its nearer partner: with A–B at 0.1 and B–C at 0.05, B
    // joins C and A stays unpartnered.
    for (const auto& [d, ij] : pairs)
        if (ends.partner[ij.first] == ne && ends.partner[ij.second] == ne) {
            ends.partner[ij.first] = ij.second;
            ends.partner[ij.second] = ij.first;
        }
    std::vector<bool> in_branch(ne, false);
    for (std::size_t i = 0; i < ne; ++i) {
        // A branch grows from an unpartnered end that still has near ends; in_branch keeps the
        // same junction from being reported again from another of its ends.
        if (ends.partner[i] != ne || near[i].empty() || in_branch[i]) continue;
        camcore::Branch b{e[i].at, {e[i].entity}};
        in_branch[i] = true;
        for (std::size_t j : near[i]) {
            in_branch[j] = true;
            b.entities.push_back(e[j].entity);
            if (ends.partner[j] != ne) {
                in_branch[ends.partner[j]] = true;
                b.entities.push_back(e[ends.partner[j]].entity);
            }
        }
        // The branch lists each entity once, in ascending order.
        std::sort(b.entities.begin(), b.entities.end());
        b.entities.erase(std::unique(b.entities.begin(), b.entities.end()), b.entities.end());
        branches.push_back(std::move(b));
    }
    return ends;
}

// rows is the sum of last - first over the group's entities; open_ends holds indices into
// Ends::list.
struct Group {
    std::vector<std::size_t> entities, open_ends;
    std::size_t rows = 0;
};

// The groups of joined entities, the contour among them (its index), and strays and loose ends.
inline std::size_t group_and_choose(const std::vector<camcore::DrawnEntity>& entities, const Ends& ends,
                                    std::vector<Group>& groups, std::vector<std::size_t>& strays,
                                    std::vector<std::size_t>& loose) {
    const std::size_t m = entities.size(), ne = ends.list.size();
    std::vector<std::size_t> parent(m);
    std::iota(parent.begin(), parent.end(), 0);
    // Union-find without path compression; each partnered pair is visited from both ends, and
    // merging an already joined pair changes nothing.
    auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i];
        return i;
    };
    for (std::size_t i = 0; i < ne; ++i)
        if (ends.partner[i] != ne) parent[find(ends.list[i].entity)] = find(ends.list[ends.partner[i]].entity);
    std::vector<std::size_t> roots;
    // The position of the entity's root in roots, or roots.size() for a root not seen yet; groups
    // are numbered in order of their lowest entity.
    auto group_of = [&](std::size_t entity) {
        return static_cast<std::size_t>(std::find(roots.begin(), roots.end(), find(entity)) - roots.begin());
    };
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t g = group_of(i);
        if (g == roots.size()) {
            roots.push_back(find(i));
            groups.emplace_back();
        }
        groups[g].entities.push_back(i);
        groups[g].rows += entities[i].last - entities[i].first;
    }
    for (std::size_t i = 0; i < ne; ++i)
        if (ends.partner[i] == ne) groups[group_of(ends.list[i].entity)].open_ends.push_back(i);
    // Groups compare by this tuple, most significant first: not made only of points, more
    // entities, not a lone CIRCLE, more rows. A strict > keeps the earlier of equal groups.
    auto rank = [&](const Group& g) {
        const bool all_points = std::all_of(g.entities.begin(), g.entities.end(),
                                            [&](std::size_t i) { return entities[i].shape == EntityShape::Point; });
        const bool lone_circle = g.entities.size() == 1 && entities[g.entities[0]].type == "CIRCLE";
        return std::make_tuple(!all_points, g.entities.size(), !lone_circle, g.rows);
    };
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < groups.size(); ++k)
        if (rank(groups[k]) > rank(groups[chosen])) chosen = k;
    std::vector<bool> stray(m, false);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k == chosen) continue;
        // While both the chosen group and group k have open ends, k's open ends become candidates
        // for openings and its entities are not strays; otherwise the whole group is stray.
        if (!groups[chosen].open_ends.empty() && !groups[k].open_ends.empty())
            loose.insert(loose.end(), groups[k].open_ends.begin(), groups[k].open_ends.end());
        else
            for (std::size_t i : groups[k].entities) stray[i] = true;
    }
    for (std::size_t i = 0; i < m; ++i)
        if (stray[i]) strays.push_back(i);
    return chosen;
}

inline void trace_chain(const std::vector<camcore::DrawnEntity>& entities, camcore::PointSpan points, const Ends& ends,
                        const Group& contour, camcore::ContourJoin& out) {
    const std::size_t m = entities.size(), ne = ends.list.size();
    // scale is at least 1, so `same` never falls below 1e-12.
    double scale = 1.0;
    for (const Point& p : points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    const double same = 1e-12 * scale;
    // A point within `same` of the chain's last point is dropped, so a shared end appears once.
    auto push = [&](Point p) {
        if (out.chain.empty() || distance(out.chain.back(), p) > same) out.chain.push_back(p);
    };
    // Appends entity e to out.contour and its points to out.chain. A non-run shape with no rows is
    // listed in the contour but adds no points.
    auto piece = [&](std::size_t e, bool reversed) {
        const camcore::DrawnEntity& d = entities[e];
        out.contour.push_back(e);
        if (d.last == d.first && d.shape != EntityShape::Run) return;
        if (d.shape != EntityShape::Run) {
            push(points[d.first]);
            out.chain.insert(out.chain.end(), points.begin() + d.first + 1, points.begin() + d.last);
            return;
        }
        // A run adds its entry end and its rows in travel order, but never its exit end: a last
        // row lying on that end is popped, and the next piece's entry end, within tol of it, takes
        // its place.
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
        // The size check pops only a point this piece added, never the previous piece's last
        // point.
        if (out.chain.size() > before && distance(out.chain.back(), to) <= same) out.chain.pop_back();
    };
    // Linear search; ne for an entity without ends (a closed run or a non-run shape).
    auto end_of = [&](std::size_t e, bool at_end) {
        for (std::size_t i = 0; i < ne; ++i)
            if (ends.list[i].entity == e && ends.list[i].at_end == at_end) return i;
        return ne;
    };
    // Enters e at its end when reversed, leaves by the opposite end, and continues into the
    // partner entity through the partnered end; `seen` stops a walk that loops back round a closed
    // chain.
    auto walk = [&](std::size_t e, bool reversed) {
        std::vector<bool> seen(m, false);
        while (!seen[e]) {
            seen[e] = true;
            piece(e, reversed);
            const std::size_t exit = end_of(e, !reversed);
            if (exit == ne || ends.partner[exit] == ne) break;
            e = ends.list[ends.partner[exit]].entity;
            reversed = ends.list[ends.partner[exit]].at_end;
        }
    };
    // An open group starts at its first open end, run reversed when that end is the entity's end
    // point. A closed chain of open runs starts forward at its lowest entity; otherwise a single
    // piece is traced.
    const std::size_t first = contour.entities.front();
    if (!contour.open_ends.empty())
        walk(ends.list[contour.open_ends.front()].entity, ends.list[contour.open_ends.front()].at_end);
    else if (entities[first].shape == EntityShape::Run && !ends.closed_run[first])
        walk(first, false);
    else
        piece(first, false);
}

// The openings: every pair of loose ends, nearest first; one bridged where it is a polyline's
// missing closing edge.
inline void pair_every_gap(const std::vector<camcore::DrawnEntity>& entities, const Ends& ends,
                           const std::vector<std::size_t>& loose, camcore::ContourJoin& out) {
    // Loose ends from the same entity may form an opening only when exactly two loose ends exist,
    // as with a lone open polyline's two ends.
    const std::vector<End>& e = ends.list;
    std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> gaps;
    for (std::size_t a = 0; a < loose.size(); ++a)
        for (std::size_t b = a + 1; b < loose.size(); ++b)
            if (e[loose[a]].entity != e[loose[b]].entity || loose.size() == 2)
                gaps.push_back({distance(e[loose[a]].at, e[loose[b]].at), {loose[a], loose[b]}});
    std::sort(gaps.begin(), gaps.end());
    std::vector<bool> used(e.size(), false);
    for (const auto& [w, ab] : gaps) {
        if (used[ab.first] || used[ab.second]) continue;
        used[ab.first] = used[ab.second] = true;
        const End& a = e[ab.first];
        const End& b = e[ab.second];
        out.gaps.push_back(camcore::ContourGap{a.at, b.at, {a.entity, a.at_end}, {b.entity, b.at_end}, w});
    }
    std::sort(out.gaps.begin(), out.gaps.end(),
              [](const camcore::ContourGap& x, const camcore::ContourGap& y) { return x.width > y.width; });
    // With a single opening between two loose ends, it is bridged when no wider than 1.5 times the
    // larger sampling step at its ends and than 1% of the chain's length: steps 0.2 and a chain of
    // 40 bridge a 0.25 gap (0.25 ≤ 0.3 and ≤ 0.4).
    if (loose.size() != 2 || out.gaps.size() != 1) return;
    const camcore::ContourGap& g = out.gaps.front();
    auto step = [&](const camcore::ContourEnd& c) {
        return c.at_end ? entities[c.entity].end_step : entities[c.entity].start_step;
    };
    double length = 0.0;
    // The length is along the open chain, without a closing edge.
    for (std::size_t i = 0; i + 1 < out.chain.size(); ++i) length += distance(out.chain[i], out.chain[i + 1]);
    if (g.width <= 1.5 * std::max(step(g.from), step(g.to)) && g.width <= 0.01 * length) {
        out.bridged = true;
        out.gaps.clear();
    }
}

}  // namespace reference

inline camcore::ContourJoin reference_join(const std::vector<camcore::DrawnEntity>& entities, camcore::PointSpan points,
                                           double tolerance) {
    camcore::ContourJoin out;
    if (entities.empty()) return out;
    // A zero, negative or non-finite tolerance becomes 0, so only coinciding ends join.
    const double tol = (tolerance > 0 && std::isfinite(tolerance)) ? tolerance : 0.0;
    const reference::Ends ends = reference::pair_every_end(entities, points, tol, out.branches);
    std::vector<reference::Group> groups;
    std::vector<std::size_t> loose;
    const std::size_t chosen = reference::group_and_choose(entities, ends, groups, out.strays, loose);
    // groups is never empty here, since every entity lands in some group.
    reference::trace_chain(entities, points, ends, groups[chosen], out);
    // A closed contour reports no openings, even where other groups have loose ends.
    if (groups[chosen].open_ends.empty()) return out;
    // The chosen group's own open ends are appended after those of the other groups.
    loose.insert(loose.end(), groups[chosen].open_ends.begin(), groups[chosen].open_ends.end());
    reference::pair_every_gap(entities, ends, loose, out);
    return out;
}

}  // namespace camtest
