"""Plots in the host's figures and interactive HTML reports.

The on-screen operations draw into matplotlib figures and Tk canvases that the host owns: they
clear the figure, give it the background of the host's CustomTkinter appearance mode
(`get_plot_colors`), add one styled axes, draw, lay out and redraw the canvas.
`create_custom_toolbar` equips a host canvas with zoom buttons, panning, wheel zoom and a hover
read-out. `plot_coordinates` and `plot_arcs_html` build plotly figures and write them as
self-contained HTML pages; they are the only operations of the module that wrap their
failures ("Error in '<operation>': \\n <reason>"); the others let matplotlib's, plotly's and
Tk's errors reach the caller unchanged.

Coordinates are in drawing units (millimetres), angles in degrees. Every parameter can be given
by position or by keyword; a wrong number of arguments or an unknown keyword is a plain
TypeError.
"""

from collections.abc import Iterable, Mapping, Sequence
from os import PathLike
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray

def create_custom_toolbar(parent_frame: Any, canvas: Any, figure: Any) -> None:
    """为 matplotlib 画布创建自定义工具栏：放大(+)、缩小(-)按钮，并绑定鼠标拖动平移、悬停显示最近点坐标、滚轮缩放。

    参数:
        parent_frame: 放置按钮的父容器（CustomTkinter 或 Tk）
        canvas: matplotlib 的 Tk 画布（FigureCanvasTkAgg）
        figure: 该画布的 matplotlib Figure

    Equips a host canvas: "+" and "-" buttons packed into `parent_frame` (the ranges of every
    axes of the figure scaled by 0.8 or 1.25 about their centres), dragging with the left button pans (the grabbed
    point stays under the pointer), the wheel zooms about the pointer, and hovering shows the
    coordinates of the nearest plotted point within 15 pixels. The first draw of the canvas
    saves the view. The handlers stay connected for the canvas's life.

    Parameters
    ----------
    parent_frame : customtkinter.CTkFrame or tkinter container
        Where the two buttons are packed (left to right).
    canvas : matplotlib.backends.backend_tkagg.FigureCanvasTkAgg
        The host's canvas whose events are connected.
    figure : matplotlib.figure.Figure
        The figure shown on `canvas`.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of Tk, CustomTkinter or matplotlib while the buttons are made or the events
        connected, unchanged.
    """

def setup_matplotlib_font() -> None:
    """设置matplotlib支持中文显示

    Sets matplotlib's "font.sans-serif" to fonts that hold Chinese characters (by operating
    system: Windows, macOS, others) and "axes.unicode_minus" to False. A failure while setting
    them prints "设置中文字体失败: <reason>" and falls back to ["sans-serif"].

    Returns
    -------
    None

    Raises
    ------
    Exception
        A failure of the operating-system query or of the fallback settings, unchanged.
    """

def get_plot_colors() -> dict[str, str]:
    """获取适配CustomTkinter主题的matplotlib颜色配置

    The colours of CustomTkinter's current appearance mode ("dark" in any letter case, else
    light), made anew at each call.

    Returns
    -------
    dict of str to str
        Seven colour texts under the keys figure_bg, canvas_bg, axes_bg, text_color,
        grid_color, spine_color and line_color.

    Raises
    ------
    Exception
        A failure of CustomTkinter's appearance-mode query, unchanged.
    """

def apply_plot_style(ax: Any) -> None:
    """应用主题样式到matplotlib axes

    Styles a 2-D axes with `get_plot_colors()`: background, title, label and tick colours,
    a dashed grid and the spines.

    Parameters
    ----------
    ax : matplotlib.axes.Axes
        The axes to style.

    Returns
    -------
    None

    Raises
    ------
    Exception
        matplotlib's error for an object that is no axes, unchanged.
    """

def plot_points(
    figure: Any,
    canvas: Any,
    data_groups: list[Mapping[str, Any]],
    plot_type: str = "2d",
    title: str = "Points Plot",
    xlabel: str = "X",
    ylabel: str = "Y",
    zlabel: str = "Z",
    default_point_size: float = 2,
    line_plot: object = False,
    equal_aspect: object = True,
) -> None:
    """绘制多组numpy array格式的点数据，并显示图例。

    参数:
        figure: matplotlib Figure，先清空再重绘
        canvas: 该 Figure 的画布，最后重绘
        data_groups: 字典列表，每个字典为一组点:
            'data': 二维 numpy 数组（必需），2D 至少 2 列，3D 至少 3 列
            'name': 图例标签（可选，默认 'Data 序号'）
            'color': 颜色（可选，默认按位置取 tab10 调色板）
            'size': 点大小（可选，默认 default_point_size）
        plot_type: '2d' 或 '3d'
        title: 标题
        xlabel, ylabel: 坐标轴标签
        zlabel: Z 轴标签（仅 3d）
        default_point_size: 默认点大小
        line_plot: True 画带圆点的连线，False 画散点
        equal_aspect: 各坐标轴等比例

    Draws groups of points into the host's figure, one legend entry per group. A group that is
    not a mapping, whose 'data' is no two-dimensional numpy array or has too few columns is
    skipped with a printed line; an unknown `plot_type` or a `data_groups` that is no list
    prints a line and returns early.

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The host's figure; cleared and drawn anew.
    canvas : matplotlib canvas
        The canvas of `figure`; redrawn at the end.
    data_groups : list of dict
        One dict per group: 'data' (required; a 2-D numpy array, x and y in columns 0 and 1,
        z in column 2 for "3d", in drawing units), optional 'name', 'color' and 'size'.
    plot_type : str, default "2d"
        "2d" or "3d" (exactly).
    title : str, default "Points Plot"
        Axes title.
    xlabel : str, default "X"
        Label of the X axis.
    ylabel : str, default "Y"
        Label of the Y axis.
    zlabel : str, default "Z"
        Label of the Z axis ("3d" only).
    default_point_size : float, default 2
        Marker size of the groups without 'size' (points).
    line_plot : object, default False
        True: lines through circle markers; false: scattered markers.
    equal_aspect : object, default True
        True: one unit has the same length on every axis.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of matplotlib or numpy (a colour matplotlib does not know, say), unchanged.
    """

