"""The least-squares circle and line fits and their weighted error measures."""
import numpy as np
import pytest

import library.function as F


def numpy_lstsq(A, b):
    return np.linalg.lstsq(A, b, rcond=None)[0]


def on_circle(xc, yc, r, angles):
    t = np.radians(angles)
    return np.column_stack([xc + r * np.cos(t), yc + r * np.sin(t)])


@pytest.mark.parametrize(
    "points",
    [
        on_circle(1, 2, 5, [0, 90, 180]),
        on_circle(1, 2, 5, [10, 11, 12.5, 14]),
        on_circle(1, 2, 5, np.linspace(0, 360, 37)),
        np.column_stack([on_circle(1, 2, 5, [30, 150, 270, 300]), [7, 8, 9, 10]]),  # third column ignored
    ],
)
def test_points_on_a_circle_give_that_circle_and_no_error(points):
    xc, yc, R = F.fit_circle_least_squares(points)
    assert all(type(v) is np.float64 for v in (xc, yc, R))
    assert (xc, yc, R) == pytest.approx((1, 2, 5), abs=1e-9)
    for weight in (0.5, 0, 1, 0.25):
        assert F.calculate_fit_error(points, xc, yc, R, weight) == pytest.approx(0, abs=1e-12)


@pytest.mark.parametrize(
    "points, m, c",
    [
        ([[0, 1], [1, 3], [2, 5]], 2, 1),
        ([[-3, 4.5], [0, 3], [1, 2.5], [8, -1]], -0.5, 3),
        ([[0, 1, 99], [1, 3, -5], [2, 5, 0]], 2, 1),  # third column ignored
    ],
)
def test_points_on_a_line_give_that_line_and_no_error(points, m, c):
    points = np.array(points, dtype=float)
    got = F.fit_line(points)
    assert len(got) == 2 and all(type(v) is np.float64 for v in got)
    assert got == pytest.approx((m, c), abs=1e-12)
    assert F.calculate_line_fit_error(points, *got) == pytest.approx(0, abs=1e-12)


# Rows whose deviations from the unit circle about the origin, and from the line y = 0, are 0, 0, 3.
DEV_CIRCLE = np.array([[1.0, 0.0], [0.0, -1.0], [4.0, 0.0]])
DEV_LINE = np.array([[0.0, 0.0], [5.0, 0.0], [2.0, -3.0]])


@pytest.mark.parametrize("weight, expected", [(0.5, 2.0), (1, 1.0), (0, 3.0), (2, -1.0), (-1, 5.0)])
def test_weight_mixes_mean_and_maximum(weight, expected):
    got = F.calculate_fit_error(DEV_CIRCLE, 0, 0, 1, weight)
    assert got == pytest.approx(expected, abs=1e-15)
    assert F.calculate_line_fit_error(DEV_LINE, 0, 0, weight) == pytest.approx(expected, abs=1e-15)
    assert F.calculate_fit_error(DEV_CIRCLE, 0, 0, 1) == F.calculate_fit_error(DEV_CIRCLE, 0, 0, 1, weight=0.5)


@pytest.mark.parametrize("n", [1, 2, 7, 8, 9, 17, 127, 128, 129, 300, 1000, 3600])
def test_error_measures_equal_numpys_to_the_bit(n):
    # The arc fitter's accept/reject decisions sit on these numbers: they must not differ from
    # the formula evaluated by numpy, summation order of the mean included.
    rng = np.random.default_rng(n)
    points = rng.normal(size=(n, 2)) * [3, 40] + [100, -20]
    x, y = points[:, 0], points[:, 1]
    xc, yc, R, m, c = 99.5, -21.0, 30.25, 0.37, -57.0
    e = np.abs(np.sqrt((x - xc) ** 2 + (y - yc) ** 2) - R)
    assert F.calculate_fit_error(points, xc, yc, R) == 0.5 * np.mean(e) + (1 - 0.5) * np.max(e)
    e = np.abs(y - (m * x + c))
    assert F.calculate_line_fit_error(points, m, c, 0.3) == 0.3 * np.mean(e) + (1 - 0.3) * np.max(e)


