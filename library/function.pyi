"""Contour, arc-fitting and cam-data operations of the cam road and the host's cam tools.

The operations, all module-level functions:

- Contour points: `load_dxf_curve` (a DXF drawing into one point array), `sort_points`,
  `sort_points_x`, `sort_points_auto`, `add_point_if_missing` (orderings),
  `redistribute_points_equally`, `redistribute_points_equally_open`, `sample_data`
  (resampling, thinning), `generate_contour_points`, `generate_polar_contour_points`
  (offsets), `smooth_curve`, `ensure_x_axis_positive_y0`, `create_dxf`,
  `remove_leading_whitespace`.
- Arc and line fitting: `fit_circle_least_squares`, `calculate_fit_error`, `fit_line`,
  `calculate_line_fit_error`, `split_failed_points`, `optimize_angles`, `fit_arcs`,
  `sort_arcs_and_lines`, `save_arcs_to_dxf`, `save_arcs_info`, `save_arcs_to_program`,
  `analyze_arc`, `write_string_to_file`.
- Cam profile data: `polar_to_cartesian`, `cartesian_to_polar`, `rotate_and_translate`,
  `calculate_distances_and_angles`, `parse_profile_file`, `lift_polar_to_cartesian`,
  `read_coordinates_from_file`, `write_2d_array_to_file`, `deviation_curves`.
- Cam motion, error correction, curve fits: `calculate_velocity_acceleration`,
  `calculate_lift`, `generate_circle_points`, `calculate_curvature_and_angle`,
  `parse_error_file`, `fit_smooth_curve`, `calculate_normals`, `get_error_at_angle`,
  `apply_errors_to_curve`, `process_curve_with_errors`, `fit_cam_curve`, `_fourier_fit`,
  `_polynomial_fit`, `_build_fourier_matrix`, `generate_standard_curve_data`,
  `print_equation`, `solve_conjugate_curve`, `solve_dual_arm_conjugate_trace`.
- Changelog: `get_all_git_history`, `extract_version`, `classify_commits_by_version`,
  `write_changelog`.

Conventions. A point array is an (N, 2) float64 numpy array of (x, y) rows. Lengths are in
drawing units (those of the DXF file; millimetres on the machine); angles are in degrees unless
an operation says radians. Every parameter can be given by position or by keyword; a wrong
number of arguments, an unknown or repeated keyword is a plain TypeError naming the operation.
Defaults are objects made once at import and shared by every call that omits them (the array
defaults too; no operation writes into them). Most operations run under one catch-all: a
failure inside arrives as RuntimeError("Error in '<operation>': \\n <reason>"), with no cause
(the caught error stays as its context), and nested operations nest their prefixes;
KeyboardInterrupt and SystemExit pass unchanged. The Raises section of each operation names
what it raises before or outside that catch-all. Loading the module sets numpy's alias
`np.float` to `np.float64` for the whole process.
"""

from collections import OrderedDict
from collections.abc import Callable, Iterable, Mapping, Sequence
from os import PathLike
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray

_Path = str | PathLike[str]
_Array = NDArray[np.float64]

# ---------------------------------------------------------------- contour points

def load_dxf_curve(filename: _Path, offset: ArrayLike = ..., segment_length: float = 0.01) -> _Array:
    """读取 DXF 文件模型空间中的直线、圆弧、圆、多段线、点和样条曲线，按 segment_length 采样并平移 offset，按绘制顺序返回 N x 2 点数组（无点时为长度 0 的一维数组）。

    Reads the model space of a DXF drawing into one point array: LINE, ARC, CIRCLE, POINT,
    LWPOLYLINE and POLYLINE (bulges; a closed polyline includes its closing piece) and SPLINE
    (plain, rational, unclamped, or given by fit points only), each sampled at most
    `segment_length` apart along lines and arcs, in drawing order, every point moved by
    `offset`. Mirrored entities (extrusion 0, 0, -1) come out in world coordinates; other
    entity types are skipped with one printed warning per type. The unit the header declares
    is not applied: the coordinates are taken as they stand (the road, `lobetrace`, prints a
    note on a drawing declared in a unit other than millimetres).

    Parameters
    ----------
    filename : str or path
        The DXF drawing.
    offset : pair of numbers, default the integer array [0, 0]
        (dx, dy) added to every point, in drawing units. The default is one numpy array made
        at import.
    segment_length : float, default 0.01
        Largest spacing of consecutive points along a line or arc, in drawing units; greater
        than 0.

    Returns
    -------
    numpy.ndarray
        (N, 2) float64 rows (x, y) in drawing order, neither sorted nor freed of duplicates; a
        one-dimensional array of length 0 when the drawing gives no point.

    Raises
    ------
    FileNotFoundError, OSError
        The drawing cannot be opened, unwrapped. A name that is not a regular file is refused,
        naming the file and what it is: OSError for a FIFO, a device or a socket,
        IsADirectoryError for a folder; the file is opened once, without waiting, and what
        was opened is checked too (a name swapped for a FIFO meanwhile is refused, never
        waited on). A file over 1,280,000,000 bytes is refused before a byte is read, naming
        the file, its size and the bound (OSError).
    ValueError
        A `filename` holding a NUL byte, naming the argument. Unwrapped.
    ezdxf.DXFStructureError
        The drawing is cut short or malformed; its text begins with the file's path. Unwrapped.
    RuntimeError
        "Error in 'load_dxf_curve': \\n <reason>" for a failure while sampling: an entity with
        a value that is not finite or a SPLINE that cannot be made (each named by type and
        handle), a drawing whose points would pass 20,000,000 (counted from its entities
        before any is sampled; the entity that passes it named), an `offset` that is no pair
        of numbers.
    """

def sort_points(points: NDArray[Any], clockwise: object = True, sort_only: object = True, close_loop: object = False) -> Any:
    """按极角排序点集（顺时针或逆时针），修正起点，可闭合；sort_only 为假时返回 (final_points, distances, angles, distance_diffs_from_first, distance_diffs, angle_diffs)。会把调用者数组中 |y| < 1e-5 的 y 置为 0。

    Orders points by their polar angle about the origin, starting at the positive X axis (or
    the point just counter-clockwise of it); a start beside an outsized gap between
    neighbouring points is moved by one row. First sets to 0, in the caller's own array, every y whose magnitude is below
    1e-5 (the only operation that changes its input).

    Parameters
    ----------
    points : numpy.ndarray
        (N, 2) writable array, N of at least 2, drawing units.
    clockwise : object, default True
        True (by truth): clockwise order (falling counter-clockwise angle); false:
        counter-clockwise.
    sort_only : object, default True
        True: return the sorted points alone; false: return the six arrays below.
    close_loop : object, default False
        True: append a copy of the first row when the last row differs from it.

    Returns
    -------
    numpy.ndarray or tuple of six numpy.ndarray
        The sorted (N, 2) points; with `sort_only` false the tuple (final_points, distances,
        angles, distance_diffs_from_first, distance_diffs, angle_diffs): distances from the
        origin (drawing units), polar angles in degrees in [0, 360) counted clockwise from +X,
        each distance less the first, the step of distance and the step of angle in the
        direction of travel (first elements 0).

    Raises
    ------
    RuntimeError
        "Error in 'sort_points': \\n <reason>" for any failure in the body (a read-only array,
        rows of more than two values, too few points).
    """

def sort_points_x(points: NDArray[Any], mode: str = "asc", x0: float = 0) -> _Array:
    """以 x0 为界按 x 排序行，模式为 'asc'、'desc' 或 'apart'。

    Orders rows by their x, split at `x0` into a left and a right part.

    Parameters
    ----------
    points : numpy.ndarray
        Two-dimensional array, x in column 0.
    mode : str, default "asc"
        "asc" (all rows by rising x), "desc" (by falling x) or "apart" (the rows at or right of
        `x0` by rising x, then those left of it by falling x), compared exactly.
    x0 : float, default 0
        The x that splits the rows, in drawing units.

    Returns
    -------
    numpy.ndarray
        The ordered rows, a new array.

    Raises
    ------
    RuntimeError
        "Error in 'sort_points_x': \\n <reason>" for any failure in the body, an unknown mode
        included.
    """

