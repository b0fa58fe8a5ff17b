"""The arc fitter: pieces and their records, failed intervals, the 170-degree turn limit, the
helpers split_failed_points and optimize_angles, and the differential test against a plain
numpy scan that refits every candidate."""
import signal

import numpy as np
import pytest

import library.function as F
from support.drawings import MAX_SWEEP, plain_fit_arcs, polydyne_cam_path, row_of, straight_flank_cam_path, tangent_arc_cam_path

# ---------------------------------------------------------------- paths


def rounded_rectangle(width=12.0, height=7.0, r=2.0, tilt=0.35):
    """Four straight sides and four quarter arcs, tilted so no side is vertical, each piece
    sampled with its own end rows on the tangent points. Starts at the start of a side.
    Returns the path and the (first, last) rows of its eight pieces."""
    rot = np.array([[np.cos(tilt), -np.sin(tilt)], [np.sin(tilt), np.cos(tilt)]])
    w, h = width / 2 - r, height / 2 - r
    rows, pieces = [], []
    parts = [
        ("line", (-w, -h - r), (w, -h - r), 60),
        ("arc", (w, -h), -np.pi / 2, 0.0, 25),
        ("line", (w + r, -h), (w + r, h), 40),
        ("arc", (w, h), 0.0, np.pi / 2, 25),
        ("line", (w, h + r), (-w, h + r), 60),
        ("arc", (-w, h), np.pi / 2, np.pi, 25),
        ("line", (-w - r, h), (-w - r, -h), 40),
        ("arc", (-w, -h), np.pi, 1.5 * np.pi, 25),
    ]
    for part in parts:
        if part[0] == "line":
            _, a, b, k = part
            seg = np.linspace(a, b, k)
        else:
            _, centre, t0, t1, k = part
            t = np.linspace(t0, t1, k)
            seg = np.column_stack([centre[0] + r * np.cos(t), centre[1] + r * np.sin(t)])
        first = len(rows) - 1 if rows else 0
        rows.extend(seg[1:] if rows else seg)
        pieces.append((part[0], first, len(rows) - 1))
    path = np.array(rows) @ rot.T
    path[-1] = path[0]
    return path, pieces


def noisy_path(sigma, seed=3):
    """An arc followed by a straight run, with normal noise of deviation sigma on every row."""
    t = np.linspace(0, 2.5, 150)
    arc = np.column_stack([5 * np.cos(t), 5 * np.sin(t)])
    line = np.linspace(arc[-1], (-8.0, 6.0), 60)[1:]
    path = np.concatenate([arc, line])
    return path + np.random.default_rng(seed).normal(scale=sigma, size=path.shape)


def circle(n, r=10.0, turn=360.0, centre=(3.0, -1.0), start=0.0):
    t = np.radians(np.linspace(start, start + turn, n))
    pts = np.column_stack([centre[0] + r * np.cos(t), centre[1] + r * np.sin(t)])
    if turn == 360.0:
        pts[-1] = pts[0]
    return pts


# ---------------------------------------------------------------- helpers


def pieces_in_path_order(points, arcs, failed_intervals):
    """Every piece as (first row, last row, kind); straight pieces located by their end values."""
    pieces = [(row_of(points, a["start_point_smoothed"]), row_of(points, a["end_point_smoothed"]), "arc") for a in arcs]
    for start, end in failed_intervals:
        first = next(i for i in range(len(points)) if np.array_equal(points[i], start))
        last = next(i for i in range(first + 1, len(points)) if np.array_equal(points[i], end))
        pieces.append((first, last, "line"))
    return sorted(pieces)


# ---------------------------------------------------------------- small and worked cases


@pytest.mark.parametrize("points", [np.empty((0, 2)), np.empty(0), np.array([[1.0, 2.0]]), np.zeros((2, 2))])
def test_fewer_than_three_rows_give_no_piece(points):
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert arcs == []
    assert failed_intervals.shape == (0, 2, 2) and failed_intervals.dtype == np.float64


