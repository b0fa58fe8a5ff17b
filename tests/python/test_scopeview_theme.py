"""library.scopeview: what loading does, the Chinese font set-up, the colour tables of the
appearance modes and the 2-D axes style."""

import types

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pytest  # noqa: E402
from matplotlib.colors import to_hex  # noqa: E402

import library.scopeview as sv  # noqa: E402

LIGHT = {
    "figure_bg": "#ebebeb",
    "canvas_bg": "#ebebeb",
    "axes_bg": "#ebebeb",
    "text_color": "#000000",
    "grid_color": "#d0d0d0",
    "spine_color": "#d0d0d0",
    "line_color": "#1f6aa5",
}
DARK = {
    "figure_bg": "#2b2b2b",
    "canvas_bg": "#2b2b2b",
    "axes_bg": "#2b2b2b",
    "text_color": "#dce4ee",
    "grid_color": "#404040",
    "spine_color": "#404040",
    "line_color": "#1f6aa5",
}


@pytest.fixture
def rc():
    """matplotlib's process-wide settings, restored after the test."""
    with plt.rc_context():
        yield plt.rcParams


# ---------------------------------------------------------------- loading


def test_loading_binds_the_namespace_in_order_and_runs_nothing(fresh_python):
    result = fresh_python(
        """
        import threading
        import matplotlib
        before = (list(matplotlib.rcParams["font.sans-serif"]), matplotlib.rcParams["axes.unicode_minus"])
        threads = threading.active_count()
        import library.scopeview as sv
        import customtkinter, tkinter, matplotlib.pyplot, matplotlib.lines, matplotlib.image
        import platform, numpy, plotly.graph_objs, os
        after = (list(matplotlib.rcParams["font.sans-serif"]), matplotlib.rcParams["axes.unicode_minus"])
        assert after == before, (before, after)
        assert threading.active_count() == threads
        assert matplotlib.pyplot.get_fignums() == []
        expected = {
            "ctk": customtkinter, "tk": tkinter, "plt": matplotlib.pyplot,
            "Line2D": matplotlib.lines.Line2D, "mpimg": matplotlib.image, "platform": platform,
            "np": numpy, "go": plotly.graph_objs, "os": os,
        }
        for name, obj in expected.items():
            assert getattr(sv, name) is obj, name
        print(" ".join(k for k in vars(sv) if not k.startswith("__")))
        """
    )
    assert result.returncode == 0, result.stderr
    names = result.stdout.split()
    assert names[:9] == ["ctk", "tk", "plt", "Line2D", "mpimg", "platform", "np", "go", "os"]
    # The operations come in their fixed order after the imports.
    order = [
        "setup_matplotlib_font", "get_plot_colors", "apply_plot_style", "plot_points", "plot_image",
        "set_axes_equal_3d", "preview_2d_plot", "preview_3d_plot", "show_curve_plot", "refresh_plot", "clear_plot",
        "save_plot", "export_data", "analyze_data", "view_result", "plot_coordinates", "plot_arcs_html",
    ]
    assert [n for n in names[9:] if n in order] == order


def test_docstrings_and_argument_counts():
    assert sv.setup_matplotlib_font.__doc__.split("\n\n")[0] == "设置matplotlib支持中文显示"
    assert sv.get_plot_colors.__doc__.split("\n\n")[0] == "获取适配CustomTkinter主题的matplotlib颜色配置"
    assert sv.apply_plot_style.__doc__.split("\n\n")[0] == "应用主题样式到matplotlib axes"
    for call in (
        lambda: sv.setup_matplotlib_font(1),
        lambda: sv.get_plot_colors(None),
        lambda: sv.apply_plot_style(),
        lambda: sv.apply_plot_style(1, 2),
        lambda: sv.apply_plot_style(axes=1),
    ):
        with pytest.raises(TypeError):
            call()


# ---------------------------------------------------------------- fonts


@pytest.mark.parametrize(
    "system, fonts",
    [
        ("Windows", ["Microsoft YaHei", "SimHei", "SimSun", "KaiTi"]),
        ("Darwin", ["PingFang SC", "Heiti TC", "STHeiti", "Arial Unicode MS"]),
        ("Linux", ["WenQuanYi Micro Hei", "Droid Sans Fallback", "DejaVu Sans"]),
        ("windows", ["WenQuanYi Micro Hei", "Droid Sans Fallback", "DejaVu Sans"]),
        ("DARWIN", ["WenQuanYi Micro Hei", "Droid Sans Fallback", "DejaVu Sans"]),
        ("", ["WenQuanYi Micro Hei", "Droid Sans Fallback", "DejaVu Sans"]),
    ],
)
def test_font_list_follows_the_system_name(monkeypatch, rc, capsys, system, fonts):
    monkeypatch.setattr(sv, "platform", types.SimpleNamespace(system=lambda: system))
    rc["axes.unicode_minus"] = True
    assert sv.setup_matplotlib_font() is None
    assert rc["font.sans-serif"] == fonts
    assert rc["axes.unicode_minus"] is False
    assert capsys.readouterr().out == ""
    # A second call changes nothing further.
    sv.setup_matplotlib_font()
    assert rc["font.sans-serif"] == fonts


class PickyParams(dict):
    """rcParams that refuse the font lists of the table (but take the plain fallback)."""

    def __setitem__(self, key, value):
        if key == "font.sans-serif" and value != ["sans-serif"]:
            raise ValueError("no such fonts here")
        super().__setitem__(key, value)


class BrokenParams(dict):
    def __setitem__(self, key, value):
        raise KeyError(key)


