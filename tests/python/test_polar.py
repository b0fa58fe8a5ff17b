"""Polar and Cartesian conversion, rotation with a shift along Y, and the distance and angle
table, as the host calls them."""
import itertools
import math

import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

import library._bindtest as bt
import library.function as fn
from support.references import ref_cartesian_to_polar, ref_distances_and_angles, ref_polar_to_cartesian, ref_rotate_and_translate

FLAGS = list(itertools.product([False, True], repeat=2))


@pytest.fixture
def rng():
    return np.random.default_rng(7)


# ---------------------------------------------------------------- the two conversions


@pytest.mark.parametrize("clockwise, use_degrees", FLAGS)
def test_conversions_follow_the_numpy_steps_and_invert_each_other(rng, clockwise, use_degrees):
    n = 2000
    scale = 360.0 if use_degrees else 2 * np.pi
    angles = rng.uniform(-2, 2, n) * scale
    radii = rng.uniform(0, 50, n)
    before = angles.copy(), radii.copy()

    pts = fn.polar_to_cartesian(angles, radii, clockwise, use_degrees)
    assert pts.shape == (n, 2) and pts.dtype == np.float64
    assert_allclose(pts, ref_polar_to_cartesian(angles, radii, clockwise, use_degrees), rtol=0, atol=1e-12)

    x, y = pts[:, 0], pts[:, 1]
    theta, r = fn.cartesian_to_polar(x, y, use_degrees=use_degrees, clockwise=clockwise)
    want_theta, want_r = ref_cartesian_to_polar(x, y, use_degrees, clockwise)
    assert theta.dtype == r.dtype == np.float64
    assert_allclose(theta, want_theta, rtol=0, atol=1e-12 * (180 / np.pi if use_degrees else 1))
    assert_allclose(r, want_r, rtol=0, atol=1e-12)

    # The round trip gives the points back.
    assert_allclose(fn.polar_to_cartesian(theta, r, clockwise, use_degrees), pts, rtol=0, atol=1e-11)
    assert_array_equal(angles, before[0])
    assert_array_equal(radii, before[1])


def test_huge_and_non_finite_angles():
    angles = np.array([2e6, -3e9, 1e300, np.inf, -np.inf, np.nan, 0.25])
    with np.errstate(invalid="ignore"):
        want = ref_polar_to_cartesian(angles, 3.0)
    assert_allclose(fn.polar_to_cartesian(angles, 3.0), want, rtol=0, atol=1e-12)


@pytest.mark.parametrize(
    "angles, radii",
    [
        ([0.0, 1.0, 2.0], [1, 2, 3]),  # lists of mixed types
        (np.array([0.5, 1.5], dtype=np.float32), np.array([2.0, 3.0], dtype=np.float32)),
        (np.arange(4), 2),  # integer angles, an integer radius
        (np.array([[0.1, 0.2], [0.3, 0.4]]), np.array([[1.0, 2.0], [3.0, 4.0]])),  # 2-D: numpy's column stacking
        (np.array([[0.1], [0.2]]), np.array([1.0, 2.0, 3.0])),  # broadcast (2, 1) with (3,)
        (np.array(0.25), np.array([1.0, 2.0])),
    ],
)
@pytest.mark.parametrize("clockwise, use_degrees", FLAGS)
def test_polar_to_cartesian_other_inputs_as_numpy_gives_them(angles, radii, clockwise, use_degrees):
    got = fn.polar_to_cartesian(angles, radii, clockwise=clockwise, use_degrees=use_degrees)
    want = ref_polar_to_cartesian(angles, radii, clockwise, use_degrees)
    assert got.shape == want.shape and got.dtype == want.dtype
    assert_allclose(got, want, rtol=1e-6 if want.dtype == np.float32 else 0, atol=1e-12)