def test_three_row_quarter_arc_record():
    points = np.array([[1.0, 0.0], [0.6, 0.8], [0.0, 1.0]])
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert failed_intervals.shape == (0, 2, 2)
    [arc] = arcs
    assert list(arc) == ["center", "radius", "start_point", "end_point", "start_point_smoothed",
                         "end_point_smoothed", "start_angle", "end_angle"]
    assert arc["center"] == pytest.approx((0, 0), abs=1e-12)
    assert arc["radius"] == pytest.approx(1, abs=1e-12)
    assert arc["start_angle"] % 360 == pytest.approx(0, abs=1e-9) or arc["start_angle"] == pytest.approx(360)
    assert arc["end_angle"] - arc["start_angle"] == pytest.approx(90, abs=1e-9)  # counter-clockwise
    assert arc["start_point"] == pytest.approx((1, 0), abs=1e-12)
    assert arc["end_point"] == pytest.approx((0, 1), abs=1e-12)
    # The smoothed end points are the caller's rows themselves: writing the row shows through.
    assert row_of(points, arc["start_point_smoothed"]) == 0 and row_of(points, arc["end_point_smoothed"]) == 2
    points[2, 0] = 7.0
    assert arc["end_point_smoothed"][0] == 7.0
    values = [*arc["center"], arc["radius"], *arc["start_point"], *arc["end_point"], arc["start_angle"], arc["end_angle"]]
    assert all(type(v) is np.float64 for v in values)
    assert type(arc["center"]) is tuple and type(arc["start_point"]) is tuple


def test_twenty_rows_on_a_line_are_one_straight_run():
    x = np.arange(20.0)
    points = np.column_stack([x, 2 * x + 1])
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert arcs == []
    np.testing.assert_array_equal(failed_intervals, [[points[0], points[19]]])


@pytest.mark.parametrize("max_error", [-0.0001, float("nan")])
def test_a_bound_nothing_meets_bridges_the_whole_path(max_error):
    points = circle(50, turn=120.0)
    arcs, failed_intervals = F.fit_arcs(points, max_error)
    assert arcs == []
    # Built as [row 0, row N - 2], then carried to the last row.
    np.testing.assert_array_equal(failed_intervals, [[points[0], points[-1]]])


def test_flat_arc_of_more_than_ten_rows_is_a_straight_run():
    # Within three times the bound of a line, and within the bound of a circle: the line wins.
    points = circle(15, r=1e4, turn=0.02, centre=(0.0, -1e4), start=89.99)
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert arcs == []
    np.testing.assert_array_equal(failed_intervals, [[points[0], points[-1]]])
    # Ten rows of it cannot be a straight run: they become an arc.
    arcs, failed_intervals = F.fit_arcs(points[:10], 0.0001)
    assert len(arcs) == 1 and failed_intervals.shape == (0, 2, 2)


def test_failed_starts_come_after_the_straight_runs():
    # Five zig-zag rows (every three of them turn back on themselves), then a straight run.
    zigzag = np.array([[k % 2, 0.01 * k] for k in range(5)], dtype=float)
    run = np.array([[j, 0.04 + 0.01 * j] for j in range(1, 13)], dtype=float)
    points = np.concatenate([zigzag, run])
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert arcs == []
    np.testing.assert_array_equal(failed_intervals, [[points[4], points[16]], [points[0], points[4]]])


def test_only_the_entry_built_from_the_last_row_but_one_is_carried():
    # Straight runs along the X axis to row 11, out on a slope, back level and down again to the
    # coordinates of row 11 on row N - 2. Comparing by value would move the first entry's end too
    # and break the chain at row 11.
    points = np.array([[i, 0.0] for i in range(12)] + [[11 + 0.5 * k, 0.5 * k] for k in range(1, 11)] +
                      [[16.0 - k, 5.0] for k in range(1, 11)] + [[6 + 0.5 * k, 5 - 0.5 * k] for k in range(1, 11)] +
                      [[30.0, -7.0]])
    assert np.array_equal(points[-2], points[11])
    arcs, failed_intervals = F.fit_arcs(points, 1e-6)
    assert arcs == []
    np.testing.assert_array_equal(failed_intervals, [[points[0], points[11]], [points[11], points[21]],
                                                     [points[21], points[31]], [points[31], points[-1]]])


