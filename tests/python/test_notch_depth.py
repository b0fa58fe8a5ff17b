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
    Recorder,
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


REFUSAL = re.compile(
    r"^the wheel of diameter (\S+) \(radius \d+\.\d{4} with dia_fix 0\.8\) fits the hollow of the contour in (.+) at "
    r"the polar angle (\d+\.\d{4}) degrees \((-?\d+\.\d{4}), (-?\d+\.\d{4})\), but the path the road makes for it "
    r"passes above the bottom: it would leave (\d+\.\d{4}) of material there \((\d+\.\d+) micrometres, at most "
    r"(\d+\.\d) is accepted\)$")


def near_notches(pieces, pts, reach=3.0):
    centres = np.array([a.centre for a in pieces if a.concave])
    return np.min(np.hypot(*(pts[:, None, :] - centres[None]).transpose(2, 0, 1)), axis=1) < reach


def dense_polyline(rows, step=0.0005):
    """The closed polyline through `rows`, its pieces near the notches sampled `step` apart."""
    out = []
    for a, b in zip(rows, np.roll(rows, -1, axis=0)):
        n = int(np.hypot(*(b - a)) / step) + 1
        out.append(a + np.linspace(0.0, 1.0, n, endpoint=False)[:, None] * (b - a))
    return np.vstack(out)


def material_left(pieces, path, radius, at=None):
    """The material a wheel of `radius` whose centre runs through the dense points `path` leaves on
    the notches' exact arcs (each sampled at 20,001 points), at the deepest, with the point there;
    or at the point `at`."""
    from scipy.spatial import cKDTree

    path = path[near_notches(pieces, path)]
    tree = cKDTree(path)
    if at is not None:
        return float(tree.query(np.asarray(at))[0] - radius)
    arcs = [a for a in pieces if a.concave]
    t = [a.start + np.linspace(0.0, a.sweep, 20001) for a in arcs]
    pts = np.vstack([a.centre + a.radius * np.column_stack([np.cos(u), np.sin(u)]) for a, u in zip(arcs, t)])
    d, _ = tree.query(pts)
    k = int(np.argmax(d))
    return float(d[k] - radius), pts[k]


def ground_or_refused(path, folder, wheel, mode, pieces, monkeypatch, accuracy=1, points=3600):
    """Runs lobetrace; where it refuses the wheel for the material its path leaves, checks the
    refusal against the path the road had made (recorded) measured on the notches' exact arcs,
    and that nothing was written. Returns the block, or None where refused."""
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    radius = (wheel + FIX) / 2
    try:
        return run(path, folder, wheel, mode, accuracy, points)
    except ValueError as refused:
        found = REFUSAL.match(str(refused))
        assert found and found.group(1) == f"{wheel:.4f}" and found.group(2) == str(path), str(refused)
        # The wheel-centre path the rows are resampled from (the last spline the road made).
        made = dense_polyline(np.asarray(libs.result_of("smooth_curve", -1), float))
        depth, _ = material_left(pieces, made, radius)
        named = float(found.group(6))
        slack = 0.1e-3
        assert float(found.group(7)) == pytest.approx(named * 1000, abs=0.05)
        assert named == pytest.approx(depth, rel=0.03, abs=slack)
        # The place named lies on a notch's arc, where the path leaves about that much.
        place = np.array([float(found.group(4)), float(found.group(5))])
        assert min(a.distance(place[None])[0] for a in pieces if a.concave) < 1e-4
        assert material_left(pieces, made, radius, at=place) == pytest.approx(named, rel=0.03, abs=slack)
        assert float(found.group(3)) == pytest.approx(math.degrees(math.atan2(place[1], place[0])), abs=1e-3)
        assert float(found.group(8)) == 0.5 and depth > 0.5e-3
        assert os.listdir(folder) == []
        return None


