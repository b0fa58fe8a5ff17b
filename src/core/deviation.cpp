/*
 * Measures how far a second contour lies from the first along the first one's normals. Sample rows
 * are picked evenly from the first contour. Along each sample's normal, a search line is converted
 * to polar form. The point whose radius best matches the spline f2 of radius by angle becomes the
 * crossing, with a signed deviation. The deviations are tabulated against the sample's angle in
 * degrees. Helpers average radii at equal rounded angles, spread sample vectors to every row by
 * nearest sample, and supply a common angle grid.
 */
#include "camcore/deviation.hpp"

#include <algorithm>
#include <cmath>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/ordering.hpp"
#include "camcore/parallel.hpp"
#include "camcore/polar.hpp"

namespace camcore {

// Sorts by angle, rounds each angle to a multiple of tolerance, and averages r over each run of
// equal rounded angles. With tolerance 0.1, angles 0.01, 0.04, 0.2 and r 1, 3, 5 become angles 0,
// 0.2 with r 2, 5.
PolarTable merge_equal_angles(const double* theta, const double* r, std::size_t n, double tolerance) {
    PolarTable out;
    if (n <= 1) {
        out.theta.assign(theta, theta + n);
        out.r.assign(r, r + n);
        return out;
    }
    const std::vector<std::size_t> order = argsort(std::vector<double>(theta, theta + n));
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double rounded = std::nearbyint(theta[order[k]] / tolerance) * tolerance;
        // NaN never equals NaN, so adjacent NaN angles are joined by the explicit test.
        const bool same = count > 0 &&
                          (rounded == out.theta.back() || (std::isnan(rounded) && std::isnan(out.theta.back())));
        if (!same) {
            // A run's mean is pushed only when the next run starts; the last run's mean is pushed
            // after the loop.
            if (count > 0) out.r.push_back(sum / static_cast<double>(count));
            out.theta.push_back(rounded);
            sum = 0;
            count = 0;
        }
        sum += r[order[k]];
        ++count;
    }
    out.r.push_back(sum / static_cast<double>(count));
    return out;
}

std::vector<std::size_t> sample_indices(std::size_t n, std::size_t num) {
    const std::vector<double> grid = linspace(0.0, static_cast<double>(n) - 1.0, num);
    std::vector<std::size_t> idx(num);
    // Grid values are truncated toward zero to become row indices.
    for (std::size_t i = 0; i < num; ++i) idx[i] = static_cast<std::size_t>(grid[i]);
    return idx;
}

std::vector<Point> deviation_samples(PointSpan rows, std::size_t num) {
    // When there are no more rows than num, every row is kept.
    if (rows.size <= num) return std::vector<Point>(rows.begin(), rows.end());
    std::vector<Point> out;
    out.reserve(num);
    for (std::size_t i : sample_indices(rows.size, num)) out.push_back(rows[i]);
    return out;
}

void search_line(Point point, Point normal, const std::vector<double>& t, double* x, double* y) {
    for (std::size_t k = 0; k < t.size(); ++k) {
        x[k] = point.x + t[k] * normal.x;
        y[k] = point.y + t[k] * normal.y;
    }
}

Crossing best_match(Point point, Point normal, const double* x, const double* y, const double* theta, const double* r,
                    const CubicSpline& f2, double* scratch) {
    // scratch holds |r - f2(theta)| per search point, and the smallest marks the point whose
    // radius best fits the second contour at its own angle.
    f2.evaluate(theta, kSearchPoints, scratch);
    for (std::size_t k = 0; k < kSearchPoints; ++k) scratch[k] = std::fabs(r[k] - scratch[k]);
    Crossing c;
    c.index = argmin(scratch, kSearchPoints);
    c.point = {x[c.index], y[c.index]};
    c.deviation = distance(point, c.point);
    const double dx = c.point.x - point.x, dy = c.point.y - point.y;
    // The deviation is positive when the match lies on the side the normal points to, and negative
    // behind it.
    if (dx * normal.x + dy * normal.y < 0) c.deviation = -c.deviation;
    return c;
}

