"""load_dxf_curve: contour points of drawings made here with ezdxf, checked against exact geometry."""
import gc
import math
import os
import re

import ezdxf
import numpy as np
import pytest
import scipy.interpolate
import scipy.spatial

import library.function as fn

PREFIX = "Error in 'load_dxf_curve': \n "


@pytest.fixture
def drawing(tmp_path):
    """drawing(build) saves a new drawing whose model space `build(msp)` filled and returns its path."""
    count = 0

    def make(build, version="R2010"):
        nonlocal count
        count += 1
        doc = ezdxf.new(version)
        build(doc.modelspace())
        path = tmp_path / f"d{count}.dxf"
        doc.saveas(path)
        return str(path)

    return make


def polar(points, center):
    d = np.asarray(points) - center
    return np.hypot(d[:, 0], d[:, 1]), np.arctan2(d[:, 1], d[:, 0])


def turning(points, center):
    """Sign of the turn about `center` between consecutive points: +1 counter-clockwise."""
    d = np.asarray(points) - center
    return np.sign(d[:-1, 0] * d[1:, 1] - d[:-1, 1] * d[1:, 0])


# ---------------------------------------------------------------- lines, arcs, circles, points


@pytest.mark.parametrize(
    "start, end, seg, expected",
    [
        ((0, 0), (0.035, 0), 0.01, [(0, 0), (0.00875, 0), (0.0175, 0), (0.02625, 0)]),
        ((1, 1), (4, 5), 1.0, [(1 + 0.6 * k, 1 + 0.8 * k) for k in range(5)]),
        ((2, 3), (2, 3), 0.01, []),
    ],
)
def test_line_points_leave_the_end_out(drawing, start, end, seg, expected):
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_line(start, end)), segment_length=seg)
    if not expected:
        assert pts.shape == (0,) and pts.dtype == np.float64
    else:
        np.testing.assert_allclose(pts, expected, rtol=0, atol=1e-15)


def test_circle_starts_at_angle_zero_and_runs_counter_clockwise(drawing):
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_circle((2, -1), 1)))
    assert pts.shape == (632, 2)  # four quarters of ceil((pi / 2) / 0.01) = 158
    np.testing.assert_allclose(pts[0], (3, -1), atol=1e-15)
    r, a = polar(pts, (2, -1))
    np.testing.assert_allclose(r, 1, atol=1e-14)
    assert (turning(pts, (2, -1)) > 0).all()
    # Each quarter starts on its axis.
    np.testing.assert_allclose(pts[[158, 316, 474]], [(2, 0), (1, -1), (2, -2)], atol=1e-14)


@pytest.mark.parametrize(
    "start, end, first_deg, sweep_deg",
    [
        (350, 10, 350, 20),  # through the angle 0
        (0, 0.5, 0, 0.5),  # shorter than one segment: the start and the point half way
        (0, 360, 0, 360),  # a full turn between the stored angles is the whole circle
        (90, 450, 90, 360),
        (-360, 0, 0, 360),
        (30, 30, 0, 0),
    ],
)
def test_arc_counter_clockwise_from_its_start(drawing, start, end, first_deg, sweep_deg):
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_arc((1, 2), 1.5, start, end)))
    sweep = math.radians(sweep_deg)
    n = 0 if sweep_deg == 0 else max(math.ceil(1.5 * sweep / 0.01), 2)
    if n == 0:
        assert pts.shape == (0,)
        return
    assert pts.shape == (n, 2)
    angles = math.radians(first_deg) + np.arange(n) * sweep / n
    expected = np.column_stack([1 + 1.5 * np.cos(angles), 2 + 1.5 * np.sin(angles)])
    np.testing.assert_allclose(pts, expected, rtol=0, atol=1e-12)


def test_point_gives_one_row_and_entities_keep_drawing_order(drawing):
    def build(m):
        m.add_point((7, 8))
        m.add_line((0, 0), (1, 0))
        m.add_open_spline([(5, 5), (6, 5)], degree=1)
        m.add_open_spline([(6, 5), (7, 5)], degree=1)
        m.add_point((-1, -2, 9))

    pts = fn.load_dxf_curve(drawing(build), segment_length=0.5)
    np.testing.assert_allclose(
        pts,
        # two line points, then each spline with both ends: the meeting point comes twice
        [(7, 8), (0, 0), (0.5, 0), (5, 5), (5.5, 5), (6, 5), (6, 5), (6.5, 5), (7, 5), (-1, -2)],
        atol=1e-12,
    )


# ---------------------------------------------------------------- polylines and bulges


