// The values of a main program's wheel diameter range that a sound program can be made with.
#pragma once

#include <string_view>

namespace camcore {

// The largest arc-fitting accuracy factor: the arcs of a block keep within 0.0001 x factor mm of
// the wheel-centre path, so at most 0.1 mm. A looser fit no longer follows a cam.
constexpr double kMaxAccuracyFactor = 1000.0;

// Whether `factor` is an accuracy factor a block can be fitted with: greater than 0 and at most
// kMaxAccuracyFactor (NaN is not).
bool accuracy_factor_accepted(double factor);

// Diameters and compensated diameters stay below this: the programs write them with four
// decimals, which a double holds exactly only up to 15 significant digits.
constexpr double kDiameterLimit = 1e11;

// Whether `diameter` is finite and below kDiameterLimit in size.
bool within_diameter_limit(double diameter);

// Whether a diameter's four-decimal text reads 0 ("0.0000", "-0.0000"): its label would name no
// wheel (a diameter below 0.00005).
bool label_reads_zero(std::string_view four_decimals);

}  // namespace camcore