def sort_points_auto(points: NDArray[Any]) -> NDArray[Any]:
    """从第一行起按最近邻（距离小于 0.2）向两端生长成链，返回链上的行。

    Grows a chain from the first row towards both ends, each time taking the nearest unused
    row closer than 0.2 drawing units.

    Parameters
    ----------
    points : numpy.ndarray
        (N, 2) rows (x, y).

    Returns
    -------
    numpy.ndarray
        The rows of the chain in chain order; `points` itself when it has no rows.

    Raises
    ------
    RuntimeError
        "Error in 'sort_points_auto': \\n <reason>" for any failure in the body, among them
        a row with a value that is not finite ("points must be finite numbers; row 3 is
        (nan, 1.0)").
    """

def add_point_if_missing(curve_points: NDArray[Any], x0: float = 0) -> NDArray[Any]:
    """若没有 x 恰为 x0 的行，则以 x 最近行的 y 补一点并按 x 排序；否则原样返回。

    Makes sure the curve has a row at exactly x = `x0`.

    Parameters
    ----------
    curve_points : numpy.ndarray
        (N, 2) rows (x, y).
    x0 : float, default 0
        The x at which a row must exist, in drawing units.

    Returns
    -------
    numpy.ndarray
        `curve_points` itself when a row has that x; else a new array with the point (x0, y of
        the row of nearest x) added, rows ordered by x.

    Raises
    ------
    RuntimeError
        "Error in 'add_point_if_missing': \\n <reason>" for any failure in the body.
    """

def redistribute_points_equally(points: ArrayLike, num_points: int) -> _Array:
    """沿闭合路径按等弧长重采样为 num_points - 1 个点，首尾均为 points[0]。

    Resamples the closed path through `points` (its closing edge from the last point back to
    the first included) at equal arc-length steps.

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y), N of at least 1.
    num_points : int
        At least 2; the result has num_points - 1 rows.

    Returns
    -------
    numpy.ndarray
        (num_points - 1, 2) float64: the first and the last row are points[0], the loop cut
        into num_points - 2 equal steps.

    Raises
    ------
    ValueError
        "num_points must be at least 2", before the catch-all, unwrapped.
    RuntimeError
        "Error in 'redistribute_points_equally': \\n <reason>" for any other failure.
    """

def redistribute_points_equally_open(points: ArrayLike, num_points: int) -> _Array:
    """沿开放路径按等弧长重采样为 num_points 个点，从第一点到最后一点。

    Resamples the open path through `points` at equal arc-length steps.

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y), N of at least 1.
    num_points : int
        Number of rows of the result.

    Returns
    -------
    numpy.ndarray
        (num_points, 2) float64 from the first to the last point of `points`.

    Raises
    ------
    RuntimeError
        "Error in 'redistribute_points_equally_open': \\n <reason>" for any failure in the
        body.
    """

def sample_data(data: NDArray[Any], sample_rate: float, method: str = "uniform") -> NDArray[Any]:
    """按比例抽取行：'uniform' 取等间隔索引，'random' 用 numpy 的全局随机数不放回抽取后升序。

    Thins an array to about `sample_rate` of its rows (int(n * sample_rate), at least one), in
    their order.

    Parameters
    ----------
    data : numpy.ndarray
        The rows to thin.
    sample_rate : float
        Wanted fraction of the rows, between 0 and 1.
    method : str, default "uniform"
        "uniform" (rows at equal index steps) or "random" (numpy's global generator, without
        replacement, in ascending order).

    Returns
    -------
    numpy.ndarray
        The selected rows of `data`.

    Raises
    ------
    RuntimeError
        "Error in 'sample_data': \\n <reason>" for any failure in the body, an unknown method
        included.
    """

def generate_contour_points(points: ArrayLike, contour_distance: float = 0.1, point_spacing: float = 0.01) -> Any:
    """沿闭合轮廓的法线偏移 contour_distance（负值向行进方向左侧），按参数步长 point_spacing 重新取点。

    Offsets the closed curve through `points` along its normals: a closed not-a-knot cubic
    spline of each coordinate over t = 0 .. 1, sampled at int(1 / point_spacing) + 1 equal
    steps of t and moved by `contour_distance` along the normal. On a clockwise contour a
    negative distance lies outside (this is how the wheel-centre path is made: minus half the
    wheel diameter).

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y) of the closed curve, drawing units.
    contour_distance : float, default 0.1
        Offset distance in drawing units: positive to the right of the direction of travel,
        negative to the left.
    point_spacing : float, default 0.01
        Step of the curve parameter t (0 .. 1), not a length; greater than 0.

    Returns
    -------
    numpy.ndarray
        The (int(1 / point_spacing) + 1, 2) offset points; `points` itself when
        `contour_distance` equals 0.

    Raises
    ------
    Exception
        An error while comparing `contour_distance` with 0, unwrapped.
    RuntimeError
        "Error in 'generate_contour_points': \\n <reason>" for any other failure.
    """

def generate_polar_contour_points(
    points: ArrayLike,
    contour_distance: float = 0.1,
    point_spacing: float = 0.01,
    center_point: Sequence[float] = (0, 0),
) -> Any:
    """沿由 center_point 出发的径向偏移闭合轮廓 contour_distance（正值远离中心），按参数步长 point_spacing 重新取点。

    Offsets the closed curve through `points` radially from `center_point`, sampled as
    `generate_contour_points` samples it.

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y) of the closed curve, drawing units.
    contour_distance : float, default 0.1
        Radial offset in drawing units; positive away from the centre.
    point_spacing : float, default 0.01
        Step of the curve parameter t (0 .. 1), not a length; greater than 0.
    center_point : pair of float, default (0, 0)
        The centre (x, y), drawing units.

    Returns
    -------
    numpy.ndarray
        The (int(1 / point_spacing) + 1, 2) offset points; `points` itself when
        `contour_distance` equals 0.

    Raises
    ------
    Exception
        An error while comparing `contour_distance` with 0, unwrapped.
    RuntimeError
        "Error in 'generate_polar_contour_points': \\n <reason>" for any other failure (a
        `center_point` that is no pair included).
    """

def smooth_curve(points: ArrayLike, distance: float, downsample_factor: int = 1) -> _Array:
    """用周期三次样条闭合曲线，并按约 distance 的间距重新取点。

    Passes a closed (periodic) interpolating cubic spline through every
    `downsample_factor`-th point and samples it about `distance` apart.

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y) of the closed curve, drawing units.
    distance : float
        Wanted spacing of the result, in drawing units; greater than 0.
    downsample_factor : int, default 1
        Keep every k-th input row.

    Returns
    -------
    numpy.ndarray
        (M, 2) float64 points along the spline.

    Raises
    ------
    RuntimeError
        "Error in 'smooth_curve': \\n <reason>" for any failure in the body.
    """

def ensure_x_axis_positive_y0(points: NDArray[Any], y0: float = 0) -> NDArray[Any]:
    """确保路径含有一个 x > 0、y 等于 y0 的点；缺少时把插值得到的交点加在最前面。

    Makes sure the path has a point with x > 0 and y equal to `y0` (its crossing with the
    positive X axis for the default).

    Parameters
    ----------
    points : numpy.ndarray
        (N, 2) rows (x, y) of the path.
    y0 : float, default 0
        The height of the crossing, drawing units.

    Returns
    -------
    numpy.ndarray
        `points` itself when such a point is there; else a new array with the crossing,
        interpolated between the nearest points with x > 0 above and below, as row 0.

    Raises
    ------
    RuntimeError
        "Error in 'ensure_x_axis_positive_y0': \\n 无法找到适合的点来插入 y0 点" when the path
        does not cross y = y0 at x > 0; the same prefix for any other failure.
    """

