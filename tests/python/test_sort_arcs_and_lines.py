"""Ordering arcs and straight runs into one chained path."""
import random

import numpy as np
import pytest

import library.function as fn

NO_RUNS = np.empty((0, 2, 2))


def arc_record(start, end, start_angle=0.0, end_angle=90.0):
    """A fitted arc between two input rows; only the chaining keys matter here."""
    start = np.array(start, dtype=float)
    end = np.array(end, dtype=float)
    return {
        "center": np.array([0.0, 0.0]),
        "radius": 1.0,
        "start_point": start.copy(),
        "end_point": end.copy(),
        "start_point_smoothed": start,
        "end_point_smoothed": end,
        "start_angle": start_angle,
        "end_angle": end_angle,
    }


def runs(*pairs):
    return np.array(pairs, dtype=float)


def path_of(segments):
    return [(s["type"], tuple(s["start_point"]), tuple(s["end_point"])) for s in segments]


P0, P5, P9, P14 = (0.0, 0.0), (5.0, 0.5), (9.0, 1.0), (14.0, -2.0)


def test_arcs_and_runs_chain_end_to_start_holding_the_callers_objects():
    arcs = [arc_record(P0, P5), arc_record(P9, P14)]
    intervals = runs((P5, P9))
    result = fn.sort_arcs_and_lines(arcs, intervals, np.array(P0))

    assert path_of(result) == [("arc", P0, P5), ("line", P5, P9), ("arc", P9, P14)]
    assert [list(s) for s in result] == [["type", "start_point", "end_point", "data"]] * 3
    first, line, last = result
    assert first["data"] is arcs[0] and last["data"] is arcs[1]
    assert first["start_point"] is arcs[0]["start_point_smoothed"]
    assert first["end_point"] is arcs[0]["end_point_smoothed"]
    # The line piece is a view of the caller's array, not a copy.
    assert line["data"].base is intervals and line["start_point"].base is intervals
    intervals[0, 1, 0] = 99.0
    assert line["end_point"][0] == 99.0


def test_run_given_backwards_is_travelled_reversed_with_its_data_unchanged():
    arcs = [arc_record(P0, P5), arc_record(P9, P14)]
    intervals = runs((P9, P5))
    result = fn.sort_arcs_and_lines(arcs, intervals, P0)

    assert path_of(result) == [("arc", P0, P5), ("line", P5, P9), ("arc", P9, P14)]
    assert tuple(result[1]["data"][0]) == P9
    np.testing.assert_array_equal(intervals, runs((P9, P5)))


def test_earlier_piece_touching_with_its_end_wins_over_a_later_forward_one():
    # From (1, 0) the pool holds the arc (3, 0) -> (1, 0) before the run (1, 0) -> (2, 0).
    arcs = [arc_record((0, 0), (1, 0)), arc_record((3, 0), (1, 0))]
    intervals = runs(((1, 0), (2, 0)), ((2, 0), (3, 0)))
    result = fn.sort_arcs_and_lines(arcs, intervals)

    assert path_of(result) == [
        ("arc", (0, 0), (1, 0)),
        ("arc", (1, 0), (3, 0)),
        ("line", (3, 0), (2, 0)),
        ("line", (2, 0), (1, 0)),
    ]
    # The reversal lives in the piece only; the caller's record keeps its own ends.
    assert tuple(arcs[1]["start_point_smoothed"]) == (3, 0)
    assert result[1]["data"] is arcs[1]


@pytest.mark.parametrize(
    "arcs, intervals, origin, expected_first",
    [
        # origin omitted: nearest to (0, 0)
        ([arc_record((5, 5), (0, 1))], runs(((0, 1), (5, 5))), None, ("line", (0, 1), (5, 5))),
        # a piece that only ends at origin is not chosen for it, nor reversed
        ([arc_record((3, 0), (0, 0))], runs(((0, 0), (3, 0))), (0.1, 0), ("line", (0, 0), (3, 0))),
        ([arc_record((3, 0), (0, 0)), arc_record((0, 0), (3, 0))], NO_RUNS, (0, 0), ("arc", (0, 0), (3, 0))),
        # equal distances: the earlier pool piece, arcs before runs
        ([arc_record((0, 1), (2, 2))], runs(((1, 0), (2, 2))), (0, 0), ("arc", (0, 1), (2, 2))),
        ([], runs(((0, -1), (4, 4)), ((-1, 0), (4, 4))), (0, 0), ("line", (0, -1), (4, 4))),
        # a single piece, whatever the origin
        ([], runs(((7, 7), (8, 8))), (-100, 40), ("line", (7, 7), (8, 8))),
    ],
)
def test_first_piece_is_the_one_starting_nearest_origin(arcs, intervals, origin, expected_first):
    args = (arcs, intervals) if origin is None else (arcs, intervals, np.array(origin))
    result = fn.sort_arcs_and_lines(*args)
    assert path_of(result)[0] == expected_first
    assert len(result) == len(arcs) + len(intervals)


