"""sort_points_x, sort_points_auto and add_point_if_missing."""
import numpy as np
import pytest
from numpy.testing import assert_array_equal

import library.function as fn

# x in column 0, a row tag in column 1 so that whole rows can be followed.
X_ROWS = np.array([(3, 0), (-1, 1), (0, 2), (-5, 3), (2, 4)])


@pytest.mark.parametrize(
    "mode, x0, want_x",
    [
        ("asc", 0, [-5, -1, 0, 2, 3]),
        ("desc", 0, [3, 2, 0, -1, -5]),
        ("apart", 0, [0, 2, 3, -1, -5]),
        ("apart", 1.5, [2, 3, 0, -1, -5]),
        ("apart", 10, [3, 2, 0, -1, -5]),  # every row on the left
        ("asc", -10, [-5, -1, 0, 2, 3]),  # every row on the right
    ],
)
def test_sort_points_x_modes(mode, x0, want_x):
    got = fn.sort_points_x(X_ROWS, mode, x0)
    assert got.dtype == X_ROWS.dtype
    assert_array_equal(got[:, 0], want_x)
    # Rows move whole: each tag still sits beside its x.
    tags = {x: t for x, t in X_ROWS}
    assert_array_equal(got[:, 1], [tags[x] for x in want_x])


def test_sort_points_x_leaves_out_rows_without_a_number():
    points = np.array([(1.0, 0), (np.nan, 1), (-1.0, 2)])
    assert_array_equal(fn.sort_points_x(points=points, mode="desc", x0=0), [(1, 0), (-1, 2)])


@pytest.mark.parametrize(
    "points, mode, text",
    [
        (X_ROWS, "ASC", "Invalid mode. Choose 'asc', 'desc', or 'apart'."),
        (X_ROWS, "", "Invalid mode. Choose 'asc', 'desc', or 'apart'."),
        (np.array([1.0, 2.0]), "asc", None),
        ([(1, 2), (3, 4)], "asc", None),
    ],
)
def test_sort_points_x_failures_are_wrapped(points, mode, text):
    with pytest.raises(RuntimeError) as info:
        fn.sort_points_x(points, mode)
    assert str(info.value).startswith("Error in 'sort_points_x': \n ")
    if text is not None:
        assert str(info.value) == "Error in 'sort_points_x': \n " + text


# ---------------------------------------------------------------- sort_points_auto


@pytest.mark.parametrize(
    "points, want",
    [
        ([(0, 0), (0.1, 0), (0.2, 0)], [(0.2, 0), (0.1, 0), (0, 0)]),  # the front wins ties
        ([(0, 0), (0.1, 0), (-0.1, 0)], [(0.1, 0), (0, 0), (-0.1, 0)]),
        ([(0, 0), (0.1, 0), (5, 5)], [(0.1, 0), (0, 0)]),  # the far row is left out
        ([(0, 0), (0, 0), (0.1, 0)], [(0.1, 0), (0, 0)]),  # the duplicate of an end is dropped
        ([(0, 0), (0.2, 0)], [(0, 0)]),  # exactly 0.2 does not chain
        ([(1, 2)], [(1, 2)]),
    ],
)
def test_sort_points_auto_chains(points, want):
    for given in (points, np.array(points, dtype=float)):
        got = fn.sort_points_auto(given)
        assert isinstance(got, np.ndarray) and got.ndim == 2
        assert_array_equal(got, want)


@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
@pytest.mark.parametrize("row", [0, 7, 599])
def test_sort_points_auto_refuses_a_row_that_is_not_finite_naming_it(row, bad):
    # Near no row, such a row would end the chain at once: a contour of 600 rows came back as one.
    t = 2 * np.pi * np.arange(600) / 600
    points = np.column_stack((np.cos(t), np.sin(t), np.zeros(600)))
    points[row, 1] = bad
    with pytest.raises(RuntimeError) as excinfo:
        fn.sort_points_auto(points)
    x = float(points[row, 0])
    assert str(excinfo.value) == (f"Error in 'sort_points_auto': \n points must be finite numbers; row {row} is "
                                  f"({x!r}, {float(bad)!r}, 0.0)")
    assert isinstance(excinfo.value.__context__, ValueError)


