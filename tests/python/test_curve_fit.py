"""Closed-curve fits by Fourier series and polynomials, standard curve data and the equation text."""
import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

import library.function as F
from support.references import cam_contour, fourier_matrix, render_fit

RankWarning = np.exceptions.RankWarning
quiet_rank = pytest.mark.filterwarnings("ignore::numpy.exceptions.RankWarning")

NO_FIT = "无法找到合适的拟合方案"


def order_of(record):
    equation = record["equation"]
    return equation["n_harmonics"] if record["method"] == "fourier" else equation["degree"]


CAM_360 = cam_contour(360, noise=0.002)


@quiet_rank
@pytest.mark.parametrize("method", ["fourier", "polynomial"])
@pytest.mark.parametrize("threshold", [10, 1, 0.1, 0.02, 0.005, 1e-3, 1e-6, -1])
def test_fits_match_the_numpy_rendering(method, threshold, capsys):
    before = CAM_360.copy()
    record = F.fit_cam_curve(CAM_360, threshold, method)
    want, warned = render_fit(CAM_360, threshold, method)
    assert order_of(record) == want["order"]
    assert record["max_error"] == pytest.approx(want["max"], rel=1e-9)
    assert record["mean_error"] == pytest.approx(want["mean"], rel=1e-9)
    if method == "fourier":
        assert_allclose(record["equation"]["coeffs_x"], want["cx"], rtol=0, atol=1e-9)
        assert_allclose(record["equation"]["coeffs_y"], want["cy"], rtol=0, atol=1e-9)
    assert_allclose(record["fit_function"](want["t"]), want["fitted"], rtol=0, atol=1e-9)
    out = capsys.readouterr().out
    if warned:
        assert out == f"警告：未能达到目标误差 {threshold}，当前最佳误差：{record['max_error']:.6f}\n"
    else:
        assert out == ""
    assert_array_equal(CAM_360, before)


@quiet_rank
@pytest.mark.parametrize("method", ["fourier", "polynomial"])
def test_record_layout(method):
    record = F.fit_cam_curve(CAM_360, 0.05, method)
    assert list(record) == ["equation", "max_error", "mean_error", "fit_function", "method"]
    order_key = "n_harmonics" if method == "fourier" else "degree"
    assert list(record["equation"]) == ["coeffs_x", "coeffs_y", order_key]
    assert record["method"] == method
    assert type(record["max_error"]) is np.float64 and type(record["mean_error"]) is np.float64
    assert type(record["equation"][order_key]) is int
    for key in ("coeffs_x", "coeffs_y"):
        coeffs = record["equation"][key]
        assert type(coeffs) is np.ndarray and coeffs.dtype == np.float64 and coeffs.ndim == 1
        width = 2 * record["equation"][order_key] + 1 if method == "fourier" else record["equation"][order_key] + 1
        assert coeffs.shape == (width,)


# ---------------------------------------------------------------- exact answers


@pytest.mark.parametrize("n, r, cx, cy", [(4, 1.0, 0.0, 0.0), (7, 5.0, 2.0, -3.0), (360, 100.0, 10.0, 20.0)])
def test_a_circle_is_one_harmonic(n, r, cx, cy, capsys):
    angles = 2 * np.pi * np.arange(n) / n
    circle = np.column_stack((cx + r * np.cos(angles), cy + r * np.sin(angles)))
    record = F.fit_cam_curve(circle)
    assert record["equation"]["n_harmonics"] == 1
    assert_allclose(record["equation"]["coeffs_x"], [cx, r, 0], atol=1e-12 * r)
    assert_allclose(record["equation"]["coeffs_y"], [cy, 0, r], atol=1e-12 * r)
    assert record["max_error"] < 1e-12 * r
    assert capsys.readouterr().out == ""


def test_a_cubic_is_degree_three():
    t = np.arange(12) / 11
    record = F.fit_cam_curve(np.column_stack((t**2, t**3 + 1)), 1e-9, "polynomial")
    assert record["equation"]["degree"] == 3
    assert_allclose(record["equation"]["coeffs_x"], [0, 1, 0, 0], atol=1e-9)
    assert_allclose(record["equation"]["coeffs_y"], [1, 0, 0, 1], atol=1e-9)