def test_one_arc_alone():
    arc = arc_record(P5, P9)
    (piece,) = fn.sort_arcs_and_lines([arc], NO_RUNS)
    assert piece["type"] == "arc" and piece["data"] is arc
    assert piece["start_point"] is arc["start_point_smoothed"] and piece["end_point"] is arc["end_point_smoothed"]


PREFIX = "Error in 'sort_arcs_and_lines': \n "


@pytest.mark.parametrize(
    "arcs, intervals, text",
    [
        ([], NO_RUNS, "attempt to get argmin of an empty sequence"),
        # two separate chains: the first is followed to its end, then the error names that end
        (
            [arc_record((0, 0), (1, 0)), arc_record((10, 0), (11, 0))],
            runs(((1, 0), (2.5, -0.5))),
            "无法找到这一点后的曲线端点: " + str(np.array([2.5, -0.5])),
        ),
        # no tolerance: a difference of 1e-12 breaks the chain
        (
            [arc_record((0, 0), (1, 0)), arc_record((1 + 1e-12, 0), (2, 0))],
            NO_RUNS,
            "无法找到这一点后的曲线端点: " + str(np.array([1.0, 0.0])),
        ),
        ([{"start_point_smoothed": np.zeros(2)}], NO_RUNS, "'end_point_smoothed'"),
    ],
)
def test_failures_are_wrapped(arcs, intervals, text):
    with pytest.raises(RuntimeError) as info:
        fn.sort_arcs_and_lines(arcs, intervals)
    assert str(info.value) == PREFIX + text
    assert info.value.__cause__ is None


def test_wrong_argument_count_is_a_plain_type_error():
    with pytest.raises(TypeError):
        fn.sort_arcs_and_lines([])


def test_points_that_are_not_float_arrays_chain_by_value():
    # Pairs of ints and lists compare by value as numpy does; the error shows the value itself.
    arcs = [
        {"start_point_smoothed": (0, 0), "end_point_smoothed": (1, 2)},
        {"start_point_smoothed": [3, 4], "end_point_smoothed": (1.0, 2.0)},
    ]
    result = fn.sort_arcs_and_lines(arcs, [((3, 4), (6, 6))], np.array([0, 0]))
    assert [(s["start_point"], s["end_point"]) for s in result] == [((0, 0), (1, 2)), ((1.0, 2.0), [3, 4]), ((3, 4), (6, 6))]

    with pytest.raises(RuntimeError) as info:
        fn.sort_arcs_and_lines(arcs[:1], [((1, 3), (6, 6))], np.array([0, 0]))
    assert str(info.value) == PREFIX + "无法找到这一点后的曲线端点: (1, 2)"


def test_float_points_and_the_same_points_as_int_pairs_order_alike():
    # Float arrays are chained natively, int pairs one comparison at a time: both must agree,
    # tie-breaks and chain breaks included, on pools where many pieces share a point.
    rng = random.Random(7)
    for _ in range(300):
        walk = [(rng.randrange(4), rng.randrange(3)) for _ in range(rng.randrange(2, 12))]
        pieces = [(a, b) if rng.random() < 0.5 else (b, a) for a, b in zip(walk, walk[1:])]
        rng.shuffle(pieces)
        n_arcs = rng.randrange(len(pieces) + 1)
        origin = np.array([rng.randrange(4), rng.randrange(3)])

        def outcome(as_float):
            conv = (lambda p: np.array(p, dtype=float)) if as_float else (lambda p: p)
            arcs = [{"start_point_smoothed": conv(a), "end_point_smoothed": conv(b)} for a, b in pieces[:n_arcs]]
            lines = [(conv(a), conv(b)) for a, b in pieces[n_arcs:]]
            try:
                result = fn.sort_arcs_and_lines(arcs, lines, origin)
            except RuntimeError as e:
                assert "无法找到这一点后的曲线端点: " in str(e)
                return "broken"
            return [(s["type"], tuple(map(int, s["start_point"])), tuple(map(int, s["end_point"]))) for s in result]

        assert outcome(True) == outcome(False), pieces


# ---------------------------------------------------------------- fitted paths