@pytest.mark.parametrize(
    "x, y",
    [
        (np.array([1.0, -2.0, 0.0], dtype=np.float32), np.array([0.5, 1.0, -1.0], dtype=np.float32)),
        ([1, -2, 0], [3, 0, -1]),
        (np.array([[1.0], [-1.0], [0.0]]), np.array([0.5, -0.5])),  # broadcast to (3, 2)
        (2, 3),
    ],
)
@pytest.mark.parametrize("use_degrees, clockwise", FLAGS)
def test_cartesian_to_polar_other_inputs_as_numpy_gives_them(x, y, use_degrees, clockwise):
    theta, r = fn.cartesian_to_polar(x, y, use_degrees, clockwise)
    want_theta, want_r = ref_cartesian_to_polar(x, y, use_degrees, clockwise)
    for got, want in ((theta, want_theta), (r, want_r)):
        assert type(got) is type(want) and np.shape(got) == np.shape(want)
        assert got.dtype == want.dtype
        assert_allclose(got, want, rtol=1e-6 if want.dtype == np.float32 else 0, atol=1e-12)


def test_shapes():
    assert fn.polar_to_cartesian(np.array([]), np.array([])).shape == (0, 2)
    assert fn.polar_to_cartesian([], []).shape == (0, 2)
    theta, r = fn.cartesian_to_polar(np.array([]), np.array([]))
    assert theta.shape == r.shape == (0,)

    assert_allclose(fn.polar_to_cartesian(0.5, 2.0), [[2 * math.cos(0.5), 2 * math.sin(0.5)]], rtol=0, atol=1e-15)
    assert fn.polar_to_cartesian(np.float64(0.5), 2).shape == (1, 2)

    angles = np.array([0.0, 90.0, 180.0])
    assert_allclose(fn.polar_to_cartesian(angles, 2.0, use_degrees=True), [[2, 0], [0, 2], [-2, 0]], atol=1e-15)

    x = np.arange(12.0).reshape(3, 4) - 5
    y = np.ones((3, 4))
    theta, r = fn.cartesian_to_polar(x, y)
    assert theta.shape == r.shape == (3, 4)
    assert_allclose(r, np.hypot(x, y), rtol=1e-15)
    theta, r = fn.cartesian_to_polar(x, 1.0)
    assert theta.shape == (3, 4)

    for a, b in [(3.0, 4.0), (np.float64(3.0), np.float64(4.0)), (np.array(3.0), np.array(4.0)), (3, 4)]:
        theta, r = fn.cartesian_to_polar(a, b)
        assert type(theta) is np.float64 and type(r) is np.float64
        assert r == 5.0


def test_results_are_new_arrays():
    x = np.array([1.0, 2.0])
    theta, r = fn.cartesian_to_polar(x, x)
    assert not np.shares_memory(theta, x) and not np.shares_memory(r, x)
    pts = fn.polar_to_cartesian(x, x)
    assert not np.shares_memory(pts, x)


@pytest.mark.parametrize(
    "x, y, ccw, cw",
    [
        (0.0, 0.0, 0.0, 0.0),
        (-1.0, 0.0, math.pi, math.pi),
        (0.0, 1.0, math.pi / 2, 3 * math.pi / 2),
        (0.0, -1.0, 3 * math.pi / 2, math.pi / 2),
        # atan2 gives -1e-17, smaller than the spacing of doubles at 2π: exactly 2π, not clamped.
        (1.0, -1e-17, 2 * math.pi, 1e-17),
    ],
)
def test_polar_edge_points(x, y, ccw, cw):
    for clockwise, want in ((False, ccw), (True, cw)):
        theta, r = fn.cartesian_to_polar(x, y, clockwise=clockwise)
        assert theta == want
        assert r == math.hypot(x, y)
        theta_deg, _ = fn.cartesian_to_polar(np.array([x]), np.array([y]), True, clockwise)
        assert theta_deg[0] == pytest.approx(math.degrees(want), abs=1e-12)
    theta, _ = fn.cartesian_to_polar(1.0, -1e-17, use_degrees=True)
    assert theta == 360.0


def test_clockwise_degrees_to_cartesian():
    got = fn.polar_to_cartesian([0, 90, 180, 270], [1, 1, 1, 1], True, True)
    assert_allclose(got, [(1, 0), (0, -1), (-1, 0), (0, 1)], rtol=0, atol=1e-15)