@quiet_rank
@pytest.mark.parametrize(
    "method, n, order",
    [
        ("fourier", 4, 1),
        ("fourier", 79, 19),
        ("fourier", 100, 20),
        ("polynomial", 6, 2),
        ("polynomial", 89, 29),
        ("polynomial", 100, 30),
    ],
)
def test_orders_tried(method, n, order, capsys):
    points = cam_contour(n, noise=0.01, seed=n)
    record = F.fit_cam_curve(points, -1, method)
    assert order_of(record) == order
    assert capsys.readouterr().out == f"警告：未能达到目标误差 -1，当前最佳误差：{record['max_error']:.6f}\n"


@pytest.mark.parametrize("threshold, text", [(-0.5, "-0.5"), (np.float64(-2.5), "-2.5"), (-3, "-3")])
def test_warning_writes_the_threshold_as_the_runtime_does(threshold, text, capsys):
    record = F._fourier_fit(cam_contour(20), threshold)
    assert record["equation"]["n_harmonics"] == 5
    assert capsys.readouterr().out == f"警告：未能达到目标误差 {text}，当前最佳误差：{record['max_error']:.6f}\n"


@quiet_rank
@pytest.mark.parametrize("method", ["fourier", "polynomial"])
def test_a_threshold_equal_to_an_orders_error_is_met_there(method, capsys):
    loose = F.fit_cam_curve(CAM_360, 0.05, method)
    order, error = order_of(loose), loose["max_error"]
    assert order > (1 if method == "fourier" else 2)
    exact = F.fit_cam_curve(CAM_360, error, method)
    assert order_of(exact) == order and exact["max_error"] == error
    below = F.fit_cam_curve(CAM_360, float(np.nextafter(error, -np.inf)), method)
    assert order_of(below) > order
    assert capsys.readouterr().out == ""


def test_the_last_order_is_kept_even_when_an_earlier_one_was_better(capsys):
    # Noise alone: with this draw harmonic count 6 fits best, and 10, the last, comes back.
    points = np.random.default_rng(0).normal(0, 1, (40, 2))
    errors = [render_fit(points, -1, "fourier")[0]["max"]]
    record = F._fourier_fit(points, -1)
    assert record["equation"]["n_harmonics"] == 10
    best = F._fourier_fit(points[:40], 1.9)
    assert best["equation"]["n_harmonics"] == 6 and best["max_error"] < record["max_error"]
    assert record["max_error"] == pytest.approx(errors[0], rel=1e-9)
    assert capsys.readouterr().out.startswith("警告：")


def raise_linalg(*args, **kwargs):
    raise np.linalg.LinAlgError("SVD did not converge in Linear Least Squares")


@pytest.mark.parametrize(
    "replace, op",
    [
        (lambda monkeypatch: monkeypatch.setattr(F, "_build_fourier_matrix", raise_linalg), "_fourier_fit"),
        (lambda monkeypatch: monkeypatch.setattr(F, "_build_fourier_matrix",
                                                 lambda t, k: np.full((len(t), 2 * k + 1), np.nan)), "_fourier_fit"),
        (lambda monkeypatch: monkeypatch.setattr(np.linalg, "lstsq", raise_linalg), "_polynomial_fit"),
    ],
)
def test_every_order_abandoned(replace, op, monkeypatch, capsys):
    replace(monkeypatch)
    with pytest.raises(RuntimeError) as info:
        getattr(F, op)(cam_contour(40), 0.01)
    assert str(info.value) == f"Error in '{op}': \n {NO_FIT}"
    assert capsys.readouterr().out == ""


def test_a_solver_failure_at_some_orders_only_skips_them(monkeypatch, capsys):
    real = np.linalg.lstsq

    def fails_at_odd_degrees(a, b, rcond=None):
        if a.shape[1] % 2 == 0:
            raise_linalg()
        return real(a, b, rcond)

    monkeypatch.setattr(np.linalg, "lstsq", fails_at_odd_degrees)
    record = F._polynomial_fit(cam_contour(30), -1)
    assert record["equation"]["degree"] == 10
    # Columns beyond the first three NaN: harmonics 2 and up fail, harmonic 1 stands.
    monkeypatch.setattr(np.linalg, "lstsq", real)
    original = F._build_fourier_matrix

    def spoiled(t, k):
        A = original(t, k)
        A[:, 3:] = np.nan
        return A

    monkeypatch.setattr(F, "_build_fourier_matrix", spoiled)
    assert F._fourier_fit(cam_contour(40), -1)["equation"]["n_harmonics"] == 1
    capsys.readouterr()


