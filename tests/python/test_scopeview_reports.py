"""The interactive HTML reports of library.scopeview: point sets (plot_coordinates) and fitted
arcs (plot_arcs_html). Pages are read back by decoding the JSON of their Plotly.newPlot call."""

import copy
import io
import os

import numpy as np
import plotly.graph_objs as go
import pytest
from numpy.testing import assert_allclose, assert_array_equal

import library.scopeview as sv
from support.plotly_page import read_plot, rendered_dom, values

NOTE_OPEN = (
    "\n"
    + " " * 12 + '<div style="\n'
    + " " * 16 + "position: absolute; bottom: 10px; right: 10px;\n"
    + " " * 16 + "background-color: white; border: 1px solid black; padding: 10px;\n"
    + " " * 16 + "max-width: max-content; white-space: nowrap; user-select: text;\n"
    + " " * 16 + "-webkit-user-select: text; -moz-user-select: text; -ms-user-select: text;\n"
    + " " * 16 + "font-family: Arial, sans-serif; font-size: 14px;\n"
    + " " * 16 + "line-height: 1.5; overflow: visible; z-index: 1000;\n"
    + " " * 12 + '">\n'
    + " " * 16
)
NOTE_CLOSE = "\n" + " " * 12 + "</div>\n" + " " * 12


def wrapped(name, excinfo):
    """Checks the report writers' error form and returns the caught error."""
    err = excinfo.value
    assert type(err) is RuntimeError
    assert str(err) == f"Error in '{name}': \n {err.__context__}"
    assert err.__cause__ is None
    return err.__context__


def item(data, **keys):
    return dict(data=np.asarray(data, dtype=float), **keys)


SQUARE = [[0, 0], [4, 0], [4, 2], [0, 2]]


# ---------------------------------------------------------------- plot_coordinates: items


def test_item_checks_print_and_skip(capsys):
    shape_3 = np.arange(360.0).reshape(120, 3)
    data_list = [
        ["not", "a", "dict"],
        {"name": "nothing"},
        {"data": None, "name": "none"},
        {"data": [[1, 2], [3, 4]], "name": "plain list"},
        {"data": np.empty((0, 2))},
        {"data": np.arange(5.0), "name": "flat"},
        {"data": np.zeros((10, 4)), "name": 7},
        {"data": np.zeros((2, 2, 2)), "name": "cube"},
        {"data": np.zeros((3, 2)), "name": "good"},
        {"data": shape_3, "name": "deep"},
    ]
    fig = sv.plot_coordinates(data_list, "checks")
    assert capsys.readouterr().out.splitlines()[:9] == [
        "Skipping item: not a dictionary.",
        "Skipping item, missing or invalid 'data': nothing",
        "Skipping item, missing or invalid 'data': none",
        "Skipping item, missing or invalid 'data': plain list",
        "Skipping item, missing or invalid 'data': Unnamed",
        "Skipping item, 'data' must be 2D array, but got shape (5,): flat",
        "Skipping item, 'data' shape must be (n, 2) or (n, 3), but got (10, 4): 7",
        "Skipping item, 'data' must be 2D array, but got shape (2, 2, 2): cube",
        "Skipping item, dimension mismatch. Expected 2D, got 3D: deep",
    ]
    assert [t.name for t in fig.data] == ["good"]


def test_force_2d_cuts_three_columns_even_over_a_3d_figure(capsys):
    fig = go.Figure(go.Scatter3d(x=[0, 1], y=[0, 1], z=[5, 9], name="old"))
    data = np.column_stack([np.arange(100.0), np.arange(100.0) * 2, np.full(100, 7.0)])
    out = sv.plot_coordinates([{"data": data, "name": "deep"}], "cut", fig=fig, force_2d=1)
    assert out is fig
    assert capsys.readouterr().out.splitlines()[0] == (
        "Force 2D mode: extracting first 2 columns from 3D data 'deep' (shape (100, 3) -> (100, 2))"
    )
    assert [type(t).__name__ for t in fig.data] == ["Scatter3d", "Scatter"]
    assert_array_equal(fig.data[1].x, data[:, 0])
    assert_array_equal(fig.data[1].y, data[:, 1])
    # The 3-D trace gives no points to a 2-D figure: the ranges come from the new item alone.
    half = 1.1 * 198 / 2
    assert_allclose(fig.layout.xaxis.range, [49.5 - half, 49.5 + half])
    assert_allclose(fig.layout.yaxis.range, [99 - half, 99 + half])


