"""Correction of a closed contour by an error data file: the reader, the closed spline
resampling, normals, the error picked for an angle and the whole chain."""
import numpy as np
import pytest
from scipy.interpolate import splev, splprep

import library.function as fn
from support.references import closed_contour, lobed_cam, reference_apply_errors, reference_error


def write(tmp_path, text, newline="\n", name="errors.txt", bom=False):
    path = tmp_path / name
    data = text.replace("\n", newline).encode("utf-8")
    path.write_bytes((b"\xef\xbb\xbf" if bom else b"") + data)
    return str(path)


def record(start, end, e0, e1):
    return {"start_angle": start, "end_angle": end, "start_error": e0, "end_error": e1}


def circle(n, radius=10.0, clockwise=False, closed=False):
    a = np.linspace(0.0, 2 * np.pi, n, endpoint=closed)
    if clockwise:
        a = -a
    return np.c_[radius * np.cos(a), radius * np.sin(a)]


def cam(n=200):
    """A base circle with one lobe, counter-clockwise about the origin, not closed."""
    return lobed_cam(n)


# ---------------------------------------------------------------- plain numpy renderings of the steps


def reference_process(points, error_data):
    p = closed_contour(points)
    tck, _ = splprep([p[:, 0], p[:, 1]], s=0, per=True)
    curve = np.column_stack(splev(np.linspace(0, 1, 360), tck))
    return reference_apply_errors(curve, error_data)


# ---------------------------------------------------------------- parse_error_file

EVERY_KIND = """heading: cam 7
A,0,90
0.02,0.05
a,10,20
0.7
  ABC , 100 , 120\t
 0.03
A,1,2,3
A,-10,90
0.9
A,200,360
0.4
A,300,30
0.1,0.2
A,150,170
0.1,0.2,0.3
A,250,359.9
x
A,100,110
-0.5
A,250,359.9
"""

EVERY_KIND_OUTPUT = (
    "警告：跳过格式错误的行 A,1,2,3\n"
    "警告：跳过无效角度范围 -10.0-90.0\n"
    "警告：跳过无效角度范围 200.0-360.0\n"
    "警告：跳过格式错误的误差值行 0.1,0.2,0.3\n\n"
    "警告：解析错误 could not convert string to float: 'x'\n"
    "警告：文件格式错误，缺少误差值行\n"
)


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
@pytest.mark.parametrize(
    "is_clockwise, expected",
    [
        (False, [record(0.0, 90.0, 0.02, 0.05), record(100.0, 120.0, 0.03, 0.03),
                 record(100.0, 110.0, -0.5, -0.5), record(300.0, 30.0, 0.1, 0.2)]),
        (True, [record(240.0, 260.0, 0.03, 0.03), record(250.0, 260.0, -0.5, -0.5),
                record(270.0, 360.0, 0.05, 0.02), record(330.0, 60.0, 0.2, 0.1)]),
    ],
)
def test_every_line_kind(tmp_path, capsys, newline, is_clockwise, expected):
    path = write(tmp_path, EVERY_KIND, newline)
    result = fn.parse_error_file(path, is_clockwise)
    assert capsys.readouterr().out == EVERY_KIND_OUTPUT
    assert result == expected
    assert all(list(r) == ["start_angle", "end_angle", "start_error", "end_error"] for r in result)
    assert all(type(v) is float for r in result for v in r.values())


