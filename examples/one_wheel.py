"""Runs the contour road for one wheel diameter, as a host would, on a drawing:

    python examples/one_wheel.py [drawing.dxf] [wheel diameter] [output folder]

It reads the contour, derives the wheel-centre path, fits arcs and lines to it within 0.001
drawing units and writes the fitted path as a DXF drawing, an arc information text and an NC
arc program. The bundled sample_cam.dxf is a tangent-arc cam (base circle, two flanks, nose).
The arc program (ARCS.SPF) has the travel codes of save_arcs_to_program: G03 for a clockwise
arc, G02 for a counter-clockwise one (README, "Travel codes").
"""
import os
import sys

import numpy as np

import library.function as fn

here = os.path.dirname(os.path.abspath(__file__))
drawing = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample_cam.dxf")
wheel = float(sys.argv[2]) if len(sys.argv) > 2 else 300.0
out = sys.argv[3] if len(sys.argv) > 3 else "one_wheel_output"
segment_length, dia_fix, max_error = 0.01, 0.0, 0.001
os.makedirs(out, exist_ok=True)

contour = fn.load_dxf_curve(drawing, offset=np.array([0, 0]), segment_length=segment_length)
contour = fn.sort_points(points=contour, clockwise=True, sort_only=True, close_loop=False)
contour = fn.redistribute_points_equally(contour, len(contour))
# point_spacing is a step of the offset's curve parameter (0 to 1 once round), not a length: sample
# the offset about every 0.1 drawing units along the contour, as lobetrace does, or finer where
# segment_length is. A step of segment_length itself gives only 1/segment_length samples, and the
# path then runs several micrometres inside the exact one where the flanks meet the nose.
closed_length = np.sum(np.hypot(*np.diff(np.vstack([contour, contour[:1]]), axis=0).T))
point_spacing = min(segment_length, 0.1 / closed_length)
path = fn.generate_contour_points(contour, contour_distance=-(wheel + dia_fix) / 2, point_spacing=point_spacing)
path = fn.smooth_curve(path, segment_length, 1)
path = fn.redistribute_points_equally(path, 3600)
path = fn.ensure_x_axis_positive_y0(path)
final_points, distances, angles, *_ = fn.sort_points(
    points=path, clockwise=True, sort_only=False, close_loop=True
)

arcs, failed_intervals = fn.fit_arcs(final_points, max_error)
segments = fn.sort_arcs_and_lines(arcs, failed_intervals, origin=final_points[0])
fn.save_arcs_to_dxf(arcs, failed_intervals, os.path.join(out, "arcs.dxf"))
fn.save_arcs_info(arcs, failed_intervals, os.path.join(out, "arcs.txt"))
fn.save_arcs_to_program([final_points[0]], segments, os.path.join(out, "ARCS.SPF"))

print(f"{len(contour)} contour points, {len(final_points)} path points, "
      f"radius {distances.min():.4f} to {distances.max():.4f}")
print(f"{len(arcs)} arcs and {len(failed_intervals)} straight pieces written to {out}/")