@pytest.mark.parametrize(
    "first, items, expected_line",
    [
        (None, [item(SQUARE), item(np.zeros((2, 3)), name="z")], "Skipping item, dimension mismatch. Expected 2D, got 3D: z"),
        (go.Scatter3d(x=[0], y=[0], z=[0]), [item(SQUARE, name="flat")], "Skipping item, dimension mismatch. Expected 3D, got 2D: flat"),
    ],
)
def test_dimension_mismatch(capsys, first, items, expected_line):
    fig = go.Figure() if first is None else go.Figure(first)
    before = len(fig.data)
    sv.plot_coordinates(items, "mix", fig=fig)
    assert expected_line in capsys.readouterr().out.splitlines()
    assert len(fig.data) == before + (1 if first is None else 0)


def test_default_names_count_the_figure_traces():
    fig = go.Figure([go.Scatter(x=[0], y=[0], name="a"), go.Scatter(x=[1], y=[1], name="b")])
    sv.plot_coordinates([item(SQUARE), {"data": "skipped"}, item(SQUARE), item(SQUARE, name="own")], "names", fig=fig)
    assert [t.name for t in fig.data] == ["a", "b", "Data 3", "Data 4", "own"]
    fresh = sv.plot_coordinates([item(SQUARE), item(SQUARE)], "names")
    assert [t.name for t in fresh.data] == ["Data 1", "Data 2"]


def test_trace_options():
    plain, styled, labelled = sv.plot_coordinates(
        [
            item(SQUARE),
            item(SQUARE, name="s", color="#ff0000", size=9, mode="lines", line_style="dot", line_width=4, showlegend=False),
            item(SQUARE, name="t", color="", text=["a", "b", "c", "d"], textfont={"size": 20}, line_style=""),
        ],
        "options",
    ).data
    assert plain.mode == "markers"
    assert plain.marker.size == 3 and plain.marker.color is None
    assert plain.line.width == 2 and plain.line.color is None and plain.line.dash is None
    assert plain.showlegend is True and plain.text is None and plain.textposition is None
    assert (styled.mode, styled.marker.color, styled.marker.size) == ("lines", "#ff0000", 9)
    assert (styled.line.color, styled.line.dash, styled.line.width, styled.showlegend) == ("#ff0000", "dot", 4, False)
    # A falsy colour or dash is left out; text brings its position and (truthy) font.
    assert labelled.marker.color is None and labelled.line.dash is None
    assert labelled.text == ("a", "b", "c", "d")
    assert labelled.textposition == "top center"
    assert labelled.textfont.size == 20
    three = sv.plot_coordinates([item([[0, 0, 0], [1, 2, 3]], text="p", textfont={})], "3d").data[0]
    assert type(three) is go.Scatter3d
    assert_array_equal(three.z, [0, 3])
    assert three.text == "p" and three.textfont.size is None


# ---------------------------------------------------------------- plot_coordinates: ranges


