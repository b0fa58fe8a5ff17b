"""Equal arc-length resampling of closed and open paths, and thinning with sample_data."""
import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

import library.function as fn

SQUARE = np.array([(0, 0), (1, 0), (1, 1), (0, 1)], dtype=float)
SQUARE_5 = [(0, 0), (1, 1 / 3), (1 / 3, 1), (0, 0)]
RECT = np.array([(0, 0), (3, 0), (3, 1), (0, 1)], dtype=float)


@pytest.mark.parametrize(
    "points, num_points, want",
    [
        (SQUARE, 6, [(0, 0), (1, 0), (1, 1), (0, 1), (0, 0)]),
        (SQUARE, 5, [(0, 0), (1, 1 / 3), (1 / 3, 1), (0, 0)]),
        (SQUARE, 3, [(0, 0), (0, 0)]),
        (SQUARE, 2, [(0, 0)]),
        (RECT, 10, [(0, 0), (1, 0), (2, 0), (3, 0), (3, 1), (2, 1), (1, 1), (0, 1), (0, 0)]),
        # The closing segment of an already closed path has length 0.
        (np.vstack([SQUARE, SQUARE[:1]]), 6, [(0, 0), (1, 0), (1, 1), (0, 1), (0, 0)]),
        (np.array([(2.0, 3.0)]), 4, [(2, 3)] * 3),
    ],
)
def test_closed_resampling(points, num_points, want):
    before = points.copy()
    got = fn.redistribute_points_equally(points, num_points)
    assert got.shape == (num_points - 1, 2) and got.dtype == np.float64
    assert_allclose(got, want, rtol=0, atol=1e-12)
    assert_array_equal(got[0], points[0])
    assert_array_equal(got[-1], points[0])
    assert_array_equal(points, before)


@pytest.mark.parametrize(
    "num_points, want",
    [
        (4, [(0, 0), (1, 0), (1, 1), (0, 1)]),
        (3, [(0, 0), (1, 0.5), (0, 1)]),
        (1, [(0, 0)]),
    ],
)
def test_open_resampling(num_points, want):
    got = fn.redistribute_points_equally_open(points=SQUARE, num_points=num_points)
    assert got.shape == (num_points, 2)
    assert_allclose(got, want, rtol=0, atol=1e-12)
    assert_array_equal(got[0], SQUARE[0])
    if num_points > 1:
        assert_array_equal(got[-1], SQUARE[-1])


def test_rows_given_as_a_list_of_pairs():
    assert_allclose(fn.redistribute_points_equally_open([(0, 0), (2, 0)], 3), [(0, 0), (1, 0), (2, 0)])
    assert_allclose(fn.redistribute_points_equally([[0, 0], [1, 0], [1, 1], [0, 1]], 5), SQUARE_5)


def test_open_with_zero_rows_is_empty():
    got = fn.redistribute_points_equally_open(SQUARE, 0)
    assert got.shape == (0, 2)


def test_closed_result_is_evenly_spaced_along_a_fine_circle():
    t = np.linspace(0, 2 * np.pi, 3600, endpoint=False)
    circle = np.column_stack((np.cos(t), np.sin(t)))
    got = fn.redistribute_points_equally(circle, 1001)
    steps = np.linalg.norm(np.diff(got, axis=0), axis=1)
    assert_allclose(steps, steps.mean(), rtol=1e-6)
    assert_allclose(np.linalg.norm(got, axis=1), 1, atol=1e-6)


@pytest.mark.parametrize("num_points", [1, 0, -5, False])
def test_closed_count_below_two_fails_before_the_wrapper(num_points):
    with pytest.raises(ValueError) as info:
        fn.redistribute_points_equally(None, num_points)
    assert type(info.value) is ValueError
    assert str(info.value) == "num_points must be at least 2"


@pytest.mark.parametrize(
    "op, points, num_points",
    [
        ("redistribute_points_equally", np.zeros((0, 2)), 4),
        ("redistribute_points_equally", np.zeros(0), 4),  # what a drawing without points reads as
        ("redistribute_points_equally", SQUARE, 5.0),
        ("redistribute_points_equally", SQUARE, 10**12),
        ("redistribute_points_equally", SQUARE, 10**40),
        ("redistribute_points_equally_open", np.zeros((0, 2)), 0),
        ("redistribute_points_equally_open", SQUARE, -1),
        ("redistribute_points_equally_open", SQUARE, 2.5),
        ("redistribute_points_equally_open", SQUARE, 10**12),
        ("redistribute_points_equally_open", [(0, 0, 1), (1, 1, 1)], 3),
    ],
)
def test_resampler_failures_are_wrapped(op, points, num_points):
    with pytest.raises(RuntimeError) as info:
        getattr(fn, op)(points, num_points)
    assert str(info.value).startswith(f"Error in '{op}': \n ")


# ---------------------------------------------------------------- sample_data


@pytest.mark.parametrize(
    "n, rate, want",
    [
        (3600, 0.1, list(range(0, 3600, 10))),  # the last row, 3599, is not on the grid
        (10, 0.3, [0, 3, 6]),
        (10, 0.05, [0]),
        (10, 2.0, list(range(10))),
        (10, -1.0, [0]),
    ],
)
def test_uniform_grid(n, rate, want):
    data = np.arange(2 * n).reshape(n, 2)
    assert_array_equal(fn.sample_data(data, rate), data[want])


def test_further_dimensions_are_carried():
    data = np.arange(60.0).reshape(10, 2, 3)
    got = fn.sample_data(data, 0.3, method="uniform")
    assert got.shape == (3, 2, 3)
    assert_array_equal(got, data[[0, 3, 6]])


@pytest.mark.parametrize("seed", [0, 12345])
def test_random_draw_is_numpys_own_seeded_draw(seed):
    data = np.arange(1000.0).reshape(500, 2)
    np.random.seed(seed)
    want = np.sort(np.random.choice(500, 50, replace=False))
    np.random.seed(seed)
    got = fn.sample_data(data, 0.1, "random")
    assert_array_equal(got, data[want])


def test_random_rows_are_distinct_and_ascending():
    data = np.arange(1000)
    got = fn.sample_data(data=data, sample_rate=0.3, method="random")
    assert len(got) == 300
    assert np.all(np.diff(got) > 0)


@pytest.mark.parametrize(
    "data, rate, method, text",
    [
        (np.arange(10), 0.5, "Uniform", "Invalid sampling method. Choose 'uniform' or 'random'."),
        (np.arange(10), 0.5, "RANDOM", "Invalid sampling method. Choose 'uniform' or 'random'."),
        (np.arange(10), 2.0, "random", None),  # more distinct rows than there are
        (np.zeros((0, 2)), 0.5, "uniform", None),
        (np.zeros((0, 2)), 0.5, "random", None),
        (np.arange(10), float("nan"), "uniform", None),
    ],
)
def test_sample_data_failures_are_wrapped(data, rate, method, text):
    with pytest.raises(RuntimeError) as info:
        fn.sample_data(data, rate, method)
    assert str(info.value).startswith("Error in 'sample_data': \n ")
    if text is not None:
        assert str(info.value) == "Error in 'sample_data': \n " + text


def test_uniform_without_rows_is_an_index_error_inside():
    with pytest.raises(RuntimeError) as info:
        fn.sample_data(np.zeros((0, 2)), 0.1)
    assert isinstance(info.value.__context__, IndexError)