@quiet_rank
@pytest.mark.parametrize("n", [6, 7, 13, 100, 360, 1001])
@pytest.mark.parametrize("threshold", [0.5, -1])
def test_polynomial_coefficients_are_polyfits_own(n, threshold, capsys):
    points = cam_contour(n, noise=0.01, seed=n)
    t = np.linspace(0, 1, n)
    record = F._polynomial_fit(points, threshold)
    degree = record["equation"]["degree"]
    assert_array_equal(record["equation"]["coeffs_x"], np.polyfit(t, points[:, 0], degree))
    assert_array_equal(record["equation"]["coeffs_y"], np.polyfit(t, points[:, 1], degree))
    capsys.readouterr()


def test_rank_warnings_come_through_pythons_warnings():
    with pytest.warns(RankWarning):
        F._polynomial_fit(cam_contour(100), -1)


@pytest.mark.parametrize("method", ["Fourier", "POLYNOMIAL", None, b"fourier"])
def test_unknown_method_is_an_unwrapped_value_error(method, capsys):
    with pytest.raises(ValueError) as info:
        F.fit_cam_curve(CAM_360, 0.01, method)
    assert type(info.value) is ValueError
    assert str(info.value) == "method 必须是 'fourier' 或 'polynomial'"
    assert capsys.readouterr().out == ""


def test_dispatch_goes_through_the_module(monkeypatch):
    calls = []
    monkeypatch.setattr(F, "_fourier_fit", lambda p, t: calls.append(("fourier", t)) or "F")
    monkeypatch.setattr(F, "_polynomial_fit", lambda p, t: calls.append(("polynomial", t)) or "P")
    assert F.fit_cam_curve(CAM_360) == "F"
    assert F.fit_cam_curve(points=CAM_360, method=np.str_("polynomial"), max_error_threshold=2) == "P"
    assert calls == [("fourier", 0.01), ("polynomial", 2)]


@pytest.mark.parametrize(
    "op, args, context",
    [
        ("_fourier_fit", (CAM_360, "0.1"), TypeError),
        ("_polynomial_fit", (CAM_360, "0.1"), TypeError),
        ("_fourier_fit", ([1, 2, 3, 4, 5],), IndexError),
        ("_fourier_fit", (CAM_360[:, :1],), IndexError),
        ("_polynomial_fit", ([["a", "b"]] * 8,), TypeError),
    ],
)
def test_bad_input_fails_wrapped(op, args, context):
    args = args + (0.01,) * (2 - len(args))
    with pytest.raises(RuntimeError) as info:
        getattr(F, op)(*args)
    assert str(info.value).startswith(f"Error in '{op}': \n ")
    assert isinstance(info.value.__context__, context)


@pytest.mark.parametrize("op, n", [("_fourier_fit", 3), ("_polynomial_fit", 5)])
def test_too_few_points_called_directly(op, n, capsys):
    with pytest.raises(RuntimeError) as info:
        getattr(F, op)(cam_contour(n), -1)
    assert str(info.value) == f"Error in '{op}': \n {NO_FIT}"
    assert info.value.__cause__ is None and capsys.readouterr().out == ""


def test_through_fit_cam_curve_failures_keep_their_fit_prefix(monkeypatch):
    monkeypatch.setattr(np.linalg, "lstsq", raise_linalg)
    with pytest.raises(RuntimeError, match=rf"^Error in '_polynomial_fit': \n {NO_FIT}$"):
        F.fit_cam_curve(CAM_360, 0.01, "polynomial")


