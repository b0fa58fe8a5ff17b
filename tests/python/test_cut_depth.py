"""How far the main road's programs cut into the cam, on drawings whose exact contour is known,
replayed as a controller reads them.

Each case is a drawing and a wheel (dia_fix 0.8), in every mode: points mode, where the listed
points may lie no more than 0.5 micrometres inside the exact wheel-centre path (the block's X
values are radii less its first point's, so they are read from the exact path's radius on the +X
axis); arc mode at accuracy 1 and 10, where the whole replayed motion may reach no more than
2 * max_error + 1 micrometre into the cam along its arcs and 3 * max_error along its straight moves.
The depth is the wheel's radius less the distance from the contour, measured along the motion.

The cases are those where the wheel's centre path has a cusp, a kink or a tangent point a move can
run past: a concave flank of radius 45 under the wheel of that radius (its offset shrinks to a
point) up to the largest wheel the wheel-fit rule accepts; a cam with flat flanks, drawn clockwise
and counter-clockwise; flat and concave flanks of radius 60 up to the largest wheel; a spline cam
with a 0.6 micrometre concave ripple; and the polygon whose every other vertex is pulled in by 1.4
to 1.6 micrometres; a polygon of LINEs whose base stretch is fitted as an arc of nearly half a
circle, written with four decimals. The figures each case showed before (micrometres, points / accuracy 1 /
accuracy 10) are in the table's comments.
"""
import contextlib
import io
import math
import re

import numpy as np
import pytest

import library.lobetrace as lt
from support.drawings import (
    concave_flank_cam,
    depth_into_cam,
    distance_from,
    flat_and_concave_flank_cam,
    move_depths,
    polygon_distance,
    polar_vertices,
    pulled_in_polygon,
    rippled_spline_cam,
    spline_outline,
    straight_flank_cam,
    tangent_arc_cam,
    write_bulged,
    write_drawing,
    write_lines,
    write_polyline,
    write_spline,
)

SEGMENT = 0.01
FIX = 0.8


@pytest.fixture(scope="module")
def drawings(tmp_path_factory):
    """Each drawing's path and the distance of points from its exact contour."""
    folder = tmp_path_factory.mktemp("cut_depth")
    out = {}
    cusp = concave_flank_cam(turn=math.radians(90.0))
    out["cusp"] = (write_drawing(cusp, folder / "cusp.dxf"), lambda p: distance_from(cusp, p))
    flats = straight_flank_cam()
    for name, clockwise in (("flat ccw", False), ("flat cw", True)):
        out[name] = (write_bulged(flats, folder / f"{name.replace(' ', '_')}.dxf", clockwise=clockwise),
                     lambda p: distance_from(flats, p))
    mixed = flat_and_concave_flank_cam()
    out["flat and r60"] = (write_drawing(mixed, folder / "mixed.dxf"), lambda p: distance_from(mixed, p))
    ripple = write_spline(rippled_spline_cam(), folder / "ripple.dxf")
    outline = spline_outline(ripple)
    out["ripple"] = (ripple, lambda p: polygon_distance(outline, p))
    edges = polar_vertices(tangent_arc_cam(), 360)
    out["360 lines"] = (write_lines(edges, folder / "lines.dxf"), lambda p: polygon_distance(edges, p))
    pulled = pulled_in_polygon()
    out["pulled-in polygon"] = (write_polyline(pulled, folder / "pulled.dxf"), lambda p: polygon_distance(pulled, p))
    return out


def block_of(path, folder, wheel, mode, accuracy):
    with contextlib.redirect_stdout(io.StringIO()):
        block, _ = lt.lobetrace(path, str(folder), SEGMENT, 3600, wheel, FIX, mode, accuracy, 0)
    return block


# (drawing, wheel): the depth before, points / arc accuracy 1 / arc accuracy 10, in micrometres.
CASES = [
    ("cusp", 89.2),  # 0.06 / 4.64 / 4.30: two tiny arcs swing through the cusp into the cam
    ("cusp", 89.15),  # 0.07 / 0.30 / 3.05: a straight move cuts across a tight concave turn
    ("cusp", 89.23),
    ("cusp", 89.2537),  # the largest wheel that fits
    ("flat ccw", 300.0),  # 0.03 / 0.55 / 4.43: a straight move runs past the tangent point
    ("flat cw", 300.0),  # the same
    ("flat ccw", 20.0),  # 0.09 / 0.38 / 5.83
    ("flat and r60", 110.0),  # 0.10 / 0.34 / 4.58
    ("flat and r60", 119.2865),  # 0.13 / 0.48 / 4.37: the largest wheel that fits
    ("ripple", 2.0),  # 0.51 / 0.55 / 1.97
    ("pulled-in polygon", 30.0),  # 1.20 / 1.30 / 2.10
    ("pulled-in polygon", 45.0),  # 0.80 / 0.94 / 2.31
    # A 360-gon of LINEs, shuffled and half of them reversed, so the reader's samples leave out
    # some of its corners, and its base stretch fitted as an arc of nearly half a circle.
    ("360 lines", 90.0),  # 0.53 / 0.40 / 1.85
    ("360 lines", 30.0),  # 0.52 / 0.45 / 4.35
    ("360 lines", 20.0),  # 0.40 / 0.40 / 3.64
]


@pytest.mark.parametrize("name, wheel", CASES)
def test_every_mode_keeps_out_of_the_cam(drawings, tmp_path, name, wheel):
    path, distance = drawings[name]
    radius = (wheel + FIX) / 2
    assert depth_into_cam(block_of(path, tmp_path, wheel, 0, 1), distance, radius) < 0.5e-3
    for accuracy in (1, 10):
        max_error = 0.0001 * accuracy
        straight, arcs = move_depths(block_of(path, tmp_path, wheel, 1, accuracy), distance, radius)
        assert arcs < 2 * max_error + 1e-3, accuracy
        assert straight < 3 * max_error, accuracy


@pytest.mark.parametrize("name, wheel, largest", [("cusp", 89.26, "89.2537"), ("flat and r60", 119.3, "119.2865")])
def test_a_wheel_past_the_largest_that_fits_is_refused_naming_it(drawings, tmp_path, name, wheel, largest):
    path, _ = drawings[name]
    with pytest.raises(ValueError) as info:
        block_of(path, tmp_path, wheel, 1, 10)
    assert re.search(rf"the largest wheel diameter that fits is {re.escape(largest)}\b", str(info.value))