def test_last_arc_may_end_on_the_last_row_but_one():
    points = np.concatenate([circle(30, turn=100.0), [[50.0, 50.0]]])
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert [(row_of(points, a["start_point_smoothed"]), row_of(points, a["end_point_smoothed"])) for a in arcs] == [(0, 29)]
    assert failed_intervals.shape == (0, 2, 2)


def test_rounded_rectangle_is_eight_pieces_that_chain():
    points, expected = rounded_rectangle()
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert len(arcs) == 4 and len(failed_intervals) == 4
    got = pieces_in_path_order(points, arcs, failed_intervals)
    assert got == [(first, last, kind) for kind, first, last in expected]
    # Each piece starts on the row where the previous one ended, round to the closing row.
    assert got[0][0] == 0 and got[-1][1] == len(points) - 1
    assert all(a[1] == b[0] for a, b in zip(got, got[1:]))
    for arc in arcs:
        assert arc["radius"] == pytest.approx(2.0, abs=1e-9)
        assert arc["end_angle"] - arc["start_angle"] == pytest.approx(90.0, abs=1e-6)


@pytest.mark.parametrize("turn, n", [(360.0, 361), (270.0, 271), (175.0, 176)])
def test_no_arc_turns_further_than_170_degrees(turn, n):
    points = circle(n, turn=turn)
    arcs, failed_intervals = F.fit_arcs(points, 0.0001)
    assert failed_intervals.shape == (0, 2, 2)
    assert len(arcs) >= 2
    sweeps = [a["end_angle"] - a["start_angle"] for a in arcs]
    assert all(0 < s <= MAX_SWEEP for s in sweeps)  # none described as the short arc the other way round
    assert sum(sweeps) == pytest.approx(turn, abs=1e-6)
    rows = [(row_of(points, a["start_point_smoothed"]), row_of(points, a["end_point_smoothed"])) for a in arcs]
    assert rows[0][0] == 0 and rows[-1][1] == n - 1
    assert all(a[1] == b[0] for a, b in zip(rows, rows[1:]))
    # Greedy: the first arc goes as far as the limit allows (one row per degree).
    assert rows[0][1] == 170


def stray_from_moves(points, arcs, failed_intervals):
    """The largest distance of a row from the move written for the piece it belongs to: a straight
    piece's chord, or an arc of the fitted circle from its first row's direction to its last's (the
    short way), each drawn densely."""
    worst = 0.0
    for start, end in failed_intervals:
        first = next(i for i in range(len(points)) if np.array_equal(points[i], start))
        last = next(i for i in range(first + 1, len(points)) if np.array_equal(points[i], end))
        move = start + np.linspace(0.0, 1.0, 20001)[:, None] * (end - start)
        rows = points[first:last + 1]
        worst = max(worst, np.max(np.min(np.hypot(*(rows[:, None] - move[None]).transpose(2, 0, 1)), axis=1)))
    for arc in arcs:
        rows = points[row_of(points, arc["start_point_smoothed"]):row_of(points, arc["end_point_smoothed"]) + 1]
        t = np.radians(np.linspace(arc["start_angle"], arc["end_angle"], 20001))
        move = np.asarray(arc["center"]) + arc["radius"] * np.column_stack([np.cos(t), np.sin(t)])
        worst = max(worst, np.max(np.min(np.hypot(*(rows[:, None] - move[None]).transpose(2, 0, 1)), axis=1)))
    return worst


@pytest.mark.parametrize("share", [1e-5, 0.01, 0.1, 0.145, 0.2, 0.5, 1.0, 10.0])
def test_every_piece_stays_near_the_rows_it_stands_for_at_any_bound(share):
    # A closed circle of radius 10 with a bound of a share of its radius: past about 0.145 the
    # least-squares line of a straight run took half the circle, its chord far from the rows, and
    # further on the whole circle as one chord from the start back to the start. Every piece's
    # rows now lie within twice the bound of its move (within the drawing of the move).
    points = circle(361, r=10.0)
    max_error = 10.0 * share
    arcs, failed_intervals = F.fit_arcs(points, max_error)
    assert stray_from_moves(points, arcs, failed_intervals) <= 2 * max_error + 10 * np.pi / 20000