@pytest.mark.parametrize(
    "points, aspect, axis_range, x_range, y_range",
    [
        # Equal spans: 1.1 x the larger span, about each centre.
        (SQUARE, True, None, [2 - 2.2, 2 + 2.2], [1 - 2.2, 1 + 2.2]),
        (SQUARE, False, None, [-0.2, 4.2], [-0.1, 2.1]),
        # A vertical line: the flat x gets the span 1.
        ([[3, 0], [3, 0.5]], True, None, [3 - 0.55, 3 + 0.55], [0.25 - 0.55, 0.25 + 0.55]),
        ([[3, 0], [3, 0.5]], False, None, [2.95, 3.05], [-0.025, 0.525]),
        # Only x given: both computed.
        (SQUARE, True, {"x": [0, 10]}, [2 - 2.2, 2 + 2.2], [1 - 2.2, 1 + 2.2]),
        # Both given: used as they are.
        (SQUARE, True, {"x": [0, 10], "y": [0, 5]}, [0, 10], [0, 5]),
        (SQUARE, False, {"x": (0, 10), "y": (-1, 1)}, [0, 10], [-1, 1]),
        # An empty mapping is falsy: computed.
        (SQUARE, False, {}, [-0.2, 4.2], [-0.1, 2.1]),
    ],
)
def test_2d_ranges(tmp_path, points, aspect, axis_range, x_range, y_range):
    path = tmp_path / "r.html"
    sv.plot_coordinates([item(points, name="p")], "ranges", str(path), keep_aspect_ratio=aspect, axis_range=axis_range)
    layout = read_plot(path).layout
    assert_allclose(layout["xaxis"]["range"], x_range, rtol=0, atol=1e-12)
    assert_allclose(layout["yaxis"]["range"], y_range, rtol=0, atol=1e-12)
    assert (layout["xaxis"].get("scaleanchor"), layout["yaxis"].get("scaleanchor")) == (("y", "x") if aspect else (None, None))
    assert layout["xaxis"]["title"]["text"] == "X" and layout["yaxis"]["title"]["text"] == "Y"
    assert layout["title"]["text"] == "ranges"
    assert layout["font"] == {"size": 14}
    assert layout["legend"] == {"x": 1.05, "y": 1, "xanchor": "left", "yanchor": "top"}
    assert layout["margin"] == {"l": 50, "r": 300, "t": 50, "b": 200}


@pytest.mark.parametrize("aspect", [True, False])
@pytest.mark.parametrize(
    "axis_range, expected",
    [
        # x spans 10, y 2, z is flat: a cube of 11 about each centre.
        (None, [[5 - 5.5, 5 + 5.5], [-1 - 5.5, -1 + 5.5], [3 - 5.5, 3 + 5.5]]),
        ({"x": [0, 1], "y": [0, 1]}, [[5 - 5.5, 5 + 5.5], [-1 - 5.5, -1 + 5.5], [3 - 5.5, 3 + 5.5]]),
        ({"x": [0, 1], "y": [0, 2], "z": [0, 3]}, [[0, 1], [0, 2], [0, 3]]),
    ],
)
def test_3d_ranges(tmp_path, aspect, axis_range, expected):
    path = tmp_path / "r3.html"
    pts = [[0, -2, 3], [10, 0, 3], [4, -1, 3]]
    # Existing 3-D points of the figure count too.
    fig = go.Figure(go.Scatter3d(x=[5], y=[-1], z=[3], name="centre"))
    sv.plot_coordinates([item(pts, name="cloud")], "cube", str(path), fig, keep_aspect_ratio=aspect, axis_range=axis_range)
    scene = read_plot(path).layout["scene"]
    for axis, title, rng in zip(("xaxis", "yaxis", "zaxis"), "XYZ", expected):
        assert scene[axis]["title"]["text"] == title
        assert scene[axis]["nticks"] == 10
        assert_allclose(scene[axis]["range"], rng, rtol=0, atol=1e-12)
    if aspect:
        assert scene["aspectmode"] == "manual" and scene["aspectratio"] == {"x": 1, "y": 1, "z": 1}
    else:
        assert "aspectmode" not in scene and "aspectratio" not in scene


def test_ranges_cover_points_already_in_the_figure():
    fig = go.Figure(go.Scatter(x=[-10, -8], y=[0, 1], name="old"))
    sv.plot_coordinates([item(SQUARE)], "both", fig=fig, keep_aspect_ratio=False)
    assert_allclose(fig.layout.xaxis.range, [-10 - 0.7, 4 + 0.7])
    assert_allclose(fig.layout.yaxis.range, [-0.1, 2.1])


def test_no_points_for_the_ranges(capsys):
    # A scatter trace without coordinates gives the figure its dimension but no points.
    fig = go.Figure(go.Scatter(name="empty"))
    assert sv.plot_coordinates([], "bare", fig=fig) is fig
    assert capsys.readouterr().out.splitlines() == [
        "Warning: No points found to calculate axis ranges.",
        "No data points found; skipping axis range calculation.",
    ]
    assert fig.layout.title.text == "bare" and fig.layout.margin.r == 300
    assert fig.layout.xaxis.range is None and fig.layout.xaxis.scaleanchor is None