@pytest.mark.parametrize(
    "points, threshold, method, error, text",
    [
        (CAM_360[:, :1], 0.01, "fourier", ValueError, "points 必须是 (n, 2) 的点数组，实际形状为 (360, 1)"),
        (CAM_360[:, 0], 0.01, "polynomial", ValueError, "points 必须是 (n, 2) 的点数组，实际形状为 (360,)"),
        (CAM_360 + 0j, 0.01, "fourier", TypeError, "points must hold real numbers, not complex128"),
        (CAM_360, None, "fourier", TypeError, "max_error_threshold 必须是实数，实际为 NoneType"),
        (CAM_360, "0.1", "polynomial", TypeError, "max_error_threshold 必须是实数，实际为 str"),
        # Comparable with a float, but the comparison has no single truth value.
        (CAM_360, [1, 2], "fourier", TypeError, "max_error_threshold 必须是实数，实际为 list"),
        (CAM_360, [], "polynomial", TypeError, "max_error_threshold 必须是实数，实际为 list"),
        (CAM_360, np.array([0.1, 0.2]), "polynomial", TypeError, "max_error_threshold 必须是实数，实际为 numpy.ndarray"),
        (CAM_360[:3], 0.01, "fourier", ValueError, "fourier 拟合至少需要 4 个点，实际只有 3 个"),
        (CAM_360[:5], 0.01, "polynomial", ValueError, "polynomial 拟合至少需要 6 个点，实际只有 5 个"),
        (CAM_360[:, :1], None, "Fourier", ValueError, "method 必须是 'fourier' 或 'polynomial'"),  # method first
    ],
)
def test_unusable_input_is_refused_in_the_callers_terms(points, threshold, method, error, text, capsys):
    with pytest.raises(error) as info:
        F.fit_cam_curve(points, threshold, method)
    assert type(info.value) is error and str(info.value) == text
    assert capsys.readouterr().out == ""


# ---------------------------------------------------------------- fit_function


@quiet_rank
def test_fit_functions_evaluate_the_equation_anywhere():
    fourier = F.fit_cam_curve(CAM_360, 1e-3)
    t = np.linspace(-7, 20, 61)
    K = fourier["equation"]["n_harmonics"]
    A = fourier_matrix(t, K)
    want = np.column_stack((A @ fourier["equation"]["coeffs_x"], A @ fourier["equation"]["coeffs_y"]))
    assert_allclose(fourier["fit_function"](t), want, rtol=0, atol=1e-12)
    assert_allclose(fourier["fit_function"](t_eval=list(t)), want, rtol=0, atol=1e-12)
    # One turn repeats.
    assert_allclose(fourier["fit_function"](t + 2 * np.pi), want, rtol=0, atol=1e-9)

    poly = F.fit_cam_curve(CAM_360, 0.05, "polynomial")
    s = np.linspace(-0.5, 1.5, 41)
    want = np.column_stack((np.polyval(poly["equation"]["coeffs_x"], s), np.polyval(poly["equation"]["coeffs_y"], s)))
    assert_array_equal(poly["fit_function"](s), want)
    assert_array_equal(poly["fit_function"](tuple(s)), want)


@quiet_rank
@pytest.mark.parametrize("method, constant", [("fourier", 0), ("polynomial", -1)])
def test_fit_function_reads_the_coefficients_at_call_time(method, constant):
    record = F.fit_cam_curve(CAM_360, 0.05, method)
    t = np.array([0.0, 0.3, 1.0])
    before = record["fit_function"](t)
    record["equation"]["coeffs_x"][constant] += 5
    record["equation"]["coeffs_y"][constant] -= 1
    assert_allclose(record["fit_function"](t), before + [5, -1], rtol=0, atol=1e-12)


def test_a_replaced_basis_builder_is_used(monkeypatch):
    original = F._build_fourier_matrix
    calls = []

    def doubled(t, n_harmonics):
        calls.append(n_harmonics)
        return 2 * original(t, n_harmonics)

    monkeypatch.setattr(F, "_build_fourier_matrix", doubled)
    record = F._fourier_fit(cam_contour(60), 1e-3)
    assert calls and all(type(k) is int for k in calls)
    monkeypatch.setattr(F, "_build_fourier_matrix", original)
    plain = F._fourier_fit(cam_contour(60), 1e-3)
    # The basis doubled, the coefficients halve; the fitted curve is the same.
    assert_allclose(record["equation"]["coeffs_x"], plain["equation"]["coeffs_x"] / 2, atol=1e-12)
    t = np.linspace(0, 1, 5)
    want = plain["fit_function"](t)
    monkeypatch.setattr(F, "_build_fourier_matrix", doubled)
    calls.clear()
    assert_allclose(record["fit_function"](t), want, atol=1e-9)
    assert calls == [record["equation"]["n_harmonics"]]


def test_basis_builder():
    t = np.array([0, np.pi / 2, 1.0])
    A = F._build_fourier_matrix(t, 2)
    assert A.shape == (3, 5) and A.dtype == np.float64
    assert_allclose(A, fourier_matrix(t, 2), rtol=0, atol=1e-15)
    assert_array_equal(F._build_fourier_matrix(t=[1, 2], n_harmonics=0), [[1.0], [1.0]])
    assert F._build_fourier_matrix(np.zeros(0), 3).shape == (0, 7)
    for bad, error in ((2.0, TypeError), (-1, ValueError), ("2", TypeError)):
        with pytest.raises(error):
            F._build_fourier_matrix(t, bad)
    with pytest.raises(ValueError):
        F._build_fourier_matrix(np.zeros((2, 2)), 1)