def test_a_straight_run_ends_where_its_chord_leaves_the_rows():
    # A straight flank into a circle of radius 150 (a large wheel's path off a cam's nose): the
    # least-squares line of more rows stays within its bound while its chord, the move written,
    # cuts across the circle. The run now ends a step or two past the tangent point, row 200.
    flank = np.column_stack([np.linspace(-60.0, 0.0, 201), np.full(201, 150.0)])
    t = np.linspace(np.pi / 2 - 0.002, np.pi / 2 - 0.4, 200)
    points = np.vstack([flank, 150.0 * np.column_stack([np.cos(t), np.sin(t)])])
    for max_error in (1e-4, 1e-3):
        arcs, failed_intervals = F.fit_arcs(points, max_error)
        assert stray_from_moves(points, arcs, failed_intervals) <= 2 * max_error * (1 + 1e-6)
    arcs, failed_intervals = F.fit_arcs(points, 1e-4)
    (start, end), *_ = failed_intervals
    assert np.array_equal(start, points[0])
    assert 199 <= next(i for i in range(len(points)) if np.array_equal(points[i], end)) <= 203


def test_circle_points_lie_on_the_rays_through_the_end_rows():
    points = tangent_arc_cam_path(600)
    arcs, _ = F.fit_arcs(points, 0.0001)
    for arc in arcs:
        c, R = np.array(arc["center"]), arc["radius"]
        for key in ("start", "end"):
            row = arc[f"{key}_point_smoothed"]
            expected = c + R * (row - c) / np.linalg.norm(row - c)
            assert arc[f"{key}_point"] == pytest.approx(tuple(expected), abs=1e-9)
        assert 0 <= arc["start_angle"] <= 360
        assert abs(arc["end_angle"] - arc["start_angle"]) <= MAX_SWEEP


# ---------------------------------------------------------------- failures


def test_failures_are_wrapped():
    with pytest.raises(RuntimeError) as info:
        F.fit_arcs(np.zeros(5), 0.0001)
    assert str(info.value) == "Error in 'fit_arcs': \n too many indices for array: array is 1-dimensional, but 2 were indexed"
    assert isinstance(info.value.__context__, IndexError) and info.value.__cause__ is None

    with pytest.raises(RuntimeError, match=r"^Error in 'fit_arcs': \n object of type 'int' has no len\(\)$"):
        F.fit_arcs(5, 0.0001)

    points = circle(20, turn=90.0)
    points[7, 1] = np.inf
    with pytest.raises(RuntimeError, match="^Error in 'fit_arcs': \n SVD did not converge in Linear Least Squares$") as info:
        F.fit_arcs(points, 0.0001)
    assert isinstance(info.value.__context__, np.linalg.LinAlgError)

    with pytest.raises(RuntimeError, match="^Error in 'fit_arcs': \n "):
        F.fit_arcs(circle(20), "0.1")


def test_arguments_bind_by_position_or_keyword_only_as_declared():
    points = circle(30, turn=90.0)
    assert len(F.fit_arcs(max_error=0.0001, points=points)[0]) == 1
    with pytest.raises(TypeError, match=r"^fit_arcs\(\) takes exactly 2 positional arguments \(1 given\)$"):
        F.fit_arcs(points)
    with pytest.raises(TypeError, match="unexpected keyword argument 'tolerance'"):
        F.fit_arcs(points, 0.0001, tolerance=1)


def test_ctrl_c_stops_a_long_fit():
    # Coordinates beyond 1e100 leave the scan without its shortcuts: it runs for many seconds.
    points = circle(3000, r=1e120, turn=300.0)
    old = signal.signal(signal.SIGALRM, signal.default_int_handler)
    signal.setitimer(signal.ITIMER_REAL, 0.3)
    try:
        with pytest.raises(KeyboardInterrupt):
            F.fit_arcs(points, 0.0001)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


# ---------------------------------------------------------------- helpers of the fitter


@pytest.mark.parametrize(
    "angles, expected",
    [
        ((10, 350), (10, -10)),
        ((350, 10), (350, 370)),
        ((-90, 90), (270, 90)),
        ((90, -90), (90, 270)),
        ((0, 180), (0, 180)),
        ((180, 0), (180, 0)),
        ((720, 30), (0, 30)),
        ((400, -400), (40, -40)),
        ((-1e-14, 10), (360.0, 370.0)),
        ((np.float64(-30.5), np.float64(200.25)), (329.5, 200.25)),
    ],
)
def test_optimize_angles(angles, expected):
    got = F.optimize_angles(*angles)
    assert got == expected
    assert [type(v) for v in got] == [type(a % 360) for a in angles]