def test_unreadable_and_unjoinable_traces(capsys):
    fig = go.Figure([
        go.Scatter(x=[0, 1], y=[0, 1], name="fine"),
        go.Scatter(x=[0, 1, 2], y=[0, 1], name="ragged"),
    ])
    sv.plot_coordinates([], "ragged", fig=fig)
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == 1
    assert lines[0].startswith("Warning: Could not extract points from existing trace 'ragged': all the input array dimensions")
    assert fig.layout.xaxis.range is not None

    # Nested coordinates give rows of another width: the join fails and no range is set.
    fig = go.Figure([go.Scatter(x=[[0, 1], [2, 3]], y=[[0, 1], [2, 3]], name="nested")])
    sv.plot_coordinates([item(SQUARE)], "nested", fig=fig)
    lines = capsys.readouterr().out.splitlines()
    assert lines[0].startswith("Error concatenating points: ")
    assert lines[0].endswith(". Defaulting to empty array.")
    assert lines[1] == "No data points found; skipping axis range calculation."
    assert fig.layout.xaxis.range is None and fig.layout.title.text == "nested"


# ---------------------------------------------------------------- plot_coordinates: pages


def test_note_box_is_inserted_before_body(tmp_path):
    assert len(NOTE_OPEN) == 504 and len(NOTE_CLOSE) == 32
    path = tmp_path / "deep" / "er" / "note.html"
    note = "  a  \r\n\n\tb <i>c</i>\n备注 "
    sv.plot_coordinates([item(SQUARE, name="pts")], "标题", str(path), multiline_text=note)
    page = path.read_bytes()
    box = NOTE_OPEN + "a<br><br>b <i>c</i><br>备注" + NOTE_CLOSE + "</body>"
    expected_box = box.replace("\n", os.linesep).encode("utf-8")
    assert page.count(b"</body>") == 1
    assert page.count(expected_box) == 1
    plot = read_plot(path)
    assert plot.config == {"displayModeBar": True, "responsive": True}
    assert plot.layout["title"]["text"] == "标题"
    assert [t["name"] for t in plot.traces] == ["pts"]
    assert_array_equal(values(plot.traces[0]["x"]), [0, 4, 4, 0])
    # The whole library script is inside: the page needs no network.
    assert b"<script src=" not in page


@pytest.mark.parametrize("note", ["", None])
def test_no_note_box_without_a_note(tmp_path, note):
    path = tmp_path / "plain.html"
    sv.plot_coordinates([item(SQUARE)], "plain", str(path), multiline_text=note)
    page = path.read_text(encoding="utf-8")
    assert page.count("</body>") == 1
    assert "user-select: text" not in page


def test_no_data_page(tmp_path, capsys):
    path = tmp_path / "missing" / "empty.html"
    fig = sv.plot_coordinates([], 42, str(path), multiline_text="note-7f3a")
    assert isinstance(fig, go.Figure) and len(fig.data) == 0
    assert capsys.readouterr().out == "No new data and no existing data in figure.\n"
    assert fig.layout.title.text == "42 (No data)"
    plot = read_plot(path)
    assert plot.traces == [] and plot.layout["title"]["text"] == "42 (No data)"
    page = path.read_text(encoding="utf-8")
    assert "note-7f3a" not in page and "user-select: text" not in page
    # Nothing written when no path is given.
    assert sv.plot_coordinates([{"data": 1}], "x").layout.title.text == "x (No data)"


def test_abort_when_the_dimension_is_unknown(tmp_path, capsys):
    fig = go.Figure(go.Bar(x=[1], y=[2]))
    out = sv.plot_coordinates([], "bars", str(tmp_path / "bars.html"), fig, multiline_text="n")
    assert out is fig
    assert capsys.readouterr().out == "Could not determine dimension. Aborting.\n"
    assert fig.layout.title.text is None
    assert list(tmp_path.iterdir()) == []


def test_relative_path_without_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    sv.plot_coordinates([item(SQUARE)], "here", "here.html")
    assert [p.name for p in tmp_path.iterdir()] == ["here.html"]