def create_dxf(points: ArrayLike, filename: _Path = "output.dxf", mode: str = "points", close_polyline: object = False) -> None:
    """将点集写入 DXF 文件（R2000），模式为 'points'（每行一个 POINT）或 'polyline'（一条 LWPOLYLINE）。

    Writes points as a new R2000 DXF drawing, replacing any file at `filename` (written to a
    temporary file beside it and renamed over it). Its header declares millimetres ($INSUNITS 4).

    Parameters
    ----------
    points : array_like
        Rows of at least two numbers (x, y; a polyline vertex may also give start width, end
        width and bulge), drawing units.
    filename : str or path, default "output.dxf"
        Path of the drawing.
    mode : str, default "points"
        "points" (one POINT per row) or "polyline" (one LWPOLYLINE through all rows), compared
        exactly.
    close_polyline : object, default False
        True (by truth) closes the polyline; ignored in "points" mode.

    Returns
    -------
    None

    Raises
    ------
    Exception
        A failure while making the new drawing, unwrapped.
    RuntimeError
        "Error in 'create_dxf': \\n <reason>" for any other failure: an unknown mode, a value
        that is not a finite number (refused before anything is written), a failed write (the
        previous file stays as it was).
    """

def remove_leading_whitespace(input_file: _Path, output_file: _Path) -> None:
    """去掉文本文件每一行开头的空白字符，空行随之消失；输入与输出可为同一文件。

    Writes the lines of `input_file` without their leading white space to `output_file`
    (UTF-8 in and out); empty and blank lines vanish. The two may name the same file.

    Parameters
    ----------
    input_file : str or path
        The text file to read (UTF-8; LF, CR LF and a lone CR end a line).
    output_file : str or path
        The file to write; replaced whole, so a failure leaves its previous content.

    Returns
    -------
    None

    Raises
    ------
    RuntimeError
        "Error in 'remove_leading_whitespace': \\n <reason>" for any failure (a missing input
        file, one that is not a regular file, such as a FIFO or a folder, or one over
        1,280,000,000 bytes, refused before it is read; a text that is no UTF-8, a failed
        write).
    """

# ---------------------------------------------------------------- arc and line fitting

def fit_circle_least_squares(points: ArrayLike) -> tuple[float, float, float]:
    """最小二乘（代数）拟合圆，返回 (xc, yc, R)。

    Fits a circle to the points by algebraic least squares (the minimum-norm solution).

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y), drawing units.

    Returns
    -------
    tuple of (float, float, float)
        Centre x, centre y and radius, drawing units.

    Raises
    ------
    RuntimeError
        "Error in 'fit_circle_least_squares': \\n <reason>" for any failure in the body.
    """

def calculate_fit_error(points: ArrayLike, xc: float, yc: float, R: float, weight: float = 0.5) -> Any:
    """点到圆的径向偏差：weight * 平均值 + (1 - weight) * 最大值。

    The radial deviation e = | |p - c| - R | of the points from a circle, combined as
    weight * mean(e) + (1 - weight) * max(e).

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y), drawing units.
    xc : float
        Centre x, drawing units.
    yc : float
        Centre y, drawing units.
    R : float
        Radius, drawing units.
    weight : float, default 0.5
        Weight of the mean against the maximum.

    Returns
    -------
    float
        The combined deviation, drawing units.

    Raises
    ------
    RuntimeError
        "Error in 'calculate_fit_error': \\n <reason>" for any failure in the body (no point
        at all included).
    """

def fit_line(points: ArrayLike) -> tuple[float, float]:
    """最小二乘拟合直线 y = m x + c，返回 (m, c)。

    Fits the line y = m * x + c by least squares.

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y), drawing units.

    Returns
    -------
    tuple of (float, float)
        Slope m and intercept c.

    Raises
    ------
    Exception
        numpy's errors as they are (not wrapped): points that are no (N, 2) numbers.
    """

def calculate_line_fit_error(points: ArrayLike, m: float, c: float, weight: float = 0.5) -> Any:
    """点到直线的竖直偏差：weight * 平均值 + (1 - weight) * 最大值。

    The vertical deviation e = |y - (m * x + c)| of the points from a line, combined as
    weight * mean(e) + (1 - weight) * max(e).

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y), drawing units.
    m : float
        Slope.
    c : float
        Intercept, drawing units.
    weight : float, default 0.5
        Weight of the mean against the maximum.

    Returns
    -------
    float
        The combined deviation, drawing units.

    Raises
    ------
    Exception
        numpy's errors as they are (not wrapped).
    """

def split_failed_points(failed_indices: Sequence[Any]) -> list[list[Any]]:
    """把索引列表切分为连续索引的分组。

    Splits a list of indices into runs of consecutive indices.

    Parameters
    ----------
    failed_indices : sequence of int
        The indices, in order.

    Returns
    -------
    list of list
        One list per run of consecutive indices (each the next one's predecessor + 1).

    Raises
    ------
    RuntimeError
        "Error in 'split_failed_points': \\n <reason>" for any failure in the body.
    """

def optimize_angles(start_angle: float, end_angle: float) -> tuple[Any, Any]:
    """把起止角化为 [0, 360) 内的起始角和相差不超过 180 度的终止角。

    Reduces an arc's angles to the short form: the start in [0, 360) and the end within 180
    degrees of it.

    Parameters
    ----------
    start_angle : float
        Start angle in degrees.
    end_angle : float
        End angle in degrees.

    Returns
    -------
    tuple of (float, float)
        The start and end angle in degrees.

    Raises
    ------
    RuntimeError
        "Error in 'optimize_angles': \\n <reason>" for any failure in the body.
    """

def fit_arcs(points: ArrayLike, max_error: float) -> tuple[list[dict[str, Any]], _Array]:
    """把路径分割为圆弧（误差不超过 max_error、转角不超过 170 度）与直线段，返回 (arcs, failed_intervals)。

    Cuts an ordered path into circular arcs that keep within `max_error` of its points (each
    turning at most 170 degrees about its centre, so it stays unambiguous in CR= form) and
    straight runs. Neighbouring pieces share their end rows exactly.

    Parameters
    ----------
    points : array_like
        (N, 2) rows (x, y) of the path in travel order, drawing units.
    max_error : float
        Largest deviation of a point from its arc, in drawing units (the road uses 0.0001
        times its accuracy factor).

    Returns
    -------
    tuple of (list of dict, numpy.ndarray)
        `arcs`: one dict per arc in path order with 'center' (x, y), 'radius', 'start_point',
        'end_point' (on the circle), 'start_point_smoothed', 'end_point_smoothed' (the first
        and last input row of the arc), 'start_angle' and 'end_angle' (degrees about the
        centre, counter-clockwise from +X; a negative sweep is a clockwise arc). And
        `failed_intervals`: a (k, 2, 2) float array of the straight runs (start and end
        point), (0, 2, 2) when there is none.

    Raises
    ------
    RuntimeError
        "Error in 'fit_arcs': \\n <reason>" for any failure in the body.
    """

