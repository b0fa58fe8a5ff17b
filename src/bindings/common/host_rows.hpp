// The (x, y) rows a binding stage takes from the host, and the rows it hands back. A stage of the
// road converts the host's values, passes its own value on unchanged where they are no rows (the
// road's own steps then report what is wrong with them), calls the core and shapes what the core
// gives:
//
//     const HostRows path(offset);
//     if (!path) return offset;
//     return rows_or(offset, camcore::rule_of_the_stage(path));
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "arrays.hpp"
#include "camcore/geometry.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// The rows of a host array of (x, y) real numbers (numpy's asarray of the host's value): read in
// place where it is a C-contiguous float64 array, else converted once. No rows (false) where the
// value is no such array: the error of the Exception family that the conversion raised is dropped,
// any other (KeyboardInterrupt, SystemExit) goes on.
class HostRows {
public:
    HostRows() = default;
    explicit HostRows(const py::object& obj);

    explicit operator bool() const { return ok_; }
    std::size_t size() const { return span_.size; }

    // The rows as the core takes them (a stage hands the object to the core as it stands), valid
    // while this object or a copy of it lives.
    operator camcore::PointSpan() const { return span_; }

    // The array the rows are read from (float64, C order).
    const F64Array& array() const { return rows_; }

private:
    F64Array rows_;
    camcore::PointSpan span_{};
    bool ok_ = false;
};

// What a stage hands back: `unchanged`, the host's own value, where the core left the rows as
// they were (gave no points), else the core's points as a new (n, 2) float64 array.
py::object rows_or(const py::object& unchanged, const std::vector<camcore::Point>& points);

}  // namespace camgrind::bind