@pytest.mark.parametrize(
    "bulge, center, radius, through",
    [
        (0.5, (1, 0.75), 1.25, (1, -0.5)),
        (-0.5, (1, -0.75), 1.25, (1, 0.5)),
        (1, (1, 0), 1, (1, -1)),
        (2, (1, -0.75), 1.25, (1, -2)),  # more than a half circle: the centre lies beyond the chord
    ],
)
@pytest.mark.parametrize("kind", ["LWPOLYLINE", "POLYLINE"])
def test_bulged_piece_is_the_arc_it_stands_for(drawing, kind, bulge, center, radius, through):
    def build(m):
        if kind == "LWPOLYLINE":
            m.add_lwpolyline([(0, 0, 0, 0, bulge), (2, 0)], format="xyseb")
        else:
            m.add_polyline2d([(0, 0, 0, 0, bulge), (2, 0)], format="xyseb")

    pts = fn.load_dxf_curve(drawing(build))
    sweep = 4 * math.atan(abs(bulge))
    assert len(pts) == math.ceil(radius * sweep / 0.01)
    np.testing.assert_allclose(pts[0], (0, 0), atol=1e-14)
    r, _ = polar(pts, center)
    np.testing.assert_allclose(r, radius, atol=1e-12)
    assert (turning(pts, center) == np.sign(bulge)).all()
    assert np.hypot(*(pts - through).T).min() < 0.01  # passes through the arc's middle
    assert np.hypot(*(pts[-1] - (2, 0))) > 0.005  # the end vertex is left out


def test_tiny_bulge_is_straight_and_coincident_bulged_vertices_give_nothing(drawing):
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_lwpolyline([(0, 0, 0, 0, 1e-11), (2, 0)], format="xyseb")))
    np.testing.assert_allclose(pts, np.column_stack([np.arange(200) * 0.01, np.zeros(200)]), atol=1e-15)
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_lwpolyline([(3, 3, 0, 0, 0.5), (3, 3)], format="xyseb")))
    assert pts.shape == (0,)


SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]


@pytest.mark.parametrize(
    "closed, expected",
    [
        (False, [(0, 0), (0.5, 0), (1, 0), (1, 0.5), (1, 1), (0.5, 1)]),
        (True, [(0, 0), (0.5, 0), (1, 0), (1, 0.5), (1, 1), (0.5, 1), (0, 1), (0, 0.5)]),
    ],
)
@pytest.mark.parametrize("kind", ["LWPOLYLINE", "POLYLINE"])
def test_closed_polyline_keeps_its_closing_edge(drawing, kind, closed, expected):
    def build(m):
        if kind == "LWPOLYLINE":
            m.add_lwpolyline(SQUARE, close=closed)
        else:
            m.add_polyline2d(SQUARE, close=closed)

    pts = fn.load_dxf_curve(drawing(build), segment_length=0.5)
    np.testing.assert_allclose(pts, expected, atol=1e-15)


@pytest.mark.parametrize("kind", ["LWPOLYLINE", "POLYLINE"])
def test_closing_piece_takes_the_last_vertex_bulge(drawing, kind):
    # A slot: the straight edge, then the half circle from (2, 0) back to (0, 0) over the top.
    vertices = [(0, 0, 0, 0, 0), (2, 0, 0, 0, 1)]

    def build(m):
        add = m.add_lwpolyline if kind == "LWPOLYLINE" else m.add_polyline2d
        add(vertices, format="xyseb", close=True)

    pts = fn.load_dxf_curve(drawing(build))
    assert len(pts) == 200 + math.ceil(math.pi / 0.01)
    arc = pts[200:]
    np.testing.assert_allclose(arc[0], (2, 0), atol=1e-15)
    r, _ = polar(arc, (1, 0))
    np.testing.assert_allclose(r, 1, atol=1e-12)
    assert (arc[:, 1] >= -1e-12).all() and (turning(arc, (1, 0)) > 0).all()


def test_invalid_radius_warns_and_skips_only_that_piece(drawing, capsys):
    # (0, 0) -> (1e200, 0): the chord's square overflows, so the bulged piece has no radius.
    verts = [(-1, 0, 0, 0, 0), (0, 0, 0, 0, 0.5), (1e200, 0, 0, 0, 0)]
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_lwpolyline(verts, format="xyseb")), segment_length=0.5)
    np.testing.assert_allclose(pts, [(-1, 0), (-0.5, 0)])
    assert capsys.readouterr().out == "Warning: Invalid radius calculated. chord: inf, sagitta: inf, bulge: 0.5\n"


# ---------------------------------------------------------------- mirrored object coordinate systems

FLIPPED = {"extrusion": (0, 0, -1)}