@pytest.mark.parametrize("clockwise, use_degrees", FLAGS)
def test_angles_as_a_list_work_with_every_flag(clockwise, use_degrees):
    angles = [0.0, 0.5, 1.0, 30.0]
    got = fn.polar_to_cartesian(angles, [1.0, 2.0, 3.0, 4.0], clockwise, use_degrees)
    want = fn.polar_to_cartesian(np.array(angles), np.array([1.0, 2.0, 3.0, 4.0]), clockwise, use_degrees)
    assert_array_equal(got, want)


# ---------------------------------------------------------------- rotate_and_translate


@pytest.mark.parametrize(
    "angle, translation_y, order, want",
    [
        (90, 0, "rotate_first", [(0, -1), (1, 0)]),
        (-90, 0, "rotate_first", [(0, 1), (-1, 0)]),
        (90, 5, "rotate_first", [(0, 4), (1, 5)]),
        (90, 5, "translate_first", [(5, -1), (6, 0)]),
        (30.0, -2.5, "translate_first", None),
    ],
)
def test_rotation_and_shift(angle, translation_y, order, want):
    points = np.array([(1.0, 0.0), (0.0, 1.0)])
    got = fn.rotate_and_translate(points, angle, translation_y, order)
    ref = ref_rotate_and_translate(points, angle, translation_y, order)
    assert got.dtype == np.float64 and got.shape == (2, 2)
    assert_allclose(got, ref, rtol=0, atol=1e-14)
    if want is not None:
        assert_allclose(got, want, rtol=0, atol=1e-15)


def test_rotation_keeps_lengths_on_random_points(rng):
    pts = rng.uniform(-100, 100, (5000, 2))
    got = fn.rotate_and_translate(pts, 37.5)
    assert_allclose(np.hypot(*got.T), np.hypot(*pts.T), rtol=1e-14)
    theta0, _ = fn.cartesian_to_polar(pts[:, 0], pts[:, 1], True, True)
    theta1, _ = fn.cartesian_to_polar(got[:, 0], got[:, 1], True, True)
    assert_allclose((theta1 - theta0 + 180) % 360 - 180, 37.5, atol=1e-9)


def test_zero_turn_gives_a_new_equal_array_and_lists_of_pairs_work():
    points = np.array([(1.5, -2.0), (3.0, 4.0)])
    got = fn.rotate_and_translate(points, 0)
    assert got is not points and not np.shares_memory(got, points)
    assert_array_equal(got, points)
    ints = np.array([(1, 2), (3, 4)])
    assert_array_equal(fn.rotate_and_translate(ints, 0), ints)
    assert fn.rotate_and_translate(ints, 0).dtype == np.float64
    assert_allclose(fn.rotate_and_translate([(1, 0), (0, 1)], 90, 5), [(0, 4), (1, 5)], atol=1e-15)
    assert_allclose(fn.rotate_and_translate([(1, 0)], np.float32(90)), [(0, -1)], atol=1e-7)


@pytest.mark.parametrize("order", ["Rotate_first", "rotate first", "translate", None])
def test_unknown_order_is_refused(order):
    with pytest.raises(RuntimeError) as info:
        fn.rotate_and_translate(np.array([(1.0, 0.0)]), 90, 0, order)
    assert str(info.value) == (
        "Error in 'rotate_and_translate': \n Invalid order parameter. Use 'rotate_first' or 'translate_first'."
    )
    assert type(info.value.__context__) is ValueError


def test_rotation_failures_are_wrapped():
    # An angle that is not a number fails before the order is looked at.
    with pytest.raises(RuntimeError) as info:
        fn.rotate_and_translate(np.array([(1.0, 0.0)]), "ninety", 0, "sideways")
    assert str(info.value).startswith("Error in 'rotate_and_translate': \n ")
    assert "Invalid order" not in str(info.value)
    assert type(info.value.__context__) is TypeError

    with pytest.raises(RuntimeError) as info:
        fn.rotate_and_translate(np.ones((3, 3)), 10)
    assert str(info.value) == "Error in 'rotate_and_translate': \n shapes (3,3) and (2,2) not aligned: 3 (dim 1) != 2 (dim 0)"


# ---------------------------------------------------------------- calculate_distances_and_angles

CARDINAL = np.array([(1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0)])


