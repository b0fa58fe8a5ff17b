// Fuzz target: the scan of an error data file (camcore::scan_error_file) in both turning
// senses, and the choice of an error at an angle from the ranges it read, by the fast list
// (ErrorRanges::pick) against the plain rule (pick_error), which must agree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "camcore/error_correction.hpp"
#include "fuzz_support.hpp"

namespace {

// Host answers the scanner's callbacks: fields convert with host_float, the failure message quotes
// the field, warnings are only counted and not printed, and the turning sense is the one fixed
// when it was built.
class Host final : public camcore::ErrorFileHost {
public:
    explicit Host(bool clockwise) : clockwise_(clockwise) {}

    bool to_float(std::string_view field, double& value, std::string& failure) override {
        if (fuzz::host_float(field, value)) return true;
        failure = "could not convert string to float: '" + std::string(field) + "'";
        return false;
    }
    std::string repr(std::string_view field) override { return "'" + std::string(field) + "'"; }
    // Only the total length of the warning texts is kept, so warnings are taken in without any
    // output.
    void warn(const std::string& text) override { warned += text.size(); }
    bool clockwise() override { return clockwise_; }

    std::size_t warned = 0;

private:
    bool clockwise_;
};

// The doubles are compared bit for bit, so -0.0 differs from 0.0 and two NaNs with the same bits
// count as equal, which == would not give.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fast pick must agree with the plain rule in kind; when either chooses a record, both must
// choose the same index, inside the list, with values equal bit for bit.
void check_pick(const camcore::ErrorRanges& ranges, double angle) {
    const camcore::ErrorPick fast = ranges.pick(angle);
    const camcore::ErrorPick plain = camcore::pick_error(angle, ranges);
    FUZZ_CHECK(fast.kind == plain.kind);
    if (fast.kind == camcore::ErrorPick::Kind::None) return;
    FUZZ_CHECK(fast.record == plain.record);
    FUZZ_CHECK(fast.record < ranges.size());
    FUZZ_CHECK(same_bits(ranges.value(fast), ranges.value(plain)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines = fuzz::lines_with_ends(fuzz::as_text(data, size));
    for (const bool clockwise : {false, true}) {
        Host host(clockwise);
        std::vector<camcore::ErrorRange> read = camcore::scan_error_file(lines, host);
        // Each range read uses at least two lines, so there are never more ranges than half the
        // lines.
        FUZZ_CHECK(2 * read.size() <= lines.size());
        for (std::size_t k = 0; k < read.size(); ++k) {
            const camcore::ErrorRange& r = read[k];
            FUZZ_CHECK(std::isfinite(r.start_angle) && std::isfinite(r.end_angle));
            FUZZ_CHECK(std::isfinite(r.start_error) && std::isfinite(r.end_error));
            // Clockwise ranges end at or below 360; counter-clockwise ranges start at or above 0
            // and end below 360.
            FUZZ_CHECK(clockwise ? r.end_angle <= 360.0 : (r.start_angle >= 0.0 && r.end_angle < 360.0));
            // The scan hands back ranges sorted by start angle, ties allowed.
            if (k > 0) FUZZ_CHECK(read[k - 1].start_angle <= r.start_angle);
        }
        // The fixed angles probe zero of both signs, the last double below 360, 360 itself, a tiny
        // negative, an angle past one full turn and NaN.
        std::vector<double> angles = {0.0, -0.0, 90.0, 180.0, 359.99999999999994, 360.0, -1e-300, 725.5, NAN};
        for (const camcore::ErrorRange& r : read) {
            for (const double a : {r.start_angle, r.end_angle}) {
                angles.push_back(a);
                // Each range end and the doubles just below and above it probe the boundary cases,
                // and the midpoint probes the inside of the range.
                angles.push_back(std::nextafter(a, -INFINITY));
                angles.push_back(std::nextafter(a, INFINITY));
            }
            angles.push_back(r.start_angle + (r.end_angle - r.start_angle) / 2);
        }
        // The ranges move into ErrorRanges, so read is not used after this line.
        const camcore::ErrorRanges ranges(std::move(read));
        for (const double a : angles) check_pick(ranges, a);
    }
    return 0;
}
