#include "camcore/error_correction.hpp"

#include "camcore/errors.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/textfields.hpp"

#include <algorithm>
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

namespace {

// The pieces of `text` between its commas, as str.split(",") gives them.
std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) break;
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool is_range_line(std::string_view stripped) { return !stripped.empty() && stripped[0] == 'A'; }

// A number of the file's line `line_number` (counted from 1), whose stripped text is `line`: a
// field that is no number, or a number that is not finite once read (nan, inf, beyond a double,
// which would make every corrected point it reaches unusable), gives false and its `failure`.
bool file_number(ErrorFileHost& host, std::string_view field, double& value, std::string& failure,
                 std::size_t line_number, std::string_view line) {
    if (!host.to_float(field, value, failure)) return false;
    if (std::isfinite(value)) return true;
    failure = "not a finite number: " + host.repr(field) + " in line " + std::to_string(line_number) + ": " +
              std::string(line);
    return false;
}

}  // namespace

std::vector<ErrorRange> scan_error_file(const std::vector<std::string_view>& file_lines, ErrorFileHost& host) {
    std::vector<std::string_view> lines = file_lines;
    const std::size_t count = lines.size();
    // A byte-order mark would hide the first line's "A".
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (count > 0 && lines[0].substr(0, kBom.size()) == kBom) lines[0].remove_prefix(kBom.size());

    // A range line is never taken as the error line of the range before it.
    auto skip_value_line = [&](std::size_t i) -> std::size_t {
        return (i + 1 < count && is_range_line(strip_space(lines[i + 1]))) ? 1 : 2;
    };
    std::vector<ErrorRange> ranges;
    std::size_t i = 0;
    while (i < count) {
        const std::string_view line = strip_space(lines[i]);
        if (!is_range_line(line)) {
            i += 1;
            continue;
        }
        const std::vector<std::string_view> parts = split_commas(line);
        if (parts.size() != 3) {
            host.warn("警告：跳过格式错误的行 " + std::string(line));
            i += 1;
            continue;
        }
        std::string failure;
        double start = 0.0, end = 0.0;
        if (!file_number(host, parts[1], start, failure, i + 1, line) ||
            !file_number(host, parts[2], end, failure, i + 1, line)) {
            host.warn("警告：解析错误 " + failure);
            i += skip_value_line(i);
            continue;
        }
        if (start < 0 || end >= 360) {
            host.warn("警告：跳过无效角度范围 " + float_repr(start) + "-" + float_repr(end));
            i += skip_value_line(i);
            continue;
        }
        if (i + 1 >= count) {
            host.warn("警告：文件格式错误，缺少误差值行");
            break;
        }
        const std::string_view value_line = strip_space(lines[i + 1]);
        const std::vector<std::string_view> values = split_commas(value_line);
        double start_error = 0.0, end_error = 0.0;
        if (values.size() != 1 && values.size() != 2) {
            host.warn("警告：跳过格式错误的误差值行 " + std::string(lines[i + 1]));
            i += skip_value_line(i);
            continue;
        }
        if (!file_number(host, values[0], start_error, failure, i + 2, value_line) ||
            (values.size() == 2 && !file_number(host, values[1], end_error, failure, i + 2, value_line))) {
            host.warn("警告：解析错误 " + failure);
            i += skip_value_line(i);
            continue;
        }
        if (values.size() == 1) end_error = start_error;
        if (host.clockwise()) {
            // The same directions counted counter-clockwise: the old end is the new start.
            ranges.push_back(ErrorRange{360.0 - end, 360.0 - start, end_error, start_error});
        } else {
            ranges.push_back(ErrorRange{start, end, start_error, end_error});
        }
        i += 2;
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const ErrorRange& a, const ErrorRange& b) { return a.start_angle < b.start_angle; });
    return ranges;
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
