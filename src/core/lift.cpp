#include "camcore/lift.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/textfields.hpp"
#include "camcore/vector_math.hpp"

namespace camcore {

std::string_view profile_line(std::string_view raw) {
    const std::size_t hash = raw.find('#');
    if (hash != std::string_view::npos) raw = raw.substr(0, hash);
    return strip_space(raw);
}

namespace {

[[noreturn]] void bad_line(const char* what, std::string_view line) {
    raise(ErrorKind::Value, std::string(what) + std::string(line));
}

// The kind of a cleaned line is its first character, upper or lower case.
char marker_kind(std::string_view line) {
    switch (line[0]) {
        case 'a':
        case 'A': return 'a';
        case 'b':
        case 'B': return 'b';
        case 'g':
        case 'G': return 'g';
        default: return 0;
    }
}

// A number of the file, finite (nan, inf and values beyond a double would make every radius
// they reach unusable). A number that is read but not finite is named with its line's place in
// the file (`place`, 0 when unknown).
double field_number(const NumberReader& read, std::string_view field, const char* what, std::string_view line,
                    std::size_t place) {
    double v = 0.0;
    if (!read(field, v)) bad_line(what, line);
    if (!std::isfinite(v)) {
        if (place == 0) bad_line(what, line);
        raise(ErrorKind::Value,
              std::string(what) + std::string(line) + " (第 " + std::to_string(place) + " 行: 不是有限数)");
    }
    return v;
}

}  // namespace

ProfileScan scan_profile(const std::vector<std::string_view>& lines, const NumberReader& read_number,
                         const std::vector<std::size_t>& line_numbers) {
    auto place = [&](std::size_t k) { return k < line_numbers.size() ? line_numbers[k] : 0; };
    ProfileScan scan;
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    const std::size_t n = lines.size();
    while (i < n) {
        const std::string_view line = lines[i];
        const char kind = marker_kind(line);
        if (kind == 'b' || kind == 'g') {
            comma_fields(line, fields);
            const bool base = kind == 'b';
            if (fields.size() < 2) bad_line(base ? "B 标记行格式错误: " : "G 标记行格式错误: ", line);
            const double v = field_number(read_number, fields[1],
                                          base ? "B 标记行数值错误: " : "G 标记行数值错误: ", line, place(i));
            (base ? scan.base_radius : scan.meas_wheel_radius) = v;
            ++i;
        } else if (kind == 'a') {
            comma_fields(line, fields);
            if (fields.size() < 4) bad_line("A 标记行格式错误: ", line);
            const double start = field_number(read_number, fields[1], "A 标记行数值错误: ", line, place(i));
            const double end = field_number(read_number, fields[2], "A 标记行数值错误: ", line, place(i));
            const double step = field_number(read_number, fields[3], "A 标记行数值错误: ", line, place(i));
            ProfileRange block;
            block.angles = arange_grid(start, end + step, step);
            ++i;
            while (i < n && marker_kind(lines[i]) == 0) {
                poll_every(i);
                block.values.push_back(field_number(read_number, lines[i], "无效的距离值: ", lines[i], place(i)));
                ++i;
            }
            if (block.values.empty()) bad_line("A 标记行下没有找到距离数据: ", line);
            if (!scan.has_shift && block.values.size() == 1) {
                scan.has_shift = true;
                scan.shift_amount = block.values[0];
            }
            scan.blocks.push_back(std::move(block));
        } else {
            ++i;  // outside any block: skipped
        }
    }
    if (scan.blocks.empty()) raise(ErrorKind::Value, "未找到有效的 A 标记行");
    return scan;
}

namespace {

// The indices [first, last) of the grid's angles from 2 on that are below 360. From index 2 on
// an angle is start + i * delta, which rounding keeps monotone in i: those below 360 are one
// run at the start or at the end of [2, count), found by bisection.
std::pair<std::size_t, std::size_t> grid_run_below_360(const ArangeGrid& g) {
    if (g.count <= 2) return {2, 2};
    auto below = [&](std::size_t i) { return g.value(i) < 360.0; };
    const bool at_start = below(2);
    std::size_t lo = 2, hi = g.count;  // to the first index where `below` is no longer at_start
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (below(mid) == at_start)
            lo = mid + 1;
        else
            hi = mid;
    }
    return at_start ? std::pair<std::size_t, std::size_t>{2, lo} : std::pair<std::size_t, std::size_t>{lo, g.count};
}

}  // namespace

ProfileBlock profile_block(const ArangeGrid& angles, const std::vector<double>& values, bool shifted, double shift,
                           double base, double meas) {
    if (values.empty()) raise(ErrorKind::Value, "a profile block needs at least one value");
    const std::pair<std::size_t, std::size_t> run = grid_run_below_360(angles);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < 2 && i < angles.count; ++i)
        if (angles.value(i) < 360.0) kept.push_back(i);
    ProfileBlock out;
    const std::size_t rows = kept.size() + (run.second - run.first);
    reserve_for(out.angles, rows, "angles of a profile block");
    reserve_for(out.radii, rows, "radii of a profile block");
    const std::size_t last = values.size() - 1;
    auto add = [&](std::size_t i) {
        double v = values[i < last ? i : last];
        if (shifted) v = v - shift;
        out.angles.push_back(angles.value(i));
        out.radii.push_back((v + base) + meas);
    };
    for (const std::size_t i : kept) add(i);
    for (std::size_t i = run.first; i < run.second; ++i) {
        poll_every(i);
        add(i);
    }
    return out;
}

