"""Velocity, acceleration and lift of lift tables; circle points; polar angle and curvature radius."""
import math

import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

import library.function as F
from support.references import render_motion_lift as render_lift, smooth

# ---------------------------------------------------------------- numpy renderings of the steps


def row_differences(q, step):
    d = np.zeros(len(q))
    for i in range(1, len(q) - 1):
        d[i] = (q[i + 1] - q[i - 1]) / (step[i] + step[i - 1])
    d[0] = (q[1] - q[0]) / step[0]
    d[-1] = (q[-1] - q[-2]) / step[-1]
    return d


def render_velocity_acceleration(data, speed=1):
    data = np.asarray(data, dtype=float)
    order = np.argsort(data[:, 0])
    angles, heights = data[order, 0], data[order, 1]
    time_diff = np.diff(angles) / (360 * speed)
    velocity = row_differences(heights, time_diff)
    acceleration = row_differences(velocity, time_diff)
    return np.column_stack((angles, smooth(velocity), smooth(acceleration)))


def render_curvature(points, x0=0, y0=0, clockwise=False):
    points = np.asarray(points)
    angles = np.degrees(np.arctan2(points[:, 1] - y0, points[:, 0] - x0))
    if clockwise:
        angles = -angles
    angles = angles % 360
    n = len(points)
    radii = np.zeros(n)
    for i in range(1, n - 1):
        p_prev, p_curr, p_next = points[i - 1], points[i], points[i + 1]
        dx1, dy1 = p_curr[0] - p_prev[0], p_curr[1] - p_prev[1]
        dx2, dy2 = p_next[0] - p_curr[0], p_next[1] - p_curr[1]
        dx, dy = (dx1 + dx2) / 2, (dy1 + dy2) / 2
        ddx, ddy = dx2 - dx1, dy2 - dy1
        if abs(dx) < 1e-10 and abs(dy) < 1e-10:
            radii[i] = np.inf
            continue
        numerator = abs(dx * ddy - dy * ddx)
        denominator = (dx**2 + dy**2) ** 1.5
        if denominator < 1e-10:
            radii[i] = np.inf
        else:
            curvature = numerator / denominator
            radii[i] = np.inf if curvature < 1e-10 else 1 / curvature
    if n > 2:
        radii[0], radii[-1] = radii[1], radii[-2]
    else:
        radii[:] = np.inf
    return np.column_stack((angles, radii))


def assert_columns_match(got, want, rel=1e-12):
    """Same shape, the same infinities and NaNs, finite values within rel of each column's scale."""
    assert got.shape == want.shape and got.dtype == np.float64
    assert_array_equal(np.isnan(got), np.isnan(want))
    assert_array_equal(np.isinf(got) * np.sign(got), np.isinf(want) * np.sign(want))
    finite = np.isfinite(want)
    for j in range(want.shape[1]):
        column = want[finite[:, j], j]
        scale = np.max(np.abs(column)) if column.size else 0.0
        assert_allclose(got[finite[:, j], j], column, rtol=0, atol=rel * scale, err_msg=f"column {j}")


# ---------------------------------------------------------------- against the renderings


def random_table(rng, n, low, high, decimals=None):
    angles = rng.permutation(rng.uniform(low, high, n))
    if decimals is not None:
        angles = np.unique(np.round(angles, decimals))
        angles = rng.permutation(angles)
    return np.column_stack((angles, rng.normal(0, 5, len(angles)), rng.normal(size=len(angles))))


@pytest.mark.parametrize("seed", range(4))
def test_velocity_acceleration_matches_the_numpy_rendering(seed):
    rng = np.random.default_rng(seed)
    table = random_table(rng, 400, -40, 400)
    if seed == 3:
        table[17, 0] = np.nan  # sorts last, as numpy's argsort puts it
    speed = [1, 2.5, 0.1, 7][seed]
    before = table.copy()
    got = F.calculate_velocity_acceleration(table, speed)
    assert_columns_match(got, render_velocity_acceleration(table, speed))
    assert_array_equal(table, before)


