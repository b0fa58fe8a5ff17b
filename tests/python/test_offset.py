"""Contour offset along the normals and along rays from a centre."""
import numpy as np
import pytest
from scipy.interpolate import UnivariateSpline

import library.function as fn

OPS = ["generate_contour_points", "generate_polar_contour_points"]


def circle(n, radius=10.0, clockwise=True, centre=(0.0, 0.0), closed=False):
    """n points of a circle starting at angle 0; with `closed` the first point is repeated last."""
    a = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    if clockwise:
        a = -a
    pts = np.c_[centre[0] + radius * np.cos(a), centre[1] + radius * np.sin(a)]
    return np.vstack([pts, pts[:1]]) if closed else pts


def radii(pts, centre=(0.0, 0.0)):
    return np.hypot(pts[:, 0] - centre[0], pts[:, 1] - centre[1])


# ---------------------------------------------------------------- distance 0


@pytest.mark.parametrize("op", OPS)
@pytest.mark.parametrize("zero", [0, 0.0, -0.0, np.float64(0), False])
@pytest.mark.parametrize("points", [circle(360), "not points", [[1, 2]], np.zeros(3)])
def test_zero_distance_returns_the_callers_object(op, zero, points):
    assert getattr(fn, op)(points, zero) is points
    assert getattr(fn, op)(points, contour_distance=zero, point_spacing=0) is points


@pytest.mark.parametrize("op", OPS)
def test_zero_test_stands_before_the_wrapper(op):
    with pytest.raises(ValueError, match="truth value of an array"):
        getattr(fn, op)(circle(360), np.array([0.0, 1.0]))


# ---------------------------------------------------------------- the normal offset


@pytest.mark.parametrize(
    "clockwise, distance, radius",
    [(True, -2, 12.0), (False, -2, 8.0), (True, 2, 8.0), (False, 2, 12.0)],
)
def test_circle_offset_is_a_circle(clockwise, distance, radius):
    pts = circle(360, clockwise=clockwise)
    before = pts.copy()
    out = fn.generate_contour_points(pts, distance, 0.01)
    assert out.shape == (101, 2) and out.dtype == np.float64
    # Every row, the two at the seam included, lies on the exact offset.
    np.testing.assert_allclose(radii(out), radius, atol=1e-7)
    # Rows 0 and 100 are both the offset of the first input point; the direction of travel is kept.
    np.testing.assert_allclose(out[0], [radius, 0.0], atol=1e-7)
    np.testing.assert_allclose(out[100], [radius, 0.0], atol=1e-7)
    step = np.angle(out[2, 0] + 1j * out[2, 1]) - np.angle(out[1, 0] + 1j * out[1, 1])
    assert (step < 0) == clockwise
    np.testing.assert_array_equal(pts, before)


def test_contour_already_closed_as_the_program_generator_passes_it():
    # The first point goes in twice more; the seam rows still lie on the exact offset (a
    # one-sided difference there would leave them about 1e-3 inside).
    out = fn.generate_contour_points(circle(3600, closed=True), -2, 0.01)
    assert out.shape == (101, 2)
    np.testing.assert_allclose(radii(out), 12.0, atol=1e-6)


def test_seam_normal_on_an_ellipse():
    # Samples symmetric about the X axis at the seam: the offset there is exactly on the axis.
    a = np.linspace(0, 2 * np.pi, 200, endpoint=False)
    pts = np.c_[30 * np.cos(a), -12 * np.sin(a)]  # clockwise
    for spacing in (0.01, 0.001):
        out = fn.generate_contour_points(pts, contour_distance=-5, point_spacing=spacing)
        np.testing.assert_allclose(out[[0, -1]], [[35.0, 0.0], [35.0, 0.0]], atol=1e-9)


# ---------------------------------------------------------------- the radial offset


@pytest.mark.parametrize("clockwise", [True, False])
@pytest.mark.parametrize("distance, radius", [(2, 12.0), (-3, 7.0)])
def test_polar_offset_of_a_circle_about_its_centre(clockwise, distance, radius):
    out = fn.generate_polar_contour_points(circle(360, clockwise=clockwise), distance)
    assert out.shape == (101, 2)
    np.testing.assert_allclose(radii(out), radius, atol=1e-7)
    centre = (3.0, -2.0)
    out = fn.generate_polar_contour_points(
        circle(360, clockwise=clockwise, centre=centre), distance, 0.01, center_point=centre
    )
    np.testing.assert_allclose(radii(out, centre), radius, atol=1e-7)