@pytest.mark.parametrize(
    "indices, groups",
    [
        ([], []),
        ([3], [[3]]),
        ([1, 2, 3, 7, 8, 10], [[1, 2, 3], [7, 8], [10]]),
        ([5, 4], [[5], [4]]),
        ([2, 2], [[2], [2]]),
        ((0, 1, 5), [[0, 1], [5]]),
    ],
)
def test_split_failed_points(indices, groups):
    assert F.split_failed_points(indices) == groups


def test_ctrl_c_stops_a_long_split(fresh_python):
    # A range's items are made natively, so only the operation's own polling lets the signal
    # in; unpolled, the call would run on until the child's capped address space ran out.
    child = fresh_python(
        """
        import resource, signal
        import library.function as F
        limit = 2 << 30
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        signal.signal(signal.SIGALRM, signal.default_int_handler)
        signal.setitimer(signal.ITIMER_REAL, 0.3)
        try:
            F.split_failed_points(range(10**12))
        except KeyboardInterrupt:
            print("interrupted")
        """
    )
    assert (child.stdout, child.returncode) == ("interrupted\n", 0), child.stderr


@pytest.mark.parametrize(
    "call, inner",
    [
        (lambda: F.split_failed_points(np.array([1, 2])), ValueError),
        (lambda: F.split_failed_points(["a", "b"]), TypeError),
        (lambda: F.optimize_angles("a", 10), TypeError),
    ],
)
def test_helper_failures_are_wrapped(call, inner):
    with pytest.raises(RuntimeError, match=r"^Error in '(split_failed_points|optimize_angles)': \n ") as info:
        call()
    assert isinstance(info.value.__context__, inner)


# ---------------------------------------------------------------- the differential test

DIFFERENTIAL_CASES = {
    "tangent-arc cam 1e-4": (lambda: tangent_arc_cam_path(600), 1e-4),
    "tangent-arc cam 1e-3": (lambda: tangent_arc_cam_path(600), 1e-3),
    "straight-flank cam 1e-4": (lambda: straight_flank_cam_path(600), 1e-4),
    "polydyne cam 1e-4": (lambda: polydyne_cam_path(600), 1e-4),
    "polydyne cam 1e-3": (lambda: polydyne_cam_path(600), 1e-3),
    "closed circle": (lambda: circle(300, r=40.0), 1e-4),
    "rounded rectangle": (lambda: rounded_rectangle()[0], 1e-4),
    "noisy 2e-5": (lambda: noisy_path(2e-5), 1e-4),
    "noisy 1e-4": (lambda: noisy_path(1e-4), 1e-4),
    "tiny bound": (lambda: polydyne_cam_path(120), 1e-9),
    "negative bound": (lambda: tangent_arc_cam_path(60), -1e-4),
}


@pytest.mark.parametrize("case", DIFFERENTIAL_CASES)
def test_same_pieces_as_the_plain_scan(case):
    make, max_error = DIFFERENTIAL_CASES[case]
    points = make()
    arcs, failed_intervals = F.fit_arcs(points, max_error)
    plain_arcs, plain_intervals = plain_fit_arcs(points, max_error)

    assert [(row_of(points, a["start_point_smoothed"]), row_of(points, a["end_point_smoothed"])) for a in arcs] == [
        a["rows"] for a in plain_arcs
    ]
    for got, want in zip(arcs, plain_arcs):
        assert got["center"] == pytest.approx(want["center"], rel=1e-9, abs=1e-9)
        assert got["radius"] == pytest.approx(want["radius"], rel=1e-9, abs=1e-9)
        # A direction on the +X axis may come out as 0 or as 360 depending on the last bit.
        assert (got["start_angle"] - want["start_angle"] + 180) % 360 - 180 == pytest.approx(0, abs=1e-9)
        assert got["end_angle"] - got["start_angle"] == pytest.approx(want["end_angle"] - want["start_angle"], abs=1e-9)
    np.testing.assert_array_equal(failed_intervals, plain_intervals)