@pytest.mark.parametrize(
    "text, output, expected",
    [
        ("", "", []),
        ("no ranges here\n1,2\n", "", []),
        ("\u3000A,0,90\n0.5\n", "", [record(0.0, 90.0, 0.5, 0.5)]),
        ("A,0,359.9\n1e-3\n", "", [record(0.0, 359.9, 0.001, 0.001)]),
        ("A,0,90\n\n", "警告：解析错误 could not convert string to float: ''\n", []),
        ("A, nan ,400\n1\n", "警告：解析错误 not a finite number: ' nan ' in line 1: A, nan ,400\n", []),
        ("A,0,1e400\n1\n", "警告：解析错误 not a finite number: '1e400' in line 1: A,0,1e400\n", []),
        ("x\nA,0,90\n0.02,nan\nA,100,120\n0.5\n",
         "警告：解析错误 not a finite number: 'nan' in line 3: 0.02,nan\n", [record(100.0, 120.0, 0.5, 0.5)]),
        ("A,0,90\n -inf \n", "警告：解析错误 not a finite number: '-inf' in line 2: -inf\n", []),
        ("A,-1e-300,1e300\n1\n", "警告：跳过无效角度范围 -1e-300-1e+300\n", []),
        # A range line is never taken as the value line of the range before it.
        ("A,0,90\nA,100,120\n0.5\n", "警告：跳过格式错误的误差值行 A,100,120\n\n", [record(100.0, 120.0, 0.5, 0.5)]),
        ("A,-5,90\nA,100,120\n0.5\n", "警告：跳过无效角度范围 -5.0-90.0\n", [record(100.0, 120.0, 0.5, 0.5)]),
        ("A,y,90\n A,100,120\n0.5\n", "警告：解析错误 could not convert string to float: 'y'\n",
         [record(100.0, 120.0, 0.5, 0.5)]),
        ("A,0,90\nA,1\nA,100,120\n0.5\n",
         "警告：解析错误 could not convert string to float: 'A'\n警告：跳过格式错误的行 A,1\n",
         [record(100.0, 120.0, 0.5, 0.5)]),
    ],
)
def test_small_files(tmp_path, capsys, text, output, expected):
    assert fn.parse_error_file(filename=write(tmp_path, text)) == expected
    assert capsys.readouterr().out == output


def test_byte_order_mark_does_not_hide_the_first_range(tmp_path, capsys):
    path = write(tmp_path, "A,10,90\n0.5\nA,0,5\n0.1\n", bom=True)
    assert fn.parse_error_file(path) == [record(0.0, 5.0, 0.1, 0.1), record(10.0, 90.0, 0.5, 0.5)]
    assert capsys.readouterr().out == ""


def test_unreadable_files_are_wrapped_errors(tmp_path):
    missing = str(tmp_path / "missing.txt")
    with pytest.raises(RuntimeError) as info:
        fn.parse_error_file(missing)
    assert str(info.value) == f"Error in 'parse_error_file': \n [Errno 2] No such file or directory: '{missing}'"
    assert isinstance(info.value.__context__, FileNotFoundError) and info.value.__cause__ is None
    # A number is no path: never opened as a file descriptor.
    with pytest.raises(RuntimeError) as info:
        fn.parse_error_file(0)
    assert str(info.value) == "Error in 'parse_error_file': \n expected str, bytes or os.PathLike object, not int"
    (tmp_path / "bad.txt").write_bytes(b"A,0,90\n\xff\xfe\n")
    with pytest.raises(RuntimeError, match="^Error in 'parse_error_file': \n 'utf-8' codec can't decode"):
        fn.parse_error_file(tmp_path / "bad.txt")


# ---------------------------------------------------------------- get_error_at_angle

A, B, C, D = 0.25, -0.5, 0.75, 1.5


@pytest.mark.parametrize(
    "angle, error_data, expected",
    [
        (45, [record(0, 90, 0.02, 0.05)], 0.02 + (0.05 - 0.02) * 0.5),
        (0, [record(0, 90, 0.02, 0.05)], 0.02),
        (90, [record(0, 90, 0.02, 0.05)], 0.05),
        (370, [record(0, 90, 0.02, 0.05)], 0.02 + (0.05 - 0.02) * (10 / 90)),
        (-10.0, [record(300, 359, 0.0, 59.0)], 0.0 + (59.0 - 0.0) * ((350.0 - 300) / 59)),
        (90, [record(0, 90, A, B), record(90, 180, C, D)], B),
        (30, [record(30, 30, A, B)], A),
        (100, [record(10, 20, 0.1, 0.2), record(200, 210, 0.3, 0.4)], 0.2),
        (350, [record(10, 20, 0.1, 0.2)], 0.1),
        (135, [record(0, 90, A, B), record(180, 270, C, D)], B),
        (0, [record(300, 30, A, B)], B),
        (200, [record(0, 90, 1, 2)], 2),
        (200.5, [], 0),
        (float("nan"), [record(0, 90, A, B)], 0),
    ],
)
def test_error_at_angle(angle, error_data, expected):
    result = fn.get_error_at_angle(angle, error_data)
    assert result == expected and type(result) is type(expected)
    assert result == reference_error(angle, error_data)