def test_vertical_line_gives_the_minimum_norm_solution():
    y = np.array([1.0, 2.0, 6.0, -0.5])
    points = np.column_stack([np.full(4, 4.0), y])
    m, c = F.fit_line(points)
    assert (m, c) == pytest.approx((4 * y.mean() / 17, y.mean() / 17), rel=1e-12)
    # The vertical error is the spread of y about its mean, not zero.
    spread = np.abs(y - y.mean())
    assert F.calculate_line_fit_error(points, m, c) == pytest.approx(0.5 * spread.mean() + 0.5 * spread.max(), rel=1e-12)


@pytest.mark.parametrize(
    "points",
    [
        [[0.0, 0.0], [1.0, 1.0]],  # underdetermined
        [[0.0, 0.0], [1.0, 1.0], [2.0, 2.0], [3.5, 3.5]],  # collinear: rank-deficient
        [[4.0, 0.0], [4.0, 1.0], [4.0, 3.0]],
        [[2.0, 3.0]],
    ],
)
def test_degenerate_circle_fits_are_numpys_minimum_norm_solution(points):
    points = np.array(points)
    x, y = points[:, 0], points[:, 1]
    xc, yc, k = numpy_lstsq(np.column_stack([2 * x, 2 * y, np.ones_like(x)]), x**2 + y**2)
    got = F.fit_circle_least_squares(points)
    assert np.all(np.isfinite(got))
    assert got == pytest.approx((xc, yc, np.sqrt(k + xc**2 + yc**2)), rel=1e-9, abs=1e-12)


@pytest.mark.filterwarnings("ignore:invalid value encountered:RuntimeWarning")
def test_empty_points():
    empty = np.empty((0, 2))
    assert F.fit_circle_least_squares(empty) == (0.0, 0.0, 0.0)
    assert F.fit_line(empty) == (0.0, 0.0)
    # numpy's own behaviour on an empty run: a warning for the mean, an error for the maximum.
    with pytest.raises(RuntimeError) as info, pytest.warns(RuntimeWarning, match="Mean of empty slice"):
        F.calculate_fit_error(empty, 0, 0, 1)
    assert str(info.value).startswith("Error in 'calculate_fit_error': \n ")
    assert isinstance(info.value.__context__, ValueError) and info.value.__cause__ is None
    with pytest.raises(ValueError, match="zero-size array"), pytest.warns(RuntimeWarning):
        F.calculate_line_fit_error(empty, 0, 0)


@pytest.mark.parametrize("bad", [np.zeros(5), np.zeros((5, 1))])
def test_bad_shapes_are_wrapped_only_for_the_circle_operations(bad):
    for op, args in [(F.fit_circle_least_squares, ()), (F.calculate_fit_error, (0, 0, 1))]:
        with pytest.raises(RuntimeError, match=f"^Error in '{op.__name__}': \n ") as info:
            op(bad, *args)
        assert isinstance(info.value.__context__, IndexError)
    with pytest.raises(IndexError):
        F.fit_line(bad)
    with pytest.raises(IndexError):
        F.calculate_line_fit_error(bad, 1, 0)


def test_non_finite_values():
    points = np.array([[0.0, 1.0], [1.0, np.nan], [2.0, 5.0]])
    # NaN in the measured points or the parameters gives NaN, not an error.
    assert np.isnan(F.calculate_fit_error(points, 0, 0, 1))
    assert np.isnan(F.calculate_line_fit_error(points[[0, 2]], np.nan, 0))
    # A non-finite x reaches the solver, which refuses it as numpy's does; y alone gives NaNs.
    with pytest.raises(np.linalg.LinAlgError, match="SVD did not converge"):
        F.fit_line(points[:, ::-1])
    assert np.isnan(F.fit_line(points)).all()
    with pytest.raises(RuntimeError, match="^Error in 'fit_circle_least_squares'") as info:
        F.fit_circle_least_squares(points)
    assert isinstance(info.value.__context__, np.linalg.LinAlgError)


def test_binding_errors_are_plain_type_errors():
    with pytest.raises(TypeError, match=r"takes at least 4 positional arguments \(3 given\)"):
        F.calculate_fit_error(DEV_CIRCLE, 0, 0)
    with pytest.raises(TypeError, match="unexpected keyword argument 'w'"):
        F.calculate_line_fit_error(DEV_LINE, 0, 0, w=1)
    assert F.calculate_fit_error(points=DEV_CIRCLE, R=1, yc=0, xc=0, weight=0) == 3.0