def test_reversed_extrusion_is_read_in_world_coordinates(drawing):
    def build(m):
        m.add_arc((2, 1), 1, 0, 90, dxfattribs=FLIPPED)  # world: centre (-2, 1), 90 to 180 degrees
        m.add_circle((3, 1), 0.5, dxfattribs=FLIPPED)  # world: centre (-3, 1)
        m.add_lwpolyline([(1, 0, 0, 0, 1), (2, 0)], format="xyseb", dxfattribs=FLIPPED)
        m.add_polyline2d([(1, 0, 0, 0, 1), (2, 0)], format="xyseb", dxfattribs=FLIPPED)
        m.add_arc((2, 1), 1, 0, 90)  # normal extrusion: unchanged

    pts = fn.load_dxf_curve(drawing(build))
    n_arc, n_circle, n_half = math.ceil((math.pi / 2) / 0.01), 4 * math.ceil((math.pi / 4) / 0.01), 158
    assert len(pts) == 2 * n_arc + n_circle + 2 * n_half
    arc, circle = pts[:n_arc], pts[n_arc : n_arc + n_circle]
    halves = pts[n_arc + n_circle : n_arc + n_circle + 2 * n_half]
    upright = pts[-n_arc:]

    r, a = polar(arc, (-2, 1))
    np.testing.assert_allclose(r, 1, atol=1e-12)
    np.testing.assert_allclose(arc[0], (-2, 2), atol=1e-12)  # the image of the stored end point
    assert (a >= math.pi / 2 - 1e-12).all() and (turning(arc, (-2, 1)) > 0).all()

    np.testing.assert_allclose(circle[0], (-2.5, 1), atol=1e-12)
    np.testing.assert_allclose(polar(circle, (-3, 1))[0], 0.5, atol=1e-12)

    # The half circle from (1, 0) to (2, 0) below the chord becomes the one from (-1, 0) to (-2, 0),
    # still below the chord, now turning clockwise.
    for half in (halves[:n_half], halves[n_half:]):
        np.testing.assert_allclose(half[0], (-1, 0), atol=1e-12)
        np.testing.assert_allclose(polar(half, (-1.5, 0))[0], 0.5, atol=1e-12)
        assert (half[:, 1] <= 1e-12).all() and (turning(half, (-1.5, 0)) < 0).all()

    np.testing.assert_allclose(upright[0], (3, 1), atol=1e-12)


# ---------------------------------------------------------------- splines


def reference_points(knots, ctrl, degree, weights, n):
    """n + 1 points at equal parameter steps over the valid domain, by scipy's B-splines."""
    knots, ctrl = np.asarray(knots, float), np.asarray(ctrl, float)[:, :2]
    w = np.ones(len(ctrl)) if weights is None else np.asarray(weights, float)
    lo, hi = knots[degree], knots[len(ctrl)]
    t = lo + (hi - lo) * np.arange(n + 1) / n
    num = scipy.interpolate.BSpline(knots, ctrl * w[:, None], degree)(t)
    den = scipy.interpolate.BSpline(knots, w, degree)(t)
    return num / den[:, None]


def reference_length(knots, ctrl, degree, weights):
    p = reference_points(knots, ctrl, degree, weights, 200000)
    return np.hypot(*np.diff(p, axis=0).T).sum()


SPLINES = {
    "clamped cubic, uneven knots": (3, [(0, 0), (1, 2), (3, 3), (5, 1), (6, -1), (8, 0)], [0, 0, 0, 0, 0.2, 0.7, 1, 1, 1, 1], None),
    "knots from 2 to 7": (3, [(0, 0), (1, 2), (3, 3), (5, 1)], [2, 2, 2, 2, 7, 7, 7, 7], None),
    "control points with z": (3, [(0, 0, 5), (1, 2, -9), (3, 3, 1), (5, 1, 0)], [0, 0, 0, 0, 1, 1, 1, 1], None),
    "quadratic": (2, [(0, 0), (2, 4), (4, 0), (6, 4)], [0, 0, 0, 0.5, 1, 1, 1], None),
    "unclamped uniform cubic": (3, [(0, 0), (1, 2), (3, 2), (4, 0), (6, 1)], [0, 1, 2, 3, 4, 5, 6, 7, 8], None),
    "rational": (2, [(0, 0), (1, 2), (3, 2), (4, 0)], [0, 0, 0, 0.4, 1, 1, 1], [1, 3, 0.5, 2]),
}


@pytest.mark.parametrize("name", SPLINES)
def test_spline_points_follow_the_curve_at_equal_parameter_steps(drawing, name, capsys):
    degree, ctrl, knots, weights = SPLINES[name]

    def build(m):
        if weights is None:
            m.add_open_spline(ctrl, degree=degree, knots=knots)
        else:
            m.add_rational_spline(ctrl, weights, degree=degree, knots=knots)

    seg = 0.05
    pts = fn.load_dxf_curve(drawing(build), segment_length=seg)
    n = len(pts) - 1
    assert n == int(reference_length(knots, ctrl, degree, weights) / seg)
    np.testing.assert_allclose(pts, reference_points(knots, ctrl, degree, weights, n), rtol=0, atol=1e-12)
    (line,) = capsys.readouterr().out.splitlines()
    assert line.startswith("在 ") and line.endswith(" 次迭代后收敛。")
    assert 1 <= int(line[2:-len(" 次迭代后收敛。")]) <= 11


