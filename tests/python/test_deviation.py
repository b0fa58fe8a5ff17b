"""Deviation curves between two contours, carried over onto a third."""
import os
import signal
import threading

import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal
from scipy.interpolate import interp1d

import library.function as fn
from support.drawings import eccentric_disc, write_drawing
from support.references import DEVIATION_KEYS as KEYS, ref_deviation_curves

STEP = 1 / 5999  # search grid step per unit of search_range, over two


def contour(n, radius, wobble=0.0, lobes=3, start=0.0, ccw=True):
    t = start + np.linspace(0, 2 * np.pi, n, endpoint=False)
    if not ccw:
        t = t[::-1]
    r = radius + wobble * np.sin(lobes * t)
    return np.column_stack((r * np.cos(t), r * np.sin(t)))


def circle(n, radius):
    return contour(n, radius)


def assert_like_reference(got, want, search_range):
    for k in range(3):
        assert got[k].shape == want[k].shape
        assert_allclose(got[k], want[k], rtol=1e-9, atol=1e-9)
    assert got[3].shape == want[3].shape
    assert_allclose(got[3][:, 0], want[3][:, 0], rtol=0, atol=1e-9)
    assert_allclose(got[3][:, 1], want[3][:, 1], rtol=0, atol=2 * search_range * STEP * 1.001)
    assert got[4].dtype == want[4].dtype
    assert_allclose(got[4], want[4], rtol=0, atol=2 * search_range * STEP * 1.001)
    assert list(got[5]) == KEYS
    for key in KEYS:
        assert got[5][key].shape == want[5][key].shape, key
        tol = 1e-9 if key in ("original_curve1", "sampled_curve1", "x_position") else 2 * search_range * STEP * 1.001
        assert_allclose(got[5][key], want[5][key], rtol=0, atol=tol, err_msg=key)


# ---------------------------------------------------------------- against the rendering


@pytest.mark.parametrize("ccw", [True, False])
@pytest.mark.parametrize("clockwise", [False, True])
def test_all_six_items_follow_the_steps(ccw, clockwise):
    points1 = contour(900, 10.0, 0.8, start=0.01, ccw=ccw)
    points2 = contour(700, 10.25, 0.9, start=0.02)  # within reach of every sample
    points3 = contour(500, 20.0, 1.5, lobes=2)
    before = [p.copy() for p in (points1, points2, points3)]
    got = fn.deviation_curves(points1, points2, points3, 1.0, 360, clockwise)
    want = ref_deviation_curves(points1, points2, points3, 1.0, 360, clockwise)
    assert_like_reference(got, want, 1.0)
    assert got[5]["errors"].shape == (0,)
    for p, b in zip((points1, points2, points3), before):
        assert_array_equal(p, b)


def test_out_of_range_records_follow_the_steps():
    # Contour 2 lies 0.1 away over half the turn and 2.0 away over the other half.
    t = np.linspace(0, 2 * np.pi, 2000, endpoint=False)
    gap = 0.1 + 1.9 / (1 + np.exp(-40 * np.sin(t)))
    points2 = np.column_stack(((10 + gap) * np.cos(t), (10 + gap) * np.sin(t)))
    points1, points3 = contour(720, 10.0, 0.0, start=0.003), contour(400, 15.0)
    got = fn.deviation_curves(points1, points2, points3, search_range=1.0, num_samples=180)
    want = ref_deviation_curves(points1, points2, points3, 1.0, 180, False)
    assert 40 < len(got[5]["errors"]) < 140
    assert_like_reference(got, want, 1.0)


# ---------------------------------------------------------------- exact geometry


@pytest.mark.parametrize("ccw, deviation", [(True, -0.3), (False, 0.3)])
def test_circles(ccw, deviation):
    points1 = contour(3600, 10.0, ccw=ccw)
    got = fn.deviation_curves(points1, circle(2000, 10.3), circle(3000, 20.0), search_range=1)
    curve1, curve2, curve3, differences, third, arrays = got
    assert differences.shape == (360, 2)
    assert_allclose(differences[:, 1], deviation, atol=1 / 5999)
    assert_allclose(np.hypot(third[:, 0], third[:, 1]), 19.7, atol=1e-3)
    assert all(arrays[key].shape == ((0, 2) if i < 4 else (0,)) for i, key in enumerate(KEYS))
    assert_allclose(curve1[:, 1], 10.0, atol=1e-9)
    assert_allclose(curve2[:, 1], 10.3, atol=1e-9)
    assert_allclose(curve3[:, 1], 20.0, atol=1e-9)
    assert_allclose(curve1[:, 0], np.arange(360) * (2 * np.pi / 360), rtol=1e-15)