def test_plot_coordinates_errors(tmp_path):
    path = tmp_path / "bad.html"
    with pytest.raises(RuntimeError) as e:
        sv.plot_coordinates([item(SQUARE, mode="zigzag")], "bad", str(path))
    assert isinstance(wrapped("plot_coordinates", e), ValueError)
    assert not path.exists()

    fig = go.Figure()
    with pytest.raises(RuntimeError) as e:
        sv.plot_coordinates([item(SQUARE, name="kept"), item(SQUARE, color="no-such-colour")], "bad", fig=fig)
    wrapped("plot_coordinates", e)
    assert [t.name for t in fig.data] == ["kept"]  # traces added before the failure stay

    with pytest.raises(RuntimeError) as e:
        sv.plot_coordinates([item(SQUARE)], "bad", axis_range=[1, 2])
    assert isinstance(wrapped("plot_coordinates", e), AttributeError)

    # A file where the directory should be.
    (tmp_path / "file").write_text("x")
    with pytest.raises(RuntimeError) as e:
        sv.plot_coordinates([item(SQUARE)], "bad", str(tmp_path / "file" / "p.html"))
    wrapped("plot_coordinates", e)


@pytest.mark.parametrize(
    "args, kwargs",
    [((), {}), (([],), {}), (([], "t", None, None, "", True, None, False, 9), {}), (([], "t"), {"colour": 1}), (([], "t"), {"title": "u"})],
)
def test_plot_coordinates_binding_errors_are_not_wrapped(args, kwargs):
    with pytest.raises(TypeError) as e:
        sv.plot_coordinates(*args, **kwargs)
    assert "plot_coordinates()" in str(e.value)


# ---------------------------------------------------------------- plot_arcs_html


def arc(center, radius, start, end):
    return {"center": center, "radius": radius, "start_angle": start, "end_angle": end}


def circle_angles(xs, ys, center):
    return np.degrees(np.unwrap(np.arctan2(ys - center[1], xs - center[0])))


def test_arc_report_traces_and_layout(tmp_path):
    points = np.array([[1.0, 2.0, 9.0], [3.0, 4.0, 9.0], [5.0, 6.5, 9.0]])
    intervals = np.array([[[0, 0], [1, 2]], [[1, 2], [-3, 4.5]]], dtype=float)
    arcs = [arc((0, 0), 12.5, 90, 0), arc(np.array([1.0, -1.0]), np.float64(3.25), -30, 60), arc([2, 2], 7, 10, 10)]
    before = copy.deepcopy((arcs, points, intervals))
    path = tmp_path / "arcs.html"
    assert sv.plot_arcs_html(arcs, points, intervals, str(path)) is None

    plot = read_plot(path)
    names = [t["name"] for t in plot.traces]
    assert names == ["原始曲线", "直线段 1", "直线段 2", "R1 = 12.5000", "R2 = 3.2500", "R3 = 7.0000"]
    first = plot.traces[0]
    assert (first["type"], first["mode"], first["marker"]) == ("scatter", "markers", {"color": "red", "size": 3})
    assert_array_equal(values(first["x"]), [1, 3, 5])
    assert_array_equal(values(first["y"]), [2, 4, 6.5])
    for trace, (start, end) in zip(plot.traces[1:3], intervals):
        assert (trace["mode"], trace["line"]) == ("lines", {"color": "#1ac711", "dash": "dash"})
        assert_array_equal(values(trace["x"]), [start[0], end[0]])
        assert_array_equal(values(trace["y"]), [start[1], end[1]])
    for trace, a in zip(plot.traces[3:], arcs):
        assert trace["mode"] == "lines" and "line" not in trace and "marker" not in trace
        xs, ys = values(trace["x"]), values(trace["y"])
        assert len(xs) == len(ys) == 100
        assert_allclose(np.hypot(xs - a["center"][0], ys - a["center"][1]), a["radius"], atol=1e-12)
        # Evenly spaced angles from the stored start to the stored end.
        assert_allclose(circle_angles(xs, ys, a["center"]), np.linspace(a["start_angle"], a["end_angle"], 100), atol=1e-9)
    layout = plot.layout
    assert layout["xaxis"] == {"scaleanchor": "y", "scaleratio": 1}
    assert layout["yaxis"] == {"scaleanchor": "x", "scaleratio": 1}
    assert layout["title"]["text"] == "离散点拟合圆弧"
    assert layout["legend"] == {"font": {"size": 14}}
    assert layout["margin"] == {"l": 50, "r": 300, "t": 50, "b": 200}
    # The inputs are left alone.
    for a, b in zip(arcs, before[0]):
        assert a.keys() == b.keys() and all(np.array_equal(a[k], b[k]) for k in a)
    assert_array_equal(points, before[1])
    assert_array_equal(intervals, before[2])