# ---------------------------------------------------------------- standard curve data


@quiet_rank
def test_standard_curve_grids():
    fourier = F.fit_cam_curve(CAM_360, 0.01)
    data = F.generate_standard_curve_data(fourier)
    assert data.shape == (100, 2) and data.dtype == np.float64
    assert_array_equal(data, fourier["fit_function"](np.linspace(0, 2 * np.pi, 100, endpoint=False)))
    poly = F.fit_cam_curve(CAM_360, 0.05, "polynomial")
    data = F.generate_standard_curve_data(poly, 40)
    grid = np.linspace(0, 1, 40, endpoint=False)
    assert grid[-1] < 1  # 1 itself is not sampled
    assert_array_equal(data, poly["fit_function"](grid))
    assert F.generate_standard_curve_data(poly, num_points=0).shape == (0, 2)


class Recording(dict):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.read = []

    def __getitem__(self, key):
        self.read.append(key)
        return super().__getitem__(key)


def test_standard_curve_reads_method_first_and_samples_other_methods_on_zero_to_one():
    grids = []
    record = Recording(method="spline", fit_function=lambda t: grids.append(t) or "done")
    assert F.generate_standard_curve_data(record, 4) == "done"
    assert record.read == ["method", "fit_function"]
    assert_array_equal(grids[0], [0, 0.25, 0.5, 0.75])


@pytest.mark.parametrize(
    "record, num_points, text",
    [
        ({"method": "fourier"}, 10, "'fit_function'"),
        ({"fit_function": abs}, 10, "'method'"),
        ({"method": "fourier", "fit_function": abs}, -1, "Number of samples, -1, must be non-negative."),
        ({"method": "fourier", "fit_function": abs}, 2.0, None),
    ],
)
def test_standard_curve_failures(record, num_points, text):
    with pytest.raises(RuntimeError) as info:
        F.generate_standard_curve_data(record, num_points)
    message = str(info.value)
    assert message.startswith("Error in 'generate_standard_curve_data': \n ")
    if text is not None:
        assert message == "Error in 'generate_standard_curve_data': \n " + text


# ---------------------------------------------------------------- the equation text

RULE = "=" * 60
HEAD = [RULE, "拟合曲线方程:", RULE]
FOURIER_HEAD = ["傅里叶级数形式 (参数方程, t ∈ [0, 2π]):", "", "X(t) = a₀ + Σ(aₖcos(kt) + bₖsin(kt))",
                "Y(t) = c₀ + Σ(cₖcos(kt) + dₖsin(kt))", "", "具体系数:", ""]


def tail(max_error="0.001235", mean_error="0.000400"):
    return ["", f"最大误差: {max_error}", f"平均误差: {mean_error}", RULE]


def fourier_record(cx, cy, n, **extra):
    return {"equation": {"coeffs_x": cx, "coeffs_y": cy, "n_harmonics": n}, "max_error": np.float64(0.00123456),
            "mean_error": 0.0004, "method": "fourier", **extra}


def polynomial_record(cx, cy, degree):
    return {"equation": {"coeffs_x": cx, "coeffs_y": cy, "degree": degree}, "max_error": np.float64(0.00123456),
            "mean_error": 0.0004, "method": "polynomial"}


