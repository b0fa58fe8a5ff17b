// The drawn entities joined end to end into the contour (join_contour). Piece ends are paired
// nearest first through a tree of points, so the cost follows the number of pieces and never
// their layout: ten thousand pieces drawn over one another, or a dashed line of ten thousand
// dashes, cost about what ten thousand pieces in a row do.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>
#include <utility>

#include "camcore/contour_checks.hpp"
#include "camcore/errors.hpp"
#include "point_tree.hpp"

namespace camcore {

namespace {

using detail::PointTree;
constexpr std::size_t npos = PointTree::npos;

struct End {
    std::size_t entity;
    bool at_end;
    Point at;
};

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void check_rows(const std::vector<DrawnEntity>& entities, PointSpan points) {
    for (const DrawnEntity& e : entities)
        if (e.first > e.last || e.last > points.size)
            raise(ErrorKind::Value, "the rows of " + entity_name(e) + " lie outside the drawing's points");
}

// ---------------------------------------------------------------- the ends of the runs

// The ends of the runs that may join others, and the runs that close on themselves.
struct RunEnds {
    std::vector<End> list;
    std::vector<Point> at;            // list[i].at
    std::vector<char> closed_run;     // per entity
    std::vector<std::size_t> of_end;  // 2 entity + (its end ? 1 : 0): its index in `list`, or npos
};

// A run whose ends meet and that goes somewhere in between closes on itself (a full ARC, a
// polyline or spline that returns to its start); its ends are not joined to others.
RunEnds collect_ends(const std::vector<DrawnEntity>& entities, PointSpan points, double tol) {
    auto self_closed = [&](const DrawnEntity& e) {
        if (e.shape != EntityShape::Run || distance(e.start, e.end) > tol) return false;
        for (std::size_t r = e.first; r < e.last; ++r)
            if (distance(points[r], e.start) > tol) return true;
        return false;
    };
    RunEnds out;
    out.closed_run.assign(entities.size(), 0);
    out.of_end.assign(2 * entities.size(), npos);
    for (std::size_t i = 0; i < entities.size(); ++i) {
        out.closed_run[i] = self_closed(entities[i]);
        if (entities[i].shape != EntityShape::Run || out.closed_run[i]) continue;
        out.of_end[2 * i] = out.list.size();
        out.list.push_back(End{i, false, entities[i].start});
        out.of_end[2 * i + 1] = out.list.size();
        out.list.push_back(End{i, true, entities[i].end});
    }
    for (const End& e : out.list) out.at.push_back(e.at);
    return out;
}

// ---------------------------------------------------------------- pairing nearest first

// A possible pair: its distance, the key that orders equally distant pairs, and its two points.
struct Candidate {
    double distance;
    std::pair<std::size_t, std::size_t> key;
    std::size_t owner, other;
};
struct Later {
    bool operator()(const Candidate& a, const Candidate& b) const {
        return std::tie(a.distance, a.key) > std::tie(b.distance, b.key);
    }
};

// Pairs the points in play of `tree` as taking every allowed pair no farther apart than
// `radius`, in the order of (distance, key), and keeping those whose points are both still free
// would. Each free point keeps its nearest free partner in a heap; a point whose partner was
// taken looks again. A point is the nearest of only a few others in the plane, so each pair
// made sends only a few back to look. `accept(i, j)` is called for each pair in the order made.
template <class Allowed, class Key, class Accept>
void pair_nearest_first(const std::vector<Point>& at, PointTree& tree, double radius, Allowed allowed, Key key,
                        Accept accept) {
    std::priority_queue<Candidate, std::vector<Candidate>, Later> heap;
    auto look = [&](std::size_t v) {
        const PointTree::Nearest n = tree.nearest(
            at[v], radius, [&](std::size_t j) { return j != v && allowed(v, j); },
            [&](std::size_t j, std::size_t k) { return key(v, j) < key(v, k); });
        if (n.index != npos) heap.push(Candidate{n.distance, key(v, n.index), v, n.index});
    };
    for (std::size_t v = 0; v < at.size(); ++v) {
        poll_every(v);
        if (tree.present(v)) look(v);
    }
    for (std::size_t step = 0; !heap.empty(); ++step) {
        poll_every(step);
        const Candidate c = heap.top();
        heap.pop();
        if (!tree.present(c.owner)) continue;
        if (!tree.present(c.other)) {
            look(c.owner);
            continue;
        }
        tree.remove(c.owner);
        tree.remove(c.other);
        accept(c.owner, c.other);
    }
}

// Ends that lie on one another (distance 0, the nearest any can be) pair first, in index order:
// each with the first free end there of another entity. Done by sorting, so that a thousand ends
// on one spot cost no more than a thousand apart; what is left there afterwards is at most the
// two ends of one entity.
void pair_coincident(const RunEnds& ends, std::vector<std::size_t>& partner) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < ends.list.size(); ++i)
        if (finite(ends.at[i])) order.push_back(i);
    auto before = [&](std::size_t a, std::size_t b) {
        const Point p = ends.at[a], q = ends.at[b];
        return std::tie(p.x, p.y, a) < std::tie(q.x, q.y, b);
    };
    std::sort(order.begin(), order.end(), before);
    for (std::size_t k = 0; k < order.size();) {
        std::size_t stop = k + 1;
        while (stop < order.size() && ends.at[order[stop]] == ends.at[order[k]]) ++stop;
        for (std::size_t a = k; a < stop; ++a) {  // in index order
            const std::size_t i = order[a];
            if (partner[i] != npos) continue;
            for (std::size_t b = a + 1; b < stop; ++b) {
                const std::size_t j = order[b];
                if (partner[j] != npos || ends.list[j].entity == ends.list[i].entity) continue;
                partner[i] = j;
                partner[j] = i;
                break;
            }
        }
        k = stop;
    }
}