def test_stored_errors_come_back_as_the_records_own_objects():
    start, end = 10**30, [1.5]  # any objects: only a choice is made, no arithmetic
    data = [record(0, 90, start, end)]
    assert fn.get_error_at_angle(300, data) is start
    assert fn.get_error_at_angle(120, data) is end


@pytest.mark.parametrize(
    "error_data, text",
    [
        ([record(0, 90, A, B), {"start_angle": 5}], None),  # the first record decides
        ([{"start_angle": 0, "end_angle": 360, "start_error": 0.1}], "'end_error'"),
        ([{"start_angle": 200, "end_angle": 300}], "'start_error'"),
        ([record(0, 90, "a", B)], "must be real number, not str"),
        (None, "'NoneType' object is not iterable"),
    ],
)
def test_values_are_looked_up_as_they_are_needed(error_data, text):
    if text is None:
        assert fn.get_error_at_angle(45, error_data) == (A + B) / 2
        return
    with pytest.raises(RuntimeError) as info:
        fn.get_error_at_angle(45, error_data)
    assert str(info.value) == "Error in 'get_error_at_angle': \n " + text


# ---------------------------------------------------------------- normals and the chain


def test_normals_point_left_of_travel():
    ccw = circle(36)
    np.testing.assert_allclose(fn.calculate_normals(ccw), -ccw / 10, atol=1e-12)
    np.testing.assert_allclose(fn.calculate_normals(circle(36, clockwise=True)), circle(36, clockwise=True) / 10,
                               atol=1e-12)
    # A point whose neighbours coincide has no normal.
    normals = fn.calculate_normals([[0, 0], [1, 0], [0, 0], [0, 1]])
    assert np.isnan(normals[1]).all() and np.isnan(normals[3]).all() and not np.isnan(normals[0]).any()


@pytest.mark.parametrize("points", [circle(72), cam(), np.vstack([cam(), cam()[:1]])])
def test_chain_matches_the_reference(tmp_path, capsys, points):
    text = "A,0,90\n0.02,0.05\nA,90,150\n-0.03\nA,200,300\n0.04,0.01\n"
    before = points.copy()
    corrected, angle_error = fn.process_curve_with_errors(points, write(tmp_path, text))
    expected, expected_angle_error = reference_process(points, fn.parse_error_file(write(tmp_path, text)))
    assert corrected.shape == angle_error.shape == (360, 2)
    assert corrected.dtype == angle_error.dtype == np.float64
    np.testing.assert_allclose(corrected, expected, rtol=0, atol=1e-9)
    np.testing.assert_allclose(angle_error, expected_angle_error, rtol=0, atol=1e-9)
    assert np.all((angle_error[:, 0] >= 0) & (angle_error[:, 0] < 360))
    np.testing.assert_array_equal(points, before)
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("clockwise, radius", [(False, 10.0 - 0.25), (True, 10.0 + 0.25)])
def test_constant_error_moves_along_the_normals(tmp_path, clockwise, radius):
    corrected, angle_error = fn.process_curve_with_errors(circle(72, clockwise=clockwise),
                                                          write(tmp_path, "A,0,359.9\n0.25\n"))
    np.testing.assert_allclose(np.hypot(corrected[:, 0], corrected[:, 1]), radius, atol=1e-4)
    assert np.all(angle_error[:, 1] == 0.25)


