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

using namespace camgrind::bind;

namespace camgrind::lobetrace {

py::object finer_at_sharp_turns(const Call& c, const py::object& contour, const py::object& distance,
                                const py::object& offset) {
    using namespace pybind11::literals;
    const HostRows path(offset);
    if (!path) return offset;
    const HostRows outline(contour);
    if (!outline) return offset;
    const camcore::SharpTurns turns = camcore::sharp_turns(outline, path);
    if (turns.factor < 2) return offset;
    const double spacing = camcore::finer_parameter_step(path.size(), turns.factor);
    const HostRows fine(c.attr("libs").attr("generate_contour_points")(contour, "contour_distance"_a = distance,
                                                                       "point_spacing"_a = py::float_(spacing)));
    if (!fine) return offset;
    return to_array(camcore::with_fine_stretches(path, fine, turns));
}

py::object with_rows_at_tight_turns(const py::object& path, const py::object& rows, bool kinked) {
    const HostRows along(path);
    if (!along) return rows;
    const HostRows given(rows);
    if (!given) return rows;
    return rows_or(rows, camcore::with_rows_at_tight_turns(along, given, camcore::kMaxChordSag,
                                                           kinked ? camcore::kSharpKink : 0.0, camcore::kSharpKink));
}

}  // namespace camgrind::lobetrace
