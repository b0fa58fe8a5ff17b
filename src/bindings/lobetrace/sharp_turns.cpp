// Where the wheel-centre path turns sharply: the offset sampled again, finer, where a nose of a
// fraction of a millimetre turns the path by a tenth of a radian from one sample to the next,
// and in arc mode rows added where a concave corner only a little wider than the wheel passes
// between two rows, or where the path has a corner at a row (a tiny concave arc where the wheel
// is a hair narrower than a concave stretch). A path that turns gently everywhere goes on as it
// is.
#include "lobetrace.hpp"

#include "arrays.hpp"

#include "camcore/offset.hpp"
#include "camcore/offset_loops.hpp"
#include "camcore/resample.hpp"

#include <vector>

using namespace camgrind::bind;
using camcore::Point;

namespace camgrind::lobetrace {

py::object finer_at_sharp_turns(const Call& c, const py::object& contour, const py::object& distance,
                                const py::object& offset) {
    using namespace pybind11::literals;
    F64Array path, outline;
    if (!host_rows(offset, path) || !host_rows(contour, outline)) return offset;
    const camcore::SharpTurns turns = camcore::sharp_turns(span_of(outline), span_of(path));
    if (turns.factor < 2) return offset;
    const double spacing = camcore::finer_parameter_step(static_cast<std::size_t>(path.shape(0)), turns.factor);
    py::object fine = c.attr("libs").attr("generate_contour_points")(contour, "contour_distance"_a = distance,
                                                                     "point_spacing"_a = py::float_(spacing));
    F64Array fine_rows;
    if (!host_rows(fine, fine_rows)) return offset;
    return to_array(camcore::with_fine_stretches(span_of(path), span_of(fine_rows), turns));
}

py::object with_rows_at_tight_turns(const py::object& path, const py::object& rows, bool kinked) {
    F64Array along, given;
    if (!host_rows(path, along) || !host_rows(rows, given)) return rows;
    std::vector<Point> dense = camcore::with_rows_at_tight_turns(span_of(along), span_of(given), camcore::kMaxChordSag,
                                                                 kinked ? camcore::kSharpKink : 0.0,
                                                                 camcore::kSharpKink);
    if (dense.empty()) return rows;
    return to_array(dense);
}

}  // namespace camgrind::lobetrace