std::vector<Crossing> search_crossings(PointSpan samples, const std::vector<Point>& normals,
                                       const std::vector<double>& t, const CubicSpline& f2, bool clockwise) {
    std::vector<Crossing> out(samples.size);
    PolarUnits units;
    units.clockwise = clockwise;
    // The buffers are declared inside the lambda, so each call has its own. Each sample writes
    // only its own slot of out.
    parallel_for(samples.size, 2, [&](std::size_t first, std::size_t last) {
        std::vector<double> x(kSearchPoints), y(kSearchPoints), theta(kSearchPoints), r(kSearchPoints),
            scratch(kSearchPoints);
        for (std::size_t i = first; i < last; ++i) {
            search_line(samples[i], normals[i], t, x.data(), y.data());
            cartesian_to_polar({x.data(), false}, {y.data(), false}, kSearchPoints, units, theta.data(), r.data());
            out[i] = best_match(samples[i], normals[i], x.data(), y.data(), theta.data(), r.data(), f2, scratch.data());
        }
    });
    return out;
}

// rows must be non-empty. A NaN distance returns that row at once, and ties keep the lowest index.
std::size_t nearest_row(PointSpan rows, Point p) {
    std::size_t best = 0;
    double best_d = distance(rows[0], p);
    if (std::isnan(best_d)) return 0;
    for (std::size_t i = 1; i < rows.size; ++i) {
        const double d = distance(rows[i], p);
        if (std::isnan(d)) return i;
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

std::vector<Point> nearest_sample_vectors(PointSpan rows, PointSpan samples, const std::vector<Point>& vectors) {
    // Only samples with a finite vector take part.
    std::vector<Point> usable_samples, usable_vectors;
    for (std::size_t s = 0; s < samples.size; ++s) {
        if (std::isfinite(vectors[s].x) && std::isfinite(vectors[s].y)) {
            usable_samples.push_back(samples[s]);
            usable_vectors.push_back(vectors[s]);
        }
    }
    // When no sample has a finite vector, every row gets (0,0).
    std::vector<Point> out(rows.size, Point{0, 0});
    if (usable_samples.empty()) return out;
    const PointSpan candidates = span_of(usable_samples);
    parallel_for(rows.size, 256, [&](std::size_t first, std::size_t last) {
        // Each row takes the vector of its nearest usable sample, found by a linear scan, so the
        // cost grows with rows times samples.
        for (std::size_t j = first; j < last; ++j) out[j] = usable_vectors[nearest_row(candidates, rows[j])];
    });
    return out;
}

DeviationTable deviation_table(PointSpan samples, const std::vector<Point>& normals,
                               const std::vector<Crossing>& crossings, PointSpan contour1, PointSpan contour2,
                               bool clockwise) {
    DeviationTable table;
    table.differences.resize(samples.size);
    table.vectors.resize(samples.size);
    for (std::size_t i = 0; i < samples.size; ++i) {
        const Crossing& x = crossings[i];
        const double degrees = to_degrees(polar_angle(samples[i].x, samples[i].y, clockwise));
        table.differences[i] = {degrees, x.deviation};
        table.vectors[i] = {x.deviation * normals[i].x, x.deviation * normals[i].y};
        // An out-of-range crossing also records the first contour's row nearest the sample and the
        // second contour's row nearest the crossing.
        if (x.out_of_range()) {
            const Point o1 = contour1[nearest_row(contour1, samples[i])];
            const Point o2 = contour2[nearest_row(contour2, x.point)];
            table.out_of_range.push_back({o1, o2, samples[i], x.point, x.deviation, degrees});
        }
    }
    return table;
}

std::vector<double> common_angles(std::size_t num, bool clockwise) {
    // The end is left out, so 0 and a full turn never both appear; clockwise runs down from 2π.
    const double turn = 2.0 * kPi;
    return clockwise ? linspace_no_endpoint(turn, 0.0, num) : linspace_no_endpoint(0.0, turn, num);
}

}  // namespace camcore
