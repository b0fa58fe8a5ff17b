"""Round concave notches on a convex cam, under wheels as wide as a notch, a little narrower and
well below it: the programs replayed as a controller moves and measured against the drawing's
exact arcs (a wheel centre inside the cam counts its distance from the contour twice over).

A notch of radius 1 whose centre lies on a base circle of radius 150, alone, two of them with a
land of 0.1 between, and the one notch written as a polyline of vertices 0.01 apart (6 decimals);
dia_fix 0.8, so the wheel of diameter 1.2 is as wide as the notch. And a notch of radius 0.42 on a
circle of radius 20. The wheel-centre path dives
into the notch between the arcs about its two corners, which meet at its centre (a cusp) or about
the small arc the wheel's centre sweeps at its bottom. Before, the clearance walked from each row
to its nearest contour point along the contour and stopped on the near side of the notch, so rows
rounded into the far corner stayed there; and a row moved out into the far corner's reach went
on across the notch to the circle beyond. The depths before are in the table's comments
(micrometres, points rows / accuracy 1 / accuracy 10).

A notch of radius 2 on a base circle of radius 20 has walls that run nearly along a ray from the
axis: its points cannot be ordered by polar angle (they were mixed over 0.2 mm, and the wheel cut
whole millimetres into the cam at every wheel); the road refuses that drawing.
"""
import contextlib
import io
import math
import os
import re

import numpy as np
import pytest

import library.lobetrace as lt
from support.drawings import (
    chain_vertices,
    notched_circle,
    notched_circle_depth,
    points_block_path,
    replay,
    replay_points,
    write_drawing,
    write_polyline,
)

SEGMENT, FIX = 0.01, 0.8
LAND = 2.1 / 150  # two notches of radius 1 whose centres lie 2.1 apart: a land of about 0.1
NOTCHES = {
    "one notch": notched_circle(150.0, ((90.0, 1.0),)),
    "two notches": notched_circle(150.0, ((90.0, 1.0), (90.0 + math.degrees(LAND), 1.0))),
    "small cam": notched_circle(20.0, ((90.0, 0.42),)),
}


@pytest.fixture(scope="module")
def drawings(tmp_path_factory):
    folder = tmp_path_factory.mktemp("notches")
    out = {name: (write_drawing(pieces, folder / f"{name.replace(' ', '_')}.dxf"), pieces)
           for name, pieces in NOTCHES.items()}
    one = NOTCHES["one notch"]
    out["polyline"] = (write_polyline(chain_vertices(one, 0.01), folder / "polyline.dxf"), one)
    return out


def run(path, folder, wheel, mode, accuracy=1, points=3600):
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        block, _ = lt.lobetrace(path, str(folder), SEGMENT, points, wheel, FIX, mode, accuracy, 0)
    return block, printed.getvalue()


def points_depths(block, pieces, radius):
    """How deep the rows of a points-mode block lie, and how deep its straight X and C moves
    between them reach (each cut into 32), at the deepest, with the polar angle there (degrees)."""
    rows = points_block_path(block, lambda p: notched_circle_depth(pieces, p, 0.0) * -1, radius)
    x, c = replay_points(block, 32)
    r, theta = math.hypot(*rows[0]) + x, -np.radians(c)
    moves = np.column_stack([r * np.cos(theta), r * np.sin(theta)])
    out = []
    for pts in (rows, moves):
        depth = notched_circle_depth(pieces, pts, radius)
        k = int(np.argmax(depth))
        out.append((float(depth[k]), math.degrees(math.atan2(pts[k, 1], pts[k, 0]))))
    return out