def test_rational_quarter_circle_lies_on_the_circle(drawing):
    ctrl, w = [(3, 0), (3, 3), (0, 3)], [1, math.sqrt(0.5), 1]
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_rational_spline(ctrl, w, degree=2, knots=[0, 0, 0, 1, 1, 1])))
    assert len(pts) == int(1.5 * math.pi / 0.01) + 1
    np.testing.assert_allclose(np.hypot(pts[:, 0], pts[:, 1]), 3, rtol=0, atol=1e-12)
    np.testing.assert_allclose(pts[[0, -1]], [(3, 0), (0, 3)], atol=1e-15)


def test_unclamped_spline_stays_inside_its_control_hull(drawing):
    degree, ctrl, knots, _ = SPLINES["unclamped uniform cubic"]
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_open_spline(ctrl, degree=degree, knots=knots)))
    hull = scipy.spatial.Delaunay(np.asarray(ctrl, float))
    assert (hull.find_simplex(pts, tol=1e-12) >= 0).all()
    p = np.asarray(ctrl, float)
    np.testing.assert_allclose(pts[[0, -1]], [(p[0] + 4 * p[1] + p[2]) / 6, (p[2] + 4 * p[3] + p[4]) / 6], atol=1e-14)


@pytest.mark.parametrize(
    "ctrl, seg, expected, printed",
    [
        # int(10 / 3) = 3 steps, both ends included
        ([(0, 0), (10 / 3, 0), (20 / 3, 0), (10, 0)], 3, [(0, 0), (10 / 3, 0), (20 / 3, 0), (10, 0)], "在 1 次迭代后收敛。"),
        # shorter than one segment: its two ends
        ([(0, 0), (0.001, 0), (0.002, 0), (0.003, 0)], 0.01, [(0, 0), (0.003, 0)], "在 1 次迭代后收敛。"),
        # zero length: both ends, the same point
        ([(4, 4)] * 4, 0.01, [(4, 4), (4, 4)], "达到最大迭代次数。结果可能尚未完全收敛。"),
    ],
    ids=["int(10 / 3) steps", "shorter than a segment", "zero length"],
)
def test_spline_point_count_and_estimator_line(drawing, capsys, ctrl, seg, expected, printed):
    path = drawing(lambda m: m.add_open_spline(ctrl, degree=3))
    np.testing.assert_allclose(fn.load_dxf_curve(path, segment_length=seg), expected, atol=1e-12)
    assert capsys.readouterr().out == printed + "\n"


@pytest.mark.parametrize(
    "build, words",
    [
        (lambda m: m.add_open_spline([(0, 0), (1, 1), (2, 0)], degree=3, knots=[0, 0, 0, 0, 1, 1, 1]), "needs at least 4 control points"),
        (lambda m: m.add_open_spline([(0, 0), (1, 1), (2, 0), (3, 1)], degree=3, knots=[0, 1, 2]), "knot vector has 3 values"),
        (lambda m: m.add_open_spline([(0, 0), (1, 1), (2, 0), (3, 1)], degree=3, knots=[0, 0, 0, 0, 1, 0.5, 1, 1]), "decreases at knot 5"),
        (lambda m: m.add_spline(), "has neither control points nor fit points"),
        (lambda m: m.add_spline(fit_points=[(1, 1), (1, 1)]), "its fit points give no spline"),
    ],
)
def test_unusable_spline_is_a_clear_wrapped_error(drawing, build, words):
    path = drawing(build)
    with pytest.raises(RuntimeError) as info:
        fn.load_dxf_curve(path)
    assert str(info.value).startswith(PREFIX) and words in str(info.value)
    if "fit points" in words:  # the entity is named
        (spline,) = ezdxf.readfile(path).modelspace()
        assert str(info.value).startswith(PREFIX + f"SPLINE entity {spline.dxf.handle}")


@pytest.mark.parametrize("fit", [[(0, 0), (1, 1), (2, 0)], [(3, 1), (5, 2), (6, 5), (4, 7), (1, 6), (3, 1)]])
def test_spline_of_fit_points_is_the_curve_ezdxf_constructs(drawing, fit):
    path = drawing(lambda m: m.add_spline(fit_points=fit))
    (spline,) = ezdxf.readfile(path).modelspace()
    assert spline.control_point_count() == 0
    tool = spline.construction_tool()
    pts = fn.load_dxf_curve(path, segment_length=0.01)
    # Both ends, and every point on ezdxf's curve (evaluated at the nearest of many parameters).
    np.testing.assert_allclose(pts[[0, -1]], [fit[0], fit[-1]], atol=1e-12)
    dense = np.array([tuple(p)[:2] for p in tool.points(np.linspace(0, tool.max_t, 200001))])
    nearest = scipy.spatial.cKDTree(dense).query(pts)[0]
    assert nearest.max() < 1e-4