// Each end's partner (npos for none): ends within `tol` of each other, nearest first, ends of
// one entity never together.
std::vector<std::size_t> pair_ends(const RunEnds& ends, PointTree& tree, double tol) {
    std::vector<std::size_t> partner(ends.list.size(), npos);
    pair_coincident(ends, partner);
    for (std::size_t i = 0; i < partner.size(); ++i)
        if (partner[i] != npos) tree.remove(i);
    pair_nearest_first(
        ends.at, tree, tol, [&](std::size_t i, std::size_t j) { return ends.list[i].entity != ends.list[j].entity; },
        [](std::size_t i, std::size_t j) { return std::make_pair(std::min(i, j), std::max(i, j)); },
        [&](std::size_t i, std::size_t j) {
            partner[i] = j;
            partner[j] = i;
        });
    return partner;
}

// An end left over beside others within `tol` is a third piece there: the branch names every
// entity that ends there, with the partners of those ends.
std::vector<Branch> find_branches(const RunEnds& ends, const std::vector<std::size_t>& partner, const PointTree& tree,
                                  double tol) {
    std::vector<Branch> out;
    std::vector<char> in_branch(ends.list.size(), 0);
    for (std::size_t i = 0; i < ends.list.size(); ++i) {
        if (partner[i] != npos || in_branch[i]) continue;
        Branch b{ends.list[i].at, {ends.list[i].entity}};
        bool beside = false;
        tree.each_within(ends.list[i].at, tol, [&](std::size_t j) {
            if (j == i || ends.list[j].entity == ends.list[i].entity) return;
            beside = true;
            in_branch[j] = 1;
            b.entities.push_back(ends.list[j].entity);
            if (partner[j] != npos) {
                in_branch[partner[j]] = 1;
                b.entities.push_back(ends.list[partner[j]].entity);
            }
        });
        if (!beside) continue;
        in_branch[i] = 1;
        std::sort(b.entities.begin(), b.entities.end());
        b.entities.erase(std::unique(b.entities.begin(), b.entities.end()), b.entities.end());
        out.push_back(std::move(b));
    }
    return out;
}

// ---------------------------------------------------------------- groups and the contour

struct Component {
    std::vector<std::size_t> entities;
    std::size_t rows = 0;
    std::vector<std::size_t> open_ends;  // ends without a partner
};

std::size_t root_of(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The groups of entities joined by paired ends, in the order of their first entities.
std::vector<Component> group_entities(const std::vector<DrawnEntity>& entities, const RunEnds& ends,
                                      const std::vector<std::size_t>& partner) {
    const std::size_t m = entities.size();
    std::vector<std::size_t> parent(m);
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < ends.list.size(); ++i)
        if (partner[i] != npos)
            parent[root_of(parent, ends.list[i].entity)] = root_of(parent, ends.list[partner[i]].entity);
    std::vector<std::size_t> group_of_root(m, npos), group_of(m);
    std::vector<Component> groups;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t root = root_of(parent, i);
        if (group_of_root[root] == npos) {
            group_of_root[root] = groups.size();
            groups.emplace_back();
        }
        group_of[i] = group_of_root[root];
        groups[group_of[i]].entities.push_back(i);
        groups[group_of[i]].rows += entities[i].last - entities[i].first;
    }
    for (std::size_t i = 0; i < ends.list.size(); ++i)
        if (partner[i] == npos) groups[group_of[ends.list[i].entity]].open_ends.push_back(i);
    return groups;
}

