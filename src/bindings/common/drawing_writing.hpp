// New drawings of the DXF writers. Every coordinate the system writes is in millimetres, so the
// header says so ($INSUNITS 4, $MEASUREMENT 1 metric) rather than ezdxf's default of metres,
// which a CAD program honouring the header would scale by 1000.
#pragma once

#include <pybind11/pybind11.h>

namespace camgrind::bind {

namespace py = pybind11;

inline constexpr int kDrawingUnitsMillimetres = 4;  // $INSUNITS: millimetres

// An empty R2000 drawing in millimetres, made by the module's `ezdxf` as it stands.
inline py::object new_drawing(py::handle ezdxf) {
    return ezdxf.attr("new")(py::arg("dxfversion") = "R2000", py::arg("units") = kDrawingUnitsMillimetres);
}

}  // namespace camgrind::bind
