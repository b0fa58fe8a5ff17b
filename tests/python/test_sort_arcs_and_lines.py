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