# (drawing, wheel): the depth before, points rows / arc accuracy 1 / arc accuracy 10.
CASES = [
    ("one notch", 1.2),  # 22.8 / 23.6 / 23.0: as wide as the notch
    ("one notch", 1.19),  # 40.3 / 47.8 / 49.4
    ("one notch", 1.0),  # 0.02 / 0.31 / 1.26
    ("two notches", 1.2),  # 29.4 / 29.9 / 28.7
    # 229.7 / 240.4 / 240.4: a row moved out across the notch. Still 1.29 at accuracy 1: an arc
    # fitted across the kink where the cleared rows meet the rows that cross the notch above its
    # bottom bulges between two rows on the corner's arc.
    pytest.param("two notches", 1.19, marks=pytest.mark.xfail(strict=True, reason="arc fit across a cleared kink")),
    ("two notches", 1.1),  # 19.6 / 0.32 / 0.12
    ("polyline", 1.2),  # 382.0 / 854.4 / 854.4
    ("polyline", 1.19),  # 186.4 / 187.3 / 186.4
    ("small cam", 0.04),  # 0.03 / 0.12 / 1.83: as wide as the notch of radius 0.42
    ("small cam", 0.03),  # 0.10 / 2.94 / 2.07
]


@pytest.mark.parametrize("name, wheel", CASES)
def test_rows_and_arcs_keep_out_of_the_cam_at_a_notch(drawings, tmp_path, name, wheel):
    path, pieces = drawings[name]
    radius = (wheel + FIX) / 2
    (rows, _), _ = points_depths(run(path, tmp_path, wheel, 0)[0], pieces, radius)
    assert rows < 0.5e-3
    for accuracy in (1, 10):
        block, printed = run(path, tmp_path, wheel, 1, accuracy)
        assert printed == ""
        depth = notched_circle_depth(pieces, replay(block, step=0.001), radius)
        assert np.max(depth) < 2 * 0.0001 * accuracy + 1e-3, accuracy


NOTE = re.compile(
    r"^Note: points mode, the wheel of diameter (\S+) \(radius \d+\.\d{4} with dia_fix 0\.8\): between two of its "
    r"(\d+) points the straight X and C moves cut (\d+\.\d+) micrometres into the cam at the polar angle "
    r"(\d+\.\d{4}) degrees \(at most 0\.5 is accepted\); points_num (\d+) or more keeps every move within it\.$")


@pytest.mark.parametrize("wheel", [1.19, 1.0])
def test_the_note_names_the_depth_of_the_moves_and_a_count_that_keeps_within(drawings, tmp_path, wheel):
    # Between rows 0.26 apart the straight moves cut across the arcs about the notch's corners:
    # the note names how deep and where as the exact contour has it, and its count keeps every
    # move within the bound.
    path, pieces = drawings["one notch"]
    radius = (wheel + FIX) / 2
    block, printed = run(path, tmp_path, wheel, 0)
    found = NOTE.match(printed.strip())
    assert found and found.group(1) == f"{wheel:.4f}" and found.group(2) == "3600", printed
    _, (moves, angle) = points_depths(block, pieces, radius)
    assert moves > 0.5e-3
    assert float(found.group(3)) * 1e-3 == pytest.approx(moves, abs=0.05e-3)
    assert float(found.group(4)) == pytest.approx(angle % 360, abs=0.005)
    count = int(found.group(5))
    block, printed = run(path, tmp_path, wheel, 0, points=count)
    (rows, _), (moves, _) = points_depths(block, pieces, radius)
    assert printed == "" and rows < 0.5e-3 and moves < 0.5e-3


@pytest.mark.parametrize("wheel", [3.2, 3.0, 2.0])
def test_a_notch_whose_walls_fold_back_about_the_axis_is_refused(tmp_path, wheel):
    # The walls of a notch of radius 2 on a circle of radius 20 turn back about the axis by a few
    # thousandths of a degree over 0.2 mm: the polar order mixes points that far apart.
    pieces = notched_circle(20.0, ((90.0, 2.0),))
    path = write_drawing(pieces, tmp_path / "small.dxf")
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        run(path, out, wheel, 1)
    found = re.fullmatch(rf"the contour in {re.escape(str(path))} folds back about the origin \(0, 0\), the cam's "
                         r"rotation axis: the ray from the origin at the polar angle (\d+\.\d{4}) degrees meets it "
                         r"more than once, so its points cannot be ordered by angle; every ray from the origin must "
                         r"meet the contour once", str(info.value))
    assert found, str(info.value)
    # The ray named runs along a wall: through a corner of the notch, within its fold.
    corner = math.degrees(2 * math.asin(2.0 / 40.0))
    assert min(abs(float(found.group(1)) - 90.0 - s * corner) for s in (1, -1)) < 0.01
    assert os.listdir(out) == []