def test_arc_sample_direction(tmp_path):
    paths = [tmp_path / "cw.html", tmp_path / "ccw.html"]
    sv.plot_arcs_html([arc((1, 1), 2, 90, 0)], np.zeros((1, 2)), save_path=str(paths[0]))
    sv.plot_arcs_html([arc((1, 1), 2, 0, 90)], np.zeros((1, 2)), save_path=str(paths[1]))
    cw, ccw = (read_plot(p).traces[-1] for p in paths)
    cw_x, cw_y = values(cw["x"]), values(cw["y"])
    # Clockwise from the top of the circle to its right-hand point...
    assert_allclose([cw_x[0], cw_y[0]], [1, 3], atol=1e-12)
    assert_allclose([cw_x[-1], cw_y[-1]], [3, 1], atol=1e-12)
    assert np.all(np.diff(circle_angles(cw_x, cw_y, (1, 1))) < 0)
    # ...and the same quarter walked the other way.
    assert_allclose(values(ccw["x"])[::-1], cw_x, atol=1e-12)
    assert_allclose(values(ccw["y"])[::-1], cw_y, atol=1e-12)


def test_arc_report_defaults(tmp_path):
    path = tmp_path / "plain.html"
    sv.plot_arcs_html([], np.array([[0.0, 0.0], [1.0, 1.0]]), save_path=str(path))
    assert [t["name"] for t in read_plot(path).traces] == ["原始曲线"]
    sv.plot_arcs_html([arc((0, 0), 1, 0, 45)], np.zeros((2, 2)), np.empty((0, 2, 2)), path)
    assert [t["name"] for t in read_plot(path).traces] == ["原始曲线", "R1 = 1.0000"]
    # A stream goes to plotly's writer as it is.
    stream = io.StringIO()
    sv.plot_arcs_html([], np.zeros((1, 2)), save_path=stream)
    assert stream.getvalue().startswith("<!doctype html>") and "Plotly.newPlot(" in stream.getvalue()


def test_arc_report_page_is_utf8_whatever_the_platform_encoding(tmp_path, fresh_python):
    # An ASCII locale and a plotly writer that, like older plotly versions, writes a path with the
    # platform's default encoding: the page must still be written, as UTF-8.
    path = tmp_path / "ascii.html"
    env = dict(os.environ, LC_ALL="C", LANG="C", PYTHONCOERCECLOCALE="0", PYTHONUTF8="0", PYTHONIOENCODING="utf-8")
    result = fresh_python(
        f"""
        import locale
        import numpy as np
        import plotly.basedatatypes as bdt
        assert locale.getpreferredencoding(False).lower() not in ("utf-8", "utf8")

        def platform_encoding_writer(self, file, *args, **kwargs):
            html = self.to_html(*args, **kwargs)
            if isinstance(file, str):
                with open(file, "w") as f:
                    f.write(html)
            else:
                file.write(html)

        bdt.BaseFigure.write_html = platform_encoding_writer
        import library.scopeview as sv
        arcs = [dict(center=(0, 0), radius=2.5, start_angle=0, end_angle=30)]
        sv.plot_arcs_html(arcs, np.zeros((2, 2)), np.array([[[0, 0], [1, 1.0]]]), {str(path)!r})
        """,
        env=env,
    )
    assert result.returncode == 0, result.stderr
    page = path.read_bytes().decode("utf-8")
    assert any(ord(ch) > 127 for ch in page)
    assert [t["name"] for t in read_plot(path).traces] == ["原始曲线", "直线段 1", "R1 = 2.5000"]


