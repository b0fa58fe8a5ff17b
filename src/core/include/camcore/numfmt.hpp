// Number texts as the host runtime writes them, and guarded float-to-count conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace camcore {

// format(v, ".<decimals>f") of the host runtime: correctly rounded, "-0.0000" kept,
// "nan", "inf" and "-inf" spelled as the runtime spells them.
std::string format_fixed(double v, int decimals);
inline std::string format_4f(double v) { return format_fixed(v, 4); }

// str(v) / repr(v) of a host float: the shortest text that reads back as v.
std::string float_repr(double v);

// The same texts appended to `out`, for writers that make many of them in a row.
void append_fixed(std::string& out, double v, int decimals);
void append_repr(std::string& out, double v);

// Largest element count any operation will allocate for one result.
constexpr double kMaxCount = 1.0e8;

// Turns an already integral-valued double (the result of ceil, floor or truncation) into a
// count. NaN, infinities, negative values and counts above kMaxCount raise a clear error that
// names `what`, instead of undefined behaviour or an out-of-memory kill.
std::size_t checked_count(double v, std::string_view what);

}  // namespace camcore