@pytest.mark.parametrize(
    "record, lines",
    [
        (
            fourier_record([40, 2.5, -0.125], np.array([-3.0, 0.0, 1e-9]), 1),
            HEAD + FOURIER_HEAD + ["X(t) = 40.000000 + 2.500000*cos(1*t) - 0.125000*sin(1*t)", "",
                                   "Y(t) = -3.000000 + 0.000000*cos(1*t) + 0.000000*sin(1*t)", "", "谐波数: 1"] + tail(),
        ),
        (
            # -0.0 counts as non-negative and keeps its sign; a tiny negative is " - 0.000000";
            # NaN first is written as it is, later after " - ". Elements past 2 n + 1 are not read.
            fourier_record(np.array([np.nan, -0.0, -4e-7, np.nan, 1.0, 99.0]), [1.25, -1, 2, 0.5, -0.5], np.int64(2)),
            HEAD + FOURIER_HEAD
            + ["X(t) = nan + -0.000000*cos(1*t) - 0.000000*sin(1*t) - nan*cos(2*t) + 1.000000*sin(2*t)", "",
               "Y(t) = 1.250000 - 1.000000*cos(1*t) + 2.000000*sin(1*t) + 0.500000*cos(2*t) - 0.500000*sin(2*t)", "",
               "谐波数: 2"] + tail(),
        ),
        (
            fourier_record([40.0, 7.0], [-2.0], 0),
            HEAD + FOURIER_HEAD + ["X(t) = 40.000000", "", "Y(t) = -2.000000", "", "谐波数: 0"] + tail(),
        ),
        (
            polynomial_record([1.5, -2, 0.25], np.array([-1.5, 0.0, -0.0]), 2),
            HEAD + ["多项式参数方程形式 (t ∈ [0, 1]):", "", "X(t) = 1.500000*t^2 - 2.000000*t + 0.250000", "",
                    "Y(t) = -1.500000*t^2 + 0.000000*t + -0.000000", "", "多项式度数: 2"] + tail(),
        ),
        (
            polynomial_record([3, -1], [np.nan, np.nan], 1),
            HEAD + ["多项式参数方程形式 (t ∈ [0, 1]):", "", "X(t) = 3.000000*t - 1.000000", "",
                    "Y(t) = nan*t - nan", "", "多项式度数: 1"] + tail(),
        ),
        (
            # More coefficients than the degree has terms: the powers go on below zero.
            polynomial_record([1, 2, 3], [0.5], 1),
            HEAD + ["多项式参数方程形式 (t ∈ [0, 1]):", "", "X(t) = 1.000000*t + 2.000000 + 3.000000*t^-1", "",
                    "Y(t) = 0.500000*t", "", "多项式度数: 1"] + tail(),
        ),
        (
            {"method": "spline", "max_error": 1, "mean_error": np.float32(0.5)},
            HEAD + tail("1.000000", "0.500000"),
        ),
        (
            {"method": None, "max_error": -0.0, "mean_error": float("inf")},
            HEAD + tail("-0.000000", "inf"),
        ),
    ],
)
def test_equation_texts(record, lines):
    text = F.print_equation(record)
    assert text == "\n".join(lines)


@quiet_rank
@pytest.mark.parametrize("method, count", [("fourier", 19), ("polynomial", 14)])
def test_equation_texts_of_real_fits(method, count, capsys):
    record = F.fit_cam_curve(CAM_360, 0.05, method)
    text = F.print_equation(result=record)
    lines = text.split("\n")
    assert len(lines) == count and not text.endswith("\n")
    assert lines[0] == lines[2] == lines[-1] == RULE
    assert lines[-3] == f"最大误差: {record['max_error']:.6f}"
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize(
    "record, context",
    [
        ({"max_error": 1, "mean_error": 1}, KeyError),
        ({"method": "fourier", "max_error": 1, "mean_error": 1}, KeyError),
        (fourier_record([1, 2, 3], [1, 2], 1), IndexError),
        (fourier_record(np.array([1.0, 2, 3, 4]), [1, 2, 3, 4, 5], 2), IndexError),
        (fourier_record([1, 2, 3], [1, 2, 3], 1.0), TypeError),
        (polynomial_record([1, 2], [1, 2], None), TypeError),
        ({"method": "polynomial", "equation": {"coeffs_x": [1], "coeffs_y": [1]}, "max_error": 1, "mean_error": 1},
         KeyError),
        ({"method": "spline", "max_error": "x", "mean_error": 1}, ValueError),
        ({"method": "spline", "max_error": 1}, KeyError),
    ],
)
def test_equation_failures_are_wrapped(record, context):
    with pytest.raises(RuntimeError) as info:
        F.print_equation(record)
    assert str(info.value).startswith("Error in 'print_equation': \n ")
    assert type(info.value.__context__) is context


def test_argument_errors_are_not_wrapped():
    for call in (lambda: F.print_equation(), lambda: F.fit_cam_curve(), lambda: F._fourier_fit(CAM_360),
                 lambda: F.generate_standard_curve_data({}, 1, 2), lambda: F._build_fourier_matrix([1]),
                 lambda: F.fit_cam_curve(CAM_360)["fit_function"]()):
        with pytest.raises(TypeError):
            call()