// The contour: drawn lines before lone points, then the most entities, then anything before a
// lone CIRCLE (a base or prime circle beside a cam), then the most points.
std::size_t choose_contour(const std::vector<DrawnEntity>& entities, const std::vector<Component>& groups) {
    auto rank = [&](const Component& g) {
        const bool all_points = std::all_of(g.entities.begin(), g.entities.end(),
                                            [&](std::size_t i) { return entities[i].shape == EntityShape::Point; });
        const bool lone_circle = g.entities.size() == 1 && entities[g.entities[0]].type == "CIRCLE";
        return std::make_tuple(!all_points, g.entities.size(), !lone_circle, g.rows);
    };
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < groups.size(); ++k)
        if (rank(groups[k]) > rank(groups[chosen])) chosen = k;
    return chosen;
}

// Beside an open contour, the open ends of other open groups are ends of its gaps (pieces broken
// off it); everything else beside the contour is stray.
struct Beside {
    std::vector<std::size_t> strays;  // entities, in drawing order
    std::vector<std::size_t> loose;   // ends of broken-off pieces, group by group
};
Beside sort_out(std::size_t m, const std::vector<Component>& groups, std::size_t chosen) {
    Beside out;
    const bool open = !groups[chosen].open_ends.empty();
    std::vector<char> stray(m, 0);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k == chosen) continue;
        if (open && !groups[k].open_ends.empty())
            out.loose.insert(out.loose.end(), groups[k].open_ends.begin(), groups[k].open_ends.end());
        else
            for (std::size_t i : groups[k].entities) stray[i] = 1;
    }
    for (std::size_t i = 0; i < m; ++i)
        if (stray[i]) out.strays.push_back(i);
    return out;
}

// ---------------------------------------------------------------- the chain