@pytest.mark.parametrize("clockwise, angles", [(False, [0, 90, 180, 270]), (True, [0, 270, 180, 90])])
def test_cardinal_points(clockwise, angles):
    sorted_result, mx, mx_angle, mn, mn_angle = fn.calculate_distances_and_angles(CARDINAL * 2, 1.5, clockwise)
    assert_allclose(sorted_result, np.column_stack((sorted(angles), [0.5] * 4)), rtol=0, atol=1e-13)
    # All four differences are equal: the first row supplies both extremes.
    assert (mx, mx_angle, mn, mn_angle) == (0.5, 0.0, 0.5, 0.0)
    for v in (mx, mx_angle, mn, mn_angle):
        assert type(v) is np.float64


@pytest.mark.parametrize("clockwise", [False, True])
def test_table_follows_the_numpy_steps(rng, clockwise):
    pts = rng.normal(0, 10, (3000, 2))
    pts[100] = pts[7]  # a repeated angle keeps input order
    got = fn.calculate_distances_and_angles(pts, 4.0, clockwise)
    want = ref_distances_and_angles(pts, 4.0, clockwise)
    assert_allclose(got[0], want[0], rtol=0, atol=1e-12)
    assert_allclose(got[1:], want[1:], rtol=0, atol=1e-12)


def test_third_column_counts_in_the_distance_only():
    pts = np.array([(3.0, 0.0, 4.0), (0.0, 1.0, 0.0)])
    sorted_result, mx, mx_angle, mn, mn_angle = fn.calculate_distances_and_angles(pts, 1.0)
    assert_array_equal(sorted_result, [(0.0, 4.0), (90.0, 0.0)])
    assert (mx, mx_angle, mn, mn_angle) == (4.0, 0.0, 0.0, 90.0)


def test_equal_extremes_report_the_earlier_row_and_a_nan_row_as_numpy_does():
    pts = np.array([(0.0, -2.0), (1.0, 0.0), (2.0, 0.0), (-1.0, 0.0)])
    _, mx, mx_angle, mn, mn_angle = fn.calculate_distances_and_angles(pts, 0.0)
    assert (mx, mx_angle) == (2.0, 270.0)  # row 0, though row 2 sorts first
    assert (mn, mn_angle) == (1.0, 0.0)  # row 1, not row 3

    with_nan = np.array([(1.0, 0.0), (np.nan, 1.0), (5.0, 0.0)])
    got = fn.calculate_distances_and_angles(with_nan, 0.0)
    want = ref_distances_and_angles(with_nan, 0.0)
    assert_array_equal(got[0], want[0])
    assert_array_equal(got[1:], want[1:])  # NaN, at both extremes
    assert np.isnan(got[1]) and np.isnan(got[3])


def test_one_point_and_inside_the_reference():
    sorted_result, mx, mx_angle, mn, mn_angle = fn.calculate_distances_and_angles(np.array([(0.0, 0.0)]), 2.0)
    assert_array_equal(sorted_result, [(0.0, -2.0)])
    assert (mx, mx_angle, mn, mn_angle) == (-2.0, 0.0, -2.0, 0.0)


def _coordinates(values, n, rng):
    return rng.choice(np.array(values), (n, 2))


# Long tables (sorted by radix): coordinates drawn from small sets give many rows of one angle.
LONG_TABLES = {
    "many_ties": lambda rng: _coordinates([-3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0], 1_000_000, rng),
    "signed_zeros": lambda rng: _coordinates([0.0, -0.0, 1.0, -1.0], 60_000, rng),
    "subnormals": lambda rng: _coordinates([5e-324, -5e-324, 1e-310, -1e-310, 0.0, -0.0, 1.0], 60_000, rng),
    "nan_rows": lambda rng: np.where(rng.random((60_000, 1)) < 0.2, np.nan, rng.normal(0, 5, (60_000, 2))),
    "spread": lambda rng: rng.normal(0, 5, (60_000, 2)),
}


