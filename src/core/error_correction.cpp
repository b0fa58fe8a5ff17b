#include "camcore/error_correction.hpp"

#include "camcore/errors.hpp"

#include <utility>

namespace camcore {

std::vector<Point> cyclic_left_normals(PointSpan pts) {
    const std::size_t n = pts.size;
    std::vector<Point> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        poll_every(i);
        const Point& next = pts[i + 1 == n ? 0 : i + 1];
        const Point& prev = pts[i == 0 ? n - 1 : i - 1];
        const double tx = next.x - prev.x;
        const double ty = next.y - prev.y;
        const double length = std::sqrt(tx * tx + ty * ty);
        normals[i] = {-(ty / length), tx / length};
    }
    return normals;
}

ErrorRanges::ErrorRanges(std::vector<ErrorRange> ranges) : ranges_(std::move(ranges)) {
    ends_.reserve(2 * ranges_.size());
    for (const ErrorRange& r : ranges_) {
        ends_.push_back(r.start_angle);
        ends_.push_back(r.end_angle);
    }
    for (double a : ends_)
        if (!(a >= 0.0 && a < 360.0)) ends_in_circle_ = false;
}

ErrorPick ErrorRanges::pick(double angle) const {
    const double a = floored_mod(angle, 360.0);
    ErrorPick pick;
    if (pick_in_range(a, *this, pick)) return pick;
    if (!ends_in_circle_) return pick_nearest_end(a, *this);
    // Outside every range, with every end and the angle in [0, 360): a - end lies within
    // (-360, 360), where the two floored remainders of circular_distance are |d| and 360 - |d|,
    // rounded alike. The running strict minimum over the ends in order (start before end) is
    // the first smallest distance.
    double best = INFINITY;
    std::size_t best_end = ends_.size();
    for (std::size_t j = 0; j < ends_.size(); ++j) {
        const double d = std::fabs(a - ends_[j]);
        const double other = 360.0 - d;
        const double dist = other < d ? other : d;
        if (dist < best) {
            best = dist;
            best_end = j;
        }
    }
    if (best_end == ends_.size()) return pick;
    pick.record = best_end / 2;
    pick.kind = best_end % 2 == 0 ? ErrorPick::Kind::StartError : ErrorPick::Kind::EndError;
    return pick;
}

double ErrorRanges::value(const ErrorPick& pick) const {
    switch (pick.kind) {
        case ErrorPick::Kind::None: return 0.0;
        case ErrorPick::Kind::Interpolated: return pick.value;
        case ErrorPick::Kind::StartError: return ranges_[pick.record].start_error;
        case ErrorPick::Kind::EndError: return ranges_[pick.record].end_error;
    }
    return 0.0;
}

std::vector<Point> move_along_normals(PointSpan pts, const std::vector<double>& errors, PointSpan normals) {
    std::vector<Point> out(pts.size);
    for (std::size_t i = 0; i < pts.size; ++i)
        out[i] = {pts[i].x + errors[i] * normals[i].x, pts[i].y + errors[i] * normals[i].y};
    return out;
}

}  // namespace camcore