def plot_image(
    figure: Any,
    canvas: Any,
    image_path: str | PathLike[str],
    fit_mode: str = "contain",
    title: str = "",
    show_axis: object = False,
) -> None:
    """在 Matplotlib 画布上显示指定的图像。

    参数:
        figure: matplotlib Figure 对象
        canvas: 该 Figure 的画布
        image_path: 图像文件路径
        fit_mode: 图像适应模式:
            'contain' (默认): 保持宽高比，适应窗口 (可能会留白)。
            'fill': 拉伸图像以填满窗口 (不保持宽高比)。
            'cover': 保持宽高比，裁剪图像多余部分以填满窗口 (不拉伸)。
        title: 图像标题，空字符串表示不显示标题
        show_axis: 是否显示坐标轴

    Shows one image file in the host's figure, fitted into it. A file that is missing or
    cannot be shown gives a note in the middle of the axes instead of an error (a name that
    is not a regular file, such as a FIFO, or a file over 1,280,000,000 bytes is not read:
    its note says what it is).

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The host's figure; cleared and drawn anew.
    canvas : matplotlib canvas
        The canvas of `figure`; redrawn at the end.
    image_path : str or path
        The image file (any format matplotlib's image reader takes).
    fit_mode : str, default "contain"
        "contain" (whole image, aspect kept), "fill" (stretched to the axes) or "cover"
        (aspect kept, cropped to fill the axes).
    title : str, default ""
        Axes title; empty for none.
    show_axis : object, default False
        True shows the axes with their ticks (in image pixels).

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of matplotlib outside the image's own reading, unchanged.
    """

def set_axes_equal_3d(ax: Any) -> None:
    """设置3D图形的等比例坐标轴

    Gives a 3-D axes one scale on all three axes: each range becomes as wide as the largest,
    about its own centre.

    Parameters
    ----------
    ax : mpl_toolkits.mplot3d.axes3d.Axes3D
        The 3-D axes.

    Returns
    -------
    None

    Raises
    ------
    AttributeError
        `ax` is no 3-D axes (it has no get_xlim3d), unchanged.
    """

def preview_2d_plot(figure: Any, canvas: Any) -> None:
    """2D预览

    Draws a small 2-D demonstration line plot into the host's figure.

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The host's figure; cleared and drawn anew.
    canvas : matplotlib canvas
        The canvas of `figure`; redrawn.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of matplotlib, unchanged.
    """

def preview_3d_plot(figure: Any, canvas: Any) -> None:
    """3D预览

    Draws a small 3-D demonstration line plot into the host's figure.

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The host's figure; cleared and drawn anew.
    canvas : matplotlib canvas
        The canvas of `figure`; redrawn.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of matplotlib, unchanged.
    """

def show_curve_plot(figure: Any, canvas: Any) -> None:
    """显示曲线

    Draws a demonstration plot of sin(x) and cos(x) for x from 0 to 10 with a legend.

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The host's figure; cleared and drawn anew.
    canvas : matplotlib canvas
        The canvas of `figure`; redrawn.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of matplotlib, unchanged.
    """

def refresh_plot(canvas: Any) -> None:
    """刷新图形

    Redraws the canvas.

    Parameters
    ----------
    canvas : matplotlib canvas
        The canvas to redraw.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of the canvas's draw, unchanged.
    """

def clear_plot(figure: Any, canvas: Any) -> None:
    """清除图形

    Clears the figure, gives it the theme's background and redraws the canvas.

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The figure to clear.
    canvas : matplotlib canvas
        The canvas of `figure`; redrawn.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of matplotlib, unchanged.
    """

def save_plot(figure: Any) -> None:
    """保存图形

    Asks for a file name with Tk's save dialog (PNG, PDF or any) and saves the figure there at
    300 dpi with its own background; a cancelled dialog saves nothing.

    Parameters
    ----------
    figure : matplotlib.figure.Figure
        The figure to save.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of the dialog or of matplotlib's savefig (an unknown file ending, an
        unwritable folder), unchanged.
    """

