// Fuzz target: the scan of a lift profile file (profile_line, scan_profile) and the blocks
// made from it (profile_block), as the file reader runs them; and the plain decimal reader on
// every comma field, which must give the correctly rounded value strtod gives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/lift.hpp"
#include "camcore/textfields.hpp"
#include "fuzz_support.hpp"

namespace {

void check_plain_decimal(std::string_view field) {
    double v = 0.0;
    if (!camcore::parse_plain_decimal(field, v)) return;
    const std::string copy(field);
    char* end = nullptr;
    const double expected = std::strtod(copy.c_str(), &end);
    FUZZ_CHECK(end == copy.c_str() + copy.size());
    FUZZ_CHECK(std::memcmp(&v, &expected, sizeof v) == 0);
}

// The host's reading of a number: the plain decimal reader first, the runtime's float() else.
bool read_number(std::string_view text, double& value) {
    if (camcore::parse_plain_decimal(text, value)) return true;
    return fuzz::host_float(text, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> lines;
    std::vector<std::string_view> fields;
    for (const std::string_view raw : fuzz::lines_with_ends(fuzz::as_text(data, size))) {
        const std::string_view line = camcore::profile_line(raw.substr(0, raw.find('\n')));
        if (line.empty()) continue;
        lines.push_back(line);
        camcore::comma_fields(line, fields);
        for (const std::string_view f : fields) {
            FUZZ_CHECK(f.find(',') == std::string_view::npos);
            check_plain_decimal(f);
        }
    }
    camcore::ProfileScan scan;
    try {
        scan = camcore::scan_profile(lines, read_number);
    } catch (const camcore::Error&) {
        return 0;  // a line that cannot be read: refused with a message
    }
    FUZZ_CHECK(!scan.blocks.empty());
    for (const camcore::ProfileRange& block : scan.blocks) {
        FUZZ_CHECK(!block.values.empty());
        if (block.angles.count > fuzz::kMaxRows) continue;
        for (const bool shifted : {false, true}) {
            const camcore::ProfileBlock pb = camcore::profile_block(block.angles, block.values, shifted,
                                                                    scan.shift_amount, scan.base_radius,
                                                                    scan.meas_wheel_radius);
            FUZZ_CHECK(pb.angles.size() == pb.radii.size() && pb.angles.size() <= block.angles.count);
            for (const double a : pb.angles) FUZZ_CHECK(a < 360.0);
        }
    }
    return 0;
}