def test_sort_points_auto_returns_empty_input_itself():
    for empty in ([], np.zeros((0, 2))):
        assert fn.sort_points_auto(empty) is empty


def test_sort_points_auto_orders_a_shuffled_contour():
    n = 600  # spacing about 0.0105 on the unit circle
    t = 2 * np.pi * np.arange(n) / n
    circle = np.column_stack((np.cos(t), np.sin(t)))
    perm = np.random.default_rng(4).permutation(n)
    got = fn.sort_points_auto(circle[perm])
    assert got.shape == (n, 2)
    # Neighbours in the chain are neighbours on the circle, every point once.
    pos = np.round(np.arctan2(got[:, 1], got[:, 0]) / (2 * np.pi) * n).astype(int) % n
    assert len(set(pos)) == n
    assert set(np.abs((np.diff(pos) + 1) % n - 1)) == {1}


def test_sort_points_auto_drops_exact_repeats_of_its_ends():
    # Every row repeated up to 400 times, all shuffled: a row that joins the chain has its
    # repeats (at distance 0) dropped before anything else joins, so the chain is the one of the
    # distinct rows in the order they first appear.
    rng = np.random.default_rng(5)
    t = 2 * np.pi * rng.permutation(300) / 300
    distinct = np.column_stack((np.cos(t), np.sin(t)))
    rows = np.repeat(distinct, rng.integers(1, 400, len(distinct)), axis=0)
    rows = rows[rng.permutation(len(rows))]
    _, first = np.unique(rows, axis=0, return_index=True)
    assert_array_equal(fn.sort_points_auto(rows), fn.sort_points_auto(rows[np.sort(first)]))
    assert_array_equal(fn.sort_points_auto(np.zeros((160_000, 2))), [(0.0, 0.0)])


def test_sort_points_auto_measures_over_all_columns():
    # Close in x and y but far apart in the third column: no chain.
    points = np.array([(0, 0, 0), (0.1, 0, 5), (0, 0.1, 0.05)])
    assert_array_equal(fn.sort_points_auto(points), [(0, 0.1, 0.05), (0, 0, 0)])


def test_sort_points_auto_rows_of_unequal_length_fail_wrapped():
    with pytest.raises(RuntimeError) as info:
        fn.sort_points_auto([(0, 0), (0.1,)])
    assert str(info.value).startswith("Error in 'sort_points_auto': \n ")


# ---------------------------------------------------------------- add_point_if_missing


@pytest.mark.parametrize(
    "rows, x0, want",
    [
        ([(-2, 5), (1, 7), (3, 9)], 0, [(-2, 5), (0, 7), (1, 7), (3, 9)]),
        ([(-1, 4), (1, 6)], 0, [(-1, 4), (0, 4), (1, 6)]),  # equally near: the first row's y
        ([(3, 9), (1, 7), (-2, 5)], 2, [(-2, 5), (1, 7), (2, 9), (3, 9)]),
        ([(0.0000001, 1), (5, 2)], 0, [(0, 1), (0.0000001, 1), (5, 2)]),  # near is not exact
    ],
)
def test_add_point_if_missing_adds_the_nearest_y_and_orders_by_x(rows, x0, want):
    curve = np.array(rows, dtype=float)
    before = curve.copy()
    got = fn.add_point_if_missing(curve, x0=x0)
    assert got is not curve
    assert_array_equal(got, want)
    assert_array_equal(curve, before)


@pytest.mark.parametrize("rows", [[(2, 1), (0, 5), (-1, 3)], [(0, 5)], [(4, 4), (-0.0, 1)]])
def test_add_point_if_missing_returns_the_curve_itself_when_x0_is_there(rows):
    curve = np.array(rows, dtype=float)
    got = fn.add_point_if_missing(curve)
    assert got is curve
    assert_array_equal(got, rows)  # in its own order


@pytest.mark.parametrize(
    "curve",
    [np.zeros((0, 2)), np.array([(1, 2, 3), (2, 3, 4)]), np.array([1.0, 2.0]), [(1, 2), (3, 4)]],
    ids=["no rows", "three columns", "1-D", "list"],
)
def test_add_point_if_missing_failures_are_wrapped(curve):
    with pytest.raises(RuntimeError) as info:
        fn.add_point_if_missing(curve, 0)
    assert str(info.value).startswith("Error in 'add_point_if_missing': \n ")