@pytest.mark.parametrize("data_type", ["velocity", "acceleration"])
@pytest.mark.parametrize("seed", range(3))
def test_lift_matches_the_numpy_rendering(seed, data_type):
    rng = np.random.default_rng(10 + seed)
    table = random_table(rng, 500, -60, 420)
    table[5, 0] = np.nan  # never passes the filter
    speed, initial_height = [(1, 0), (3, 12.5), (0.25, -4)][seed]
    before = table.copy()
    got, dropped = F.calculate_lift(table, data_type, speed, initial_height)
    want, want_dropped = render_lift(table, data_type, speed, initial_height)
    assert type(dropped) is int and dropped == want_dropped > 0
    assert_columns_match(got, want)
    assert_array_equal(table, before)


def noisy_cam(n, seed=0):
    rng = np.random.default_rng(seed)
    t = np.linspace(0, 2 * np.pi, n, endpoint=False)
    r = 30 + 8 * np.exp(-4 * (1 - np.cos(t))) + rng.normal(0, 0.01, n)
    return np.column_stack((r * np.cos(t) + 3, r * np.sin(t) - 1))


@pytest.mark.parametrize(
    "points, x0, y0, clockwise",
    [
        (noisy_cam(720), 0, 0, False),
        (noisy_cam(720, 1), 3, -1, True),
        (noisy_cam(50, 2)[::-1], -100, 20.5, 1),
        (np.random.default_rng(5).normal(0, 10, (300, 2)), 0.5, 0.25, False),
    ],
)
def test_curvature_matches_the_loop(points, x0, y0, clockwise):
    before = points.copy()
    got = F.calculate_curvature_and_angle(points, x0, y0, clockwise)
    assert_columns_match(got, render_curvature(points, x0, y0, clockwise))
    assert_array_equal(points, before)


# ---------------------------------------------------------------- worked values

GRID = np.arange(0, 360, 10.0)


def ramp_velocity(k):
    """36 rows of smoothed 360: 240 at both ends."""
    return np.r_[240, np.full(k - 2, 360.0), 240]


def test_heights_equal_to_the_angle():
    got = F.calculate_velocity_acceleration(np.column_stack((GRID, GRID)))
    assert_array_equal(got[:, 0], GRID)
    assert_allclose(got[:, 1], ramp_velocity(36), rtol=1e-13)
    assert_allclose(got[:, 2], 0, atol=1e-9)


@pytest.mark.parametrize("speed", [2, 0.5])
def test_speed_scales_velocity_and_acceleration(speed):
    table = np.column_stack((GRID, np.sin(np.radians(GRID)) * 5))
    base = F.calculate_velocity_acceleration(table)
    got = F.calculate_velocity_acceleration(table, angle_units_per_second=speed)
    assert_allclose(got[:, 1], base[:, 1] * speed, rtol=1e-12, atol=1e-12)
    assert_allclose(got[:, 2], base[:, 2] * speed**2, rtol=1e-12, atol=1e-9)

    velocities = np.column_stack((GRID, 36 + 10 * np.cos(np.radians(GRID))))
    lift_base = F.calculate_lift(velocities)[0]
    lift = F.calculate_lift(velocities, "velocity", speed)[0]
    # Heights come smoothed: the smoothed increments scale as the raw ones do.
    assert_allclose(np.diff(lift[:, 1]), np.diff(lift_base[:, 1]) / speed, rtol=1e-11)
    assert_allclose(lift[:, 3], lift_base[:, 3] * speed, rtol=1e-11, atol=1e-9)


def test_descending_rows_come_back_ascending_beside_their_values():
    table = np.column_stack((GRID[::-1], GRID[::-1] ** 2 / 100))
    got = F.calculate_velocity_acceleration(table)
    assert_array_equal(got[:, 0], GRID)
    assert_allclose(got, F.calculate_velocity_acceleration(table[::-1]), rtol=0, atol=0)
    lift, dropped = F.calculate_lift(table, "acceleration")
    assert dropped == 0
    assert_array_equal(lift, F.calculate_lift(table[::-1], "acceleration")[0])