namespace {

// The scaled angle of row i into `a`; false for rows outside [-360, 360) (NaN angles included).
inline bool scaled_angle(const LiftColumns& t, std::size_t i, double scale, bool clockwise, double& a) {
    a = t.angle[static_cast<std::ptrdiff_t>(i) * t.stride] / scale;
    if (clockwise) a = -a;
    return a >= -360.0 && a < 360.0;
}

// A running argmax (argmin) over values offered in output order, with numpy's rules: the first
// of equal values is kept, and the first NaN wins over everything.
template <bool Largest>
struct Best {
    double value = 0.0, angle = 0.0;
    bool set = false;

    void offer(double v, double a) {
        if (set && (value != value || !(v != v || (Largest ? v > value : v < value)))) return;
        value = v;
        angle = a;
        set = true;
    }
    void offer(const Best& other) {
        if (other.set) offer(other.value, other.angle);
    }
};

// Rows waiting for their sine and cosine: the vectorised sincos runs over a batch at a time.
class PointBatch {
public:
    explicit PointBatch(double base_radius) : base_(base_radius), buffer_(4 * kSize) {}

    void add(double angle, double lift, Point* dest) {
        double* b = buffer_.data();
        b[n_] = to_radians(angle);
        b[kSize + n_] = lift + base_;
        dest_[n_] = dest;
        if (++n_ == kSize) flush();
    }

    void flush() {
        double* rad = buffer_.data();
        double* r = rad + kSize;
        double* s = r + kSize;
        double* c = s + kSize;
        sincos_each(rad, s, c, n_);
        for (std::size_t i = 0; i < n_; ++i) *dest_[i] = Point{r[i] * c[i], r[i] * s[i]};
        n_ = 0;
    }

private:
    static constexpr std::size_t kSize = 1024;
    double base_;
    std::vector<double> buffer_;
    Point* dest_[kSize];
    std::size_t n_ = 0;
};

}  // namespace

bool LiftSplit::gap_filled() const {
    return min_negative_angle > max_positive_angle &&
           std::fabs(max_positive_distance - min_negative_distance) < kLiftGapThreshold;
}

std::vector<double> LiftSplit::fill_angles(double step) const {
    if (!gap_filled()) return {};
    return arange(max_positive_angle + step, min_negative_angle, step);
}

LiftSplit split_lift_table(const LiftColumns& t, double angle_scale, bool clockwise) {
    LiftSplit s;
    s.angle_scale = angle_scale;
    s.clockwise = clockwise;
    // First occurrences, as argmax of the positive angles and argmin of the wrapped negative
    // ones pick them (no NaN angle survives the range test).
    double max_pos = 0.0, min_neg = 0.0;
    double max_pos_lift = 0.0, min_neg_lift = 0.0;
    for (std::size_t i = 0; i < t.rows; ++i) {
        double a = 0.0;
        if (!scaled_angle(t, i, angle_scale, clockwise, a)) continue;
        const double d = t.lift[static_cast<std::ptrdiff_t>(i) * t.stride];
        if (a >= 0.0) {
            if (s.positive_rows++ == 0 || a > max_pos) max_pos = a, max_pos_lift = d;
        } else {
            a += 360.0;
            if (s.negative_rows++ == 0 || a < min_neg) min_neg = a, min_neg_lift = d;
        }
    }
    if (s.positive_rows > 0) {
        s.max_positive_angle = max_pos;
        s.max_positive_distance = max_pos_lift;
    }
    if (s.negative_rows > 0) {
        s.min_negative_angle = min_neg;
        s.min_negative_distance = min_neg_lift;
    }
    if (s.positive_rows == 0 && s.negative_rows > 0) s.max_positive_distance = s.min_negative_distance;
    if (s.negative_rows == 0 && s.positive_rows > 0) s.min_negative_distance = s.max_positive_distance;
    return s;
}

std::size_t lift_contour_rows(const LiftSplit& s, const std::vector<double>& fill) {
    const std::size_t m = s.positive_rows + fill.size() + s.negative_rows;
    if (m == 0) raise(ErrorKind::Value, "attempt to get argmax of an empty sequence");
    return m;
}

LiftExtremes lift_contour(const LiftColumns& t, const LiftSplit& s, const std::vector<double>& fill, double base_radius,
                          Point* out) {
    PointBatch batch(base_radius);
    Best<true> pos_max, neg_max;
    Best<false> pos_min, neg_min;
    Point* pos_out = out;
    Point* neg_out = out + s.positive_rows + fill.size();
    for (std::size_t i = 0; i < t.rows; ++i) {
        poll_every(i, 1 << 16);
        double a = 0.0;
        if (!scaled_angle(t, i, s.angle_scale, s.clockwise, a)) continue;
        const double d = t.lift[static_cast<std::ptrdiff_t>(i) * t.stride];
        if (a >= 0.0) {
            batch.add(a, d, pos_out++);
            pos_max.offer(d, a);
            pos_min.offer(d, a);
        } else {
            a += 360.0;
            batch.add(a, d, neg_out++);
            neg_max.offer(d, a);
            neg_min.offer(d, a);
        }
    }
    Best<true> max;
    Best<false> min;
    max.offer(pos_max);
    min.offer(pos_min);
    if (!fill.empty()) {
        const double d = s.max_positive_distance;
        for (std::size_t j = 0; j < fill.size(); ++j) {
            poll_every(j, 1 << 16);
            batch.add(fill[j], d, out + s.positive_rows + j);
        }
        max.offer(d, fill[0]);
        min.offer(d, fill[0]);
    }
    batch.flush();
    max.offer(neg_max);
    min.offer(neg_min);
    return LiftExtremes{max.value, max.angle, min.value, min.angle};
}

}  // namespace camcore
