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

Between the rows of a points-mode block the controller moves X and C linearly: on a large cam the
moves cut deeper than the rows lie, and a printed note names the depth and the count of points
that keeps them within 0.5 micrometres, replayed here at that count and above.
"""
import contextlib
import io
import math
import re

import numpy as np
import pytest

import library.lobetrace as lt
import library.wheelpass as wp
from support.drawings import (
    Recorder,
    concave_flank_cam,
    depth_into_cam,
    distance_from,
    flat_and_concave_flank_cam,
    move_depths,
    points_block_path,
    polygon_distance,
    polar_vertices,
    pulled_in_polygon,
    replay_points,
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


# ---------------------------------------------------------------- points mode between its rows

# A tangent-arc cam of base radius 250 (nose 50 at 300, flanks 750): under wheels of 20 and 10 mm,
# 3,600 rows each lie on the path, but between two of them the controller's straight X and C
# motion cuts more than 0.5 micrometres into the cam at the nose.
LARGE_CAM = tangent_arc_cam(base=250.0, nose=50.0, reach=300.0, flank=750.0)
ROW_NOTE = re.compile(
    r"^Note: points mode, the wheel of diameter (\S+) \(radius \d+\.\d{4} with dia_fix 0\.8\): between two of its "
    r"(\d+) points the straight X and C moves cut (\d+\.\d+) micrometres into the cam at the polar angle "
    r"\d+\.\d{4} degrees \(at most 0\.5 is accepted\); points_num (\d+) or more keeps every move within it\.$")


@pytest.fixture(scope="module")
def large_cam(tmp_path_factory):
    return write_drawing(LARGE_CAM, tmp_path_factory.mktemp("large_cam") / "large.dxf")


def points_run(path, folder, wheel, points, monkeypatch):
    """A points-mode block, what lobetrace printed, and the radius of the block's first row: where
    the wheel stands when the block starts."""
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        block, _ = lt.lobetrace(path, str(folder), SEGMENT, points, wheel, FIX, 0, 1, 0)
    distances = libs.result_of("sort_points", -1)[1]
    return block, printed.getvalue(), float(distances[0])


def motion_depth(block, radius, first_radius=None, parts=64):
    """How far the X and C motion of a points-mode block reaches into LARGE_CAM (its moves each cut
    into `parts`), from the radius the wheel stands at when the block starts: `first_radius`, or
    the exact wheel-centre path's on the +X axis."""
    if first_radius is None:
        first_radius = math.hypot(*points_block_path(block, lambda p: distance_from(LARGE_CAM, p), radius)[0])
    x, c = replay_points(block, parts)
    r, theta = first_radius + x, -np.radians(c)
    return float(np.max(radius - distance_from(LARGE_CAM, np.column_stack([r * np.cos(theta), r * np.sin(theta)]))))


@pytest.mark.parametrize("wheel", [20.0, 10.0])
def test_points_mode_notes_its_cut_between_rows_and_the_count_that_keeps_within(large_cam, tmp_path, monkeypatch,
                                                                                 wheel):
    radius = (wheel + FIX) / 2
    block, printed, first_radius = points_run(large_cam, tmp_path, wheel, 3600, monkeypatch)
    [note] = printed.splitlines()
    found = ROW_NOTE.match(note)
    assert found and found.group(1) == f"{wheel:.4f}" and found.group(2) == "3600", note
    # The depth named is that of the motion as written, from the block's first row.
    named = float(found.group(3)) * 1e-3
    assert named > 0.5e-3
    assert motion_depth(block, radius, first_radius) == pytest.approx(named, abs=2e-6)
    # The count named, and every count above it, keeps the motion within the bound from the first
    # row or from the exact path's point on the +X axis, whatever the four-decimal rounding of the
    # rows; and the block says nothing more.
    count = int(found.group(4))
    assert 3600 < count < 7200
    for points in (count, count + 1, count + 37, 2 * count):
        block, printed, first_radius = points_run(large_cam, tmp_path, wheel, points, monkeypatch)
        assert printed == ""
        assert motion_depth(block, radius, first_radius) < 0.5e-3, points
        assert motion_depth(block, radius) < 0.5e-3, points


@pytest.mark.parametrize("dia_max, dia_min, dia_step, named", [
    (20, 10, 10, ["20.0000", "10.0000"]),
    # 1.2 - 0.1 is 1.0999999999999999: the note names the diameter as its block's label does.
    (1.2, 1.0, 0.1, ["1.2000", "1.1000", "1.0000"]),
])
def test_a_main_program_notes_each_block_that_cuts_between_its_rows_once(large_cam, tmp_path, capsys, dia_max,
                                                                          dia_min, dia_step, named):
    wp.wheelpass(dia_max, dia_min, FIX, dia_step, large_cam, str(tmp_path), SEGMENT, 3600, "head", "1", 0, 1, 0, False,
                 "limited")
    assert [ROW_NOTE.match(line).group(1) for line in capsys.readouterr().out.splitlines()] == named
    labels = [line for line in (tmp_path / "CV_LARGE.SPF").read_text().splitlines() if line.startswith("DIA_")]
    assert labels == [f"DIA_{name.replace('.', '_')}:" for name in named]
    # Arc mode, and a block whose moves keep within the bound, say nothing of it.
    for mode, points in ((0, 7200), (1, 3600)):
        lt.lobetrace(large_cam, str(tmp_path), SEGMENT, points, 20.0, FIX, mode, 1, 0)
        assert capsys.readouterr().out == ""