@pytest.mark.parametrize("error", ["nan", "1e400", "0.1,-inf"])
def test_a_non_finite_error_never_reaches_the_contour(tmp_path, capsys, error):
    corrected, angle_error = fn.process_curve_with_errors(circle(72), write(tmp_path, f"A,0,359.9\n{error}\n"))
    assert np.isfinite(corrected).all() and np.isfinite(angle_error).all()
    assert np.all(angle_error[:, 1] == 0)  # no range left: every point keeps its place
    assert capsys.readouterr().out.startswith("警告：解析错误 not a finite number: ")


def test_clockwise_file_equals_the_hand_mirrored_one(tmp_path):
    cw = write(tmp_path, "A,10,90\n0.02,0.05\nA,120,200\n0.03,-0.01\n", name="cw.txt")
    mirrored = write(tmp_path, "A,270,350\n0.05,0.02\nA,160,240\n-0.01,0.03\n", name="ccw.txt")
    one = fn.process_curve_with_errors(cam(), cw, is_clockwise=True)
    other = fn.process_curve_with_errors(cam(), mirrored)
    np.testing.assert_array_equal(one[0], other[0])
    np.testing.assert_array_equal(one[1], other[1])


def test_open_contour_is_closed_before_the_fit():
    # The periodic fit would overwrite the last point with the first one and miss it by 0.1.
    smooth = fn.fit_smooth_curve(circle(12))
    assert smooth.shape == (360, 2)
    np.testing.assert_allclose(np.hypot(smooth[:, 0], smooth[:, 1]), 10.0, atol=0.01)
    np.testing.assert_allclose(smooth[0], smooth[-1], atol=1e-12)
    # Closed input is fitted as it stands.
    closed = circle(13, closed=True)
    tck, _ = splprep([closed[:, 0], closed[:, 1]], s=0, per=True)
    np.testing.assert_allclose(fn.fit_smooth_curve(closed), np.column_stack(splev(np.linspace(0, 1, 360), tck)),
                               rtol=0, atol=1e-12)