def test_constant_velocity_lift_with_rows_outside_the_turn():
    table = np.vstack((np.column_stack((GRID, np.full(36, 36.0))), [[360, 36], [-1, 36]]))
    lift, dropped = F.calculate_lift(table, initial_height=0)
    assert dropped == 2 and lift.shape == (36, 4)
    assert_array_equal(lift[:, 0], GRID)  # 0 passes, 360 and -1 do not
    assert_allclose(lift[:, 1], np.r_[1 / 3, np.arange(1, 35), 23], rtol=1e-13)
    assert_allclose(lift[:, 2], np.r_[24, np.full(34, 36.0), 24], rtol=1e-13)
    assert_allclose(lift[:, 3], 0, atol=1e-9)
    # initial_height is added before the smoothing.
    raised = F.calculate_lift(table, initial_height=3)[0]
    assert_allclose(raised[:, 1] - lift[:, 1], np.r_[2, np.full(34, 3.0), 2], rtol=1e-13)


def test_constant_acceleration_lift():
    lift, dropped = F.calculate_lift(np.column_stack((GRID, np.full(36, 1296.0))), "acceleration")
    assert dropped == 0
    assert_allclose(lift[:3, 2], [12, 36, 72], rtol=1e-13)
    assert_allclose(lift[[0, -1], 3], [864, 864], rtol=1e-13)
    assert_allclose(lift[1:-1, 3], 1296, rtol=1e-13)


@pytest.mark.filterwarnings("ignore:divide by zero:RuntimeWarning")
def test_equal_angles_give_infinities_and_nan_without_an_error():
    table = np.column_stack((np.r_[0, 0, 10, 20, 30], [0, 1, 2, 3, 4.0]))
    got = F.calculate_velocity_acceleration(table)
    assert np.isinf(got[:2, 1]).all() and np.isinf(got[:3, 2]).all()
    assert_columns_match(got, render_velocity_acceleration(table))
    lift, _ = F.calculate_lift(table)
    assert np.isinf(lift[:2, 3]).all() and np.isfinite(lift[:, :3]).all()
    assert_columns_match(lift, render_lift(table)[0])
    # A zero speed makes every time step infinite: velocities 0, and 0 / 0 where angles repeat.
    assert_array_equal(F.calculate_velocity_acceleration(np.column_stack((GRID, GRID)), 0)[:, 1:], 0)
    assert np.isnan(F.calculate_velocity_acceleration(table, 0)[:2, 1]).all()


# ---------------------------------------------------------------- circle points

COS45 = math.cos(math.radians(45))


@pytest.mark.parametrize(
    "radius, num_points, want",
    [
        (1, 4, [(1, 0), (0, 1), (-1, 0), (0, -1)]),
        (-2.0, 4, [(-2, 0), (0, -2), (2, 0), (0, 2)]),
        (10, 8, [(10 * math.cos(k * math.pi / 4), 10 * math.sin(k * math.pi / 4)) for k in range(8)]),
        (3, True, [(3, 0)]),
        (True, np.int64(2), [(1, 0), (-1, 0)]),
        (5, 0, np.zeros((0, 2))),
    ],
)
def test_circle_points(radius, num_points, want):
    got = F.generate_circle_points(radius, num_points)
    assert got.dtype == np.float64 and got.shape == np.shape(want)
    assert_allclose(got, want, rtol=0, atol=1e-14)


def test_circle_points_match_numpy():
    theta = np.linspace(0, 2 * np.pi, 360, endpoint=False)
    assert_allclose(F.generate_circle_points(num_points=360, radius=7.5),
                    np.column_stack((7.5 * np.cos(theta), 7.5 * np.sin(theta))), rtol=0, atol=1e-14)


# ---------------------------------------------------------------- curvature and angle


