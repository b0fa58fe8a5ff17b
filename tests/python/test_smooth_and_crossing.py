"""Closed spline smoothing and the crossing with the positive X axis."""
import sys

import numpy as np
import pytest
from scipy.interpolate import splev, splprep

import library.function as fn


def circle(n, radius=10.0):
    """n points of a circle from angle 0 to 2 pi, both included (the last equals the first)."""
    a = np.linspace(0.0, 2 * np.pi, n)
    return np.c_[radius * np.cos(a), radius * np.sin(a)]


# ---------------------------------------------------------------- smooth_curve


def test_circle_resampled_at_about_the_spacing():
    pts = circle(101)
    before = pts.copy()
    out = fn.smooth_curve(pts, 0.5)
    # 100 chords of 0.628215... : int(125.643) + 1 rows.
    assert out.shape == (126, 2) and out.dtype == np.float64
    np.testing.assert_allclose(out[0], pts[0], atol=1e-12)
    np.testing.assert_allclose(out[-1], pts[0], atol=1e-12)
    np.testing.assert_allclose(np.hypot(out[:, 0], out[:, 1]), 10.0, atol=2e-6)
    steps = np.hypot(*np.diff(out, axis=0).T)
    np.testing.assert_allclose(steps, 20 * np.sin(np.pi / 125), rtol=1e-6)  # equal chords
    assert np.all(np.diff(np.unwrap(np.arctan2(out[:, 1], out[:, 0]))) > 0)  # direction kept
    np.testing.assert_array_equal(pts, before)


def test_last_row_stands_for_the_return_but_its_distance_counts():
    # Nine points of a circle and a stray last row: the fit closes back to row 0 without passing
    # the stray row, while the length up to it (and not back) sets the count.
    pts = np.vstack([circle(10)[:9], [[100.0, 100.0]]])
    length = np.sum(np.hypot(*np.diff(pts, axis=0).T))
    out = fn.smooth_curve(pts, 1.0)
    assert len(out) == int(length / 1.0) + 1
    assert np.max(np.hypot(out[:, 0], out[:, 1])) < 10.5
    np.testing.assert_allclose(out[0], out[-1], atol=1e-12)


@pytest.mark.parametrize(
    "rows, factor, kept",
    [
        (10, 3, [0, 3, 6, 9]),
        (11, 3, [0, 3, 6, 9]),
        (11, 2, [0, 2, 4, 6, 8, 10]),
        (10, 1, list(range(10))),
        (10, 0, list(range(10))),
        (10, -2, list(range(10))),
    ],
)
def test_downsample_factor_keeps_every_kth_row(rows, factor, kept):
    a = np.linspace(0, 2 * np.pi, rows) ** 1.1  # uneven, so every kept row shows in the result
    pts = np.c_[5 * np.cos(a), 3 * np.sin(a)]
    np.testing.assert_array_equal(fn.smooth_curve(pts, 0.2, factor), fn.smooth_curve(pts[kept], 0.2))


def test_splines_are_looked_up_at_call_time(monkeypatch):
    seen = []
    monkeypatch.setattr(fn, "splprep", lambda xy, **kw: seen.append(kw) or splprep(xy, **kw))
    monkeypatch.setattr(fn, "splev", lambda u, tck: [np.asarray(u) * 0 + 7, np.asarray(u) * 0 - 7])
    out = fn.smooth_curve(circle(20), 1.0)
    assert seen == [{"s": 0, "per": True}]
    assert np.all(out == [7.0, -7.0])


def same_bits(a, b):
    a, b = np.ascontiguousarray(a, dtype=np.float64), np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def python_calls(f):
    """f() and the names of the Python functions of scipy that ran inside it."""
    seen = []

    def hook(frame, event, arg):
        if event == "call" and "scipy" in frame.f_code.co_filename:
            seen.append(frame.f_code.co_name)

    sys.setprofile(hook)
    try:
        out = f()
    finally:
        sys.setprofile(None)
    return out, seen


def splev_rendering(points, rows, tck=None):
    """The closed spline's values at `rows` equal steps of its parameter, by scipy's splev."""
    p = np.asarray(points, dtype=float)
    if tck is None:
        tck, _ = splprep([p[:, 0].copy(), p[:, 1].copy()], s=0, per=True)
    return np.column_stack(splev(np.linspace(0.0, 1.0, rows), tck))


def random_contour(rng):
    """A closed star-shaped run of points at uneven angles, its last row the first, at a random
    scale and place."""
    n = int(rng.integers(4, 3000))
    theta = np.unique(rng.uniform(0.0, 2 * np.pi, n))
    r = 1.0 + rng.uniform(0.0, 0.6, len(theta)) * rng.uniform(0.0, 1.0)
    scale, shift = 10.0 ** rng.uniform(-2, 3), rng.uniform(-100, 100, 2)
    p = scale * np.column_stack([r * np.cos(theta), r * np.sin(theta)]) + shift
    return np.vstack([p, p[:1]])


