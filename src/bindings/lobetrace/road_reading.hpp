// The road's call of its drawing reader, under the road's bound on the samples along its contour
// (sample_budget.hpp): the package's own reader refuses a drawing beyond it from its entities'
// count, before it samples them, with the road's ValueError.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "sample_budget.hpp"

#include "camcore/road_checks.hpp"

namespace camgrind::lobetrace {

namespace py = pybind11;

template <class Read>
py::object read_for_the_road(const py::object& reader, Read&& read) {
    return bind::read_within_budget(reader, camcore::kMaxContourSamples, std::forward<Read>(read));
}

}  // namespace camgrind::lobetrace