@pytest.mark.parametrize("clockwise", [False, True])
@pytest.mark.parametrize("family", sorted(LONG_TABLES))
def test_long_tables_sort_as_a_stable_sort(rng, family, clockwise):
    # A third column 1000 + row counts in the distance only, so each row of the table tells
    # which input row it is; the rows must stand as a stable sort of their own angles puts them.
    xy = LONG_TABLES[family](rng)
    n = len(xy)
    pts = np.column_stack((xy, 1000.0 + np.arange(n)))
    got = fn.calculate_distances_and_angles(pts, 0.5, clockwise)
    table = got[0]
    numbered = ~np.isnan(table[:, 1])
    rows = np.rint(table[numbered, 1] + 0.5 - 1000.0).astype(np.int64)
    angles = np.full(n, np.nan)
    angles[rows] = table[numbered, 0]
    assert np.all(numbered[: numbered.sum()])  # rows without a number (NaN coordinates) come last
    assert_array_equal(rows, np.argsort(angles, kind="stable")[: len(rows)])
    want = ref_distances_and_angles(pts, 0.5, clockwise)
    assert_allclose(np.sort(table[:, 0]), np.sort(want[0][:, 0]), rtol=0, atol=1e-12)
    assert_allclose(got[1:], want[1:], rtol=0, atol=1e-12)


@pytest.mark.parametrize(
    "points, message",
    [
        (np.zeros((0, 2)), "attempt to get argmax of an empty sequence"),
        ([(1.0, 0.0)], "unsupported operand type(s) for ** or pow(): 'list' and 'int'"),
        (np.array([[1.0], [2.0]]), "index 1 is out of bounds for axis 1 with size 1"),
    ],
)
def test_table_failures_are_wrapped(points, message):
    with pytest.raises(RuntimeError) as info:
        fn.calculate_distances_and_angles(points, 1.0)
    assert str(info.value) == "Error in 'calculate_distances_and_angles': \n " + message
    assert info.value.__cause__ is None and info.value.__context__ is not None


@pytest.mark.parametrize(
    "call, name, text",
    [
        (lambda: fn.rotate_and_translate(CARDINAL + 1e-3j, 30), "rotate_and_translate",
         "points must hold real numbers, not complex128"),
        (lambda: fn.rotate_and_translate(CARDINAL.astype(np.complex64), 30, 1, "translate_first"),
         "rotate_and_translate", "points must hold real numbers, not complex64"),
        (lambda: fn.rotate_and_translate([(1 + 1j, 0), (0, 1)], 30), "rotate_and_translate",
         "points must hold real numbers, not complex128"),
        (lambda: fn.rotate_and_translate(CARDINAL, 30, 1j), "rotate_and_translate", "must be real number, not complex"),
        (lambda: fn.rotate_and_translate(CARDINAL, 30j), "rotate_and_translate", "must be real number, not complex"),
        (lambda: fn.calculate_distances_and_angles(CARDINAL + 1e-3j, 1.0), "calculate_distances_and_angles",
         "points must hold real numbers, not complex128"),
        (lambda: fn.calculate_distances_and_angles(CARDINAL.astype(np.complex64), 1.0, True),
         "calculate_distances_and_angles", "points must hold real numbers, not complex64"),
        (lambda: fn.calculate_distances_and_angles(CARDINAL, 1j), "calculate_distances_and_angles",
         "must be real number, not complex"),
    ],
)
def test_complex_values_are_refused_as_by_the_other_point_operations(call, name, text):
    # A complex part is neither computed with nor dropped.
    with pytest.raises(RuntimeError) as info:
        call()
    assert str(info.value) == f"Error in '{name}': \n {text}"
    assert type(info.value.__context__) is TypeError


# ---------------------------------------------------------------- errors and binding


@pytest.mark.parametrize(
    "call, prefix",
    [
        (lambda: fn.polar_to_cartesian(["a"], [1.0]), "Error in 'polar_to_cartesian': "),
        (lambda: fn.polar_to_cartesian([1.0, 2.0], [1.0, 2.0, 3.0]), "Error in 'polar_to_cartesian': "),
        (lambda: fn.cartesian_to_polar("a", 1.0), "Error in 'cartesian_to_polar': \n "),
        (lambda: fn.cartesian_to_polar(np.ones(2), np.ones(3)), "Error in 'cartesian_to_polar': \n "),
        (lambda: fn.polar_to_cartesian([1.0], [1.0], np.ones(2)), "Error in 'polar_to_cartesian': "),
    ],
)
def test_failures_carry_their_exact_prefix(call, prefix):
    with pytest.raises(RuntimeError) as info:
        call()
    err = info.value
    context = err.__context__
    assert str(err) == prefix + str(context)
    assert not isinstance(context, RuntimeError) and err.__cause__ is None