def test_font_failure_prints_and_falls_back(monkeypatch, capsys):
    params = PickyParams()
    monkeypatch.setattr(sv, "plt", types.SimpleNamespace(rcParams=params))
    assert sv.setup_matplotlib_font() is None
    assert capsys.readouterr().out == "设置中文字体失败: no such fonts here\n"
    assert params == {"font.sans-serif": ["sans-serif"], "axes.unicode_minus": False}


def test_font_failures_outside_the_guard_reach_the_caller(monkeypatch, capsys):
    def no_system():
        raise OSError("uname failed")

    monkeypatch.setattr(sv, "platform", types.SimpleNamespace(system=no_system))
    with pytest.raises(OSError, match="^uname failed$"):
        sv.setup_matplotlib_font()
    monkeypatch.undo()

    # The fallback itself fails: that error comes through as it is, after the printed line.
    monkeypatch.setattr(sv, "plt", types.SimpleNamespace(rcParams=BrokenParams()))
    with pytest.raises(KeyError) as err:
        sv.setup_matplotlib_font()
    assert err.value.args == ("font.sans-serif",)
    assert capsys.readouterr().out == "设置中文字体失败: 'font.sans-serif'\n"


# ---------------------------------------------------------------- colours


@pytest.mark.parametrize("mode, table", [("light", LIGHT), ("dark", DARK)])
def test_colour_table_of_each_mode(appearance, mode, table):
    appearance(mode)
    colors = sv.get_plot_colors()
    assert colors == table
    assert list(colors) == list(table)  # the keys in their fixed order
    again = sv.get_plot_colors()
    assert again == colors and again is not colors
    colors["axes_bg"] = "#123456"
    assert sv.get_plot_colors() == table


@pytest.mark.parametrize("mode, table", [("DARK", DARK), ("dArK", DARK), ("Light", LIGHT), ("System", LIGHT), ("blue", LIGHT)])
def test_colour_table_by_mode_name(monkeypatch, mode, table):
    monkeypatch.setattr(sv, "ctk", types.SimpleNamespace(get_appearance_mode=lambda: mode))
    assert sv.get_plot_colors() == table


def test_colours_follow_a_mode_switch(appearance):
    appearance("light")
    assert sv.get_plot_colors() == LIGHT
    appearance("dark")
    assert sv.get_plot_colors() == DARK


# ---------------------------------------------------------------- 2-D axes style


def axes_style(ax):
    """What apply_plot_style sets, read back from the axes."""
    tick = ax.xaxis.get_major_ticks()[0]
    grid = ax.xaxis.get_gridlines()[0]
    return {
        "face": to_hex(ax.get_facecolor()),
        "title": to_hex(ax.title.get_color()),
        "xlabel": to_hex(ax.xaxis.label.get_color()),
        "ylabel": to_hex(ax.yaxis.label.get_color()),
        "tick_label": to_hex(tick.label1.get_color()),
        "tick_mark": to_hex(tick.tick1line.get_color()),
        "ytick_label": to_hex(ax.yaxis.get_major_ticks()[0].label1.get_color()),
        "grid": (grid.get_visible(), to_hex(grid.get_color()), grid.get_linestyle(), grid.get_linewidth(), grid.get_alpha()),
        "spines": [(name, to_hex(s.get_edgecolor()), s.get_linewidth()) for name, s in ax.spines.items()],
    }


@pytest.mark.parametrize("mode, table", [("light", LIGHT), ("dark", DARK)])
def test_apply_plot_style(appearance, mode, table):
    appearance(mode)
    fig = plt.figure()
    try:
        ax = fig.add_subplot(111)
        assert sv.apply_plot_style(ax=ax) is None
        style = axes_style(ax)
        text = table["text_color"]
        assert style["face"] == table["axes_bg"]
        assert [style[k] for k in ("title", "xlabel", "ylabel", "tick_label", "tick_mark", "ytick_label")] == [text] * 6
        assert style["grid"] == (True, table["grid_color"], "--", 0.5, 0.7)
        assert style["spines"] == [(n, table["spine_color"], 1) for n in ("left", "right", "bottom", "top")]
        # It sets colours, never texts; a second application changes nothing.
        assert ax.get_title() == "" and ax.get_xlabel() == ""
        sv.apply_plot_style(ax)
        assert axes_style(ax) == style
    finally:
        plt.close(fig)


def test_apply_plot_style_lets_axes_errors_through(appearance):
    appearance("dark")
    fig = plt.figure()
    try:
        ax = fig.add_subplot(111)
        # An axes-like object without spines: the steps before the failing one stay done.
        half = types.SimpleNamespace(
            set_facecolor=ax.set_facecolor, title=ax.title, xaxis=ax.xaxis, yaxis=ax.yaxis,
            tick_params=ax.tick_params, grid=ax.grid,
        )
        with pytest.raises(AttributeError, match="spines"):
            sv.apply_plot_style(half)
        assert to_hex(ax.get_facecolor()) == DARK["axes_bg"]
        assert to_hex(ax.title.get_color()) == DARK["text_color"]
    finally:
        plt.close(fig)


def test_style_reads_the_colours_by_name(monkeypatch):
    # The module's own get_plot_colors is looked up at call time, so a host may replace it.
    custom = dict(LIGHT, axes_bg="#102030", spine_color="#405060")
    monkeypatch.setattr(sv, "get_plot_colors", lambda: custom)
    fig = plt.figure()
    try:
        ax = fig.add_subplot(111)
        sv.apply_plot_style(ax)
        assert to_hex(ax.get_facecolor()) == "#102030"
        assert to_hex(ax.spines["left"].get_edgecolor()) == "#405060"
    finally:
        plt.close(fig)