def unpack_error(value, n):
    try:
        exec(", ".join(f"v{i}" for i in range(n)) + ", = value", {"value": value})
    except (TypeError, ValueError) as e:
        return type(e), str(e)
    raise AssertionError("unpacked")


@pytest.mark.parametrize(
    "arcs, points, intervals, error",
    [
        ([{"center": (0, 0), "start_angle": 0, "end_angle": 1}], np.zeros((2, 2)), None, (KeyError, "'radius'")),
        ([arc((0, 0, 0), 1, 0, 1)], np.zeros((2, 2)), None, unpack_error((0, 0, 0), 2)),
        ([arc((0, 0), "r", 0, 1)], np.zeros((2, 2)), None, (TypeError, None)),
        ([], np.zeros((2, 2)), np.zeros((1, 3, 2)), unpack_error(np.zeros((3, 2)), 2)),
        ([], np.zeros((2, 1)), None, (IndexError, "index 1 is out of bounds for axis 1 with size 1")),
        ([], np.zeros(4), None, (IndexError, None)),
    ],
)
def test_arc_report_errors_are_wrapped(tmp_path, arcs, points, intervals, error):
    path = tmp_path / "never.html"
    args = (arcs, points) if intervals is None else (arcs, points, intervals)
    with pytest.raises(RuntimeError) as e:
        sv.plot_arcs_html(*args, save_path=str(path))
    caught = wrapped("plot_arcs_html", e)
    assert type(caught) is error[0]
    if error[1] is not None:
        assert str(caught) == error[1]
    assert not path.exists()


def test_arc_report_write_failures(tmp_path, monkeypatch):
    # No directory is made for the page; an empty path is handed on and fails.
    with pytest.raises(RuntimeError) as e:
        sv.plot_arcs_html([], np.zeros((2, 2)), save_path=str(tmp_path / "no" / "dir.html"))
    assert isinstance(wrapped("plot_arcs_html", e), FileNotFoundError)
    assert list(tmp_path.iterdir()) == []
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as e:
        sv.plot_arcs_html([], np.zeros((2, 2)))
    assert isinstance(wrapped("plot_arcs_html", e), OSError)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("args, kwargs", [(([],), {}), (([], 1, 2, 3, 4), {}), (([], 1), {"path": "x"}), (([], 1), {"arcs": []})])
def test_arc_report_binding_errors_are_not_wrapped(args, kwargs):
    with pytest.raises(TypeError) as e:
        sv.plot_arcs_html(*args, **kwargs)
    assert "plot_arcs_html()" in str(e.value)


# ---------------------------------------------------------------- rendered in a browser


def test_reports_render_in_headless_chromium(tmp_path):
    coords = tmp_path / "coords.html"
    theta = np.linspace(0, 2 * np.pi, 50)
    sv.plot_coordinates(
        [item(np.column_stack([np.cos(theta), np.sin(theta)]), name="导入轮廓"), item(SQUARE, name="砂轮中心")],
        "对比",
        str(coords),
        multiline_text="砂轮直径: 300.0000\n补偿: 0.1000",
    )
    arcs_page = tmp_path / "arcs.html"
    sv.plot_arcs_html(
        [arc((0, 0), 12.5, 90, 0), arc((1, 1), 3, 0, -45)],
        np.array([[0, 12.5], [12.5, 0]]),
        np.array([[[0, 0], [1, 1]]], dtype=float),
        str(arcs_page),
    )

    dom = rendered_dom(coords, tmp_path / "profile")
    # The legend was drawn by the embedded script, offline.
    assert 'class="legendtext"' in dom
    for name in ("导入轮廓", "砂轮中心"):
        assert f">{name}</text>" in dom
    assert "砂轮直径: 300.0000<br>补偿: 0.1000" in dom
    assert "position: absolute; bottom: 10px; right: 10px;" in dom

    dom = rendered_dom(arcs_page, tmp_path / "profile")
    for name in ("原始曲线", "直线段 1", "R1 = 12.5000", "R2 = 3.0000"):
        assert f">{name}</text>" in dom
    assert "离散点拟合圆弧" in dom