def spline_of_degree(degree, stored=None):
    """An open spline of the given degree (as few control points as it needs), its stored degree
    then set to `stored` when given."""

    def build(m):
        ctrl = [(i, (-1) ** i) for i in range(degree + 1)]
        spline = m.add_open_spline(ctrl, degree=degree)
        if stored is not None:
            spline.dxf.degree = stored
        return spline

    return build


@pytest.mark.parametrize(
    "degree, stored",
    [(32, None), (500, None), (3, 2**40), (3, 10**30)],
    ids=["32", "500", "beyond an int", "beyond a long"],
)
def test_spline_degree_above_31_is_refused_before_any_evaluation(drawing, degree, stored):
    # Each evaluation costs the degree squared: degree 500 took half a minute before it was refused.
    with pytest.raises(RuntimeError) as info:
        fn.load_dxf_curve(drawing(spline_of_degree(degree, stored)))
    shown = stored if stored is not None else degree
    assert str(info.value) == PREFIX + f"spline degree {shown} is too large (at most 31)"
    assert fn.load_dxf_curve(drawing(spline_of_degree(31)), segment_length=0.5).shape[1] == 2


NAN, INF = math.nan, math.inf


@pytest.mark.parametrize(
    "build, what",
    [
        (lambda m: m.add_point((NAN, 1.0)), "location is not finite (nan, 1.0)"),
        (lambda m: m.add_circle((0, INF), 1), "centre is not finite (0.0, inf)"),
        (lambda m: m.add_circle((0, 0), NAN), "radius is not finite (nan)"),
        (lambda m: m.add_arc((NAN, 0), 1, 0, 90), "centre is not finite (nan, 0.0)"),
        (lambda m: m.add_arc((0, 0), 1, 0, INF), "end angle is not finite (inf)"),
        (lambda m: m.add_line((0, 0), (1, -INF)), "end point is not finite (1.0, -inf)"),
        (lambda m: m.add_lwpolyline([(0, 0), (1, 0), (NAN, 2)]), "vertex 2 is not finite (nan, 2.0)"),
        (lambda m: m.add_polyline2d([(0, 0), (INF, 0)]), "vertex 1 is not finite (inf, 0.0)"),
        (lambda m: m.add_open_spline([(0, 0), (1, NAN), (2, 0), (3, 1)], degree=3), "control point 1 is not finite (1.0, nan)"),
        (lambda m: m.add_rational_spline([(0, 0), (1, 1), (2, 0)], [1, NAN, 1], degree=2), "weight 1 is not finite (nan)"),
    ],
)
def test_non_finite_entity_geometry_is_refused_naming_the_entity(drawing, build, what):
    # A NaN centre used to give a whole circle of NaN rows; every kind is refused alike, after a
    # good entity, with the type and handle of the bad one.
    handles = []

    def both(m):
        m.add_line((0, 0), (1, 0))
        handles.append(build(m).dxf.handle)

    with pytest.raises(RuntimeError) as info:
        fn.load_dxf_curve(drawing(both))
    assert str(info.value).startswith(PREFIX) and str(info.value).endswith(f" entity {handles[0]}: {what}")


@pytest.mark.parametrize(
    "build",
    [
        lambda m: m.add_line((0, 0), (300_000, 0)),  # a mistyped end: 3e7 points at 0.01
        lambda m: m.add_arc((0, 0), 1e5, 0, 90),  # a mistyped radius: 1.6e7 points after the circle's
        lambda m: m.add_open_spline([(0, 0), (1e5, 1e5), (2e5, 0), (3e5, 1e5)], degree=3),
    ],
    ids=["line", "arc", "spline"],
)
def test_drawing_that_would_pass_20_million_points_is_refused_naming_the_entity(drawing, build):
    handles = []

    def build_all(m):
        m.add_circle((0, 0), 8000)  # about 5 million points, allowed
        handles.append(build(m).dxf.handle)

    with pytest.raises(RuntimeError) as info:
        fn.load_dxf_curve(drawing(build_all))
    assert re.fullmatch(
        re.escape(PREFIX) + r"(LINE|ARC|SPLINE) entity " + handles[0] +
        r": the drawing's point count would be \d+, too large \(at most 20000000\)",
        str(info.value),
    ), str(info.value)


def test_a_drawing_past_20_million_points_is_refused_before_any_point_is_made(tmp_path, fresh_python):
    # A circle of 19.5 million points, then a line that takes the drawing past 20 million: every
    # entity is counted before any is sampled, so the line is refused with the count before the
    # circle's 310 MB are made. The reader runs with its address space capped at 150 MB above what
    # the loaded interpreter holds.
    doc = ezdxf.new("R2010")
    doc.modelspace().add_circle((0, 0), 31_000)
    handle = doc.modelspace().add_line((0, 0), (6_000, 0)).dxf.handle
    path = str(tmp_path / "mistyped.dxf")
    doc.saveas(path)
    done = fresh_python(f"""
        import resource
        import library.function as fn
        size = next(int(line.split()[1]) * 1024 for line in open("/proc/self/status") if line.startswith("VmSize"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (150 << 20), resource.RLIM_INFINITY))
        try:
            fn.load_dxf_curve({path!r})
        except RuntimeError as e:
            print(e)
    """, env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))
    assert done.stdout == (f"{PREFIX}LINE entity {handle}: the drawing's point count would be 20077876, too large "
                           "(at most 20000000)\n"), done.stderr