def test_eccentric_circle_read_from_a_drawing(tmp_path):
    disc = eccentric_disc()
    pts = fn.load_dxf_curve(write_drawing(disc, tmp_path / "disc.dxf"), segment_length=0.05)
    curve1, curve2, curve3, differences, third, _ = fn.deviation_curves(pts, pts, pts, search_range=0.5)
    c, radius = disc[0].centre, disc[0].radius
    theta = curve1[:, 0]
    along = c[0] * np.cos(theta) + c[1] * np.sin(theta)
    exact = along + np.sqrt(radius**2 - c @ c + along**2)
    away = (theta > 0.05) & (theta < 2 * np.pi - 0.05)
    for curve in (curve1, curve2, curve3):
        assert_allclose(curve[away, 1], exact[away], rtol=0, atol=1e-8)
    # The same contour three times: the deviation is the grid's half step, never 0.
    assert_allclose(np.abs(differences[:, 1]), 0.5 / 5999, rtol=1e-6)


# ---------------------------------------------------------------- the interpolants, seen through the curves


def test_splines_match_interp1d_through_the_curves():
    rng = np.random.default_rng(3)
    theta = np.sort(rng.uniform(0.4, 5.8, 40))
    r = 10 + rng.uniform(-1, 1, 40)
    points1 = np.column_stack((r * np.cos(theta), r * np.sin(theta)))
    four = np.array([0.5, 1.7, 3.1, 4.4])  # exactly four points
    r4 = np.array([20.0, 21.0, 19.5, 20.5])
    points3 = np.column_stack((r4 * np.cos(four), r4 * np.sin(four)))
    curve1, _, curve3, *_ = fn.deviation_curves(points1, points1, points3, 0.1, 90)
    grid = np.linspace(0, 2 * np.pi, 90, endpoint=False)  # beyond both ends of both tables

    def table(p):  # the angles as the points give them, on the 1e-10 grid of the merge
        angles = np.mod(np.arctan2(p[:, 1], p[:, 0]), 2 * np.pi)
        return np.round(angles / 1e-10) * 1e-10, np.hypot(p[:, 0], p[:, 1])

    want1 = interp1d(*table(points1), kind="cubic", fill_value="extrapolate")(grid)
    want3 = interp1d(*table(points3), kind="cubic", fill_value="extrapolate")(grid)
    assert_allclose(curve1[:, 1], want1, rtol=1e-9, atol=1e-9)
    assert_allclose(curve3[:, 1], want3, rtol=1e-9, atol=1e-9)


def test_equal_angles_merge_into_their_mean_radius():
    theta = np.linspace(0.2, 6.0, 12)
    r = np.full(12, 10.0)
    pts = np.column_stack((r * np.cos(theta), r * np.sin(theta)))
    doubled = np.vstack((pts, pts * 1.2))  # every angle twice: mean radius 11
    curve1, curve2, *_ = fn.deviation_curves(pts, doubled, pts, 0.5, 12)
    assert_allclose(curve2[:, 1], 11.0, rtol=1e-12)


@pytest.mark.parametrize("which", [0, 1, 2])
def test_fewer_than_four_distinct_angles_is_refused_by_name(which):
    good = circle(50, 10.0)
    three = circle(3, 10.0).repeat(4, axis=0)  # twelve rows, three angles
    args = [good, good, good]
    args[which] = three
    with pytest.raises(RuntimeError) as info:
        fn.deviation_curves(*args)
    name = f"points{which + 1}"
    assert str(info.value) == (
        f"Error in 'deviation_curves': \n {name} has 3 distinct polar angles; a cubic interpolant needs at least 4"
    )
    assert type(info.value.__context__) is ValueError


# ---------------------------------------------------------------- search range


def test_search_range_zero():
    points1, points2, points3 = contour(200, 10.0, 0.5), circle(300, 10.4), contour(250, 18.0, 0.7)
    _, _, _, differences, third, arrays = fn.deviation_curves(points1, points2, points3, search_range=0)
    assert_array_equal(differences[:, 1], 0.0)
    assert_array_equal(third, points3)
    assert len(arrays["errors"]) == 200
    assert_array_equal(arrays["sampled_curve1"], points1)
    assert_array_equal(arrays["sampled_curve2"], points1)
    assert_array_equal(arrays["original_curve1"], points1)
    nearest2 = points2[np.argmin(np.linalg.norm(points2[None, :, :] - points1[:, None, :], axis=2), axis=1)]
    assert_array_equal(arrays["original_curve2"], nearest2)
    assert_allclose(arrays["x_position"], differences[:, 0])