def rounded_rectangle(half_w=20.0, half_h=10.0, r=5.0, step=0.05, turn=20.0):
    """A closed clockwise path from the middle of its right side: four straight sides joined by
    quarter circles of radius r, turned by `turn` degrees so that no side is vertical. The last row
    repeats the first. Returns the rows and the four corner centres in path order."""
    cx, cy = half_w - r, half_h - r
    corners = [(cx, -cy, 0.0), (-cx, -cy, -90.0), (-cx, cy, 180.0), (cx, cy, 90.0)]
    sides = [((half_w, 0.0), (half_w, -cy)), ((cx, -half_h), (-cx, -half_h)),
             ((-half_w, -cy), (-half_w, cy)), ((-cx, half_h), (cx, half_h)), ((half_w, cy), (half_w, 0.0))]

    def side(a, b):
        n = max(2, int(round(np.hypot(b[0] - a[0], b[1] - a[1]) / step)))
        t = np.linspace(0.0, 1.0, n + 1)[:-1]
        return np.column_stack([a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])])

    def corner(x, y, a0):
        n = int(round(np.pi / 2 * r / step))
        a = np.radians(a0 - 90.0 * np.arange(n) / n)
        return np.column_stack([x + r * np.cos(a), y + r * np.sin(a)])

    parts = []
    for i, (x, y, a0) in enumerate(corners):
        parts += [side(*sides[i]), corner(x, y, a0)]
    parts += [side(*sides[4]), np.array([[half_w, 0.0]])]
    c, s = np.cos(np.radians(turn)), np.sin(np.radians(turn))
    rot = np.array([[c, s], [-s, c]])
    centres = np.array([(x, y) for x, y, _ in corners]) @ rot
    return np.vstack(parts) @ rot, centres


@pytest.fixture(scope="module")
def fitted_rectangle():
    points, centres = rounded_rectangle()
    arcs, intervals = fn.fit_arcs(points, 1e-4)
    return points, centres, arcs, intervals


def assert_chained(segments):
    for previous, piece in zip(segments, segments[1:]):
        assert np.array_equal(piece["start_point"], previous["end_point"])


def test_fitted_path_is_ordered_from_its_first_row(fitted_rectangle):
    points, centres, arcs, intervals = fitted_rectangle
    segments = fn.sort_arcs_and_lines(arcs, intervals, points[0])

    assert len(segments) == len(arcs) + len(intervals)
    assert np.array_equal(segments[0]["start_point"], points[0])
    assert np.array_equal(segments[-1]["end_point"], points[-1])
    assert_chained(segments)
    # Every record and every run appears once, as the caller's own object.
    arc_data = [s["data"] for s in segments if s["type"] == "arc"]
    assert sorted(map(id, arc_data)) == sorted(map(id, arcs))
    assert all(s["data"].base is intervals for s in segments if s["type"] == "line")
    # The arcs are the four corners, in path order.
    np.testing.assert_allclose([d["radius"] for d in arc_data], [5.0] * 4, rtol=1e-6)
    np.testing.assert_allclose([d["center"] for d in arc_data], centres, atol=1e-6)


def test_fitted_path_with_its_runs_given_backwards_is_travelled_backwards(fitted_rectangle):
    # The last run, given backwards, now starts at the first row: the chain starts there and
    # takes every arc, and every other run, from its end.
    points, _, arcs, intervals = fitted_rectangle
    segments = fn.sort_arcs_and_lines(arcs, intervals[:, ::-1], points[0])
    assert_chained(segments)
    forward = fn.sort_arcs_and_lines(arcs, intervals, points[0])
    assert [(s["type"], tuple(s["start_point"]), tuple(s["end_point"])) for s in segments] == [
        (s["type"], tuple(s["end_point"]), tuple(s["start_point"])) for s in reversed(forward)
    ]
    for piece in segments:
        if piece["type"] == "arc":
            assert piece["end_point"] is piece["data"]["start_point_smoothed"]


def test_fitted_path_is_cut_with_the_code_of_its_travel(fitted_rectangle, tmp_path):
    # A clockwise path is cut with G03 at every corner; the same path travelled backwards, its
    # arcs taken from their ends, with G02.
    points, _, arcs, intervals = fitted_rectangle
    path = tmp_path / "arc.spf"
    for runs_given, code in [(intervals, "G03"), (intervals[:, ::-1], "G02")]:
        segments = fn.sort_arcs_and_lines(arcs, runs_given, points[0])
        fn.save_arcs_to_program([points[0]], segments, str(path))
        lines = path.read_text(encoding="utf-8").splitlines()
        assert [line[:3] for line in lines if "CR=" in line] == [code] * 4
        assert lines[3] == ";轨迹程序段数:" + str(len(segments) + 3)


def test_two_fitted_paths_are_two_chains(fitted_rectangle):
    points, _, arcs, intervals = fitted_rectangle
    far_arcs, far_intervals = fn.fit_arcs(points + 100.0, 1e-4)
    with pytest.raises(RuntimeError) as info:
        fn.sort_arcs_and_lines(arcs + far_arcs, np.concatenate([intervals, far_intervals]), points[0])
    assert str(info.value) == PREFIX + "无法找到这一点后的曲线端点: " + str(points[-1])
