"""On-screen plots of library.scopeview drawn headless: a real matplotlib Figure on the Agg
canvas, with CustomTkinter's appearance mode set for real."""

import os
import types

import matplotlib
import numpy as np
import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.colors import to_hex, to_rgba
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from numpy.testing import assert_allclose, assert_array_equal
from PIL import Image

import library.scopeview as sv

# The notes are Chinese; a test machine without a CJK font draws boxes for them and warns. The
# texts themselves are checked as strings.
pytestmark = pytest.mark.filterwarnings("ignore:Glyph .* missing from font")

TAB10 = [to_hex(c) for c in matplotlib.colormaps["tab10"].colors]


class Host:
    """A figure and canvas as the host owns them, counting the canvas's draws."""

    def __init__(self, size=(6, 4)):
        self.figure = Figure(figsize=size)
        self.canvas = FigureCanvasAgg(self.figure)
        self.draws = 0
        self.canvas.mpl_connect("draw_event", self._count)

    def _count(self, event):
        self.draws += 1

    @property
    def ax(self):
        (ax,) = self.figure.get_axes()
        return ax


@pytest.fixture
def host():
    return Host()


@pytest.fixture(params=["light", "dark"])
def mode(request, appearance):
    appearance(request.param)
    return sv.get_plot_colors()


@pytest.fixture
def light(appearance):
    appearance("light")
    return sv.get_plot_colors()


# ---------------------------------------------------------------- plot_points


def test_scatter_groups_by_position(host, mode, capsys):
    groups = [
        {"data": np.array([[0.0, 0.0], [1.0, 2.0]]), "name": "a"},
        ["not", "a", "dict"],
        {"data": [[1, 2], [3, 4]]},
        {"data": np.array([[5.0, 1.0, 9.0], [6.0, 3.0, 9.0]]), "ignored": 1},
        {"data": np.array([[2.0, 2.0]]), "name": 42, "color": "red", "size": 10},
        {"data": np.arange(4.0), "name": "flat"},
        {"data": np.zeros((3, 1)), "name": "thin"},
        {"data": np.array([[1.0, 1.0]]), "color": None, "size": 1.5},
    ]
    assert sv.plot_points(host.figure, host.canvas, groups, title="T", xlabel="xl", ylabel="yl") is None
    assert capsys.readouterr().out.splitlines() == [
        "data_groups 中的第 1 项不是字典，已跳过。",
        "跳过组 '2': 'data' 必须是二维 numpy 数组。",
        "跳过组 'flat': 'data' 必须是二维 numpy 数组。",
        "跳过 2D 组 'thin': 数据需要至少2列。",
    ]
    ax = host.ax
    drawn = ax.collections
    assert len(drawn) == 4
    # Colours belong to positions 0, 3, 4 (given) and 7, skipped items keep their slots.
    assert [to_hex(c.get_facecolor()[0]) for c in drawn] == [TAB10[0], TAB10[3], "#ff0000", TAB10[7]]
    assert [list(c.get_sizes()) for c in drawn] == [[4], [4], [100], [2.25]]
    assert all(c.get_alpha() == 0.8 and list(c.get_linewidths()) == [0.5] for c in drawn)
    assert_array_equal(drawn[1].get_offsets(), [[5, 1], [6, 3]])
    # Legend: solid sample lines in the first face colour, lower right, themed.
    legend = ax.get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["a", "Data 4", "42", "Data 8"]
    handles = legend.legend_handles
    assert all(type(h) is Line2D for h in handles)
    assert [(h.get_linestyle(), h.get_linewidth()) for h in handles] == [("-", 2)] * 4
    assert [to_hex(h.get_color()) for h in handles] == [TAB10[0], TAB10[3], "#ff0000", TAB10[7]]
    assert legend._loc == 4  # lower right
    assert to_hex(legend.get_frame().get_facecolor()) == mode["axes_bg"]
    assert to_hex(legend.get_frame().get_edgecolor()) == mode["spine_color"]
    assert {to_hex(t.get_color()) for t in legend.get_texts()} == {mode["text_color"]}
    assert legend.get_texts()[0].get_fontsize() == matplotlib.font_manager.FontProperties(size="large").get_size_in_points()
    # Theme, texts, aspect and one redraw.
    assert to_hex(host.figure.get_facecolor()) == mode["figure_bg"]
    assert to_hex(ax.get_facecolor()) == mode["axes_bg"]
    assert (ax.get_title(), ax.get_xlabel(), ax.get_ylabel()) == ("T", "xl", "yl")
    assert to_hex(ax.title.get_color()) == mode["text_color"]
    assert (ax.get_aspect(), ax.get_adjustable()) == (1.0, "datalim")
    assert host.draws == 1