// The contour's pieces one after the other, each in the direction it is travelled, from its exact
// start up to (not including) its exact end, where the next piece starts. A piece's own points
// follow one another as sampled; only where pieces meet may a point repeat.
class ChainTracer {
public:
    ChainTracer(const std::vector<DrawnEntity>& entities, PointSpan points, const RunEnds& ends,
                const std::vector<std::size_t>& partner, ContourJoin& out)
        : entities_(entities), points_(points), ends_(ends), partner_(partner), out_(out) {
        double scale = 1.0;
        for (const Point& p : points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
        same_ = 1e-12 * scale;  // points this close are one point
        out_.chain.reserve(points.size + 2 * entities.size());
    }

    void trace(const Component& contour) {
        const std::size_t first = contour.entities.front();
        if (!contour.open_ends.empty()) {
            const End& start = ends_.list[contour.open_ends.front()];
            walk(start.entity, start.at_end);
        } else if (entities_[first].shape == EntityShape::Run && !ends_.closed_run[first]) {
            walk(first, false);
        } else {
            piece(first, false);
        }
    }

private:
    void push(Point p) {
        if (out_.chain.empty() || distance(out_.chain.back(), p) > same_) out_.chain.push_back(p);
    }

    void piece(std::size_t e, bool reversed) {
        const DrawnEntity& d = entities_[e];
        std::vector<Point>& chain = out_.chain;
        out_.contour.push_back(e);
        if (d.last == d.first && d.shape != EntityShape::Run) return;
        if (d.shape != EntityShape::Run) {  // a closed figure: its points as they run
            push(points_[d.first]);
            chain.insert(chain.end(), points_.begin() + d.first + 1, points_.begin() + d.last);
            return;
        }
        const Point from = reversed ? d.end : d.start;
        const Point to = reversed ? d.start : d.end;
        const std::size_t before = chain.size();
        push(from);
        if (d.last > d.first) {
            if (reversed) {
                push(points_[d.last - 1]);
                for (std::size_t r = d.last - 1; r > d.first; --r) chain.push_back(points_[r - 1]);
            } else {
                push(points_[d.first]);
                chain.insert(chain.end(), points_.begin() + d.first + 1, points_.begin() + d.last);
            }
        }
        if (chain.size() > before && distance(chain.back(), to) <= same_) chain.pop_back();
    }

    // From entity e on, through the partner of each piece's exit, until the way ends or returns.
    void walk(std::size_t e, bool reversed) {
        std::vector<char> seen(entities_.size(), 0);
        while (!seen[e]) {
            seen[e] = 1;
            piece(e, reversed);
            const std::size_t exit = ends_.of_end[2 * e + (reversed ? 0 : 1)];
            if (exit == npos || partner_[exit] == npos) break;
            const End& next = ends_.list[partner_[exit]];
            e = next.entity;
            reversed = next.at_end;  // entered at its end: travelled backwards
        }
    }

    const std::vector<DrawnEntity>& entities_;
    PointSpan points_;
    const RunEnds& ends_;
    const std::vector<std::size_t>& partner_;
    ContourJoin& out_;
    double same_ = 0.0;
};

// ---------------------------------------------------------------- openings

// The openings between the loose ends (the open contour's and those of pieces broken off it),
// paired nearest first without a limit, widest first. Two ends of one entity face each other
// only where they are the only loose ends.
std::vector<ContourGap> pair_gaps(const RunEnds& ends, const std::vector<std::size_t>& loose) {
    std::vector<Point> at;
    at.reserve(loose.size());
    for (std::size_t e : loose) at.push_back(ends.list[e].at);
    PointTree tree(at, [](std::size_t) { return true; });
    const bool only_two = loose.size() == 2;
    std::vector<ContourGap> gaps;
    pair_nearest_first(
        at, tree, std::numeric_limits<double>::infinity(),
        [&](std::size_t p, std::size_t q) {
            return only_two || ends.list[loose[p]].entity != ends.list[loose[q]].entity;
        },
        [&](std::size_t p, std::size_t q) { return std::make_pair(loose[std::min(p, q)], loose[std::max(p, q)]); },
        [&](std::size_t p, std::size_t q) {
            const End& a = ends.list[loose[std::min(p, q)]];
            const End& b = ends.list[loose[std::max(p, q)]];
            gaps.push_back(ContourGap{a.at, b.at, {a.entity, a.at_end}, {b.entity, b.at_end}, distance(a.at, b.at)});
        });
    std::sort(gaps.begin(), gaps.end(), [](const ContourGap& x, const ContourGap& y) { return x.width > y.width; });
    return gaps;
}

// One opening may be bridged straight where it is no wider than 1.5 times the straight piece
// ending at either side of it and than 1 % of the contour's length: the missing closing edge of
// a polyline.
bool bridgeable(const std::vector<DrawnEntity>& entities, const ContourGap& g, const std::vector<Point>& chain) {
    auto step = [&](const ContourEnd& e) {
        return e.at_end ? entities[e.entity].end_step : entities[e.entity].start_step;
    };
    double length = 0.0;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) length += distance(chain[i], chain[i + 1]);
    return g.width <= 1.5 * std::max(step(g.from), step(g.to)) && g.width <= 0.01 * length;
}

}  // namespace

ContourJoin join_contour(const std::vector<DrawnEntity>& entities, PointSpan points, double tolerance) {
    ContourJoin out;
    if (entities.empty()) return out;
    check_rows(entities, points);
    const double tol = (tolerance > 0 && std::isfinite(tolerance)) ? tolerance : 0.0;

    const RunEnds ends = collect_ends(entities, points, tol);
    PointTree tree(ends.at, [](std::size_t) { return true; });
    const std::vector<std::size_t> partner = pair_ends(ends, tree, tol);
    out.branches = find_branches(ends, partner, tree, tol);

    const std::vector<Component> groups = group_entities(entities, ends, partner);
    const std::size_t chosen = choose_contour(entities, groups);
    const Component& contour = groups[chosen];
    Beside beside = sort_out(entities.size(), groups, chosen);
    out.strays = std::move(beside.strays);

    ChainTracer(entities, points, ends, partner, out).trace(contour);

    if (contour.open_ends.empty()) return out;
    std::vector<std::size_t> loose = std::move(beside.loose);
    loose.insert(loose.end(), contour.open_ends.begin(), contour.open_ends.end());
    out.gaps = pair_gaps(ends, loose);
    if (loose.size() == 2 && out.gaps.size() == 1 && bridgeable(entities, out.gaps.front(), out.chain)) {
        out.bridged = true;
        out.gaps.clear();
    }
    return out;
}

}  // namespace camcore
