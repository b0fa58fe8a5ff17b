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

// Bulk entity making for ezdxf's own layouts only (a stand-in's objects get the plain calls).
// ezdxf's add_lwpolyline appends a vertex at a time, copying the whole vertex array at each, and
// add_point checks every attribute of every entity it makes: for the long point runs of the
// diagnostic drawings that is most of the writer's time. Both helpers make the same entities
// with the same handles, in the same order, so the drawing written is the same byte for byte.

// The LWPOLYLINE through the rows of `points` (x, y and, when given, start width, end width and
// bulge; further values ignored), added to the modelspace `msp` with its vertex array set in one
// step. A numpy array of real numbers is read natively, any other rows through ezdxf's own
// vertex conversion (its errors stay ezdxf's).
py::object add_polyline_in_one_step(const py::object& msp, py::handle points);

// One POINT per row of `points` at (row[0], row[1]), added to the modelspace `msp` as add_point
// adds it, with its attributes set unchecked: the rows' values were checked before.
void add_point_entities(const py::object& msp, py::handle points);

}  // namespace camgrind::bind