def test_line_groups(host):
    groups = [
        {"data": np.array([[0.0, 0.0], [1.0, 1.0]]), "name": "first", "size": 7},
        {"data": np.array([[0.0, 1.0], [1.0, 0.0], [2.0, 2.0]])},
    ]
    sv.plot_points(host.figure, host.canvas, groups, line_plot=1, equal_aspect=0, default_point_size=5)
    lines = host.ax.get_lines()
    assert [(l.get_marker(), l.get_markersize(), l.get_linewidth()) for l in lines] == [("o", 7, 2), ("o", 5, 2)]
    assert [to_hex(l.get_color()) for l in lines] == TAB10[:2]
    assert_array_equal(lines[1].get_xdata(), [0, 1, 2])
    # The lines are their own legend samples.
    assert host.ax.get_legend().legend_handles[0].get_marker() == "o"
    assert [t.get_text() for t in host.ax.get_legend().get_texts()] == ["first", "Data 2"]
    assert host.ax.get_aspect() == "auto"
    assert host.draws == 1


@pytest.mark.parametrize("line_plot", [False, True])
def test_3d_groups_and_theme(host, mode, capsys, line_plot):
    cloud = np.array([[0.0, 0.0, 0.0], [10.0, 2.0, 4.0]])
    groups = [{"data": cloud, "name": "cloud"}, {"data": np.zeros((2, 2)), "name": "flat"}, {"data": cloud + 1, "size": 3}]
    sv.plot_points(host.figure, host.canvas, groups, "3d", "T3", "a", "b", "c", line_plot=line_plot)
    assert capsys.readouterr().out == "跳过 3D 组 'flat': 数据需要至少3列。\n"
    ax = host.ax
    assert ax.name == "3d"
    assert (ax.get_title(), ax.get_xlabel(), ax.get_ylabel(), ax.get_zlabel()) == ("T3", "a", "b", "c")
    if line_plot:
        lines = ax.get_lines()
        assert [to_hex(l.get_markerfacecolor()) for l in lines] == [TAB10[0], TAB10[2]]
        assert [l.get_markersize() for l in lines] == [2, 3]
    else:
        scatters = ax.collections
        assert [list(c.get_sizes()) for c in scatters] == [[4], [9]]
        assert all(len(c.get_edgecolor()) == 0 for c in scatters)  # edgecolors "none"
        assert [to_hex(h.get_color()) for h in ax.get_legend().legend_handles] == [TAB10[0], TAB10[2]]
    # The 3-D theme.
    text = mode["text_color"]
    assert to_hex(ax.get_facecolor()) == mode["axes_bg"]
    for axis in (ax.xaxis, ax.yaxis, ax.zaxis):
        assert axis.pane.get_fill() is False
        assert to_hex(axis.pane.get_edgecolor()) == mode["grid_color"]
        assert to_hex(axis.label.get_color()) == text
        assert to_hex(axis.get_major_ticks()[0].label1.get_color()) == text
    assert to_hex(ax.title.get_color()) == text
    # Equal spans on the three axes after drawing.
    spans = [np.ptp(ax.get_xlim3d()), np.ptp(ax.get_ylim3d()), np.ptp(ax.get_zlim3d())]
    assert_allclose(spans, [spans[0]] * 3)
    assert host.draws == 1


def test_eleven_groups_wrap_the_palette(host):
    groups = [{"data": np.array([[i, 0.0]])} for i in range(11)]
    sv.plot_points(host.figure, host.canvas, groups)
    assert [to_hex(c.get_facecolor()[0]) for c in host.ax.collections] == TAB10 + TAB10[:1]


