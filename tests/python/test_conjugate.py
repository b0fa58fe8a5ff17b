"""Conjugate cam profiles: the envelope method and the dual swing-arm trace."""
import numpy as np
import pytest

import library.function as fn
from support.references import closed_contour as close, lobed_cam as cam, reference_conjugate, reference_dual_arm

NAN = float("nan")


def circle(n=3600, radius=20.0):
    a = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    return np.c_[radius * np.cos(a), radius * np.sin(a)]


# ---------------------------------------------------------------- against the reference


@pytest.mark.parametrize("closed", [False, True])
@pytest.mark.parametrize("O", [(-60.0, 10.0), (55.0, -5.0)])
@pytest.mark.parametrize("angle_deg, num_steps", [(0, 360), (25, 360), (25, 37), (0, 37)])
def test_envelope_matches_the_reference(closed, O, angle_deg, num_steps):
    c1 = cam(closed=closed)
    before = c1.copy()
    out = fn.solve_conjugate_curve(c1, O, angle_deg, num_steps)
    expected = reference_conjugate(c1, O, angle_deg, num_steps)
    assert out.dtype == np.float64 and out.shape == expected.shape and len(out) > num_steps * 0.8
    np.testing.assert_allclose(out, expected, rtol=0, atol=1e-9)
    np.testing.assert_array_equal(c1, before)


@pytest.mark.parametrize("closed", [False, True])
@pytest.mark.parametrize("O, L1, L2", [((-45.0, 5.0), 30.0, 25.0), ((42.0, -8.0), 28.0, 33.0)])
@pytest.mark.parametrize("angle_deg, num_steps", [(0, 360), (25, 37)])
def test_dual_arm_matches_the_reference(closed, O, L1, L2, angle_deg, num_steps):
    c1 = cam(closed=closed)
    out = fn.solve_dual_arm_conjugate_trace(c1.tolist(), np.array(O), L1, L2, angle_deg, num_steps)
    expected = reference_dual_arm(c1, O, L1, L2, angle_deg, num_steps)
    assert out.shape == (num_steps, 2) and not np.isnan(out).any()
    np.testing.assert_allclose(out, expected, rtol=0, atol=1e-9)


# ---------------------------------------------------------------- exact geometry


@pytest.mark.parametrize("num_steps", [360, 90])
def test_envelope_of_a_circle(num_steps):
    # The tangents from the turned centre touch the circle at points 2 pi / num_steps apart;
    # neighbouring tangents meet at radius 20 / cos(pi / num_steps).
    out = fn.solve_conjugate_curve(circle(), (60.0, 0.0), 0, num_steps=num_steps)
    assert out.shape == (num_steps, 2)
    np.testing.assert_allclose(np.hypot(out[:, 0], out[:, 1]), 20 / np.cos(np.pi / num_steps), atol=1e-5)


def test_dual_arm_on_a_circle():
    out = fn.solve_dual_arm_conjugate_trace(circle(), (40.0, 0.0), 30.0, 25.0, 0)
    thetas = np.linspace(0, 2 * np.pi, 360, endpoint=False)
    pivots = np.c_[40 * np.cos(thetas), -40 * np.sin(thetas)]
    # The circles |P| = 20 and |P - pivot| = 30 meet where the arm, seen from the pivot, is
    # turned by acos((40^2 + 30^2 - 20^2) / (2 * 40 * 30)) from the direction to the origin.
    turn = np.arccos((40**2 + 30**2 - 20**2) / (2 * 40 * 30))
    to_origin = np.arctan2(-pivots[:, 1], -pivots[:, 0])
    # Both crossings are contacts; the first step picks one and the trace stays on its branch.
    for s in (1.0, -1.0):
        expected = pivots + 25.0 * np.c_[np.cos(to_origin + s * turn), np.sin(to_origin + s * turn)]
        if np.allclose(out[0], expected[0], atol=1e-5):
            break
    else:
        pytest.fail("the first row is on neither crossing")
    np.testing.assert_allclose(out, expected, rtol=0, atol=1e-5)


# ---------------------------------------------------------------- small cases


SQUARE = np.array([[1.0, 1.0], [-1.0, 1.0], [-1.0, -1.0], [1.0, -1.0]])  # closed: mean x 0.2


@pytest.mark.parametrize(
    "args, rows",
    [
        ((circle(), (60.0, 0.0), 0, 0), 0),
        ((circle(), (60.0, 0.0), 0, 1), 0),  # one line, paired with itself
        ((circle(), (0.0, 0.0), 0, 12), 0),  # the centre never moves: every pair is parallel
        ((cam(), (60.0, 25.0), 0, 2), 2),  # one point twice: median 0, both kept
    ],
)
def test_envelope_small_counts(args, rows):
    out = fn.solve_conjugate_curve(*args)
    assert out.shape == (rows, 2) and out.dtype == np.float64
    if rows == 2:
        np.testing.assert_array_equal(out[0], out[1])