@pytest.mark.parametrize("seed", range(40))
def test_values_are_splevs_to_the_bit_on_random_contours(seed):
    # While splev is scipy's own the spline is evaluated natively: every value is splev's double.
    rng = np.random.default_rng(seed)
    pts = random_contour(rng)
    length = np.sum(np.hypot(*np.diff(pts, axis=0).T))
    out, called = python_calls(lambda: fn.smooth_curve(pts, length / rng.integers(10, 40000)))
    assert "splprep" in called and "splev" not in called
    assert same_bits(out, splev_rendering(pts, len(out)))


def knots(rng, k, layout):
    """Knots of degree k for a spline evaluated on [0, 1]."""
    inner = np.sort(rng.uniform(0.0, 1.0, int(rng.integers(k + 1, 60))))
    if layout == "domain inside [0, 1]":  # the ends are extrapolated
        return np.r_[[0.2] * (k + 1), 0.2 + 0.6 * inner, [0.8] * (k + 1)]
    if layout == "domain beyond [0, 1]":
        return np.r_[[-0.3] * (k + 1), 1.6 * inner - 0.3, [1.3] * (k + 1)]
    if layout == "repeated inner knots":  # coinciding knots meet the recurrence
        repeated = np.repeat(inner[:: max(1, len(inner) // 4)], k)
        return np.r_[[0.0] * (k + 1), np.sort(np.r_[inner, repeated]), [1.0] * (k + 1)]
    # periodic: knots spaced on past both ends of [0, 1], as splprep's per=True makes them
    steps = np.diff(np.r_[0.0, inner[(inner > 0) & (inner < 1)], 1.0])
    return np.r_[-np.cumsum(steps[::-1][:k])[::-1], 0.0, np.cumsum(steps)[:-1], 1.0, 1.0 + np.cumsum(steps[:k])]


@pytest.mark.parametrize("k", [1, 2, 3, 4, 5])
@pytest.mark.parametrize("layout", ["domain inside [0, 1]", "domain beyond [0, 1]", "repeated inner knots", "periodic"])
def test_values_are_splevs_to_the_bit_on_random_splines(monkeypatch, k, layout):
    # Splines of every degree splprep fits, with the knots laid out as splprep never lays them
    # (handed over by a replaced splprep): still splev's values, to the bit.
    rng = np.random.default_rng(k * 10 + len(layout))
    pts = circle(50)
    for _ in range(5):
        t = knots(rng, k, layout)
        c = [rng.normal(0.0, 10.0, len(t) - k - 1) for _ in range(2)]
        tck = [t, c, k]
        monkeypatch.setattr(fn, "splprep", lambda xy, **kw: (tck, None))
        out, called = python_calls(lambda: fn.smooth_curve(pts, 0.01))
        assert "splev" not in called
        assert same_bits(out, splev_rendering(pts, len(out), tck))


def other_forms():
    t = np.r_[[0.0] * 4, 0.3, 0.5, 0.7, [1.0] * 4]
    c = [np.linspace(1.0, 7.0, 7), np.linspace(-3.0, 2.0, 7)]
    return {
        "degree as a numpy integer": [t, c, np.int64(3)],
        "float32 coefficients": [t, [c[0].astype(np.float32), c[1]], 3],
        "knots as a list": [list(t), c, 3],
        "three coordinates": [t, c + [c[0]], 3],
        "decreasing knots": [t[::-1].copy(), c, 3],
        "coefficients short of the knots": [t, [c[0][:5], c[1]], 3],
        "degree 0": [t, c, 0],
    }


@pytest.mark.parametrize("form", list(other_forms()))
def test_a_spline_of_another_form_goes_to_splev(monkeypatch, form):
    tck = other_forms()[form]
    monkeypatch.setattr(fn, "splprep", lambda xy, **kw: (tck, None))
    try:
        want = splev_rendering(circle(50), 100, tck)
    except Exception as e:
        with pytest.raises(RuntimeError) as info:
            python_calls(lambda: fn.smooth_curve(circle(50), 0.63))
        assert str(info.value) == "Error in 'smooth_curve': \n " + str(e)
        return
    out, called = python_calls(lambda: fn.smooth_curve(circle(50), 0.63))
    assert "splev" in called and len(out) == 100
    assert same_bits(out, want[:, :2])  # a third coordinate is not read


def test_a_replaced_splev_is_called_with_splpreps_spline(monkeypatch):
    seen = []

    def recording_splev(u, tck):
        seen.append(tck)
        return splev(u, tck)

    monkeypatch.setattr(fn, "splev", recording_splev)
    pts = random_contour(np.random.default_rng(7))
    out = fn.smooth_curve(pts, 0.05)
    assert len(seen) == 1 and seen[0][2] == 3
    assert same_bits(out, splev_rendering(pts, len(out)))


@pytest.mark.parametrize(
    "points, distance, text",
    [
        (circle(101), 0, "distance must not be 0"),
        (circle(101), -1.0, "negative"),
        (circle(101), float("nan"), "not a number"),
        (circle(101), 1e-300, "too large"),
        (np.insert(circle(20), 5, circle(20)[5], axis=0), 0.1, "Invalid inputs."),  # coincident rows
        (circle(3), 0.1, "m > k must hold"),
        (np.arange(5.0), 0.1, "too many indices"),
    ],
)
def test_bad_input_is_a_wrapped_error(points, distance, text):
    with pytest.raises(RuntimeError) as info:
        fn.smooth_curve(points, distance)
    assert str(info.value).startswith("Error in 'smooth_curve': \n ")
    assert text in str(info.value)
    assert info.value.__cause__ is None and info.value.__context__ is not None


@pytest.mark.parametrize(
    "rows",
    [
        "p[3, 0] = np.nan",
        "p[0, 1] = np.inf",
        "p[-1, 0] = np.nan",
        "p *= 1e300",  # the chord lengths overflow
    ],
)
def test_non_finite_rows_never_reach_the_periodic_fit(fresh_python, rows):
    # The fitting routine crashes the process on a NaN parameter; run in a separate process so a
    # crash shows as a failure here.
    result = fresh_python(
        f"""
        import numpy as np
        import library.function as fn
        p = np.c_[np.cos(np.linspace(0, 6.28, 20)), np.sin(np.linspace(0, 6.28, 20))]
        {rows}
        try:
            fn.smooth_curve(p, 0.1)
        except RuntimeError as e:
            print(str(e))
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("Error in 'smooth_curve': \n ")
    assert "finite" in result.stdout or "overflow" in result.stdout


# ---------------------------------------------------------------- ensure_x_axis_positive_y0


@pytest.mark.parametrize(
    "points, y0",
    [
        (np.array([[1.0, 1.0], [5.0, 0.0], [1.0, -1.0]]), 0),
        (np.array([[1, 1], [5, 0]]), 0.0),  # integer rows, no row below: the row present is enough
        (np.array([[1.0, 3.0], [4.0, 2.0]]), 2),
        ([[5.0, 0.0]], 0),
    ],
)
def test_row_already_on_the_axis_returns_the_callers_object(points, y0):
    assert fn.ensure_x_axis_positive_y0(points, y0) is points


@pytest.mark.parametrize(
    "extra",
    [[0.0, 0.0], [-5.0, 0.0], [5.0, 1e-12], [5.0, -1e-12]],
)
def test_rows_that_do_not_count_as_on_the_axis(extra):
    pts = np.array([[10.0, 1.0], extra, [8.0, -3.0]])
    out = fn.ensure_x_axis_positive_y0(pts)
    assert out.shape == (4, 2)
    np.testing.assert_array_equal(out[1:], pts)


@pytest.mark.parametrize(
    "points, y0, crossing",
    [
        ([[10, 1], [8, -3]], 0, [9.5, 0.0]),
        # chosen by height among rows with x > 0, whatever their place along the path
        ([[20, 5], [8, -3], [-1, 0.5], [3, 40], [10, 1], [0, -0.1], [7, -6]], 0, [9.5, 0.0]),
        ([[10, 1], [2, 1], [8, -3], [4, -3]], 0, [9.5, 0.0]),  # ties: the earlier row
        ([[4.0, 3.0], [2.0, 1.0]], 2, [3.0, 2.0]),
        ([[4.0, 3.0], [2.0, 1.0]], 2.5, [3.5, 2.5]),
    ],
)
def test_crossing_is_put_in_front(points, y0, crossing):
    pts = np.array(points)
    before = pts.copy()
    out = fn.ensure_x_axis_positive_y0(pts, y0)
    assert out.dtype == np.float64 and out.shape == (len(pts) + 1, 2)
    np.testing.assert_array_equal(out[0], crossing)
    np.testing.assert_array_equal(out[1:], pts)
    np.testing.assert_array_equal(pts, before)


@pytest.mark.parametrize(
    "points",
    [
        [[-1.0, 1.0], [-2.0, -1.0], [-3.0, 0.0]],  # wholly at x <= 0
        [[1.0, 1.0], [2.0, 3.0], [-1.0, -1.0]],  # nothing below with x > 0
        [[1.0, -1.0], [0.0, 2.0]],  # nothing above with x > 0
        np.zeros((0, 2)),
    ],
)
def test_no_crossing_is_the_wrapped_error(points):
    with pytest.raises(RuntimeError) as info:
        fn.ensure_x_axis_positive_y0(np.array(points))
    assert str(info.value) == "Error in 'ensure_x_axis_positive_y0': \n 无法找到适合的点来插入 y0 点"
    assert isinstance(info.value.__context__, ValueError)


def test_extra_columns_are_not_dropped_silently():
    with pytest.raises(RuntimeError, match="Error in 'ensure_x_axis_positive_y0': \n .*size 3"):
        fn.ensure_x_axis_positive_y0(np.array([[10.0, 1.0, 7.0], [8.0, -3.0, 7.0]]))