def sort_arcs_and_lines(arcs: Sequence[Mapping[str, Any]], failed_intervals: ArrayLike, origin: ArrayLike = ...) -> list[dict[str, Any]]:
    """把圆弧与直线段按端点首尾相接排成一条路径，从起点离 origin 最近的一段开始；返回段记录列表。

    Chains the fitted arcs and straight runs end to start into one path, starting with the
    piece whose start lies nearest `origin`. A piece that continues the path only backwards is
    taken reversed: its start and end points exchanged, its 'data' unchanged.

    Parameters
    ----------
    arcs : list of dict
        The arc records of `fit_arcs`.
    failed_intervals : array of shape (k, 2, 2)
        The straight runs of `fit_arcs`.
    origin : pair of float, default the integer array [0, 0]
        The point the path starts nearest to, drawing units. The default is one numpy array
        made at import.

    Returns
    -------
    list of dict
        One dict per piece: 'type' ("arc" or "line"), 'start_point', 'end_point' (each equal to
        the previous piece's end) and 'data' (the caller's arc record or straight-run row).

    Raises
    ------
    RuntimeError
        "Error in 'sort_arcs_and_lines': \\n 无法找到这一点后的曲线端点: <point>" when no piece
        continues an end point; the same prefix for any other failure.
    """

def save_arcs_to_dxf(arcs: Sequence[Mapping[str, Any]], failed_intervals: ArrayLike = ..., filename: _Path = "") -> None:
    """将拟合的圆弧（ARC）与直线段（LINE）写入 DXF 文件（R2000）。

    Writes the fitted arcs as ARC entities and the straight runs as LINE entities into a new
    R2000 drawing (written to a temporary file beside `filename` and renamed over it), whose
    header declares millimetres ($INSUNITS 4).

    Parameters
    ----------
    arcs : list of dict
        The arc records of `fit_arcs` ('center', 'radius', 'start_angle', 'end_angle').
    failed_intervals : array of shape (k, 2, 2), default an empty float array (0, 2, 2)
        The straight runs. The default is one array made at import.
    filename : str or path, default ""
        Path of the drawing; the default names no file, so a call that omits it fails.

    Returns
    -------
    None

    Raises
    ------
    RuntimeError
        "Error in 'save_arcs_to_dxf': \\n <reason>" for any failure (a value that is not a
        finite number, a failed write; the previous file stays as it was).
    """

def save_arcs_info(arcs: Sequence[Mapping[str, Any]], failed_intervals: ArrayLike = ..., filename: _Path = "") -> None:
    """将拟合的直线段与圆弧段信息写入 UTF-8 文本文件。

    Writes the arc information text (UTF-8): a title line, one line per straight run, then one
    entry per arc with its nominal and smoothed end points, radius, centre and angle range,
    numbers with four decimals. Made whole before the file is replaced.

    Parameters
    ----------
    arcs : list of dict
        The arc records of `fit_arcs`.
    failed_intervals : array of shape (k, 2, 2), default an empty float array (0, 2, 2)
        The straight runs. The default is one array made at import.
    filename : str or path, default ""
        Path of the text; the default names no file, so a call that omits it fails.

    Returns
    -------
    None

    Raises
    ------
    RuntimeError
        "Error in 'save_arcs_info': \\n <reason>" for any failure (the previous file stays as
        it was).
    """

def save_arcs_to_program(zero_points: Sequence[Sequence[float]], segments: Sequence[Mapping[str, Any]], filename: _Path = "") -> None:
    """将排好序的圆弧与直线段写成数控圆弧程序文本，并去掉每行开头的空白。

    Writes an ordered path as a small NC arc program (UTF-8, no leading white space): a comment
    header with the motion-line count, G01 to the first zero point, G01 to the path start, one
    line per piece (G01 X= Y= for a straight run, a circular code with X= Y= CR= for an arc),
    G01 to the last zero point, RET. Travel codes of this writer: an arc travelled clockwise is
    written G03 and one travelled counter-clockwise G02 (the header's comment says these codes
    may need adjusting to the machine). The direction is that of the piece as it is travelled:
    a piece that `sort_arcs_and_lines` took reversed gets the code of its reversed travel.
    Note that the main program of `library.lobetrace` uses the opposite assignment (G02
    clockwise).

    Parameters
    ----------
    zero_points : sequence of points
        At least one (x, y): the first is approached before the path, the last after it;
        drawing units.
    segments : list of dict
        The ordered pieces of `sort_arcs_and_lines`.
    filename : str or path, default ""
        Path of the program; the default names no file, so a call that omits it fails.

    Returns
    -------
    None

    Raises
    ------
    TypeError
        A `segments` without a length, before the catch-all, unwrapped.
    RuntimeError
        "Error in 'save_arcs_to_program': \\n <reason>" for any other failure (an empty list,
        a piece without a needed key, a value that is not a finite number, a failed write; the
        previous file stays as it was).
    """

def analyze_arc(arc: Mapping[str, Any]) -> tuple[int, int, str]:
    """按起止角度判断圆弧的起点象限、终点象限与方向（'clockwise' 或 'counterclockwise'）。

    Classifies an arc by the quadrants of its angles and its direction: "clockwise" when
    (end - start) mod 360 exceeds 180, else "counterclockwise".

    Parameters
    ----------
    arc : dict
        Holds 'start_angle' and 'end_angle' in degrees (an arc record of `fit_arcs`).

    Returns
    -------
    tuple of (int, int, str)
        Start quadrant (1 to 4), end quadrant (1 to 4) and the direction.

    Raises
    ------
    RuntimeError
        "Error in 'analyze_arc': \\n <reason>" for any failure (a missing angle).
    """

def write_string_to_file(data: str, filename: str, mode: str = "w", encoding: str = "utf-8") -> bool:
    """将字符串写入文件，必要时创建目录；返回 True。

    Writes a text to a file, overwriting ("w") or appending ("a"), creating the file's folder
    when it is missing; prints the folder it creates and, for "w" and "a", a success line.
    The order is (data, filename): the text first, then the path.

    Parameters
    ----------
    data : str
        The text to write (exactly a str).
    filename : str
        Path of the file (exactly a str).
    mode : str, default "w"
        The mode of Python's open: "w" replaces, "a" appends.
    encoding : str, default "utf-8"
        The text encoding.

    Returns
    -------
    bool
        True.

    Raises
    ------
    TypeError
        A parameter that is not exactly a str, at binding, unwrapped.
    RuntimeError
        "Error in 'write_string_to_file': \\n <reason>" for any failure in the body (a mode
        open refuses, a failed write).
    """

# ---------------------------------------------------------------- cam profile data

def polar_to_cartesian(angles: ArrayLike, radii: ArrayLike, clockwise: object = False, use_degrees: object = False) -> _Array:
    """将极坐标转换为笛卡尔坐标。

    参数:
        angles: 角度数组（弧度；use_degrees 为真时为度）
        radii: 半径数组，与 angles 逐元素对应（可广播）
        clockwise: 为真时正角度按顺时针方向
        use_degrees: 为真时 angles 以度为单位

    返回:
        (n, 2) 数组，每行为 (x, y)

    Converts polar points (angle, radius about the origin) to (x, y) rows; numpy broadcasting
    applies to mixed shapes.

    Parameters
    ----------
    angles : array_like
        Angles in radians (degrees when `use_degrees` is true).
    radii : array_like
        Radii in drawing units, element by element with `angles`.
    clockwise : object, default False
        True (by truth): a positive angle turns clockwise from +X.
    use_degrees : object, default False
        True: `angles` are degrees.

    Returns
    -------
    numpy.ndarray
        (n, 2) float64 rows (x, y); (1, 2) for two scalars.

    Raises
    ------
    RuntimeError
        "Error in 'polar_to_cartesian': <reason>" (no line feed) for any failure in the body.
    """

def cartesian_to_polar(x: ArrayLike, y: ArrayLike, use_degrees: object = False, clockwise: object = False) -> tuple[Any, Any]:
    """将笛卡尔坐标转换为极坐标

    参数:
        x: x 坐标，可以是标量或 NumPy 数组
        y: y 坐标，可以是标量或 NumPy 数组
        use_degrees: 为真时返回角度（度），否则为弧度
        clockwise: 为真时角度按顺时针方向计算

    返回:
        (theta, r): 角度归一化到一周之内，r 为到原点的距离

    Converts (x, y) to the polar angle, reduced to one turn, and the distance from the origin.

    Parameters
    ----------
    x : array_like
        x coordinates, drawing units; a scalar or an array.
    y : array_like
        y coordinates, drawing units; broadcast with `x`.
    use_degrees : object, default False
        True: theta in degrees [0, 360); false: radians [0, 2 pi).
    clockwise : object, default False
        True: theta counted clockwise from +X.

    Returns
    -------
    tuple of (theta, r)
        Float scalars for scalar input, arrays of the broadcast shape otherwise; r in drawing
        units.

    Raises
    ------
    RuntimeError
        "Error in 'cartesian_to_polar': \\n <reason>" for any failure in the body.
    """