# ---------------------------------------------------------------- offset, empty drawings, skipped types


def every_kind(m):
    m.add_line((0, 0), (1, 0.5))
    m.add_arc((1, 1), 2, 30, 200)
    m.add_circle((-1, 2), 0.3)
    m.add_point((5, 6))
    m.add_lwpolyline([(0, 0, 0, 0, 0.4), (1, 1, 0, 0, -0.7), (2, 0)], format="xyseb", close=True)
    m.add_polyline2d([(0, 0, 0, 0, -0.3), (1, -1)], format="xyseb")
    m.add_open_spline([(0, 0), (1, 2), (3, 2), (4, 0)], degree=3)


@pytest.mark.parametrize("offset", [np.array([3, -2]), (0.25, 1.5), [-1e3, 0.0]])
def test_offset_moves_every_point_of_every_kind(drawing, offset):
    path = drawing(every_kind)
    base = fn.load_dxf_curve(path)
    moved = fn.load_dxf_curve(path, offset, 0.01)
    assert moved.shape == base.shape and base.shape[0] > 1000
    np.testing.assert_allclose(moved - base, np.broadcast_to(np.asarray(offset, float), base.shape), atol=1e-9)


def test_nothing_readable_gives_an_empty_one_dimensional_array(drawing, capsys):
    def build(m):
        doc = m.doc
        block = doc.blocks.new("B")
        block.add_line((0, 0), (1, 1))
        m.add_blockref("B", (0, 0))
        m.add_text("cam")
        m.add_ellipse((0, 0), (2, 0), 0.5)
        m.add_ellipse((5, 0), (2, 0), 0.5)
        doc.paperspace().add_line((0, 0), (1, 1))

    for path in (drawing(lambda m: None), drawing(build)):
        pts = fn.load_dxf_curve(path)
        assert pts.shape == (0,) and pts.dtype == np.float64
    assert capsys.readouterr().out.splitlines() == [
        "Warning: Unsupported entity type skipped: INSERT (count: 1)",
        "Warning: Unsupported entity type skipped: TEXT (count: 1)",
        "Warning: Unsupported entity type skipped: ELLIPSE (count: 2)",
    ]


# ---------------------------------------------------------------- failures


@pytest.mark.parametrize(
    "content, error",
    [
        (None, FileNotFoundError),
        ("this is no drawing\n", OSError),
        ("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n20\n0\n0\nENDSEC\n0\nEOF\n", ezdxf.DXFStructureError),
    ],
)
def test_reading_errors_reach_the_caller_unwrapped(tmp_path, content, error):
    # The system's errors as they are; ezdxf's structure error with the file named in front.
    path = tmp_path / "in.dxf"
    if content is not None:
        path.write_text(content)
    with pytest.raises(Exception) as ours:
        fn.load_dxf_curve(str(path))
    with pytest.raises(Exception) as theirs:
        ezdxf.readfile(str(path))
    assert type(ours.value) is type(theirs.value) and isinstance(ours.value, error)
    named = f"{path}: {theirs.value}" if error is ezdxf.DXFStructureError else str(theirs.value)
    assert str(ours.value) == named


@pytest.mark.parametrize(
    "build, seg, words",
    [
        (lambda m: m.add_line((0, 0), (1, 0)), 0, "infinite"),
        (lambda m: m.add_line((0, 0), (1, 0)), -0.01, "negative"),
        (lambda m: m.add_circle((0, 0), 1), float("nan"), "not a number"),
        (lambda m: m.add_circle((0, 0), 1e6), 1e-6, "too large"),
        (lambda m: m.add_open_spline([(0, 0), (1, 0)], degree=1), 0.0, "infinite"),
        (lambda m: m.add_line((0, 0), (1, 0)), "0.01", "must be real number"),
    ],
)
def test_unusable_segment_length_is_a_wrapped_error(drawing, build, seg, words):
    with pytest.raises(RuntimeError) as info:
        fn.load_dxf_curve(drawing(build), segment_length=seg)
    assert str(info.value).startswith(PREFIX) and words in str(info.value)
    assert info.value.__cause__ is None and info.value.__context__ is not None


def test_negative_segment_length_leaves_arcs_their_two_points(drawing):
    pts = fn.load_dxf_curve(drawing(lambda m: m.add_arc((0, 0), 1, 0, 90)), segment_length=-0.01)
    np.testing.assert_allclose(pts, [(1, 0), (math.sqrt(0.5), math.sqrt(0.5))], atol=1e-15)


