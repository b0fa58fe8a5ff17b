"""sort_points: polar ordering of contour points around the origin."""
import math

import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

import library.function as fn

PREFIX = "Error in 'sort_points': \n "
AXIS_POINTS = [(1, 0), (0, 1), (-1, 0), (0, -1)]


def unit_circle(degrees):
    a = np.radians(np.asarray(degrees, dtype=float))
    return np.column_stack((np.cos(a), np.sin(a)))


@pytest.mark.parametrize("order", [[0, 1, 2, 3], [3, 1, 0, 2], [2, 3, 1, 0]])
@pytest.mark.parametrize(
    "clockwise, rows, angles",
    [
        (True, [(1, 0), (0, -1), (-1, 0), (0, 1), (1, 0)], [0, 90, 180, 270, 0]),
        (False, [(1, 0), (0, 1), (-1, 0), (0, -1), (1, 0)], [0, 270, 180, 90, 0]),
    ],
)
def test_axis_points_closed_in_both_orders(order, clockwise, rows, angles):
    points = np.array([AXIS_POINTS[i] for i in order], dtype=float)
    result = fn.sort_points(points, clockwise=clockwise, sort_only=False, close_loop=True)
    assert isinstance(result, tuple) and len(result) == 6
    final, distances, ang, from_first, steps, angle_diffs = result
    assert_array_equal(final, rows)
    assert_array_equal(distances, [1, 1, 1, 1, 1])
    assert_array_equal(ang, angles)
    assert_array_equal(from_first, np.zeros(5))
    assert_array_equal(steps, np.zeros(5))
    assert_array_equal(angle_diffs, [0, 90, 90, 90, 90])


def test_diagonal_points_start_just_counter_clockwise_of_the_axis():
    points = np.array([(1, 1), (-1, 1), (-1, -1), (1, -1)], dtype=float)
    final, distances, angles, _, _, angle_diffs = fn.sort_points(points, True, False, False)
    assert_array_equal(final, [(1, 1), (1, -1), (-1, -1), (-1, 1)])
    assert_allclose(angles, [315, 45, 135, 225], rtol=0, atol=1e-12)
    assert_allclose(distances, [math.sqrt(2)] * 4)
    assert_allclose(angle_diffs, [0, 90, 90, 90], rtol=0, atol=1e-12)


@pytest.mark.parametrize(
    "degrees, clockwise, want_degrees, want_angles, want_diffs",
    [
        # The gap from (1, 0) back round to (-1, 0) lands at the start: rotated back once.
        ([0, 30, 60, 90, 120, 150, 180], True, [180, 150, 120, 90, 60, 30, 0],
         [180, 210, 240, 270, 300, 330, 0], [0, 30, 30, 30, 30, 30, 30]),
        # Counter-clockwise, the gap lands at the end: rotated forward once.
        ([0, 30, 60, 90, 120, 300], False, [300, 0, 30, 60, 90, 120],
         [60, 0, 330, 300, 270, 240], [0, 60, 30, 30, 30, 30]),
    ],
)
def test_seam_across_the_widest_gap_is_repaired(degrees, clockwise, want_degrees, want_angles, want_diffs):
    points = unit_circle(degrees)
    final, _, angles, _, _, angle_diffs = fn.sort_points(points, clockwise, False)
    assert_allclose(final, unit_circle(want_degrees), rtol=0, atol=1e-12)
    assert_allclose(angles, want_angles, rtol=0, atol=1e-9)
    assert_allclose(angle_diffs, want_diffs, rtol=0, atol=1e-9)


def test_coincident_middle_rows_fire_both_seam_checks_which_cancel():
    points = np.array([(1, 0), (0, -1), (0, -1), (-1, 0)], dtype=float)
    assert_array_equal(fn.sort_points(points.copy()), points)


@pytest.mark.parametrize("clockwise", [True, False])
def test_two_rows_smaller_counter_clockwise_angle_first(clockwise):
    points = np.array([(0, 1), (1, 1)], dtype=float)
    assert_array_equal(fn.sort_points(points, clockwise), [(1, 1), (0, 1)])


def test_closing_rules():
    # Already closed on +X: nothing is added.
    closed = np.array([(1, 0), (0, 1), (-1, 0), (0, -1), (1, 0)], dtype=float)
    final, distances, angles, *_ = fn.sort_points(closed, True, False, True)
    assert final.shape == (5, 2)
    assert_array_equal(final, [(1, 0), (0, -1), (-1, 0), (0, 1), (1, 0)])
    assert_array_equal(angles, [0, 90, 180, 270, 0])
    # sort_only with close_loop: one array with the first row repeated.
    only = fn.sort_points(np.array(AXIS_POINTS, dtype=float), sort_only=True, close_loop=True)
    assert isinstance(only, np.ndarray)
    assert_array_equal(only, [(1, 0), (0, -1), (-1, 0), (0, 1), (1, 0)])
    # Without close_loop nothing is added.
    assert fn.sort_points(np.array(AXIS_POINTS, dtype=float)).shape == (4, 2)