@pytest.mark.parametrize(
    "plot_type, groups, line, axes",
    [
        ("2D", [], "plot_type 必须是 '2d' 或 '3d'", 0),
        ("3D", [], "plot_type 必须是 '2d' 或 '3d'", 0),
        (None, [], "plot_type 必须是 '2d' 或 '3d'", 0),
        ("2d", ({"data": np.zeros((2, 2))},), "data_groups 必须是一个列表 (list)", 1),
        ("3d", {"data": np.zeros((2, 3))}, "data_groups 必须是一个列表 (list)", 1),
    ],
)
def test_early_returns_do_not_redraw(host, light, capsys, plot_type, groups, line, axes):
    host.figure.add_subplot(121)
    sv.plot_points(host.figure, host.canvas, groups, plot_type, title="never")
    assert capsys.readouterr().out == line + "\n"
    assert len(host.figure.get_axes()) == axes
    assert to_hex(host.figure.get_facecolor()) == light["figure_bg"]
    if axes:
        assert host.ax.get_title() == "" and len(host.ax.collections) == 0
        assert to_hex(host.ax.get_facecolor()) == light["axes_bg"]
    assert host.draws == 0


def test_empty_groups_give_titled_axes_without_legend(host):
    sv.plot_points(host.figure, host.canvas, [], title="none")
    assert host.ax.get_title() == "none" and host.ax.get_legend() is None
    assert host.draws == 1


def test_plot_points_errors_reach_the_caller(host):
    with pytest.raises(ValueError):
        sv.plot_points(host.figure, host.canvas, [{"data": np.zeros((2, 2)), "color": "no-such-colour"}])
    with pytest.raises(TypeError):
        sv.plot_points(host.figure, host.canvas, [{"data": np.zeros((2, 2)), "size": "big"}])
    assert host.draws == 0
    with pytest.raises(TypeError):
        sv.plot_points(host.figure, host.canvas)
    with pytest.raises(TypeError):
        sv.plot_points(host.figure, host.canvas, [], "2d", "t", "x", "y", "z", 2, False, True, "extra")


def test_set_axes_equal_3d_makes_a_cube(host):
    ax = host.figure.add_subplot(111, projection="3d")
    ax.set_xlim3d(0, 10)
    ax.set_ylim3d(2, 0)  # inverted: the span counts, the direction is not kept
    ax.set_zlim3d(0, 4)
    assert sv.set_axes_equal_3d(ax=ax) is None
    assert_allclose(ax.get_xlim3d(), (0, 10))
    assert_allclose(ax.get_ylim3d(), (-4, 6))
    assert_allclose(ax.get_zlim3d(), (-3, 7))
    assert sv.set_axes_equal_3d.__doc__.split("\n\n")[0] == "设置3D图形的等比例坐标轴"
    with pytest.raises(AttributeError, match="get_xlim3d"):
        sv.set_axes_equal_3d(host.figure.add_subplot(122))


def test_plot_points_docstring():
    doc = sv.plot_points.__doc__
    assert doc.startswith("绘制多组numpy array格式的点数据，并显示图例。")
    for word in ("data_groups", "'data'", "'name'", "'color'", "'size'", "equal_aspect"):
        assert word in doc