def export_data() -> None:
    """导出数据

    Asks for a file name with Tk's save dialog (CSV, Excel or any) and writes nothing: a
    placeholder of the host's menu.

    Returns
    -------
    None

    Raises
    ------
    Exception
        Failures of the dialog, unchanged.
    """

def analyze_data() -> None:
    """数据分析

    Does nothing: a placeholder of the host's menu.

    Returns
    -------
    None

    Raises
    ------
    TypeError
        When called with any argument.
    """

def view_result() -> None:
    """查看结果

    Does nothing: a placeholder of the host's menu.

    Returns
    -------
    None

    Raises
    ------
    TypeError
        When called with any argument.
    """

def plot_coordinates(
    data_list: Iterable[Mapping[str, Any]],
    title: Any,
    save_path: str | PathLike[str] | None = None,
    fig: Any = None,
    multiline_text: str | None = "",
    keep_aspect_ratio: object = True,
    axis_range: Mapping[str, Sequence[float]] | None = None,
    force_2d: object = False,
) -> Any:
    """用 plotly 绘制一组或多组二维/三维点集，可保存为独立的交互式 HTML 文件。

    参数:
        data_list: 字典列表，每项含 'data'（形状 (n, 2) 或 (n, 3) 的 numpy 数组），可选 'name'、'color'、
            'size'、'mode'、'line_style'、'line_width'、'text'、'textposition'、'textfont'、'showlegend'
        title: 图标题
        save_path: HTML 文件路径；为 None 或空时不保存
        fig: 已有的 plotly Figure，为 None 时新建
        multiline_text: 显示在页面右下角注释框中的多行文本
        keep_aspect_ratio: 各坐标轴等比例
        axis_range: 字典，可含 'x'、'y'、'z' 的 [最小值, 最大值]，代替自动范围
        force_2d: 只画二维，三列数据取前两列

    返回:
        plotly Figure

    Draws point sets as one plotly figure (a 2-D or 3-D scatter trace per set) and, when
    `save_path` is given, writes it as a self-contained HTML page (its folder created), with
    `multiline_text` in a note box at its lower right. Items that are no mapping or whose
    'data' is unusable, and sets whose dimension differs from the figure's, are skipped with a
    printed line.

    Parameters
    ----------
    data_list : iterable of dict
        One dict per point set: 'data' (required; a numpy array of shape (n, 2) or (n, 3), in
        drawing units) and the optional plotly settings 'name', 'color', 'size', 'mode',
        'line_style', 'line_width', 'text', 'textposition', 'textfont', 'showlegend'.
    title : str
        Figure title.
    save_path : str or path or None, default None
        Path of the HTML page; None or empty writes nothing.
    fig : plotly.graph_objects.Figure or None, default None
        A figure to add the traces to; None makes a new one.
    multiline_text : str or None, default ""
        Note text of the page (lines kept); empty or None for no note.
    keep_aspect_ratio : object, default True
        True: one unit has the same length on every axis.
    axis_range : dict or None, default None
        Optional 'x', 'y', 'z' entries, each [min, max] in drawing units, in place of the
        automatic ranges.
    force_2d : object, default False
        True draws in 2-D only; three-column sets are cut to their first two columns.

    Returns
    -------
    plotly.graph_objects.Figure
        `fig` itself when given (changed in place), else the new figure.

    Raises
    ------
    RuntimeError
        "Error in 'plot_coordinates': \\n <reason>" for any failure in the body (plotly
        refusing a setting, an unwritable path, ...).
    """

def plot_arcs_html(
    arcs: Sequence[Mapping[str, Any]],
    points: ArrayLike,
    failed_intervals: ArrayLike = ...,
    save_path: str | PathLike[str] = "",
) -> None:
    """用 plotly 绘制拟合圆弧与原始离散点，并保存为交互式 HTML 文件。

    参数:
        arcs: 圆弧字典列表（'center'、'radius'、'start_angle'、'end_angle'，角度为度）
        points: 原始点 numpy 数组，前两列为 x、y
        failed_intervals: 直线段数组，形状 (k, 2, 2)，每行为起点与终点
        save_path: HTML 文件路径

    Writes the result of an arc fit as an interactive HTML page: the fitted points as red
    markers, every straight run as a dashed green segment and every arc as a curve named by
    its radius ("R<i> = <radius>").

    Parameters
    ----------
    arcs : list of dict
        Arc records of `library.function.fit_arcs`: of each, 'center' (x, y), 'radius' (drawing
        units), 'start_angle' and 'end_angle' (degrees, counter-clockwise from +X about the
        centre; a negative sweep is a clockwise arc).
    points : numpy.ndarray
        The fitted path, x and y in columns 0 and 1.
    failed_intervals : array of shape (k, 2, 2), default an empty float array (0, 2, 2)
        The straight runs, start and end point per row. The default is one array made at
        import, shared by every call that omits it.
    save_path : str or path, default ""
        Path of the HTML page (its folder created); the default names no file, so a call that
        omits it fails.

    Returns
    -------
    None

    Raises
    ------
    RuntimeError
        "Error in 'plot_arcs_html': \\n <reason>" for any failure in the body (a record
        without a needed key, an unwritable path, an omitted `save_path`).
    """