def test_two_steps_keep_their_one_point():
    # Two lines give one point twice: the median distance is 0, and the strict test 0 < 0
    # would remove both rows.
    out = fn.solve_conjugate_curve(cam(), (60.0, 25.0), 10, 2)
    expected = reference_conjugate(cam(), (60.0, 25.0), 10, 2, drop_outliers=False)
    assert expected.shape == (2, 2)
    np.testing.assert_allclose(out, expected, rtol=0, atol=1e-9)


def test_centre_on_the_mean_x_counts_as_not_left():
    O = (0.2, 30.0)  # the closed square's mean x: (1 - 1 - 1 + 1 + 1) / 5
    out = fn.solve_conjugate_curve(SQUARE, O, 20, 24, 10.0)
    np.testing.assert_allclose(out, reference_conjugate(SQUARE, O, 20, 24, 10.0, left=False), rtol=0, atol=1e-9)
    assert out.shape != reference_conjugate(SQUARE, O, 20, 24, 10.0, left=True).shape or not np.allclose(
        out, reference_conjugate(SQUARE, O, 20, 24, 10.0, left=True))


@pytest.mark.parametrize("low, high", [(-1.9, 2.5), (-2.5, 2.5), (-2.5, 1.9)])
def test_unwrapping_only_when_angles_lie_beyond_both_bounds(low, high):
    # At step 0 the centre (0, 10) sees an arc of C1 from angle `low` to `high`; only the middle
    # case has angles both above 2.0 and below -2.0.
    a = np.linspace(low, high, 60)
    c1 = np.c_[5 * np.cos(a), 10 + 5 * np.sin(a)]
    out = fn.solve_conjugate_curve(c1, (0.0, 10.0), 0, 4, 100.0)
    np.testing.assert_allclose(out, reference_conjugate(c1, (0.0, 10.0), 0, 4, 100.0), rtol=0, atol=1e-9)


@pytest.mark.parametrize("L1", [0.0, -3.0, 1.0, 200.0])
@pytest.mark.parametrize("num_steps", [360, 7])
def test_dual_arm_without_contact_gives_nan_rows(L1, num_steps):
    out = fn.solve_dual_arm_conjugate_trace(cam(), (40.0, 0.0), L1, 25.0, 0, num_steps)
    assert out.shape == (num_steps, 2) and np.isnan(out).all()


def test_dual_arm_step_counts():
    assert fn.solve_dual_arm_conjugate_trace(cam(), (40.0, 0.0), 30, 25, 0, 0).shape == (0, 2)
    assert fn.solve_dual_arm_conjugate_trace(cam(), (40.0, 0.0), 30, 25, 0, 1).shape == (1, 2)


def test_dual_arm_keeps_the_branch_through_steps_without_contact():
    # An ellipse: the arm reaches it only while its long axis points towards the pivot, and then
    # crosses it twice; the contact nearest the latest one (several steps old) is taken.
    a = np.linspace(0, 2 * np.pi, 2000, endpoint=False)
    c1 = np.c_[25 * np.cos(a), 10 * np.sin(a)]
    out = fn.solve_dual_arm_conjugate_trace(c1, (40.0, 0.0), 22.0, 15.0, 30, 72)
    expected = reference_dual_arm(c1, (40.0, 0.0), 22.0, 15.0, 30, 72)
    gaps = np.isnan(out[:, 0])
    assert gaps.any() and not gaps.all()
    np.testing.assert_array_equal(gaps, np.isnan(expected[:, 0]))
    np.testing.assert_allclose(out[~gaps], expected[~gaps], rtol=0, atol=1e-9)


def test_point_exactly_at_the_arm_length_is_outside():
    # Distances 1, 3 and 1 from the pivot at the origin: the middle point, exactly at L1, is
    # outside, so the arm finds it (inside, it would find nothing).
    c1 = [[1.0, 0.0], [3.0, 0.0], [1.0, 0.5]]
    out = fn.solve_dual_arm_conjugate_trace(c1, (0.0, 0.0), 3.0, 2.0, 0, 1)
    np.testing.assert_array_equal(out, [[2.0, 0.0]])


def test_closing_segment_is_searched():
    # A circle with a gap: the chord across the gap is only there once the path is closed.
    a = np.radians(np.linspace(-170, 170, 341))
    c1 = np.c_[20 * np.cos(a), 20 * np.sin(a)]
    args = ((-40.0, 10.0), 22.0, 22.0, 0, 36)
    out = fn.solve_dual_arm_conjugate_trace(c1, *args)
    np.testing.assert_allclose(out, reference_dual_arm(c1, *args), rtol=0, atol=1e-9, equal_nan=True)
    np.testing.assert_array_equal(out, fn.solve_dual_arm_conjugate_trace(close(c1), *args))
    assert not np.allclose(out, reference_dual_arm(c1, *args, closing=False), equal_nan=True)