def rotate_and_translate(points: ArrayLike, angle: float, translation_y: float = 0, order: str = "rotate_first") -> _Array:
    """将二维数组中的点坐标以原点为基准旋转指定角度，然后沿Y轴平移指定距离。

    参数:
        points: (n, 2) 数组或 (x, y) 点列表
        angle: 旋转角度（度），正值为顺时针
        translation_y: 沿 Y 轴的平移距离
        order: 'rotate_first'（先旋转后平移）或 'translate_first'（先平移后旋转）

    返回:
        变换后的 (n, 2) 数组

    Turns the points clockwise about the origin and shifts them along Y, in either order.

    Parameters
    ----------
    points : array_like
        (n, 2) array or list of (x, y) pairs, drawing units.
    angle : float
        Turn in degrees, positive clockwise.
    translation_y : float, default 0
        Shift along Y, drawing units.
    order : str, default "rotate_first"
        "rotate_first" (turn, then shift) or "translate_first" (shift, then turn), exactly.

    Returns
    -------
    numpy.ndarray
        (n, 2) float64 transformed points.

    Raises
    ------
    RuntimeError
        "Error in 'rotate_and_translate': \\n <reason>" for any failure in the body (an
        unknown order, complex points).
    """

def calculate_distances_and_angles(points: NDArray[Any], reference_length: float, clockwise: object = False) -> tuple[_Array, Any, Any, Any, Any]:
    """计算给定点集相对于原点的距离和角度，并根据角度对结果进行排序。

    参数:
        points: (n, 2) NumPy 数组
        reference_length: 参考长度，距离减去该值得到距离差
        clockwise: 为真时角度按顺时针方向计算

    返回:
        (sorted_result, max_distance, max_distance_angle, min_distance, min_distance_angle)：
        sorted_result 每行为 (角度[度], 距离差)，按角度升序排列

    The angle-sorted table of each point's distance from the origin less a reference length,
    with its extremes.

    Parameters
    ----------
    points : numpy.ndarray
        (n, 2) real array (x, y), drawing units.
    reference_length : float
        Subtracted from every distance, drawing units.
    clockwise : object, default False
        True: polar angles counted clockwise from +X.

    Returns
    -------
    tuple
        (sorted_result, max_distance, max_distance_angle, min_distance, min_distance_angle):
        (n, 2) rows (angle in degrees, distance - reference_length) by rising angle; the
        largest and smallest difference with their angles.

    Raises
    ------
    RuntimeError
        "Error in 'calculate_distances_and_angles': \\n <reason>" for any failure in the body
        (complex points or numbers included).
    """

def deviation_curves(
    points1: ArrayLike,
    points2: ArrayLike,
    points3: ArrayLike,
    search_range: float = 1.0,
    num_samples: int = 360,
    clockwise: object = False,
) -> tuple[Any, ...]:
    """计算两条轮廓之间沿法线方向的偏差，并将偏差反向叠加到第三条轮廓上。

    参数:
        points1: 参考轮廓 (N, 2)，按路径顺序
        points2: 比较轮廓 (M, 2)
        points3: 接受偏差补偿的轮廓 (K, 2)
        search_range: 沿法线搜索的半长度
        num_samples: 采样点数，也是返回曲线的角度数
        clockwise: 为真时极角按顺时针方向计算

    返回:
        (curve1, curve2, curve3, differences, third_array, out_of_range_arrays)：
        三条曲线为 (角度[弧度], 半径)，differences 为 (角度[度], 偏差)，
        third_array 为补偿后的第三条轮廓，out_of_range_arrays 为搜索范围内未找到交点的采样点

    The deviation of a second contour from a first along the first's normals at up to
    `num_samples` samples (6,000 search points per sample), carried over onto a third contour
    against the deviation vector of its nearest sample; the three contours resampled on a
    common grid of polar angles by not-a-knot cubic splines. Conversions go through the
    module's `cartesian_to_polar` as it stands.

    Parameters
    ----------
    points1 : array_like
        The reference contour (N, 2) in path order, drawing units.
    points2 : array_like
        The measured contour (M, 2), drawing units.
    points3 : array_like
        The contour that receives the correction (K, 2), drawing units.
    search_range : float, default 1.0
        Half length of the search along each normal, drawing units.
    num_samples : int, default 360
        Number of samples, and of polar angles of the returned curves.
    clockwise : object, default False
        True: polar angles counted clockwise.

    Returns
    -------
    tuple
        (curve1, curve2, curve3, differences, third_array, out_of_range_arrays): the three
        curves as (angle in radians, radius) rows, the deviations as (angle in degrees,
        deviation in drawing units) rows, the corrected third contour, and the samples without
        a crossing within the search range.

    Raises
    ------
    RuntimeError
        "Error in 'deviation_curves': \\n <reason>" for any failure in the body (failures of
        `cartesian_to_polar` nested under it).
    """

def parse_profile_file(filename: _Path, clockwise: object = True, data_type: str = "absolute") -> tuple[list[dict[str, _Array]], Any, Any]:
    """解析升程曲线文件（文本或 .xlsx/.xls 工作簿第一列）：A 行给出角度范围并开启一段升程值，B 行为基圆半径，G 行为测量轮半径，'#' 之后为注释。
    data_type 为 'relative' 时，所有升程值减去第一个只有一个值的段的值。
    返回 (profiles, base_radius, meas_wheel_radius)，每个 profile 含 'polar'（角度, 半径）与 'cartesian'（x, y）两个数组。

    Reads a lift profile file: a UTF-8 text file (a byte-order mark at its start dropped) or
    column A of the active sheet of a workbook (.xlsx or .xls in any letter case). An A line
    ("A, start angle, end angle, step", degrees) opens a block of lift values, one per line,
    B gives the base radius, G the measuring wheel radius; radii = lift + B + G; each block
    becomes one profile, its Cartesian form made by the module's `polar_to_cartesian` with
    angles in degrees. Each value keeps the angle written for it; angles of 360 and more are
    dropped with their values.

    Parameters
    ----------
    filename : str or path
        The profile file.
    clockwise : object, default True
        Handed to `polar_to_cartesian`: true counts the angles clockwise from +X.
    data_type : str, default "absolute"
        "relative" (exactly) subtracts from every lift the value of the first one-value block;
        anything else reads absolute lifts.

    Returns
    -------
    tuple
        (profiles, base_radius, meas_wheel_radius): one dict per block with 'polar' (angle in
        degrees, radius) and 'cartesian' (x, y) arrays, drawing units; the B and G values.

    Raises
    ------
    RuntimeError
        "Error in 'parse_profile_file': \\n <reason>" for any failure, with the line or cell
        named: a missing file, a name that is not a regular file (naming what it is) or a
        file over 1,280,000,000 bytes (refused before it is read), a malformed A, B or G line, a value that is no number, one that
        is not finite (with its line number),
        a cell holding an error value or a formula without a stored result, no A block.
    """