def test_binding_errors_are_not_wrapped():
    with pytest.raises(TypeError, match=r"load_dxf_curve\(\) takes at least 1 positional argument \(0 given\)"):
        fn.load_dxf_curve()


# ---------------------------------------------------------------- drawings read again


def chatty(m):
    """A circle, a bulged piece whose radius is not finite and a text: two warning lines."""
    m.add_circle((0, 0), 5)
    m.add_lwpolyline([(0, 0, 0, 0, float("nan")), (1, 0, 0, 0, 0)], format="xyseb")
    m.add_text("label")


def test_unchanged_drawing_is_read_once_and_every_call_gets_its_own_array(drawing, reads, capsys):
    path = drawing(chatty)
    first = fn.load_dxf_curve(path)
    printed = capsys.readouterr().out
    assert printed.count("\n") == 2
    kept = first.copy()
    first[:] = 0.0  # the caller's to change
    again = [fn.load_dxf_curve(path) for _ in range(3)]
    assert reads[0] == 1
    for pts in again:
        np.testing.assert_array_equal(pts, kept)
        assert pts.dtype == np.float64 and pts.flags.writeable and pts.flags.c_contiguous
        assert not any(np.shares_memory(pts, other) for other in again + [first] if other is not pts)
    assert capsys.readouterr().out == printed * 3


def same_size_and_time(path, write):
    """Rewrites `path` with write(path), keeping its size and its access and modification times."""
    before = os.stat(path)
    write(path)
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    after = os.stat(path)
    assert (after.st_size, after.st_mtime_ns) == (before.st_size, before.st_mtime_ns)


def test_drawing_rewritten_with_the_same_name_size_and_time_is_read_again(tmp_path, reads):
    path = tmp_path / "cam.dxf"
    for radius in (11.5, 22.5):
        doc = ezdxf.new("R2010")
        doc.modelspace().add_circle((0, 0), radius)
        doc.saveas(tmp_path / f"r{radius}.dxf")
    (tmp_path / "r11.5.dxf").replace(path)
    small = fn.load_dxf_curve(str(path), segment_length=0.5)
    same_size_and_time(str(path), lambda p: os.replace(tmp_path / "r22.5.dxf", p))
    large = fn.load_dxf_curve(str(path), segment_length=0.5)
    assert reads[0] == 2
    np.testing.assert_allclose(np.hypot(*small.T), 11.5, rtol=1e-14)
    np.testing.assert_allclose(np.hypot(*large.T), 22.5, rtol=1e-14)

    # A change of one byte in place (a coordinate's digit), the file's inode, size and times kept.
    data = path.read_bytes()
    assert data.count(b"\n22.5\n") == 1
    same_size_and_time(str(path), lambda p: open(p, "r+b").write(data.replace(b"\n22.5\n", b"\n23.5\n")))
    np.testing.assert_allclose(np.hypot(*fn.load_dxf_curve(str(path), segment_length=0.5).T), 23.5, rtol=1e-14)
    assert reads[0] == 3


@pytest.mark.parametrize(
    "first, second",
    [
        (dict(segment_length=0.5), dict(segment_length=0.25)),
        (dict(offset=np.array([0, 0])), dict(offset=np.array([1.0, -2.0]))),
        (dict(), dict(offset=[0, 1])),
    ],
)
def test_other_arguments_read_again_and_equal_ones_do_not(drawing, reads, first, second):
    path = drawing(lambda m: m.add_circle((0, 0), 3))
    a = fn.load_dxf_curve(path, **first)
    b = fn.load_dxf_curve(path, **second)
    assert reads[0] == 2
    np.testing.assert_array_equal(fn.load_dxf_curve(path, **first), a)
    np.testing.assert_array_equal(fn.load_dxf_curve(path, **second), b)
    assert reads[0] == 2


def test_arguments_of_other_types_and_other_names_are_read_each_time(drawing, reads, tmp_path):
    path = drawing(lambda m: m.add_circle((0, 0), 3))

    class Length(float):
        pass

    for _ in range(2):
        fn.load_dxf_curve(path, segment_length=Length(0.5))
        fn.load_dxf_curve(path, offset=[np.float64(0), 0])
    assert reads[0] == 4
    # The same bytes under another name: read once more, then kept under that name too.
    other = tmp_path / "copy.dxf"
    other.write_bytes(open(path, "rb").read())
    for name in (path, str(other), str(other)):
        fn.load_dxf_curve(name)
    assert reads[0] == 6


def test_replaced_ezdxf_or_readfile_is_called_every_time(drawing, monkeypatch):
    path = drawing(lambda m: m.add_circle((0, 0), 3))
    calls = []
    own = ezdxf.readfile

    def readfile(name):
        calls.append(name)
        return own(name)

    class Proxy:
        def __getattr__(self, name):
            return readfile if name == "readfile" else getattr(ezdxf, name)

    fn.load_dxf_curve(path)
    monkeypatch.setattr(fn.ezdxf, "readfile", readfile)
    for _ in range(3):
        fn.load_dxf_curve(path)
    monkeypatch.undo()
    monkeypatch.setattr(fn, "ezdxf", Proxy())
    for _ in range(3):
        fn.load_dxf_curve(path)
    assert calls == [path] * 6


