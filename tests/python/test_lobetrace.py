"""library.lobetrace: one wheel diameter from the drawing to its NC block.

The blocks are checked against the exact wheel-centre path of drawings whose geometry is known:
the points-mode moves by their radius differences, the arc-mode moves by replaying them as a
controller would (G01 straight, G02/G03 the shorter arc of radius CR, clockwise/counter-clockwise).
"""
import math
import os
import re
from dataclasses import dataclass

import ezdxf
import numpy as np
import pytest
from scipy.interpolate import splev, splprep

import library.function as fn
import library.lobetrace as lt
import library.wheelpass as wp
from support.drawings import (
    AXIS,
    MOVE,
    Recorder,
    axis_values,
    concave_flank_cam,
    distance_from,
    eccentric_disc,
    exact_radius,
    polygon_distance,
    polyline_cam,
    replay,
    tangent_arc_cam,
    write_drawing,
    write_polyline,
)
from support.plotly_page import read_plot, values

SEGMENT = 0.01
RULE = ";" + "*" * 32
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "sample_cam.dxf")


def zigzag_cam():
    """The 720-vertex polygon cam with every other vertex pulled in by 1.4 to 1.6 micrometres: it
    passes the wheel-fit check, but its offset, sampled with the normals of its alternating
    corners, crosses itself in small loops under wheels of 30 mm and more."""
    vertices = polyline_cam(720)
    radius = np.hypot(*vertices.T)
    pull = np.zeros(len(vertices))
    pull[1::2] = np.random.default_rng(7).uniform(1.4e-3, 1.6e-3, len(vertices) // 2)
    return vertices * ((radius - pull) / radius)[:, None]


ZIGZAG = zigzag_cam()


@dataclass
class Cam:
    path: str
    arcs: list = None  # the contour's arcs, where it is made of arcs
    vertices: np.ndarray = None  # the contour's polygon, where it is one

    def deviation(self, pts, radius):
        """Distance of each point from the exact wheel-centre path of a wheel of this radius."""
        d = distance_from(self.arcs, pts) if self.arcs is not None else polygon_distance(self.vertices, pts)
        return np.abs(d - radius)


@pytest.fixture(scope="module")
def cams(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cams")
    made = {name: make() for name, make in
            (("disc", eccentric_disc), ("tangent", tangent_arc_cam), ("concave", concave_flank_cam),
             ("nose", lambda: tangent_arc_cam(nose=0.5)))}
    out = {name: Cam(write_drawing(arcs, folder / f"{name}.dxf"), arcs=arcs) for name, arcs in made.items()}
    for name, count in (("polyline", 1440), ("coarse polyline", 180)):
        vertices = polyline_cam(count)
        out[name] = Cam(write_polyline(vertices, folder / f"{name.replace(' ', '_')}.dxf"), vertices=vertices)
    out["zig-zag"] = Cam(write_polyline(ZIGZAG, folder / "zigzag.dxf"), vertices=ZIGZAG)
    return out


def motion_lines(block):
    return [line for line in block.split("\n") if MOVE.match(line) or AXIS.match(line)]


def run(cam, folder, wheel=300.0, fix=0.8, mode=0, accuracy=1, reverse=0, points=3600, **kwargs):
    return lt.lobetrace(cam.path, str(folder), SEGMENT, points, wheel, fix, mode, accuracy, reverse, **kwargs)


def listed_point_error(cam, x, c, radius):
    """How far the radius differences of points-mode moves are from the exact path's, at their angles."""
    exact = exact_radius([a.grown(radius) for a in cam.arcs], -np.radians(c))
    return np.max(np.abs(x - (exact - exact[0])))


# ---------------------------------------------------------------- points mode


@pytest.mark.parametrize("name", ["disc", "tangent", "concave"])
def test_points_mode_moves_follow_the_exact_wheel_centre_path(cams, tmp_path, name):
    cam = cams[name]
    wheel, fix = (20.0, 0.0) if name == "concave" else (300.0, 0.8)
    radius = (wheel + fix) / 2
    block, len_segments = run(cam, tmp_path, wheel, fix, mode=0, points=3600)

    label = f"{wheel:.4f}".replace(".", "_")
    head = (f"\n        {RULE}\n        DIA_{label}:\n        G64 G90 G01\n"
            "        TRANS X=$AA_IM[X] C=$AA_IM[C]\nCOMPCAD\nX=0.0000 C=DC(0.0000)\n")
    assert block.startswith(head)
    assert block.endswith("\nX=0.0000 C=DC(0.0000)\nCOMPOF\nRET\n")

    moves = motion_lines(block)
    assert len(block.split("\n")) == len(moves) + 9  # six head lines, COMPOF, RET, the final line feed
    # 3599 resampled rows (the path's first point twice), maybe the axis crossing, the closing repeat
    assert len_segments == len(moves) in (3600, 3601)
    x, c = axis_values(moves)
    steps = np.diff(c[:-1])
    assert np.all(steps >= 0) and np.count_nonzero(steps == 0) <= 1  # clockwise once round
    assert c[-1] == 0.0 and x[-1] == 0.0  # the closing repeat
    assert listed_point_error(cam, x, c, radius) < 0.5e-3


@pytest.mark.parametrize("choice, arc_mode", [(0, False), (0.0, False), (False, False), (1, True), (-1, True),
                                              ("0", True)])
def test_mode_is_chosen_by_comparing_with_zero(cams, tmp_path, choice, arc_mode):
    block, _ = lt.lobetrace(cams["disc"].path, str(tmp_path), SEGMENT, 360, 300, 0, choice)
    assert ("TRANSMIT\n" in block) == arc_mode
    assert ("COMPCAD\n" in block) != arc_mode
    if not arc_mode:
        assert len(motion_lines(block)) in (360, 361)


@pytest.mark.parametrize("wheel, label", [(300, "300_0000"), (87.5, "87_5000"), (np.float64(120.00005), "120_0001")])
def test_block_label_is_the_four_decimal_diameter(cams, tmp_path, wheel, label):
    block, _ = lt.lobetrace(cams["disc"].path, str(tmp_path), SEGMENT, 360, wheel, 0)
    assert block.split("\n")[2] == f"        DIA_{label}:"


# ---------------------------------------------------------------- arc mode


@pytest.mark.parametrize("name", ["disc", "tangent", "polyline"])
@pytest.mark.parametrize("accuracy", [1, 10])
def test_arc_mode_replays_within_the_fit_tolerance(cams, tmp_path, name, accuracy):
    cam = cams[name]
    block, len_segments = run(cam, tmp_path, mode=1, accuracy=accuracy)
    lines = block.split("\n")
    x0 = MOVE.match(lines[8]).group(2)
    assert lines[4:9] == [f"        $MC_TRANSMIT_BASE_TOOL_1[0]=$AA_IM[X]-{x0}", "$MC_TRANSMIT_ROT_AX_OFFSET_1=$AA_IM[C]",
                          "NEWCONF", "TRANSMIT", f"G01 X={x0} Y=0.0000"]
    assert lines[-3:] == ["TRAFOOF", "RET", ""]
    moves = motion_lines(block)
    assert len(moves) == len_segments == len(lines) - 9 + 1 - 3
    assert moves[0].startswith("G01") and moves[1].startswith("G01") and moves[-1] == moves[0]
    # A convex cam is cut clockwise all round: every arc is G02.
    assert {m.split()[0] for m in moves[2:-1]} <= {"G01", "G02"}

    max_error = 0.0001 * accuracy
    assert np.max(cam.deviation(replay(block), (300.0 + 0.8) / 2)) < 2 * max_error + 1e-3


def test_each_arc_carries_the_code_of_its_own_direction(cams, tmp_path):
    cam = cams["concave"]
    radius = 10.0
    concave_radius = cam.arcs[1].radius - radius
    codes = {}
    for reverse in (0, 1, 0.0, True):
        block, _ = run(cam, tmp_path, wheel=2 * radius, fix=0.0, mode=1, reverse=reverse)
        arcs = [MOVE.match(m).groups() for m in motion_lines(block) if not m.startswith("G01")]
        codes[reverse] = [code for code, *_ in arcs]
        if reverse == 0:
            # The concave flanks are travelled counter-clockwise, everything else clockwise, and
            # the block cuts the exact path; with one code for all it would miss by far.
            for code, _, _, cr in arcs:
                assert code == ("G03" if abs(float(cr) - concave_radius) < 0.01 else "G02")
            assert "G03" in codes[0] and "G02" in codes[0]
            assert np.max(cam.deviation(replay(block), radius)) < 2 * 0.0001 + 1e-3
    swap = {"G02": "G03", "G03": "G02"}
    assert codes[1] == codes[True] == [swap[c] for c in codes[0]]
    assert codes[0.0] == codes[0]


# ---------------------------------------------------------------- tight turns

# A nose of 0.5 mm under a large wheel turns the path by 0.2 rad between offset samples 0.1 mm apart
# on the contour (30 mm apart on the path); a concave flank of radius 45 under wheels that just fit
# it gives the path concave corners of radius 1.6, 0.6 and 0.1 mm, shorter than one step of the
# 3600 rows at 0.1 mm.
TIGHT_TURNS = {
    "0.5 mm nose, wheel 300": ("nose", 300.0),
    "0.5 mm nose, wheel 100": ("nose", 100.0),
    "radius-45 flank, wheel 86": ("concave", 86.0),
    "radius-45 flank, wheel 88": ("concave", 88.0),
    "radius-45 flank, wheel 89": ("concave", 89.0),
}


@pytest.mark.parametrize("case", TIGHT_TURNS)
@pytest.mark.parametrize("mode, accuracy", [(0, 1), (1, 1), (1, 10)])
def test_tight_turns_follow_the_exact_path(cams, tmp_path, case, mode, accuracy):
    name, wheel = TIGHT_TURNS[case]
    cam, radius = cams[name], (wheel + 0.8) / 2
    block, _ = run(cam, tmp_path, wheel, 0.8, mode=mode, accuracy=accuracy)
    if mode == 0:
        # The listed points; between them the straight X/C moves may leave more (see README).
        assert listed_point_error(cam, *axis_values(block.split("\n")), radius) < 0.5e-3
    else:
        # A corner of 0.1 mm is replayed in steps of a fiftieth of it.
        max_error = 0.0001 * accuracy
        assert np.max(cam.deviation(replay(block, step=0.002), radius)) < 2 * max_error + 1e-3


# ---------------------------------------------------------------- offsets that cross themselves

# Where the wheel is as wide as the radius-45 flank (89.2 with dia_fix 0.8) or a hair wider, the
# offset crosses itself in a small loop about the flank's centre, and where the zig-zag polygon's
# alternating corners tilt the offset's normals, it loops at many corners; the plain spline through
# those loops went up to 33 micrometres into the cam. The path now takes the offset untangled
# there. On the zig-zag polygon even a wheel whose offset makes no loops (25 mm) is 0.9 um inside
# at the listed points: the spline smooths corners that the 0.5 um wheel-fit rule lets pass.
OFFSET_LOOPS = {
    "radius-45 flank, wheel 89.2": ("concave", 89.2, 0.5e-3),
    "radius-45 flank, wheel 89.25": ("concave", 89.25, 0.5e-3),
    "zig-zag polygon, wheel 40": ("zig-zag", 40.0, 1e-3),
    "zig-zag polygon, wheel 45": ("zig-zag", 45.0, 1e-3),
}


def points_mode_path(cam, block, radius):
    """The points of a points-mode block in the drawing's coordinates: its X values are radii less
    that of its first point, which lies on the exact path on the +X axis."""
    x, c = axis_values(block.split("\n"))
    lo, hi = radius, radius + 50.0
    for _ in range(60):  # the exact path's radius at 0 degrees
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if cam.deviation(np.array([[mid, 0.0]]), 0.0)[0] < radius else (lo, mid)
    r, theta = (lo + hi) / 2 + x, -np.radians(c)
    return np.column_stack([r * np.cos(theta), r * np.sin(theta)])


@pytest.mark.parametrize("case", OFFSET_LOOPS)
@pytest.mark.parametrize("mode, accuracy", [(0, 1), (1, 1), (1, 10)])
def test_offset_loops_are_not_cut_into_the_cam(cams, tmp_path, case, mode, accuracy):
    name, wheel, points_goal = OFFSET_LOOPS[case]
    cam, radius = cams[name], (wheel + 0.8) / 2
    block, _ = run(cam, tmp_path, wheel, 0.8, mode=mode, accuracy=accuracy)
    if mode == 0:
        pts, goal = points_mode_path(cam, block, radius), points_goal
    else:
        pts, goal = replay(block, step=0.002), 2 * 0.0001 * accuracy + 1e-3
    if cam.arcs is not None:
        inside = radius - distance_from(cam.arcs, pts)
    else:
        inside = radius - polygon_distance(cam.vertices, pts)
    assert np.max(inside) < goal


def crossings(run):
    """How many pairs of non-adjacent steps of the closed run cross each other properly."""
    a, b = run[:-1], run[1:]
    d = b - a

    def side(p, q, r):
        return np.sign((q[..., 0] - p[..., 0]) * (r[..., 1] - p[..., 1]) - (q[..., 1] - p[..., 1]) * (r[..., 0] - p[..., 0]))

    n = len(a)
    i, j = np.triu_indices(n, 2)
    keep = ~((i == 0) & (j == n - 1))
    i, j = i[keep], j[keep]
    near = np.hypot(*(a[i] - a[j]).T) <= np.hypot(*d[i].T) + np.hypot(*d[j].T)
    i, j = i[near], j[near]
    cross = (side(a[i], b[i], a[j]) * side(a[i], b[i], b[j]) < 0) & (side(a[j], b[j], a[i]) * side(a[j], b[j], b[i]) < 0)
    return int(np.count_nonzero(cross))


@pytest.mark.parametrize("name, wheel, untangled", [
    ("tangent", 300.0, False),
    ("concave", 89.0, False),  # the flank's offset turns tightly but does not cross itself
    ("zig-zag", 25.0, False),  # no loops under a small wheel
    ("concave", 89.25, True),
    ("zig-zag", 40.0, True),
])
def test_only_offsets_whose_spline_cuts_in_are_untangled(cams, tmp_path, monkeypatch, name, wheel, untangled):
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    run(cams[name], tmp_path, wheel, 0.8, mode=1)
    smoothed = [args[0] for n, args, _ in libs.calls if n == "smooth_curve"]
    (given, *_), _ = libs.args_of("redistribute_points_equally", -1)  # the path's rows
    if not untangled:
        assert len(smoothed) == 1 and given is libs.result_of("smooth_curve")
        return
    # The offset as the plain spline got it, then the same run without its loops, closed again.
    assert len(smoothed) == 2 and given is libs.result_of("smooth_curve", 1)
    assert crossings(np.asarray(smoothed[0])) > 0 and crossings(smoothed[1]) == 0
    assert np.array_equal(smoothed[1][0], smoothed[1][-1])


# ---------------------------------------------------------------- the ground path as called


def test_ground_path_calls_in_order_with_its_arguments(cams, tmp_path, monkeypatch):
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    lt.lobetrace(cams["tangent"].path, str(tmp_path), SEGMENT, 720, 300, 0.2, 0.0, 5)
    names = [n for n, _, _ in libs.calls]
    assert names == ["load_dxf_curve", "sort_points", "redistribute_points_equally", "generate_contour_points",
                     "smooth_curve", "redistribute_points_equally", "ensure_x_axis_positive_y0", "sort_points"]

    (path,), kw = libs.args_of("load_dxf_curve")
    assert path == cams["tangent"].path and kw["segment_length"] == SEGMENT
    assert kw["offset"].tolist() == [0, 0] and kw["offset"].dtype.kind == "i"
    assert libs.args_of("sort_points", 0) == ((), dict(points=libs.args_of("sort_points", 0)[1]["points"],
                                                         clockwise=True, sort_only=True, close_loop=False))
    sorted_contour, equal_count = libs.args_of("redistribute_points_equally", 0)[0]
    assert equal_count == len(sorted_contour) and type(equal_count) is int

    (contour,), kw = libs.args_of("generate_contour_points")
    assert kw["contour_distance"] == -(300 + 0.2) / 2
    # The offset is sampled about every 0.1 drawing units along the contour.
    closed = np.vstack([contour, contour[:1]])
    assert kw["point_spacing"] == pytest.approx(0.1 / np.sum(np.hypot(*np.diff(closed, axis=0).T)), rel=1e-12)
    assert libs.args_of("smooth_curve")[0][1:] == (SEGMENT, 1)
    assert libs.args_of("redistribute_points_equally", 1)[0][1] == 720
    assert libs.args_of("sort_points", 1)[1].keys() == {"points", "clockwise", "sort_only", "close_loop"}
    assert libs.args_of("sort_points", 1)[1]["close_loop"] is True


def test_offset_keeps_a_finer_segment_length_and_arc_mode_takes_3600_points(cams, tmp_path, monkeypatch):
    recorded = {}

    def fit_arcs(points, max_error):
        recorded["fit"] = (len(points), max_error)
        return fn.fit_arcs(points, max_error)

    # The reading and the smoothing at the fine length would take long: they run at 0.01 here.
    libs = Recorder(fit_arcs=fit_arcs,
                    load_dxf_curve=lambda path, **kw: fn.load_dxf_curve(path, segment_length=0.01),
                    smooth_curve=lambda points, distance, factor: fn.smooth_curve(points, 0.01, factor))
    monkeypatch.setattr(lt, "libs", libs)
    lt.lobetrace(cams["disc"].path, str(tmp_path), 0.0001, 10, 300, 0, "0", 5)
    assert libs.args_of("generate_contour_points")[1]["point_spacing"] == 0.0001
    assert libs.args_of("smooth_curve")[0][1] == 0.0001
    assert libs.args_of("redistribute_points_equally", 1)[0][1] == 3600
    assert recorded["fit"][1] == 0.0001 * 5


@pytest.mark.parametrize("name, wheel, mode, resampled_again, rows_added", [
    ("tangent", 300.0, 1, False, False),  # turns gently everywhere: the road as it was
    ("nose", 300.0, 0, True, False),
    # Turns sharply at the polygon's corners, each of which falls on one row of the contour: the
    # spline through the contour rings there, and finer offset samples would follow the ringing.
    # The spline rounds the corners into the cam instead: the rows there go out onto the wheel's
    # reach ("cleared").
    ("coarse polyline", 300.0, 0, False, "cleared"),
    ("concave", 89.0, 0, False, False),  # points mode keeps its points
    ("concave", 89.0, 1, False, True),
])
def test_tight_turns_get_samples_and_rows_only_where_they_need_them(cams, tmp_path, monkeypatch, name, wheel,
                                                                    mode, resampled_again, rows_added):
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    run(cams[name], tmp_path, wheel, 0.8, mode=mode)

    first = libs.result_of("generate_contour_points")
    offsets = [kw["point_spacing"] for n, _, kw in libs.calls if n == "generate_contour_points"]
    (smoothed, *_), _ = libs.args_of("smooth_curve")
    if resampled_again:
        # Sampled again at a whole multiple of the first count; some stretches taken from it.
        coarse, fine = (int(1 / s) for s in offsets)
        assert len(offsets) == 2 and fine % coarse == 0 and fine // coarse >= 2
        assert len(first) < len(smoothed) < len(libs.result_of("generate_contour_points", 1))
    else:
        assert len(offsets) == 1 and smoothed is first

    rows = libs.result_of("redistribute_points_equally", 1)
    (given, *_), _ = libs.args_of("ensure_x_axis_positive_y0")
    if rows_added == "cleared":
        # The same rows, those that were too deep moved farther from the contour.
        moved = np.any(given != rows, axis=1)
        assert len(given) == len(rows) and 0 < np.count_nonzero(moved) < len(rows)
        vertices = cams[name].vertices
        assert np.all(polygon_distance(vertices, given[moved]) > polygon_distance(vertices, rows[moved]))
    elif rows_added:
        # The resampled rows are all there, in order, with more between them.
        assert len(given) > len(rows)
        resampled = {tuple(p) for p in rows}
        at = [i for i, p in enumerate(map(tuple, given)) if p in resampled]
        assert len(at) == len(rows) and (given[at] == rows).all()
    else:
        assert given is rows


def test_first_sort_zeroes_near_axis_values_in_the_contour_as_read(cams, tmp_path, monkeypatch):
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    lt.lobetrace(cams["disc"].path, str(tmp_path), SEGMENT, 360, 300, 0)
    read = libs.args_of("sort_points", 0)[1]["points"]
    assert read is not None and not np.any((np.abs(read[:, 1]) < 1e-5) & (read[:, 1] != 0))


# ---------------------------------------------------------------- the closed spline


def assert_road_spline_is_splevs(path, folder, monkeypatch, wheel=300.0):
    """While splev is scipy's own the road's closed spline is evaluated natively: its points are
    splev's to the bit, and the blocks of both modes are those the road makes through splev."""
    for mode in (0, 1):
        libs = Recorder()
        monkeypatch.setattr(lt, "libs", libs)
        native = lt.lobetrace(str(path), str(folder), SEGMENT, 3600, wheel, 0.8, mode)
        (contour, *_), _ = libs.args_of("smooth_curve")
        smoothed = libs.result_of("smooth_curve")
        tck, _ = splprep([contour[:, 0].copy(), contour[:, 1].copy()], s=0, per=True)
        want = np.column_stack(splev(np.linspace(0.0, 1.0, len(smoothed)), tck))
        assert np.array_equal(smoothed.view(np.uint64), want.view(np.uint64))

        monkeypatch.setattr(fn, "splev", lambda u, tck: splev(u, tck))  # a splev in its place is called
        assert lt.lobetrace(str(path), str(folder), SEGMENT, 3600, wheel, 0.8, mode) == native
        monkeypatch.setattr(fn, "splev", splev)


@pytest.mark.parametrize("name, wheel", [("sample", 300.0), ("disc", 300.0), ("tangent", 300.0), ("concave", 88.0),
                                         ("nose", 300.0), ("nose", 100.0), ("polyline", 300.0),
                                         ("coarse polyline", 300.0)])
def test_the_road_evaluates_the_closed_spline_as_splev_does(cams, tmp_path, monkeypatch, name, wheel):
    assert_road_spline_is_splevs(SAMPLE if name == "sample" else cams[name].path, tmp_path, monkeypatch, wheel)


# ---------------------------------------------------------------- failures


class Boom(Exception):
    pass


def raising(error):
    def f(*args, **kwargs):
        raise error

    return f


def _lines_only(points, max_error):
    # Two straight pieces that do not meet: the ordering starts with the one nearer the path's
    # start and finds nothing after it.
    return [], np.array([[[1.0, 0.0], [2.0, 0.0]], [[5.0, 5.0], [6.0, 6.0]]])


@pytest.mark.parametrize(
    "replaced, expected",
    [
        (dict(fit_arcs=raising(Boom("no fit"))), "no fit"),
        (dict(fit_arcs=lambda p, e: ([], np.empty((0, 2, 2)), 3)), "too many values to unpack (expected 2)"),
        (dict(sort_arcs_and_lines=lambda *a, **k: []), "list index out of range"),
        (dict(sort_arcs_and_lines=lambda *a, **k: [{"type": "line", "start_point": (0.0, 0.0)}]), "'end_point'"),
        (dict(fit_arcs=_lines_only), "Error in 'sort_arcs_and_lines': \n 无法找到这一点后的曲线端点: [6. 6.]"),
    ],
)
def test_block_stage_failures_come_wrapped_under_the_write_step(cams, tmp_path, monkeypatch, replaced, expected):
    monkeypatch.setattr(lt, "libs", Recorder(**replaced))
    with pytest.raises(RuntimeError) as info:
        run(cams["disc"], tmp_path, mode=1)
    assert str(info.value) == "Error in 'wheelpass - write file': \n " + expected
    assert info.value.__cause__ is None and info.value.__context__ is not None


def test_arc_report_failure_is_wrapped_and_interrupts_pass(cams, tmp_path, monkeypatch):
    monkeypatch.setattr(lt, "plot_arcs_html", raising(Boom("no page")))
    with pytest.raises(RuntimeError, match=r"^Error in 'wheelpass - write file': \n no page$"):
        run(cams["disc"], tmp_path, mode=1, if_plot=True)
    run(cams["disc"], tmp_path, mode=1, if_plot=False)  # the report is not asked for: no failure
    monkeypatch.setattr(lt, "libs", Recorder(fit_arcs=raising(KeyboardInterrupt())))
    with pytest.raises(KeyboardInterrupt):
        run(cams["disc"], tmp_path, mode=1)


@pytest.mark.parametrize(
    "replaced, args",
    [
        (dict(generate_contour_points=raising(Boom("offset"))), {}),
        (dict(create_dxf=raising(Boom("drawing"))), dict(if_plot=True, ui_config_name="full")),
    ],
)
def test_ground_path_and_point_diagnostics_errors_pass_unchanged(cams, tmp_path, monkeypatch, replaced, args):
    monkeypatch.setattr(lt, "libs", Recorder(**replaced))
    with pytest.raises(Boom):
        run(cams["disc"], tmp_path, mode=1, **args)


def test_too_few_points_fails_after_reading_and_writes_nothing(cams, tmp_path):
    with pytest.raises(ValueError, match="^num_points must be at least 2$") as info:
        run(cams["disc"], tmp_path, points=1, if_plot=True, ui_config_name="full")
    assert type(info.value) is ValueError
    assert os.listdir(tmp_path) == []


def test_derived_value_errors_come_before_the_drawing_is_read(tmp_path, monkeypatch):
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    with pytest.raises(ValueError, match="Unknown format code 'f'"):
        lt.lobetrace("none.dxf", str(tmp_path), SEGMENT, 360, "300", 0)
    with pytest.raises(TypeError):
        lt.lobetrace("none.dxf", str(tmp_path), SEGMENT, 360, 300, 0, 1, "x")
    assert libs.calls == []


@pytest.mark.parametrize("accuracy", [1e6, 1e300, 1000.5, 0, -1, float("nan"), float("inf"), "5"])
def test_an_accuracy_factor_no_fit_keeps_to_is_refused_as_wheelpass_refuses_it(cams, tmp_path, monkeypatch, accuracy):
    # 1e6 and 1e300 wrote a block of G01 moves to the start point, without a word.
    libs = Recorder()
    monkeypatch.setattr(lt, "libs", libs)
    with pytest.raises((ValueError, TypeError)) as info:
        run(cams["tangent"], tmp_path, mode=1, accuracy=accuracy, if_plot=True, ui_config_name="full")
    assert libs.calls == [] and os.listdir(tmp_path) == []
    with pytest.raises(type(info.value)) as refused:
        wp.wheelpass(300, 300, 0.8, 10, cams["tangent"].path, str(tmp_path), SEGMENT, 3600, "head", "1", 1, accuracy,
                     0, False, "full")
    assert str(info.value) == str(refused.value)


def test_the_largest_accuracy_factor_is_accepted_and_points_mode_does_not_use_it(cams, tmp_path):
    block, _ = run(cams["tangent"], tmp_path, mode=1, accuracy=1000)
    moves = [line for line in motion_lines(block) if MOVE.match(line)]
    assert len(set(moves)) > 4 and any(line.startswith(("G02", "G03")) for line in moves)
    for accuracy in (1e6, 1e300, 0, float("nan")):
        block, _ = run(cams["disc"], tmp_path, mode=0, accuracy=accuracy, points=360)
        assert "COMPCAD\n" in block


def test_arguments_bind_as_a_host_function(tmp_path):
    with pytest.raises(TypeError, match=r"lobetrace\(\) takes at most 11 positional arguments \(12 given\)"):
        lt.lobetrace(*range(12))
    with pytest.raises(TypeError, match="unexpected keyword argument 'plot'"):
        lt.lobetrace("a", "b", 1, 2, 3, 4, plot=True)
    assert lt.lobetrace.__doc__.startswith("Makes the NC block of the wheel `wheel_dia`")


# ---------------------------------------------------------------- diagnostic files

POINT_FILES = {"dxf_points_orignal.dxf", "dxf_points_orignal_polyline.dxf", "dxf_points_wheel_center_{d}.dxf",
               "dxf_points_wheel_center_{d}_polyline.dxf", "info_wheel_diameter_{d}.txt", "plot_compare.html"}


@pytest.mark.parametrize("mode", [0, 1])
@pytest.mark.parametrize("level", ["full", "limited", "Full"])
@pytest.mark.parametrize("if_plot", [True, 1, 2, False])
def test_diagnostic_gates(cams, tmp_path, if_plot, level, mode):
    run(cams["disc"], tmp_path, wheel=300, fix=0, mode=mode, points=360, if_plot=if_plot, ui_config_name=level)
    expected = set()
    if if_plot == True and level == "full":  # noqa: E712  (the gate compares with True)
        expected |= POINT_FILES
    if mode and if_plot:
        expected |= {"fit_arcs_{d}.html"} | ({"fit_arcs_{d}.dxf", "fit_arcs_{d}.txt"} if level == "full" else set())
    assert set(os.listdir(tmp_path)) == {name.format(d="300_0000") for name in expected}
    assert len(expected) in (0, 1, 3, 6, 9)


def read_points(path, kind):
    doc = ezdxf.readfile(path)
    entities = list(doc.modelspace())
    assert doc.dxfversion == "AC1015" and {e.dxftype() for e in entities} == {kind}
    if kind == "POINT":
        return np.array([(e.dxf.location.x, e.dxf.location.y) for e in entities])
    (polyline,) = entities
    assert polyline.closed
    return np.array([p[:2] for p in polyline.get_points("xy")])


LISTING = re.compile(
    r"^第 (\d+) 点 - 坐标: \[(\S+), (\S+)\], 绝对半径: (\S+), 绝对角度: (\S+), 绝对半径差值: (\S+), "
    r"增量半径差值: (\S+), 增量角度差值: (\S+)$"
)


def test_point_diagnostics_hold_the_contour_and_the_path(cams, tmp_path):
    cam = cams["tangent"]
    radius = (300.0 + 0.8) / 2
    block, len_segments = run(cam, tmp_path, mode=0, points=720, if_plot=True, ui_config_name="full")

    contour = read_points(tmp_path / "dxf_points_orignal.dxf", "POINT")
    assert len(contour) == len(fn.load_dxf_curve(cam.path, segment_length=SEGMENT))
    assert np.max(distance_from(cam.arcs, contour)) < 1e-9
    angles = np.degrees(np.arctan2(contour[:, 1], contour[:, 0]))
    assert np.count_nonzero(np.diff(angles) > 0) <= 1  # clockwise, one wrap
    np.testing.assert_allclose(read_points(tmp_path / "dxf_points_orignal_polyline.dxf", "LWPOLYLINE"), contour)

    path = read_points(tmp_path / "dxf_points_wheel_center_300_0000.dxf", "POINT")
    assert len(path) == len_segments and np.array_equal(path[0], path[-1])
    assert np.max(cam.deviation(path, radius)) < 0.5e-3
    np.testing.assert_allclose(read_points(tmp_path / "dxf_points_wheel_center_300_0000_polyline.dxf", "LWPOLYLINE"),
                               path)

    listing = (tmp_path / "info_wheel_diameter_300_0000.txt").read_text(encoding="utf-8").split("\n")
    assert listing[-1] == "" and len(listing) - 1 == len_segments
    rows = [LISTING.match(line).groups() for line in listing[:-1]]
    assert [int(r[0]) for r in rows] == list(range(len_segments))
    assert rows[0][2:] == ("0.0000", f"{path[0, 0]:.4f}", "0.0000", "0.0000", "0.0000", "0.0000")
    for r, (x, y), move in zip(rows, path, motion_lines(block)):
        assert r[1:3] == (f"{x:.4f}", f"{y:.4f}")
        assert f"X={r[5]} C=DC({r[4]})" == move  # the block's moves are the listing's values
    assert abs(float(rows[5][3]) - math.hypot(*path[5])) <= 0.5e-4

    plot = read_plot(tmp_path / "plot_compare.html")
    assert [t["name"] for t in plot.traces] == ["原始凸轮轨迹", "砂轮加工轨迹"]
    assert len(values(plot.traces[0]["x"])) == int(len(contour) * 0.1)
    assert len(values(plot.traces[1]["x"])) == int(len_segments * 0.1)
    page = (tmp_path / "plot_compare.html").read_text(encoding="utf-8")
    assert "砂轮直径: 300.0000<br>砂轮直径补偿: 0.8000<br>离散点数量: 720" in page
    title = plot.layout["title"]
    assert (title["text"] if isinstance(title, dict) else title) == "凸轮轨迹与加工轨迹比较"

    # A second run into the same folder leaves one listing, not two.
    run(cam, tmp_path, mode=0, points=720, if_plot=True, ui_config_name="full")
    assert (tmp_path / "info_wheel_diameter_300_0000.txt").read_text(encoding="utf-8").split("\n") == listing


def test_arc_reports_hold_the_fitted_pieces(cams, tmp_path):
    block, _ = run(cams["tangent"], tmp_path, mode=1, if_plot=True, ui_config_name="full")
    moves = motion_lines(block)[2:-1]
    arcs = [m for m in moves if not m.startswith("G01")]
    doc = ezdxf.readfile(tmp_path / "fit_arcs_300_0000.dxf")
    kinds = [e.dxftype() for e in doc.modelspace()]
    assert kinds.count("ARC") == len(arcs) and kinds.count("LINE") == len(moves) - len(arcs)
    radii = sorted(round(e.dxf.radius, 4) for e in doc.modelspace() if e.dxftype() == "ARC")
    assert radii == sorted(float(MOVE.match(m).group(4)) for m in arcs)
    info = (tmp_path / "fit_arcs_300_0000.txt").read_text(encoding="utf-8")
    assert info.startswith("拟合圆弧段信息\n") and info.count("圆弧半径") == len(arcs)
    assert read_plot(tmp_path / "fit_arcs_300_0000.html").traces