# ---------------------------------------------------------------- plot_image


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    folder = tmp_path_factory.mktemp("images")
    paths = {}
    for name, (h, w) in {"tall": (200, 100), "wide": (100, 200), "square": (120, 120)}.items():
        pixels = np.zeros((h, w, 3), dtype=np.uint8)
        pixels[: h // 2] = (255, 0, 0)  # top half red: row 0 must be drawn at the top
        paths[name] = str(folder / f"{name}.png")
        Image.fromarray(pixels).save(paths[name])
    paths["broken"] = str(folder / "broken.png")
    with open(paths["broken"], "w") as f:
        f.write("not an image")
    return paths


@pytest.mark.parametrize(
    "name, xlim, ylim",
    [("tall", (0, 100), (150, 50)), ("wide", (50, 150), (100, 0)), ("square", (0, 120), (120, 0))],
)
def test_cover_crops_to_the_axes(images, name, xlim, ylim):
    host = Host(size=(4, 4))
    assert sv.plot_image(host.figure, host.canvas, images[name], "cover") is None
    ax = host.ax
    assert_allclose(ax.get_xlim(), xlim)
    assert_allclose(ax.get_ylim(), ylim)
    assert ax.get_aspect() == "auto"
    # Bare layout: the axes fill the figure, frame off.
    assert_allclose(ax.get_position().bounds, (0, 0, 1, 1))
    assert not ax.axison
    assert host.draws == 1


@pytest.mark.parametrize(
    "fit_mode, aspect",
    [("fill", "auto"), ("contain", 1.0), ("Fill", 1.0), (None, 1.0), ("whatever", 1.0)],
)
def test_fill_and_contain(images, fit_mode, aspect):
    host = Host(size=(4, 4))
    sv.plot_image(host.figure, host.canvas, images["tall"], fit_mode)
    (image,) = host.ax.images
    assert image.get_extent() == [0, 100, 200, 0]
    assert host.ax.get_aspect() == aspect


def test_framed_layouts(images, mode):
    # A title alone: subplot layout, frame off, themed title, tight layout.
    host = Host(size=(4, 4))
    sv.plot_image(host.figure, host.canvas, images["wide"], title="Title")
    ax = host.ax
    assert not ax.axison
    assert ax.get_title() == "Title" and to_hex(ax.title.get_color()) == mode["text_color"]
    assert ax.get_position().bounds != pytest.approx(Figure().add_subplot(111).get_position().bounds)
    # Axes shown: frame on, grid off.
    host = Host(size=(4, 4))
    sv.plot_image(host.figure, host.canvas, images["wide"], show_axis=True)
    assert host.ax.axison
    assert not any(line.get_visible() for line in host.ax.xaxis.get_gridlines())
    assert to_hex(host.figure.get_facecolor()) == mode["figure_bg"]


def test_framed_cover_uses_the_axes_box(images):
    host = Host(size=(6, 3))
    sv.plot_image(host.figure, host.canvas, images["square"], "cover", show_axis=1)
    pos = host.ax.get_position()
    # The axes box as it was when the limits were set (before the tight layout).
    ax_aspect = Figure(figsize=(6, 3)).add_subplot(111).get_position()
    ax_aspect = (ax_aspect.height * 3) / (ax_aspect.width * 6)
    assert ax_aspect < 1  # the square image is relatively taller than the wide box
    crop_h = (120 - 120 * ax_aspect) / 2
    assert_allclose(host.ax.get_xlim(), (0, 120))
    assert_allclose(host.ax.get_ylim(), (120 - crop_h, crop_h))
    assert pos.width > 0


def note_of(host):
    (text,) = host.ax.texts
    return text


def test_missing_file_note(tmp_path, mode):
    host = Host()
    path = str(tmp_path / "nowhere.png")
    assert sv.plot_image(host.figure, host.canvas, path) is None
    note = note_of(host)
    assert note.get_text() == "图片未找到:\n" + path
    assert note.get_position() == (0.5, 0.5) and note.get_transform() is host.ax.transAxes
    assert (note.get_ha(), note.get_va(), note.get_wrap()) == ("center", "center", True)
    assert to_hex(note.get_color()) == mode["text_color"]
    box = note.get_bbox_patch()
    assert to_rgba(box.get_facecolor()) == to_rgba(mode["axes_bg"], 0.8)
    assert to_rgba(box.get_edgecolor()) == to_rgba(mode["spine_color"], 0.8)
    assert not host.ax.axison
    assert host.draws == 1


def test_unreadable_and_empty_images(images, monkeypatch):
    host = Host()
    sv.plot_image(host.figure, host.canvas, images["broken"], show_axis=True)
    text = note_of(host).get_text()
    assert text.startswith("无法加载图片:\nbroken.png\n\n") and len(text) > len("无法加载图片:\nbroken.png\n\n")
    assert host.ax.axison

    monkeypatch.setattr(sv, "mpimg", types.SimpleNamespace(imread=lambda p: np.zeros((0, 5, 3))))
    host = Host()
    sv.plot_image(host.figure, host.canvas, os.path.join("some", "dir", "empty.png"))
    assert note_of(host).get_text() == "无法加载图片:\nempty.png\n\n图像高度或宽度为 0"
    assert host.draws == 1


def test_zero_sized_figure_counts_as_square(images, monkeypatch):
    # The canvas is not drawn for real: a figure without width has nothing to render.
    host = Host(size=(0, 4))
    monkeypatch.setattr(host.canvas, "draw", lambda: None)
    sv.plot_image(host.figure, host.canvas, images["tall"], "cover")
    assert_allclose(host.ax.get_xlim(), (0, 100))
    assert_allclose(host.ax.get_ylim(), (150, 50))


def test_image_row_zero_is_on_top(images, tmp_path):
    for fit_mode in ("contain", "fill", "cover"):
        host = Host(size=(4, 4))
        sv.plot_image(host.figure, host.canvas, images["square"], fit_mode)
        rgba = np.asarray(host.canvas.buffer_rgba())
        top, bottom = rgba[40, 200], rgba[360, 200]
        assert tuple(top[:3]) == (255, 0, 0) and tuple(bottom[:3]) == (0, 0, 0), fit_mode


def test_plot_image_docstring_and_arguments():
    doc = sv.plot_image.__doc__
    assert doc.startswith("在 Matplotlib 画布上显示指定的图像。")
    lines = [line.strip() for line in doc.splitlines()]
    for name in ("figure", "canvas", "image_path", "fit_mode", "title", "show_axis"):
        assert any(line.startswith(name + ":") for line in lines)
    for line in (
        "'contain' (默认): 保持宽高比，适应窗口 (可能会留白)。",
        "'fill': 拉伸图像以填满窗口 (不保持宽高比)。",
        "'cover': 保持宽高比，裁剪图像多余部分以填满窗口 (不拉伸)。",
    ):
        assert line in lines
    with pytest.raises(TypeError):
        sv.plot_image(Figure(), None)
    with pytest.raises(TypeError):
        sv.plot_image(Figure(), None, "p", "contain", "", False, 7)


def test_plot_image_errors_outside_the_guard(images):
    # A canvas that cannot draw: the failure reaches the caller unchanged.
    with pytest.raises(AttributeError):
        sv.plot_image(Figure(), object(), images["tall"])


# ---------------------------------------------------------------- previews and utilities


def test_preview_2d(host, mode):
    sv.preview_2d_plot(host.figure, host.canvas)
    ax = host.ax
    (line,) = ax.get_lines()
    assert_array_equal(line.get_xdata(), [1, 2, 3, 4])
    assert_array_equal(line.get_ydata(), [1, 4, 2, 3])
    assert (to_hex(line.get_color()), line.get_linewidth(), line.get_marker()) == (mode["line_color"], 2, "None")
    assert (ax.get_title(), ax.get_xlabel(), ax.get_ylabel()) == ("2D Preview", "X Axis", "Y Axis")
    assert ax.get_legend() is None
    assert to_hex(ax.get_facecolor()) == mode["axes_bg"]
    assert host.draws == 1


def test_preview_3d(host, mode):
    sv.preview_3d_plot(figure=host.figure, canvas=host.canvas)
    ax = host.ax
    assert ax.name == "3d"
    (line,) = ax.get_lines()
    xs, ys, zs = line.get_data_3d()
    assert_array_equal(zs, [1, 2, 3, 4])
    assert to_hex(line.get_color()) == mode["line_color"]
    assert (ax.get_title(), ax.get_zlabel()) == ("3D Preview", "Z Axis")
    assert ax.xaxis.pane.get_fill() is False
    spans = [np.ptp(ax.get_xlim3d()), np.ptp(ax.get_ylim3d()), np.ptp(ax.get_zlim3d())]
    assert_allclose(spans, [spans[0]] * 3)
    assert host.draws == 1


def test_curve_plot(host, mode):
    sv.show_curve_plot(host.figure, host.canvas)
    ax = host.ax
    sin_line, cos_line = ax.get_lines()
    x = sin_line.get_xdata()
    assert len(x) == 100 and x[0] == 0 and x[-1] == 10
    assert_allclose(np.diff(x), 10 / 99)
    assert_allclose(sin_line.get_ydata(), np.sin(x), atol=1e-15)
    assert_allclose(cos_line.get_ydata(), np.cos(x), atol=1e-15)
    assert [to_hex(l.get_color()) for l in (sin_line, cos_line)] == ["#1f6aa5", "#ff6b6b"]
    assert [l.get_linewidth() for l in (sin_line, cos_line)] == [2, 2]
    legend = ax.get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["sin(x)", "cos(x)"]
    assert {to_hex(t.get_color()) for t in legend.get_texts()} == {mode["text_color"]}
    assert to_hex(legend.get_frame().get_facecolor()) == mode["axes_bg"]
    assert legend._loc == 0  # matplotlib's default, "best"
    assert (ax.get_title(), ax.get_xlabel(), ax.get_ylabel(), ax.get_aspect()) == ("Curve Plot", "X", "Y", "auto")
    assert host.draws == 1


def test_refresh_and_clear(host, mode):
    host.figure.add_subplot(121)
    host.figure.add_subplot(122).plot([1, 2])
    assert sv.refresh_plot(host.canvas) is None
    assert host.draws == 1
    assert sv.clear_plot(host.figure, host.canvas) is None
    assert host.figure.get_axes() == []
    assert to_hex(host.figure.get_facecolor()) == mode["figure_bg"]
    assert host.draws == 2
    for call in (lambda: sv.refresh_plot(), lambda: sv.clear_plot(host.figure), lambda: sv.refresh_plot(1, 2)):
        with pytest.raises(TypeError):
            call()


@pytest.fixture
def dialog(monkeypatch):
    """Tk's save dialog replaced: records its options and answers what the test says."""
    import tkinter.filedialog

    record = types.SimpleNamespace(calls=[], answer="")

    def ask(**options):
        record.calls.append(options)
        return record.answer

    monkeypatch.setattr(tkinter.filedialog, "asksaveasfilename", ask)
    return record


@pytest.mark.parametrize("suffix, magic", [(".png", b"\x89PNG\r\n\x1a\n"), (".pdf", b"%PDF-")])
def test_save_plot_writes_the_chosen_format(host, dialog, tmp_path, appearance, suffix, magic):
    appearance("dark")
    sv.preview_2d_plot(host.figure, host.canvas)
    dialog.answer = str(tmp_path / ("saved" + suffix))
    assert sv.save_plot(host.figure) is None
    assert dialog.calls == [{
        "defaultextension": ".png",
        "filetypes": [("PNG files", "*.png"), ("PDF files", "*.pdf"), ("All files", "*.*")],
    }]
    data = open(dialog.answer, "rb").read()
    assert data.startswith(magic)
    if suffix == ".png":
        image = Image.open(dialog.answer)
        # 300 dots per inch, and the figure's own (dark) background around the axes.
        assert image.info["dpi"] == pytest.approx((300, 300), abs=0.01)
        assert image.getpixel((1, 1))[:3] == (0x2B, 0x2B, 0x2B)


def test_save_plot_cancelled_writes_nothing(host, dialog, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    dialog.answer = ""
    assert sv.save_plot(host.figure) is None
    dialog.answer = ()  # some Tk versions answer a cancel with an empty tuple
    assert sv.save_plot(host.figure) is None
    assert list(tmp_path.iterdir()) == []


def test_save_plot_refuses_an_unknown_format(host, dialog, tmp_path):
    dialog.answer = str(tmp_path / "saved.xyz")
    with pytest.raises(ValueError):
        sv.save_plot(host.figure)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("answer", ["", str("chosen.csv")])
def test_placeholders(dialog, tmp_path, monkeypatch, answer):
    monkeypatch.chdir(tmp_path)
    dialog.answer = answer
    assert sv.export_data() is None
    assert dialog.calls == [{
        "defaultextension": ".csv",
        "filetypes": [("CSV files", "*.csv"), ("Excel files", "*.xlsx"), ("All files", "*.*")],
    }]
    assert sv.analyze_data() is None and sv.view_result() is None
    assert list(tmp_path.iterdir()) == []
    for op in (sv.export_data, sv.analyze_data, sv.view_result):
        with pytest.raises(TypeError):
            op(1)


def test_docstrings_of_the_utilities():
    docs = {
        sv.preview_2d_plot: "2D预览", sv.preview_3d_plot: "3D预览", sv.show_curve_plot: "显示曲线",
        sv.refresh_plot: "刷新图形", sv.clear_plot: "清除图形", sv.save_plot: "保存图形",
        sv.export_data: "导出数据", sv.analyze_data: "数据分析", sv.view_result: "查看结果",
    }
    for op, doc in docs.items():
        assert op.__doc__.split("\n\n")[0] == doc