def test_small_y_is_snapped_in_the_callers_array_and_counts_as_on_axis():
    points = np.array([(0, 1), (2, -0.000009), (-1, 0.000004), (0, -1), (-0.5, 0.00001)])
    final, _, angles, *_ = fn.sort_points(points, True, False)
    assert points[1, 1] == 0 and points[2, 1] == 0
    assert points[4, 1] == 0.00001  # the test is strict
    # Unsnapped, (2, -0.000009) would lie a hair clockwise of +X and come second.
    assert_array_equal(final[0], (2, 0))
    assert angles[0] == 0


def test_snap_stays_when_a_later_step_fails():
    points = np.array([(1, 0.000001, 5), (0, 1, 5), (-1, 2, 5)])
    with pytest.raises(RuntimeError) as info:
        fn.sort_points(points)
    assert str(info.value) == PREFIX + "too many values to unpack (expected 2)"
    assert_array_equal(points[:, 1], [0, 1, 2])


def ro_array():
    a = np.array(AXIS_POINTS, dtype=float)
    a.flags.writeable = False
    return a


@pytest.mark.parametrize(
    "make",
    [
        lambda: [[1.0, 0.0], [0.0, 1.0]],  # a list of pairs
        lambda: np.array([1.0, 2.0]),  # one-dimensional
        lambda: np.array([[1.0], [2.0]]),  # one column
        lambda: np.zeros((0, 2)),
        lambda: np.array([[1.0, 0.0]]),
        ro_array,
    ],
    ids=["list", "1-D", "one column", "empty", "one row", "read-only"],
)
def test_bad_inputs_fail_wrapped(make):
    points = make()
    with pytest.raises(RuntimeError) as info:
        fn.sort_points(points)
    assert str(info.value).startswith(PREFIX)
    assert info.value.__cause__ is None
    assert isinstance(info.value.__context__, Exception)


def test_element_type_kept_and_results_are_new_arrays():
    for dtype in (np.int32, np.float32):
        points = np.array([(0, 3), (3, 0), (-3, 0), (0, -3)], dtype=dtype)
        result = fn.sort_points(points, True, False, True)
        assert result[0].dtype == dtype
        assert_array_equal(result[0], [(3, 0), (0, -3), (-3, 0), (0, 3), (3, 0)])
        for arr in result[1:]:
            assert arr.dtype == np.float64
        for arr in result:
            assert not np.shares_memory(arr, points)


def reference_sort(points, clockwise, close_loop):
    """The ordering written out step by step with numpy (stable sort for ties)."""
    points[np.abs(points[:, 1]) < 1e-5, 1] = 0

    def ccw(p):
        t = math.degrees(math.atan2(p[1], p[0]))
        return 360 + t if t < 0 else t

    angles = np.apply_along_axis(ccw, 1, points)
    radii = np.linalg.norm(points, axis=1)
    idx = np.argsort(-angles if clockwise else angles, kind="stable")
    p, a, d = points[idx], 360 - angles[idx], radii[idx]
    a[a == 360] = 0
    roll = lambda k: (np.roll(p, k, axis=0), np.roll(a, k), np.roll(d, k))
    if clockwise:
        p, a, d = roll(1)
    mid = len(p) // 2
    threshold = 2 * math.dist(p[mid], p[mid - 1])
    if math.dist(p[-1], p[-2]) > threshold:
        p, a, d = roll(1)
    if math.dist(p[0], p[1]) > threshold:
        p, a, d = roll(-1)
    if close_loop and not np.array_equal(p[0], p[-1]):
        p, a, d = np.vstack([p, p[0]]), np.append(a, a[0]), np.append(d, d[0])
    steps = np.mod(360 - np.diff(a, prepend=a[-1]), 360)
    if clockwise:
        steps = np.mod(360 - steps + 360, 360)
    steps[steps == 360] = 0
    dsteps = np.diff(d, prepend=d[-1])
    steps[0] = dsteps[0] = 0
    return p, d, a, d - d[0], dsteps, steps


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("clockwise", [True, False])
@pytest.mark.parametrize("close_loop", [True, False])
def test_shuffled_contours_agree_with_the_step_by_step_ordering(seed, clockwise, close_loop):
    rng = np.random.default_rng(seed)
    n = 2000
    t = np.sort(rng.uniform(0, 2 * np.pi, n))
    r = 10 + 2 * np.sin(3 * t)
    points = np.column_stack((r * np.cos(t), r * np.sin(t)))
    points[rng.integers(0, n, 5), 1] *= 1e-7  # a few rows within the snap band
    rng.shuffle(points)
    got = fn.sort_points(points.copy(), clockwise, False, close_loop)
    want = reference_sort(points.copy(), clockwise, close_loop)
    for g, w in zip(got, want):
        assert_array_equal(g, w)  # angles too: to the last bit


@pytest.mark.parametrize(
    "view",
    [lambda big: big[:, :2], lambda big: big[::-1, :2]],
    ids=["column slice", "reversed rows"],
)
def test_snap_reaches_the_array_behind_a_strided_view(view):
    big = np.array([(0, 1, 9), (2, -0.000009, 9), (-1, 0.000004, 9), (0, -1, 9)])
    fn.sort_points(view(big))
    assert_array_equal(big, [(0, 1, 9), (2, 0, 9), (-1, 0, 9), (0, -1, 9)])