def test_nan_point_beside_the_first_contact():
    # At step 0 the path leaves the arm circle between rows 465 and 466 (at 46.57 degrees). A
    # NaN row 466 turns that crossing into a candidate with NaN coordinates, which is no
    # contact: the other crossing is the first contact, and no step is left without a choice.
    c1 = circle()
    c1[466] = NAN
    out = fn.solve_dual_arm_conjugate_trace(c1, (40.0, 0.0), 30.0, 25.0, 0)
    assert out.shape == (360, 2) and np.isfinite(out).all()
    thetas = np.linspace(0, 2 * np.pi, 360, endpoint=False)
    pivots = np.c_[40 * np.cos(thetas), -40 * np.sin(thetas)]
    np.testing.assert_allclose(np.hypot(*(out - pivots).T), 25.0, rtol=1e-12)
    # Every contact is a crossing of the clean circle: P2 lies on one of the two branches.
    turn = np.arccos((40**2 + 30**2 - 20**2) / (2 * 40 * 30))
    to_origin = np.arctan2(-pivots[:, 1], -pivots[:, 0])
    branch = [pivots + 25.0 * np.c_[np.cos(to_origin + s * turn), np.sin(to_origin + s * turn)] for s in (1, -1)]
    near = np.minimum(np.hypot(*(out - branch[0]).T), np.hypot(*(out - branch[1]).T))
    assert np.all(near < 1e-5)


# ---------------------------------------------------------------- errors


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: fn.solve_conjugate_curve(np.zeros((5, 3)), (1, 2), 0), ValueError),
        (lambda: fn.solve_conjugate_curve(np.zeros(6), (1, 2), 0), ValueError),
        (lambda: fn.solve_conjugate_curve(np.zeros((0, 2)), (1, 2), 0), IndexError),
        (lambda: fn.solve_conjugate_curve(cam(), (1,), 0), IndexError),
        (lambda: fn.solve_conjugate_curve(cam(), (1, 2), 0, -1), ValueError),
        (lambda: fn.solve_conjugate_curve(cam(), (1, 2), 0, 2.0), TypeError),
        (lambda: fn.solve_conjugate_curve([["a", "b"]], (1, 2), 0), TypeError),
        (lambda: fn.solve_dual_arm_conjugate_trace(np.zeros((5, 3)), (1, 2), 3, 4, 0), ValueError),
        (lambda: fn.solve_dual_arm_conjugate_trace([1.0, 2.0], (1, 2), 3, 4, 0), ValueError),
        (lambda: fn.solve_dual_arm_conjugate_trace([], (1, 2), 3, 4, 0), ValueError),
        (lambda: fn.solve_dual_arm_conjugate_trace(np.zeros((0, 2)), (1, 2), 3, 4, 0), IndexError),
        (lambda: fn.solve_dual_arm_conjugate_trace(cam(), [5.0], 3, 4, 0), IndexError),
        (lambda: fn.solve_dual_arm_conjugate_trace(cam(), (1, 2), 3, 4, 0, -1), ValueError),
        (lambda: fn.solve_dual_arm_conjugate_trace(cam(), (1, 2), 3, 4, 0, 2.0), TypeError),
        (lambda: fn.solve_dual_arm_conjugate_trace(cam(), (1, 2), 3, 4), TypeError),
        (lambda: fn.solve_conjugate_curve(cam(), (1, 2), 0, nsteps=3), TypeError),
    ],
)
def test_failures_are_the_runtimes_own_errors(call, error):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is not RuntimeError


@pytest.mark.parametrize("solve", [
    lambda c1, o, steps=360: fn.solve_conjugate_curve(c1, o, 10, steps),
    lambda c1, o, steps=360: fn.solve_dual_arm_conjugate_trace(c1, o, 30, 25, 10, steps),
], ids=["envelope", "dual arm"])
@pytest.mark.parametrize(
    "args, error, text",
    [
        ((cam(), (1,)), IndexError, "O_coords must hold two values (x, y), got 1"),
        ((cam(), np.array([5.0])), IndexError, "O_coords must hold two values (x, y), got 1"),
        ((cam(), []), IndexError, "O_coords must hold two values (x, y), got 0"),
        ((np.zeros((0, 2)), (1, 2)), IndexError, "c1_points must hold at least one point, got an array of shape (0, 2)"),
        ((cam(), (1, 2), -1), ValueError, "num_steps must not be negative, got -1"),
    ],
)
def test_failures_name_the_argument(solve, args, error, text):
    with pytest.raises(error) as info:
        solve(*args)
    assert type(info.value) is error and str(info.value) == text


def test_keywords_and_defaults():
    c1 = cam(720)
    np.testing.assert_array_equal(
        fn.solve_conjugate_curve(c1_points=c1, O_coords=[-50, 0], angle_deg=5),
        fn.solve_conjugate_curve(c1, [-50, 0], 5, 360, 2.0),
    )
    np.testing.assert_array_equal(
        fn.solve_dual_arm_conjugate_trace(c1_points=c1, O_coords=(40, 0), L1=28, L2=20, angle_deg=5),
        fn.solve_dual_arm_conjugate_trace(c1, (40, 0), 28, 20, 5, 360),
    )