# (drawing, wheel, what the road does: points / accuracy 1 / accuracy 10, G ground, R refused).
# The comments give the depth into the cam before the notch mend (micrometres, points rows /
# accuracy 1 / accuracy 10), then the material the written path leaves at the notch's bottom
# without the refusal (the same three). At 3,600 rows, 0.26 mm apart, the points-mode moves pass
# far above the bottom of a notch of radius 1 whatever the wheel: the rows' count, not the path.
CASES = [
    ("one notch", 1.2, "GGG"),  # 22.8 / 23.6 / 23.0; 114.9 / 0.00 / 0.00: as wide as the notch
    ("one notch", 1.19, "RRR"),  # 40.3 / 47.8 / 49.4; 314.9 / 303.6 / 303.6: the spline passes above
    ("one notch", 1.0, "GGG"),  # 0.02 / 0.31 / 1.26; 75.1 / 0.35 / 1.38
    ("two notches", 1.2, "GGG"),  # 29.4 / 29.9 / 28.7; 103.2 / 0.03 / 0.03
    # 229.7 / 240.4 / 240.4: a row moved out across the notch; then the spline passed above the
    # bottom: 394.8 / 367.1 / 367.1.
    ("two notches", 1.19, "RRR"),
    ("two notches", 1.1, "GGG"),  # 19.6 / 0.32 / 0.12; 103.0 / 0.34 / 1.12
    ("polyline", 1.2, "GGG"),  # 382.0 / 854.4 / 854.4; 104.1 / 2.6 / 2.6
    ("polyline", 1.19, "RRR"),  # 186.4 / 187.3 / 186.4; 214.4 / 195.2 / 197.4
    ("small cam", 0.04, "GGG"),  # 0.03 / 0.12 / 1.83; 0.03 / 0.00 / 0.00: as wide as the notch of radius 0.42
    ("small cam", 0.03, "RRR"),  # 0.10 / 2.94 / 2.07; 5.05 / 3.10 / 3.16
]


@pytest.mark.parametrize("name, wheel, outcome", CASES)
def test_rows_and_arcs_keep_out_of_the_cam_at_a_notch_and_grind_it_or_are_refused(drawings, tmp_path, monkeypatch,
                                                                                    name, wheel, outcome):
    path, pieces = drawings[name]
    radius = (wheel + FIX) / 2
    for mode, accuracy, expected in zip((0, 1, 1), (1, 1, 10), outcome):
        folder = tmp_path / f"{mode}_{accuracy}"
        folder.mkdir()
        got = ground_or_refused(path, folder, wheel, mode, pieces, monkeypatch, accuracy)
        assert (got is None) == (expected == "R"), (mode, accuracy)
        if got is None:
            continue
        block, printed = got
        if mode == 0:
            (rows, _), _ = points_depths(block, pieces, radius)
            assert rows < 0.5e-3
        else:
            assert printed == ""
            made = replay(block, step=0.0005)
            assert np.max(notched_circle_depth(pieces, made, radius)) < 2 * 0.0001 * accuracy + 1e-3, accuracy


NOTE = re.compile(
    r"^Note: points mode, the wheel of diameter (\S+) \(radius \d+\.\d{4} with dia_fix 0\.8\): between two of its "
    r"(\d+) points the straight X and C moves cut (\d+\.\d+) micrometres into the cam at the polar angle "
    r"(\d+\.\d{4}) degrees \(at most 0\.5 is accepted\); points_num (\d+) or more keeps every move within it\.$")


@pytest.mark.parametrize("wheel", [1.0])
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


def test_the_refusal_comes_before_the_note_on_the_moves(drawings, tmp_path):
    # At D 1.19 the spline passes far above the notch's bottom: the wheel is refused before its
    # block is made, and nothing is noted.
    path, _ = drawings["one notch"]
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed), pytest.raises(ValueError, match="passes above the bottom"):
        lt.lobetrace(path, str(tmp_path), SEGMENT, 3600, 1.19, FIX, 0, 1, 0)
    assert printed.getvalue() == ""


@pytest.mark.parametrize("wheel, points", [(1.0, 100000), (0.6, 36000)])
def test_points_close_enough_grind_a_notch_the_wheel_fits(drawings, tmp_path, monkeypatch, wheel, points):
    # Rows 10 and 26 micrometres apart follow the wheel-centre path to the notch's bottom; at 3,600
    # rows the same wheels are refused (above).
    path, pieces = drawings["one notch"]
    radius = (wheel + FIX) / 2
    got = ground_or_refused(path, tmp_path, wheel, 0, pieces, monkeypatch, points=points)
    assert got is not None
    block, printed = got
    made = dense_polyline(points_block_path(block, lambda p: notched_circle_depth(pieces, p, 0.0) * -1, radius))
    assert material_left(pieces, made, radius)[0] < 0.5e-3
    (rows, _), (moves, _) = points_depths(block, pieces, radius)
    assert rows < 0.5e-3 and moves < 0.5e-3 and printed == ""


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