def lift_polar_to_cartesian(
    polar_coords: ArrayLike,
    angle_scale: float = 1.0,
    base_radius: float = 0,
    interpolation_step: float = 0.1,
    clockwise: object = False,
) -> tuple[_Array, Any, Any, Any, Any]:
    """将极坐标转换为笛卡尔坐标，考虑角度比例系数、基圆半径、插值间隔和角度方向，
    并在正角度段末端与负角度段起点升程相同时以等升程补齐两者之间的角度间隙。
    polar_coords: (n, 2) 数组，每行（角度, 升程）；角度除以 angle_scale，超出 [-360, 360) 的行被舍去。
    返回 (points, max_distance, max_distance_angle, min_distance, min_distance_angle)，极值不含基圆半径。

    Turns a lift table into a closed contour on a base circle: negative angles wrapped into
    the turn, the gap between the positive and the wrapped negative part bridged at constant
    lift (points every `interpolation_step` degrees) when the lifts there agree.

    Parameters
    ----------
    polar_coords : array_like
        (n, 2) rows (angle, lift); angles in degrees after division by `angle_scale`, rows
        outside [-360, 360) dropped; lifts in drawing units.
    angle_scale : float, default 1.0
        Every angle is divided by it (a table in another angular unit).
    base_radius : float, default 0
        Added to every lift, drawing units.
    interpolation_step : float, default 0.1
        Angular spacing of the fill points, degrees; greater than 0.
    clockwise : object, default False
        True: the table's angles count clockwise (the contour is mirrored about X).

    Returns
    -------
    tuple
        (points, max_distance, max_distance_angle, min_distance, min_distance_angle): the
        (m, 2) contour, and the largest and smallest lift (without the base radius) with their
        angles in degrees.

    Raises
    ------
    RuntimeError
        "Error in 'lift_polar_to_cartesian': \\n <reason>" for any failure in the body.
    """

def read_coordinates_from_file(file_path: _Path, separators: str | None = None, x_pos: int = 0, y_pos: int = 1) -> _Array:
    """从文本文件读取坐标点，返回 (n, 2) 数组。

    file_path: 文件路径；依次尝试 utf-8、gbk、gb2312、iso-8859-1 编码。
    separators: 分隔符正则表达式，None 时使用默认的 逗号/分号/竖线/制表符/空白。
    x_pos, y_pos: x 与 y 所在的字段序号（从 0 开始）。
    以 $ 开头的行为注释；无法解析的行打印警告后跳过。

    Reads (x, y) points from a coordinate text file, trying the encodings UTF-8, GBK, GB2312
    and Latin-1 in turn (a UTF-8 byte-order mark at the start is dropped when the file reads
    as UTF-8). Lines starting with "$" are comments; a line with too few fields or a value
    that is no finite number gets a printed warning and is skipped.

    Parameters
    ----------
    file_path : str or path
        The coordinate file.
    separators : str or None, default None
        A regular expression that splits a line into fields; None for commas, semicolons,
        bars, tabs and blanks.
    x_pos : int, default 0
        Field number of x, counted from 0.
    y_pos : int, default 1
        Field number of y, counted from 0.

    Returns
    -------
    numpy.ndarray
        (n, 2) float64 points, drawing units.

    Raises
    ------
    FileNotFoundError
        "错误：文件未找到：<path>", unwrapped.
    RuntimeError
        "无法使用已知编码格式读取文件：<path>" when no encoding decodes the file, unwrapped;
        "Error in 'read_coordinates_from_file': \\n <reason>" for other failures (a name that
        is not a regular file, such as a FIFO or a folder, or a file over 1,280,000,000 bytes,
        refused before it is read).
    ValueError
        "文件中未找到有效的坐标数据。" when no line gave a point, unwrapped.
    """

def write_2d_array_to_file(arr: Any, file_path: _Path, decimal_places: int | str | None = None) -> None:
    """将NumPy二维数组逐行写入指定文件，可自定义保留的小数位数。
    如果结果为 -0.0000 则会显示为 0.0000

    Writes a two-dimensional array as a plain text table, one row per line, values separated
    by single blanks; a value that reads as zero is written without a sign (never "-0"). The
    text is made whole, then replaces the file (the platform's default encoding).

    Parameters
    ----------
    arr : numpy.ndarray
        Two-dimensional array (or rows of values).
    file_path : str or path
        The text file to write.
    decimal_places : int or str or None, default None
        None writes each value's shortest text; a whole number n writes n decimals.

    Returns
    -------
    None

    Raises
    ------
    RuntimeError
        "Error in 'write_2d_array_to_file': \\n <reason>" for any failure (a bad precision, a
        failed write; the previous file stays as it was).
    """

# ---------------------------------------------------------------- cam motion, error correction, curve fits

def calculate_velocity_acceleration(data: ArrayLike, angle_units_per_second: float = 1) -> _Array:
    """由升程表（角度, 升程）按角度排序后求速度和加速度（三点平滑），返回 (角度, 速度, 加速度) 的 n x 3 数组。

    Differentiates a lift table twice over time, rows sorted by angle, each result column
    smoothed over three rows.

    Parameters
    ----------
    data : array_like
        Rows (angle in degrees, lift in length units), at least three; further columns
        ignored.
    angle_units_per_second : float, default 1
        Rotation speed in revolutions per second (1: 360 degrees per second).

    Returns
    -------
    numpy.ndarray
        (n, 3) rows (angle, velocity in length units per second, acceleration in length units
        per second squared), by rising angle.

    Raises
    ------
    RuntimeError
        "Error in 'calculate_velocity_acceleration': \\n <reason>" for any failure in the body
        (fewer than three rows, values that are no numbers).
    """

def calculate_lift(data: ArrayLike, data_type: str = "velocity", angle_units_per_second: float = 1, initial_height: float = 0) -> tuple[_Array, int]:
    """由速度表或加速度表（角度, 数值）积分求升程，只取 [0, 360) 内的行；返回 ((角度, 升程, 速度, 加速度) 的 m x 4 数组, 被过滤的行数)。

    Integrates a table of velocities or accelerations over time to lifts (trapezoids), with
    the quantity not given; rows within [0, 360) degrees only, each result column smoothed over
    three rows.

    Parameters
    ----------
    data : array_like
        Rows (angle in degrees, velocity or acceleration), at least three within [0, 360).
    data_type : str, default "velocity"
        "velocity" or "acceleration", exactly.
    angle_units_per_second : float, default 1
        Rotation speed in revolutions per second.
    initial_height : float, default 0
        Lift at the first angle, length units.

    Returns
    -------
    tuple of (numpy.ndarray, int)
        (m, 4) rows (angle, lift, velocity, acceleration) by rising angle, and the number of
        rows dropped for their angle.

    Raises
    ------
    RuntimeError
        "Error in 'calculate_lift': \\n <reason>" for any failure in the body: no row within
        [0, 360) ("过滤角度后没有剩余有效数据点"), another data_type, too few rows.
    """

def generate_circle_points(radius: float, num_points: int) -> _Array:
    """以原点为圆心生成 num_points 个等角度间隔的圆上点（从正 X 轴起逆时针，不含终点）。

    Points on a circle about the origin at equal angles, counter-clockwise from +X, the end
    point left out.

    Parameters
    ----------
    radius : float
        Circle radius, drawing units.
    num_points : int
        Number of points, an integer of at least 0.

    Returns
    -------
    numpy.ndarray
        (num_points, 2) float64 points.

    Raises
    ------
    RuntimeError
        "Error in 'generate_circle_points': \\n <reason>" for any failure in the body (a
        negative or fractional count, or a float such as 4.0).
    """

def calculate_curvature_and_angle(points: ArrayLike, x0: float = 0, y0: float = 0, clockwise: object = False) -> _Array:
    """每个点相对 (x0, y0) 的极角（度，[0, 360)）和由相邻三点估计的曲率半径，返回 n x 2 数组。

    The polar angle of every point about (x0, y0) and its radius of curvature estimated from it
    and its two neighbours (the end rows take their neighbour's; infinity where the path runs
    straight).

    Parameters
    ----------
    points : array_like
        (n, 2) rows (x, y) of the path, drawing units.
    x0 : float, default 0
        Centre x of the polar angles, drawing units.
    y0 : float, default 0
        Centre y of the polar angles, drawing units.
    clockwise : object, default False
        True: angles counted clockwise.

    Returns
    -------
    numpy.ndarray
        (n, 2) rows (angle in degrees in [0, 360), radius of curvature in drawing units).

    Raises
    ------
    RuntimeError
        "Error in 'calculate_curvature_and_angle': \\n <reason>" for any failure in the body.
    """