@pytest.mark.parametrize("change", ["p *= 1e300", "p[4, 1] = np.nan", "p[0, 0] = np.inf"])
def test_non_finite_paths_never_reach_the_periodic_fit(fresh_python, change):
    # The fitting routine crashes the process on such input; a separate process shows a crash.
    result = fresh_python(
        f"""
        import numpy as np
        import library.function as fn
        a = np.linspace(0, 2 * np.pi, 20, endpoint=False)
        p = np.c_[10 * np.cos(a), 10 * np.sin(a)]
        {change}
        try:
            fn.fit_smooth_curve(p)
        except RuntimeError as e:
            print(str(e))
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("Error in 'fit_smooth_curve': \n ")
    assert "finite" in result.stdout or "overflow" in result.stdout


@pytest.mark.parametrize(
    "dtype, out_dtype",
    [(np.int64, np.float64), (np.int32, np.float64), (np.float32, np.float32), (np.float64, np.float64)],
)
def test_corrections_keep_floating_types_and_never_truncate(dtype, out_dtype):
    square = np.array([[10, 0], [0, 10], [-10, 0], [0, -10]], dtype=dtype)
    corrected, angle_error = fn.apply_errors_to_curve(square, [record(0, 359, 0.5, 0.5)])
    assert corrected.dtype == out_dtype and angle_error.dtype == np.float64
    np.testing.assert_allclose(np.hypot(corrected[:, 0], corrected[:, 1]), 9.5, rtol=1e-6)
    np.testing.assert_array_equal(angle_error, [[0, 0.5], [90, 0.5], [180, 0.5], [270, 0.5]])
    corrected, _ = fn.apply_errors_to_curve(np.array([[1, 0], [0, 1], [0, 0]], dtype=bool), [])
    assert corrected.dtype == np.float64


def test_empty_error_list_leaves_points_unchanged():
    points = circle(10) + 0.5
    corrected, angle_error = fn.apply_errors_to_curve(points, [])
    np.testing.assert_array_equal(corrected, points)
    assert corrected is not points
    np.testing.assert_array_equal(angle_error[:, 1], 0)


def test_steps_are_looked_up_at_call_time(monkeypatch, tmp_path):
    seen = []
    monkeypatch.setattr(fn, "splprep", lambda xy, **kw: seen.append(kw) or splprep(xy, **kw))
    monkeypatch.setattr(fn, "calculate_normals", lambda pts: np.tile([1.0, 0.0], (len(pts), 1)))
    monkeypatch.setattr(fn, "get_error_at_angle", lambda angle, data: angle / 1000)
    corrected, angle_error = fn.process_curve_with_errors(circle(40), write(tmp_path, ""), True)
    assert seen == [{"s": 0, "per": True}]
    smooth = fn.fit_smooth_curve(circle(40))
    np.testing.assert_array_equal(angle_error[:, 1], angle_error[:, 0] / 1000)
    np.testing.assert_array_equal(corrected[:, 0], smooth[:, 0] + angle_error[:, 1])
    np.testing.assert_array_equal(corrected[:, 1], smooth[:, 1])


# ---------------------------------------------------------------- failures


def test_failures_nest_their_prefixes(tmp_path, monkeypatch):
    missing = str(tmp_path / "none.txt")
    with pytest.raises(RuntimeError) as info:
        fn.process_curve_with_errors(cam(), missing)
    assert str(info.value) == (
        "Error in 'process_curve_with_errors': \n Error in 'parse_error_file': \n "
        f"[Errno 2] No such file or directory: '{missing}'"
    )
    monkeypatch.setattr(fn, "parse_error_file",
                        lambda path, cw: [{"start_angle": 0, "end_angle": 360, "start_error": 0.1}])
    with pytest.raises(RuntimeError) as info:
        fn.process_curve_with_errors(cam(), missing)
    assert str(info.value) == (
        "Error in 'process_curve_with_errors': \n Error in 'apply_errors_to_curve': \n "
        "Error in 'get_error_at_angle': \n 'end_error'"
    )
    assert isinstance(info.value.__context__.__context__.__context__, KeyError)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: fn.fit_smooth_curve(np.array([[0.0, 0.0], [1.0, 0.0]])), "Error in 'fit_smooth_curve': \n m > k must hold"),
        (lambda: fn.fit_smooth_curve([[0.0, 0.0]] * 5), "Error in 'fit_smooth_curve': \n points must be a numpy array, not list"),
        (lambda: fn.apply_errors_to_curve(np.zeros((4, 3)), []), "Error in 'apply_errors_to_curve': \n curve_points must have two columns (x, y), got 3"),
        (lambda: fn.calculate_normals(np.arange(4.0)), "Error in 'calculate_normals': \n too many indices for array: array is 1-dimensional, but 2 were indexed"),
        (lambda: fn.get_error_at_angle("a", []), "Error in 'get_error_at_angle': \n must be real number, not str"),
    ],
)
def test_bad_input_is_a_wrapped_error(call, text):
    with pytest.raises(RuntimeError) as info:
        call()
    assert str(info.value) == text


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: fn.parse_error_file(), "parse_error_file() takes at least 1 positional argument (0 given)"),
        (lambda: fn.parse_error_file("a", False, 3), "parse_error_file() takes at most 2 positional arguments (3 given)"),
        (lambda: fn.get_error_at_angle(1), "get_error_at_angle() takes exactly 2 positional arguments (1 given)"),
        (lambda: fn.calculate_normals(cam(), curve=1), "calculate_normals() got an unexpected keyword argument 'curve'"),
        (lambda: fn.process_curve_with_errors(cam()), "process_curve_with_errors() takes at least 2 positional arguments (1 given)"),
        (lambda: fn.fit_smooth_curve(cam(), 0, 1), "fit_smooth_curve() takes at most 2 positional arguments (3 given)"),
        (lambda: fn.apply_errors_to_curve(cam(), [], error_data=[]), "apply_errors_to_curve() got multiple values for keyword argument 'error_data'"),
    ],
)
def test_argument_errors_are_not_wrapped(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text
