/*
 * Range checks: an accuracy factor must lie in (0, kMaxAccuracyFactor], a diameter's magnitude
 * must stay below kDiameterLimit, and a four-decimal label may be tested for reading zero.
 */
#include "camcore/wheel_range.hpp"

#include <cmath>

namespace camcore {

bool accuracy_factor_accepted(double factor) { return factor > 0 && factor <= kMaxAccuracyFactor; }

bool within_diameter_limit(double diameter) { return std::abs(diameter) < kDiameterLimit; }

// After one leading minus, only '0' and '.' may appear, with at least one '0': "-0.0000" reads
// zero, while "" and "." do not.
bool label_reads_zero(std::string_view four_decimals) {
    if (!four_decimals.empty() && four_decimals.front() == '-') four_decimals.remove_prefix(1);
    bool digit = false;
    for (char ch : four_decimals) {
        if (ch == '0')
            digit = true;
        else if (ch != '.')
            return false;
    }
    return digit;
}

}  // namespace camcore