def parse_error_file(filename: _Path, is_clockwise: object = False) -> list[dict[str, Any]]:
    """读取误差数据文件：A,起始角,终止角 行及其后的误差值行（一个或两个值），按起始角排序；is_clockwise 为真时把顺时针角度换算为逆时针。

    Reads an error data file: each range "A,start,end" followed by a line of one or two error
    values. A range with a value that is no finite number is skipped with a printed warning
    naming its line; a file cut short ends the reading with a printed line. A range line is
    never taken as the error line of the range before it: that range is skipped with a
    printed warning, and the range line is read as a range of its own. A UTF-8 byte-order
    mark at the start of the file is dropped.

    Parameters
    ----------
    filename : str or path
        The error data file.
    is_clockwise : object, default False
        True: the file's angles count clockwise and are turned counter-clockwise.

    Returns
    -------
    list of dict
        One record per range (angles in degrees, the errors at its two ends in drawing units),
        sorted by start angle; possibly empty.

    Raises
    ------
    RuntimeError
        "Error in 'parse_error_file': \\n <reason>" for a file that cannot be opened or read
        (a name that is not a regular file, such as a FIFO or a folder, or a file over
        1,280,000,000 bytes, refused before it is read) and any failure outside the per-line
        handling.
    """

def fit_smooth_curve(points: ArrayLike, s: float = 0) -> _Array:
    """用 scipy 的周期参数样条（平滑因子 s）拟合闭合轮廓，返回 360 个等参数间隔的点，末点重复首点。

    Fits a periodic parametric spline (scipy's splprep with smoothing `s`) through the closed
    contour and samples it at 360 equal parameter steps.

    Parameters
    ----------
    points : array_like
        (n, 2) rows (x, y) of the contour, drawing units.
    s : float, default 0
        scipy's smoothing factor (0 interpolates).

    Returns
    -------
    numpy.ndarray
        (360, 2) points, the last repeating the first.

    Raises
    ------
    RuntimeError
        "Error in 'fit_smooth_curve': \\n <reason>" for any failure in the body.
    """

def calculate_normals(curve_points: ArrayLike) -> _Array:
    """闭合曲线各点的单位法线：相邻两点差的切线逆时针转 90 度（指向行进方向左侧）。

    The unit normal at every point of a closed curve: the tangent from neighbouring
    differences turned 90 degrees counter-clockwise (to the left of travel).

    Parameters
    ----------
    curve_points : array_like
        (n, 2) rows (x, y) of the closed curve.

    Returns
    -------
    numpy.ndarray
        (n, 2) unit vectors.

    Raises
    ------
    RuntimeError
        "Error in 'calculate_normals': \\n <reason>" for any failure in the body.
    """

def get_error_at_angle(angle: float, error_data: Sequence[Mapping[str, Any]]) -> Any:
    """取角度处的误差：在范围内线性插值，否则取圆周上最近的范围端点的误差；无范围时为 0。

    The error at a polar angle: interpolated linearly inside a range, else the error of the
    nearest range end around the circle.

    Parameters
    ----------
    angle : float
        Polar angle in degrees, any real number.
    error_data : list of dict
        The records of `parse_error_file`.

    Returns
    -------
    float
        The error in drawing units; the integer 0 when `error_data` is empty.

    Raises
    ------
    RuntimeError
        "Error in 'get_error_at_angle': \\n <reason>" for any failure in the body.
    """

def apply_errors_to_curve(curve_points: ArrayLike, error_data: Sequence[Mapping[str, Any]]) -> tuple[_Array, _Array]:
    """按各点绕原点的极角取误差，沿法线移动各点；返回 (修正后的点, [角度, 误差])。

    Moves every point of a closed curve along its normal by the error at its polar angle.

    Parameters
    ----------
    curve_points : array_like
        (n, 2) rows (x, y), drawing units.
    error_data : list of dict
        The records of `parse_error_file`.

    Returns
    -------
    tuple of (numpy.ndarray, numpy.ndarray)
        The corrected (n, 2) points and the (n, 2) rows (angle in degrees, error).

    Raises
    ------
    RuntimeError
        "Error in 'apply_errors_to_curve': \\n <reason>" for any failure in the body.
    """

def process_curve_with_errors(points: ArrayLike, error_file: _Path, is_clockwise: object = False) -> tuple[_Array, _Array]:
    """样条平滑为 360 点，读取误差数据文件并沿法线修正轮廓。

    `fit_smooth_curve`, `parse_error_file` and `apply_errors_to_curve` in turn.

    Parameters
    ----------
    points : array_like
        (n, 2) rows (x, y) of the contour, drawing units.
    error_file : str or path
        The error data file.
    is_clockwise : object, default False
        True: the file's angles count clockwise.

    Returns
    -------
    tuple of (numpy.ndarray, numpy.ndarray)
        The corrected (360, 2) curve and the (360, 2) rows (angle in degrees, error).

    Raises
    ------
    RuntimeError
        "Error in 'process_curve_with_errors': \\n <reason>" for any failure, the nested
        operations' prefixes inside.
    """

def fit_cam_curve(points: ArrayLike, max_error_threshold: float = 0.01, method: str = "fourier") -> dict[str, Any]:
    """根据凸轮曲线点位数据反向推导曲线方程

    参数:
        points: 按顺序排列的封闭曲线点 (n, 2)，只读取前两列 (x, y)
        max_error_threshold: 允许的最大点误差，默认 0.01
        method: 'fourier'（傅里叶级数，默认）或 'polynomial'（参数多项式）

    返回:
        字典，包含:
        equation: 方程系数 (coeffs_x, coeffs_y) 及谐波数 n_harmonics 或多项式度数 degree
        max_error: 最大点误差
        mean_error: 平均点误差
        fit_function: 计算曲线点的函数 fit_function(t_eval)
        method: 拟合方法

    Fits a closed contour as x(t), y(t) by a Fourier series (1 to 20 harmonics) or by
    polynomials (degree 2 to 30), raising the order until the largest point deviation meets
    the threshold (else the last order, with a printed warning).

    Parameters
    ----------
    points : array_like
        (n, 2) real rows (x, y) of the closed contour in order, drawing units.
    max_error_threshold : float, default 0.01
        Largest allowed point deviation, drawing units.
    method : str, default "fourier"
        "fourier" or "polynomial", exactly.

    Returns
    -------
    dict
        'equation', 'max_error', 'mean_error', 'fit_function' (a callable of t values in
        [0, 1]) and 'method'.

    Raises
    ------
    ValueError
        Points that are no (n, 2) real array or too few for the first order, or another
        method, before a fit runs; unwrapped.
    TypeError
        Complex points, or a threshold that is no real number; unwrapped.
    RuntimeError
        "Error in '_fourier_fit': \\n <reason>" or "Error in '_polynomial_fit': \\n <reason>"
        from the fit, as it raised it.
    """

def _build_fourier_matrix(t: ArrayLike, n_harmonics: int) -> _Array:
    """构建傅里叶基函数矩阵

    The Fourier basis [1, cos(2 pi k t), sin(2 pi k t) for k = 1 .. n_harmonics] at each t.

    Parameters
    ----------
    t : array_like
        One-dimensional parameter values (one turn is 0 .. 1).
    n_harmonics : int
        Number of harmonics.

    Returns
    -------
    numpy.ndarray
        (len(t), 2 * n_harmonics + 1) matrix.

    Raises
    ------
    Exception
        numpy's errors as they are (not wrapped).
    """