@pytest.mark.parametrize("ccw, sign", [(True, -1), (False, 1)])
def test_contour_beyond_the_search_range(ccw, sign):
    points1 = contour(400, 10.0, ccw=ccw)
    _, _, _, differences, third, arrays = fn.deviation_curves(points1, circle(500, 13.0), circle(300, 20.0), 0.5)
    assert_allclose(differences[:, 1], sign * 0.5, rtol=1e-12)
    assert len(arrays["errors"]) == 360
    assert_allclose(arrays["errors"], sign * 0.5, rtol=1e-12)
    assert_allclose(np.hypot(third[:, 0], third[:, 1]), 19.5, atol=2e-3)  # still applied


# ---------------------------------------------------------------- thinning and the grid


def test_thinning_keeps_every_row_or_first_and_last():
    pts = contour(360, 10.0, 0.3, start=0.05)
    angles = np.degrees(np.mod(np.arctan2(pts[:, 1], pts[:, 0]), 2 * np.pi))
    differences = fn.deviation_curves(pts, pts, pts, 0.1)[3]
    assert_allclose(differences[:, 0], angles, atol=1e-9)
    more = contour(361, 10.0, 0.3, start=0.05)
    angles = np.degrees(np.mod(np.arctan2(more[:, 1], more[:, 0]), 2 * np.pi))
    differences = fn.deviation_curves(more, more, more, 0.1)[3]
    assert differences.shape == (360, 2)
    assert differences[0, 0] == pytest.approx(angles[0], abs=1e-9)
    assert differences[-1, 0] == pytest.approx(angles[-1], abs=1e-9)


def test_clockwise_grid_runs_down_from_a_full_turn():
    pts = contour(100, 10.0, 0.5)
    curve1 = fn.deviation_curves(pts, pts, pts, 0.1, 8, clockwise=True)[0]
    assert_allclose(curve1[:, 0], 2 * np.pi - np.arange(8) * (2 * np.pi / 8), rtol=1e-15)
    assert curve1[0, 0] == 2 * np.pi and curve1[-1, 0] == pytest.approx(2 * np.pi / 8)


def test_a_row_halfway_between_two_samples_takes_the_earlier_one():
    pts = circle(8, 10.0)  # eight samples, 45 degrees apart
    gap = circle(8, 10.6)
    halfway = (pts[1] + pts[2]) / 2
    extra = np.vstack((circle(8, 14.0), halfway))
    _, _, _, differences, third, _ = fn.deviation_curves(pts, gap, extra, 1.0)
    vectors = differences[:, 1:2] * (-pts / 10.0)  # the normals point inwards here
    assert_allclose(third[-1], halfway - vectors[1], atol=1e-12)


# ---------------------------------------------------------------- bad input


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        (dict(points1=np.ones((10, 1))), IndexError, None),
        (dict(points2=np.ones((10, 3))), ValueError, "points2 must be a two-column array of (x, y) rows, got 3 columns"),
        (dict(points1=[[1.0, 2.0]] * 10), TypeError, "points1 must be a numpy array, not list"),
        (dict(num_samples=360.0), TypeError, "'float' object cannot be interpreted as an integer"),
        (dict(num_samples=-1), ValueError, "Number of samples, -1, must be non-negative."),
        (dict(num_samples=10**9), ValueError, None),
        (dict(points3=circle(40, 20.0).astype(np.int64)), None, None),
    ],
)
def test_bad_input_is_wrapped(kwargs, error, text):
    args = dict(points1=contour(400, 10.0, 0.5), points2=circle(300, 10.2), points3=circle(200, 20.0))
    args.update(kwargs)
    before = {k: np.array(v, copy=True) for k, v in args.items() if k.startswith("points")}
    with pytest.raises(RuntimeError) as info:
        fn.deviation_curves(**args)
    assert str(info.value).startswith("Error in 'deviation_curves': \n ")
    if error is not None:
        assert type(info.value.__context__) is error
    if text is not None:
        assert str(info.value) == "Error in 'deviation_curves': \n " + text
    if "points3" in kwargs:
        assert "Cannot cast ufunc 'subtract' output" in str(info.value)
    for k, v in before.items():
        assert_array_equal(args[k], v)