def test_kept_drawings_are_few(tmp_path, reads):
    paths = []
    for k in range(10):
        doc = ezdxf.new("R2010")
        doc.modelspace().add_circle((0, 0), 1 + k)
        paths.append(str(tmp_path / f"c{k}.dxf"))
        doc.saveas(paths[-1])
    for p in paths:
        fn.load_dxf_curve(p, segment_length=0.5)
    fn.load_dxf_curve(paths[-1], segment_length=0.5)
    assert reads[0] == 10
    fn.load_dxf_curve(paths[0], segment_length=0.5)  # long since dropped
    assert reads[0] == 11


def test_failed_read_is_not_kept(drawing, reads):
    path = drawing(lambda m: m.add_line((0, 0), (1, 0)))
    for _ in range(2):
        with pytest.raises(RuntimeError, match="infinite"):
            fn.load_dxf_curve(path, segment_length=0)
    assert reads[0] == 2


def test_a_fifo_named_as_the_drawing_is_refused_before_anything_reads_it(tmp_path, monkeypatch):
    # Neither the kept readings' key (the file's bytes, hashed) nor the reader, a host's own
    # included, opens it (test_non_regular_files.py has every kind of name, for every reader).
    fifo = tmp_path / "pipe.dxf"
    os.mkfifo(fifo)
    seen = []
    monkeypatch.setattr(fn.ezdxf, "readfile", lambda name: seen.append(name) or ezdxf.new("R2010"))
    with pytest.raises(OSError) as info:
        fn.load_dxf_curve(str(fifo))
    assert str(info.value) == f"{str(fifo)!r} is a FIFO (named pipe), not a regular file"
    assert seen == []


def test_a_drawing_rewritten_larger_while_it_is_read_is_read_as_it_stood(drawing, monkeypatch):
    # The file grows (a second piece written into it) in the middle of ezdxf's steps, as the
    # header is looked at: the points are those of the file as it was opened, not of its later,
    # larger self, which a reader opening the name again would take.
    square = lambda m: m.add_lwpolyline(SQUARE, close=True)  # noqa: E731
    path, first, larger = drawing(square), drawing(square), drawing(lambda m: (square(m), m.add_line((5, 5), (6, 5))))
    import ezdxf.filemanagement as files

    looked = files.dxf_stream_info

    def growing(stream):
        with open(larger, "rb") as src, open(path, "r+b") as dst:
            dst.write(src.read())
        return looked(stream)

    monkeypatch.setattr(files, "dxf_stream_info", growing)
    got = fn.load_dxf_curve(path, segment_length=0.25)
    assert os.path.getsize(path) == os.path.getsize(larger)
    monkeypatch.undo()
    np.testing.assert_array_equal(got, fn.load_dxf_curve(first, segment_length=0.25))
    assert len(fn.load_dxf_curve(larger, segment_length=0.25)) > len(got)


# ---------------------------------------------------------------- the garbage collector


@pytest.fixture(params=[True, False], ids=["collector on", "collector off"])
def collector(request):
    was = gc.isenabled()
    (gc.enable if request.param else gc.disable)()
    yield request.param
    (gc.enable if was else gc.disable)()


@pytest.mark.parametrize(
    "build, seg, error",
    [
        (lambda m: m.add_circle((0, 0), 3), 0.5, None),
        (lambda m: m.add_line((0, 0), (1, 0)), 0, RuntimeError),
        (None, 0.5, FileNotFoundError),
        ("not a drawing", 0.5, ezdxf.DXFStructureError),
    ],
    ids=["read", "failed sampling", "missing file", "malformed file"],
)
def test_collector_is_paused_while_reading_and_left_as_the_caller_had_it(drawing, tmp_path, monkeypatch, collector,
                                                                         build, seg, error):
    if build is None:
        path = str(tmp_path / "missing.dxf")
    elif isinstance(build, str):
        path = str(tmp_path / "text.dxf")
        with open(path, "w") as fh:
            fh.write("  0\nSECTION\n  2\nHEADER\n")
    else:
        path = drawing(build)
    during = []
    own = fn.ezdxf.readfile

    def readfile(name):
        during.append(gc.isenabled())
        gc.enable()  # a callee that changes it
        return own(name)

    for replaced in (False, True):
        if replaced:
            monkeypatch.setattr(fn.ezdxf, "readfile", readfile)
        if error is None:
            fn.load_dxf_curve(path, segment_length=seg)
        else:
            with pytest.raises(error):
                fn.load_dxf_curve(path, segment_length=seg)
        assert gc.isenabled() is collector
    assert during == [False]