def test_circle_angles_and_radii():
    circle = F.generate_circle_points(10, 8)
    got = F.calculate_curvature_and_angle(circle)
    assert_allclose(got[:, 0], np.arange(0, 360, 45), atol=1e-12)
    assert_allclose(got[:, 1], 10 * (1 + COS45) / 2, rtol=1e-13)
    clockwise = F.calculate_curvature_and_angle(circle, clockwise=True)
    assert_allclose(clockwise[:, 0], [0, 315, 270, 225, 180, 135, 90, 45], atol=1e-12)
    assert_array_equal(clockwise[:, 1], got[:, 1])
    fine = F.calculate_curvature_and_angle(F.generate_circle_points(10, 360))
    assert_allclose(fine[:, 1], 10 * (1 + math.cos(math.radians(1))) / 2, rtol=1e-11)
    assert fine[0, 1] == pytest.approx(9.99924, abs=1e-5)


def test_shifting_points_and_centre_together_changes_nothing():
    cam = noisy_cam(90)
    base = F.calculate_curvature_and_angle(cam, 1, 2, True)
    moved = F.calculate_curvature_and_angle(cam + (40.0, -25.0), x0=41, y0=-23, clockwise=True)
    assert_allclose(moved, base, rtol=1e-9, atol=1e-9)


@pytest.mark.parametrize(
    "points, radii",
    [
        ([(0, 0), (1, 1), (2, 2), (3, 3)], [np.inf] * 4),
        ([(0, 0), (1, 0), (1, 0), (1, 0), (2, 1)], [np.inf, np.inf, np.inf, np.inf, np.inf]),
        ([(5, 5), (5, 5), (5, 5)], [np.inf] * 3),
        ([(0, 1), (1, 0)], [np.inf, np.inf]),
        ([(-3, -4)], [np.inf]),
        # Mean step shorter than the cube root of 1e-10: taken as straight however tight the turn.
        ([(0, 0), (4e-4, 0), (4e-4, 4e-4)], [np.inf] * 3),
    ],
)
def test_degenerate_curves_give_infinite_radii(points, radii):
    got = F.calculate_curvature_and_angle(np.array(points, dtype=float))
    assert_array_equal(got[:, 1], radii)
    assert_columns_match(got, render_curvature(np.array(points, dtype=float)))


def test_angle_limits():
    points = np.array([(1.0, -1e-300), (0.0, 0.0), (2.0, 0.0), (-1.0, 0.0), (-1.0, -0.0)])
    for clockwise in (False, True):
        got = F.calculate_curvature_and_angle(points, clockwise=clockwise)
        angles = got[:, 0]
        assert angles[1] == 0 and not np.signbit(angles[1])  # a point on the centre
        assert angles[2] == 0 and not np.signbit(angles[2])
        assert angles[3] == angles[4] == 180
    assert F.calculate_curvature_and_angle(points)[0, 0] == 360.0
    assert F.calculate_curvature_and_angle(points, clockwise=True)[0, 0] == pytest.approx(0, abs=1e-290)


def test_further_columns_and_integer_points():
    cam = noisy_cam(40)
    with_third = np.column_stack((cam, np.arange(40)))
    assert_array_equal(F.calculate_curvature_and_angle(with_third), F.calculate_curvature_and_angle(cam))
    ints = [[10, 0], [0, 10], [-10, 0], [0, -10]]
    assert_array_equal(F.calculate_curvature_and_angle(ints), F.calculate_curvature_and_angle(np.array(ints, float)))


# ---------------------------------------------------------------- failures


def wrapped(op, *args, **kwargs):
    with pytest.raises(RuntimeError) as info:
        getattr(F, op)(*args, **kwargs)
    assert type(info.value) is RuntimeError and info.value.__cause__ is None
    return str(info.value), info.value.__context__


NO_ROWS_LEFT = "Error in 'calculate_lift': \n 过滤角度后没有剩余有效数据点"
BAD_TYPE = "Error in 'calculate_lift': \n data_type必须是'velocity'或'acceleration'"