def test_float32_third_contour_stays_float32():
    points3 = circle(300, 20.0).astype(np.float32)
    third = fn.deviation_curves(circle(3600, 10.0), circle(2000, 10.3), points3, 1.0)[4]
    assert third.dtype == np.float32 and third.shape == (300, 2)
    assert_allclose(np.hypot(*third.astype(float).T), 19.7, atol=1e-3)


def test_binding_errors_are_plain_type_errors():
    with pytest.raises(TypeError) as info:
        fn.deviation_curves(circle(10, 1.0), circle(10, 1.0))
    assert str(info.value) == "deviation_curves() takes at least 3 positional arguments (2 given)"
    with pytest.raises(TypeError):
        fn.deviation_curves(circle(10, 1.0), circle(10, 1.0), circle(10, 1.0), samples=3)


# ---------------------------------------------------------------- the mend


def test_a_repeated_first_row_leaves_its_nan_visible_but_moves_no_row_to_nan():
    points1 = circle(300, 10.0)
    points1[1] = points1[0]  # a common duplicate: the first sample has no tangent
    points3 = contour(2000, 20.0, 1.0)
    _, _, _, differences, third, arrays = fn.deviation_curves(points1, circle(500, 10.3), points3, 1.0)
    assert np.isnan(differences[0, 1])
    assert not np.isnan(differences[1:, 1]).any()
    assert not np.isnan(third).any()
    assert np.isnan(arrays["errors"][0]) and arrays["sampled_curve1"][0].tolist() == points1[0].tolist()
    # Rows nearest to the broken sample take the vector of the sample beside it, at the same place.
    nearest = np.argmin(np.linalg.norm(points1[None, :, :] - points3[:, None, :], axis=2), axis=1)
    rows = np.flatnonzero(nearest == 0)
    assert len(rows) > 0
    moved = points3[rows] - third[rows]
    assert_allclose(np.hypot(moved[:, 0], moved[:, 1]), abs(differences[1, 1]), rtol=1e-12)


# ---------------------------------------------------------------- the conversion, looked up at each call


def test_conversions_go_through_the_module_attribute(monkeypatch):
    own = fn.cartesian_to_polar
    calls = []

    def counting(x, y, clockwise=False):
        calls.append(len(x))
        return own(x, y, clockwise=clockwise)

    points1, points2, points3 = contour(500, 10.0, 0.5), circle(300, 10.2), circle(200, 20.0)
    native = fn.deviation_curves(points1, points2, points3, 1.0, 50, True)
    monkeypatch.setattr(fn, "cartesian_to_polar", counting)
    seen = fn.deviation_curves(points1, points2, points3, 1.0, 50, True)
    assert calls == [500, 300, 200] + [6000] * 50
    for a, b in zip(native[:5], seen[:5]):
        assert_array_equal(a, b)
    for key in KEYS:
        assert_array_equal(native[5][key], seen[5][key])


def test_a_replaced_conversion_fails_with_both_prefixes(monkeypatch):
    own = fn.cartesian_to_polar
    monkeypatch.setattr(fn, "cartesian_to_polar", lambda x, y, clockwise=False: own("x", y, clockwise=clockwise))
    with pytest.raises(RuntimeError) as info:
        fn.deviation_curves(circle(40, 1.0), circle(40, 1.0), circle(40, 1.0))
    assert str(info.value).startswith("Error in 'deviation_curves': \n Error in 'cartesian_to_polar': \n ")
    assert info.value.__cause__ is None and isinstance(info.value.__context__, RuntimeError)


def test_ctrl_c_stops_a_long_call(monkeypatch):
    big = circle(4_000_000, 20.0)
    small = contour(3600, 10.0, 0.3)
    # The search over the 4,000,000 rows of the third contour follows the call's last conversion
    # (the three contours, then one line per sample): the interrupt is sent once that conversion
    # is done, however fast the machine, and only while the call still runs, so a call that ends
    # first fails this test instead of interrupting the whole test run.
    own, left, converted = fn.cartesian_to_polar, [3 + 360], threading.Event()
    lock, running = threading.Lock(), [True]

    def counting(x, y, clockwise=False):
        result = own(x, y, clockwise=clockwise)
        left[0] -= 1
        if left[0] == 0:
            converted.set()
        return result

    def interrupt():
        converted.wait(120)
        with lock:
            if running[0]:
                os.kill(os.getpid(), signal.SIGINT)

    monkeypatch.setattr(fn, "cartesian_to_polar", counting)
    sender = threading.Thread(target=interrupt, daemon=True)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            try:
                fn.deviation_curves(small, small, big)
            finally:
                with lock:
                    running[0] = False
    finally:
        converted.set()
        sender.join()