def _fourier_fit(points: ArrayLike, max_error_threshold: float) -> dict[str, Any]:
    """使用傅里叶级数拟合封闭曲线

    The Fourier fit of `fit_cam_curve`.

    Parameters
    ----------
    points : array_like
        (n, 2) rows (x, y) of the closed contour, drawing units.
    max_error_threshold : float
        Largest allowed point deviation, drawing units.

    Returns
    -------
    dict
        The fit record of method "fourier" (see `fit_cam_curve`).

    Raises
    ------
    RuntimeError
        "Error in '_fourier_fit': \\n <reason>" for any failure in the body.
    """

def _polynomial_fit(points: ArrayLike, max_error_threshold: float) -> dict[str, Any]:
    """使用参数多项式拟合曲线

    The polynomial fit of `fit_cam_curve`.

    Parameters
    ----------
    points : array_like
        (n, 2) rows (x, y) of the contour, drawing units.
    max_error_threshold : float
        Largest allowed point deviation, drawing units.

    Returns
    -------
    dict
        The fit record of method "polynomial" (see `fit_cam_curve`).

    Raises
    ------
    RuntimeError
        "Error in '_polynomial_fit': \\n <reason>" for any failure in the body.
    """

def generate_standard_curve_data(result: Mapping[str, Any], num_points: int = 100) -> _Array:
    """使用拟合得到的公式生成标准的闭合曲线数据

    参数:
        result: fit_cam_curve 的返回结果
        num_points: 生成的点数，默认 100

    返回:
        (num_points, 2) 的数组，每行为曲线上的 (x, y)

    Samples a fitted equation at `num_points` equal parameter steps over one turn.

    Parameters
    ----------
    result : dict
        A record of `fit_cam_curve`.
    num_points : int, default 100
        Number of points.

    Returns
    -------
    numpy.ndarray
        (num_points, 2) points (x, y), drawing units.

    Raises
    ------
    RuntimeError
        "Error in 'generate_standard_curve_data': \\n <reason>" for any failure in the body.
    """

def print_equation(result: Mapping[str, Any]) -> str:
    """把拟合结果写成方程文本（系数保留六位小数），返回该文本。

    The text of a fitted equation, coefficients with six decimals, lines joined by line feeds.

    Parameters
    ----------
    result : dict
        A record of `fit_cam_curve`.

    Returns
    -------
    str
        The equation text (no line feed after the last line).

    Raises
    ------
    RuntimeError
        "Error in 'print_equation': \\n <reason>" for any failure in the body.
    """

def solve_conjugate_curve(c1_points: ArrayLike, O_coords: Sequence[float], angle_deg: float, num_steps: int = 360, dist_threshold_ratio: float = 2.0) -> _Array:
    """包络法求共轭曲线：中心 O 绕原点反向转动，每步取 C1 的极端切线方向按压力角偏转，相邻直线的交点构成 C2，再剔除离质心过远的点。

    The conjugate curve C2 of a closed cam contour C1 by the envelope method: at each rotation
    step the extreme tangent from the turned centre O is deflected by the pressure angle;
    neighbouring lines intersect on C2; points far from the centroid are dropped.

    Parameters
    ----------
    c1_points : array_like
        (N, 2) real rows of C1 in path order, drawing units, in its own frame (centre of
        rotation at the origin); at least one row.
    O_coords : pair of float
        The centre O at rotation angle 0, drawing units.
    angle_deg : float
        Pressure angle in degrees.
    num_steps : int, default 360
        Rotation steps in one turn; not negative.
    dist_threshold_ratio : float, default 2.0
        A point stays only when its distance from the centroid is below the median distance
        times this factor.

    Returns
    -------
    numpy.ndarray
        (M, 2) float64 points of C2 in C1's frame, M at most `num_steps`.

    Raises
    ------
    ValueError, TypeError, IndexError
        Unwrapped, naming the argument: an empty or unusable `c1_points`, an `O_coords` with
        fewer than two values, a negative `num_steps`.
    """

def solve_dual_arm_conjugate_trace(c1_points: ArrayLike, O_coords: Sequence[float], L1: float, L2: float, angle_deg: float, num_steps: int = 360) -> _Array:
    """双摆臂共轭轨迹：支点 O 绕原点反向转动，臂长 L1 的一端落在 C1 上，返回臂长 L2 的另一端每步的位置（无接触时为 NaN）。

    The trace of a two-armed swing lever: the pivot O turned about the origin, the end of the
    first arm resting on C1, the end of the second arm tracing the result.

    Parameters
    ----------
    c1_points : array_like
        (N, 2) real rows of C1 in path order, drawing units, centre at the origin.
    O_coords : pair of float
        The pivot at rotation angle 0, drawing units.
    L1 : float
        Length of the arm that touches C1, drawing units.
    L2 : float
        Length of the arm that traces the result, drawing units.
    angle_deg : float
        Angle from the first arm to the second, degrees, counter-clockwise positive.
    num_steps : int, default 360
        Rotation steps in one turn; not negative.

    Returns
    -------
    numpy.ndarray
        (num_steps, 2) float64 points, (nan, nan) for a step without contact.

    Raises
    ------
    ValueError, TypeError, IndexError
        Unwrapped, naming the argument: an empty or unusable `c1_points`, an `O_coords` with
        fewer than two values, a negative `num_steps`.
    """

# ---------------------------------------------------------------- changelog

def get_all_git_history(repo_path: _Path) -> list[dict[str, str]] | None:
    """读取 git 仓库的全部提交历史（最新在前），返回 {commit, message, date} 列表；失败时打印原因并返回 None。

    Reads every commit of a git repository (all branches, newest first) through git, run with
    the repository as its own working folder (the process's is left alone); the git
    configuration's signature checks, date and log-encoding settings do not apply and no
    transport or helper program is started. git is given 60 seconds: at that limit (a FIFO
    where git reads blocks it for ever) git and every program it started are ended, and the
    failure is printed.

    Parameters
    ----------
    repo_path : str or path
        A folder of the repository's work tree.

    Returns
    -------
    list of dict or None
        One dict per commit with 'commit' (hash), 'message' (subject) and 'date' (git's
        default date form); None when git fails or its output cannot be read (the reason is
        printed).

    Raises
    ------
    TypeError
        Only binding errors; failures are printed, not raised.
    """

def extract_version(message: str) -> str | None:
    """从提交信息中找出版本号文本（如 1.2.0），没有则返回 None。

    The version text a commit subject announces (such as 1.2.0).

    Parameters
    ----------
    message : str
        A commit subject.

    Returns
    -------
    str or None
        The version text, or None.

    Raises
    ------
    Exception
        Errors as they are (not wrapped), for a message that is no text.
    """

def classify_commits_by_version(commits: Sequence[Mapping[str, str]]) -> OrderedDict[str, list[dict[str, str]]]:
    """按提交信息中宣布的版本把提交（最新在前）分组，返回 OrderedDict。

    Groups commits (newest first) under the versions their subjects announce.

    Parameters
    ----------
    commits : list of dict
        The records of `get_all_git_history`.

    Returns
    -------
    collections.OrderedDict
        Version text to the list of its commit records (shared, not copied).

    Raises
    ------
    Exception
        Errors as they are (not wrapped).
    """

def write_changelog(version_commits: Mapping[str, Sequence[Mapping[str, str]]], file_path: _Path) -> None:
    """把分组后的提交写成 Markdown 更新日志（先生成全文，再替换目标文件）。

    Writes the grouped commits as a Markdown changelog (UTF-8), made whole before the file is
    replaced.

    Parameters
    ----------
    version_commits : mapping
        The grouping of `classify_commits_by_version`.
    file_path : str or path
        The changelog file.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Errors as they are (not wrapped); a bad date leaves the previous file untouched.
    """