def test_prefix_without_line_feed_nests_exactly():
    with pytest.raises(RuntimeError) as info:
        bt.call_wrapped(lambda: fn.polar_to_cartesian([1.0, 2.0], [1.0, 2.0, 3.0]))
    inner = info.value.__context__
    assert str(info.value) == "Error in 'call_wrapped': \n Error in 'polar_to_cartesian': " + str(inner.__context__)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: fn.polar_to_cartesian(1.0), "polar_to_cartesian() takes at least 2 positional arguments (1 given)"),
        (lambda: fn.cartesian_to_polar(1, 2, 3, 4, 5), "cartesian_to_polar() takes at most 4 positional arguments (5 given)"),
        (lambda: fn.rotate_and_translate([(1, 0)], 1, angle=2), "rotate_and_translate() got multiple values for keyword argument 'angle'"),
        (lambda: fn.calculate_distances_and_angles(CARDINAL, 1, cw=True), "calculate_distances_and_angles() got an unexpected keyword argument 'cw'"),
    ],
)
def test_binding_errors_are_plain_type_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value) is TypeError and str(info.value) == message


def test_flags_by_truth_and_keywords_in_their_own_order():
    x, y = np.array([0.0]), np.array([1.0])
    assert fn.cartesian_to_polar(x, y, True)[0][0] == 90.0  # third parameter: use_degrees
    assert fn.cartesian_to_polar(x, y, 1, "yes")[0][0] == 270.0
    assert fn.cartesian_to_polar(y=y, x=x, clockwise=[0], use_degrees=0.0)[0][0] == 3 * np.pi / 2
    assert_allclose(fn.polar_to_cartesian([90.0], [1.0], True), fn.polar_to_cartesian([-90.0], [1.0]))  # third: clockwise
    assert_allclose(fn.polar_to_cartesian([90.0], [1.0], None, "deg"), [(0, 1)], atol=1e-15)


# ---------------------------------------------------------------- as the host uses them


def test_eccentric_circle_from_a_polar_table_turned_and_shifted():
    radius, e, reference = 20.0, 3.0, 18.0
    c30, s30 = math.cos(math.radians(30)), math.sin(math.radians(30))
    shift = e * (s30 - c30)  # puts the moved centre on the clockwise direction of 45 degrees
    centre = np.array([e * c30, -e * s30 + shift])
    d = float(np.hypot(*centre))
    u = centre / d

    def clockwise_degrees(p):
        return math.degrees(-math.atan2(p[1], p[0])) % 360

    def original(p):  # undoes the clockwise turn of 30 degrees and the shift
        q = np.array([p[0], p[1] - shift])
        return np.array([q[0] * c30 - q[1] * s30, q[0] * s30 + q[1] * c30])

    extremes = [clockwise_degrees(original(centre + radius * u)), clockwise_degrees(original(centre - radius * u))]
    angles = np.concatenate((np.arange(0.0, 360.0, 1.0), extremes))
    phi = np.radians(angles)
    radii = e * np.cos(phi) + np.sqrt(radius**2 - (e * np.sin(phi)) ** 2)  # the circle about (e, 0)

    pts = fn.polar_to_cartesian(angles, radii, clockwise=True, use_degrees=True)
    assert_allclose(np.hypot(pts[:, 0] - e, pts[:, 1]), radius, rtol=1e-14)
    moved = fn.rotate_and_translate(pts, 30, shift)
    sorted_result, mx, mx_angle, mn, mn_angle = fn.calculate_distances_and_angles(moved, reference, clockwise=True)

    assert mx == pytest.approx(d + radius - reference, abs=1e-12)
    assert mx_angle == pytest.approx(45.0, abs=1e-9)
    assert mn == pytest.approx(radius - d - reference, abs=1e-12)
    assert mn_angle == pytest.approx(225.0, abs=1e-9)
    assert sorted_result.shape == (362, 2)
    assert np.all(np.diff(sorted_result[:, 0]) >= 0)