@pytest.mark.parametrize(
    "args, text",
    [
        (([[360, 1], [-5, 2], [400, 3]],), NO_ROWS_LEFT),
        (([[360, 1], [np.nan, 2]], "Velocity"), NO_ROWS_LEFT),
        ((np.zeros((0, 2)), "nonsense"), NO_ROWS_LEFT),
        (([[0, 1], [10, 2], [20, 3]], "Velocity"), BAD_TYPE),
        (([[0, 1]], b"velocity"), BAD_TYPE),
    ],
)
def test_lift_value_errors(args, text):
    message, context = wrapped("calculate_lift", *args)
    assert message == text and type(context) is ValueError


def test_data_type_may_be_a_numpy_text():
    table = np.column_stack((GRID, np.ones(36)))
    assert_array_equal(F.calculate_lift(table, np.str_("acceleration"))[0], F.calculate_lift(table, "acceleration")[0])


@pytest.mark.parametrize(
    "op, data, count",
    [
        ("calculate_velocity_acceleration", np.zeros((0, 2)), 0),
        ("calculate_velocity_acceleration", [[1, 2]], 1),
        ("calculate_velocity_acceleration", [[1, 2], [3, 4]], 2),
        ("calculate_lift", [[1, 2]], 1),
        ("calculate_lift", [[1, 2], [3, 4]], 2),
        ("calculate_lift", [[1, 2], [400, 0], [3, 4], [-2, 0]], 2),
    ],
)
def test_fewer_than_three_rows(op, data, count):
    message, context = wrapped(op, data)
    assert message.startswith(f"Error in '{op}': \n ") and type(context) is ValueError
    assert f" {count} row" in message and "at least 3" in message


@pytest.mark.parametrize(
    "op, args, error",
    [
        ("calculate_velocity_acceleration", ([["a", "b"], ["c", "d"], ["e", "f"]],), TypeError),
        ("calculate_velocity_acceleration", ([1, 2, 3],), IndexError),
        ("calculate_velocity_acceleration", ([[1], [2], [3]],), IndexError),
        ("calculate_lift", ([[1, 2, 3]] * 3, "velocity", "fast"), TypeError),
        ("calculate_lift", ([[1, 2]] * 3, "velocity", 1, "high"), TypeError),
        ("calculate_curvature_and_angle", (np.zeros((0, 2)),), ValueError),
        ("calculate_curvature_and_angle", ([[1.0], [2.0]],), IndexError),
        ("calculate_curvature_and_angle", (["ab", "cd"],), IndexError),
        ("calculate_curvature_and_angle", ([[1, 2]], "0"), TypeError),
        ("generate_circle_points", (1, -1), ValueError),
        ("generate_circle_points", (1, 4.0), TypeError),
        ("generate_circle_points", (1, "4"), TypeError),
        ("generate_circle_points", ("1", 4), TypeError),
    ],
)
def test_bad_input_fails_wrapped(op, args, error):
    message, context = wrapped(op, *args)
    assert message.startswith(f"Error in '{op}': \n ") and type(context) is error


def test_negative_count_in_numpys_words():
    message, _ = wrapped("generate_circle_points", 1, -1)
    assert message == "Error in 'generate_circle_points': \n Number of samples, -1, must be non-negative."


@pytest.mark.parametrize(
    "call",
    [
        lambda: F.calculate_velocity_acceleration(),
        lambda: F.calculate_velocity_acceleration([[0, 0]] * 3, 1, 2),
        lambda: F.calculate_lift([[0, 0]] * 3, speed=2),
        lambda: F.generate_circle_points(1),
        lambda: F.calculate_curvature_and_angle([[0, 0]], 0, 0, False, 1),
        lambda: F.calculate_curvature_and_angle([[0, 0]], points=[[1, 1]]),
    ],
)
def test_argument_errors_are_not_wrapped(call):
    with pytest.raises(TypeError):
        call()