def test_polar_offset_moves_along_rays_not_normals():
    # A square about an off-centre point: each row moves by exactly 1 along the ray from that point.
    square = np.array([[1.0, 1.0], [1.0, -1.0], [-1.0, -1.0], [-1.0, 1.0]])
    base = fn.generate_polar_contour_points(square, 1e-300, 0.05)  # the resampled contour itself
    out = fn.generate_polar_contour_points(square, 1.0, 0.05, (0.5, 0.25))
    ray = base - [0.5, 0.25]
    np.testing.assert_allclose(out - base, ray / np.hypot(ray[:, 0], ray[:, 1])[:, None], atol=1e-12)


# ---------------------------------------------------------------- sample counts


@pytest.mark.parametrize("op", OPS)
@pytest.mark.parametrize("spacing, rows", [(0.01, 101), (0.03, 34), (0.001, 1001), (0.5, 3), (1, 2)])
@pytest.mark.parametrize("radius", [0.01, 10.0, 5000.0])
def test_row_count_is_set_by_the_parameter_step_alone(op, spacing, rows, radius):
    out = getattr(fn, op)(circle(50, radius=radius), radius / 10, spacing)
    assert out.shape == (rows, 2)


def test_polar_offset_with_a_step_above_one_gives_the_first_point_only():
    out = fn.generate_polar_contour_points(circle(50), 2, 1.5)
    np.testing.assert_allclose(out, [[12.0, 0.0]], atol=1e-12)


# ---------------------------------------------------------------- errors


@pytest.mark.parametrize("op", OPS)
@pytest.mark.parametrize(
    "points, spacing, text",
    [
        (circle(360), 0, "point_spacing must be above 0, got 0"),
        (circle(360), -0.01, "point_spacing must be above 0, got -0.01"),
        (circle(360), -2.0, "point_spacing must be above 0, got -2.0"),
        (circle(360), float("nan"), "point_spacing must be above 0, got nan"),
        (circle(360), 1e-12, "too large"),
        (circle(360), "0.01", "must be real number"),
        (np.zeros((0, 2)), 0.01, "points holds no row"),
        (np.arange(4.0), 0.01, "too many indices"),
        (np.arange(4.0).reshape(4, 1), 0.01, "out of bounds"),
    ],
)
def test_bad_input_is_a_wrapped_error(op, points, spacing, text):
    with pytest.raises(RuntimeError) as info:
        getattr(fn, op)(points, 1.0, spacing)
    message = str(info.value)
    assert message.startswith(f"Error in '{op}': \n ")
    assert text in message
    assert info.value.__cause__ is None and info.value.__context__ is not None


@pytest.mark.parametrize("op", OPS)
@pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf])
def test_non_finite_rows_are_refused_before_the_spline_fit(op, value):
    # The fit spread one such row in 400 over a hundred rows of the result, without an error.
    points = circle(400)
    points[123, 1] = value
    with pytest.raises(RuntimeError) as info:
        getattr(fn, op)(points, 1.0)
    text = f"points must be finite numbers; row 123 is ({float(points[123, 0])!r}, {value!r})"
    assert str(info.value) == f"Error in '{op}': \n {text}"
    with pytest.raises(RuntimeError) as smoothing:
        fn.smooth_curve(points, 0.1)
    assert str(smoothing.value) == f"Error in 'smooth_curve': \n {text}"


@pytest.mark.parametrize("op", OPS)
@pytest.mark.parametrize("rows", [1, 2])
def test_too_few_rows_fail_with_the_spline_fits_own_error(op, rows):
    with pytest.raises(RuntimeError) as info:
        getattr(fn, op)(circle(3)[:rows], 1.0)
    with pytest.raises(Exception) as direct:
        x = np.append(circle(3)[:rows, 0], 10.0)
        UnivariateSpline(np.linspace(0, 1, rows + 1), x, s=0, k=3)
    context = info.value.__context__
    assert type(context) is type(direct.value)
    assert str(info.value) == f"Error in '{op}': \n {direct.value}"


def test_single_sample_has_no_normal():
    with pytest.raises(RuntimeError, match="too small to calculate a numerical gradient"):
        fn.generate_contour_points(circle(50), 2, 1.5)


def test_spline_is_looked_up_at_call_time(monkeypatch):
    calls = []
    original = fn.UnivariateSpline

    def spy(*args, **kwargs):
        calls.append(kwargs)
        return original(*args, **kwargs)

    monkeypatch.setattr(fn, "UnivariateSpline", spy)
    fn.generate_contour_points(circle(20), 1.0)
    assert calls == [{"s": 0, "k": 3}, {"s": 0, "k": 3}]
