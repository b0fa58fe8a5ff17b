"""The arc drawing, the arc information text and the arc program text."""
import os
from decimal import Decimal

import ezdxf
import numpy as np
import pytest

import library.function as fn


def nl(text):
    """Text as written in text mode: each line feed as the platform's line separator."""
    return text.replace("\n", os.linesep).encode("utf-8")


def arc_record(center=(0.0, 0.0), radius=1.0, start_angle=0.0, end_angle=90.0, start=None, end=None):
    """A record as the fitter makes it: circle points at both angles, input rows as smoothed ends."""
    cx, cy = center

    def at(angle):
        a = np.radians(angle)
        return np.array([cx + radius * np.cos(a), cy + radius * np.sin(a)])

    return {
        "center": np.array(center, dtype=float),
        "radius": radius,
        "start_point": at(start_angle),
        "end_point": at(end_angle),
        "start_point_smoothed": at(start_angle) if start is None else np.array(start, dtype=float),
        "end_point_smoothed": at(end_angle) if end is None else np.array(end, dtype=float),
        "start_angle": start_angle,
        "end_angle": end_angle,
    }


def unpack_error(value, n):
    """The runtime's own text for unpacking `value` into n names."""
    try:
        exec(", ".join(f"v{i}" for i in range(n)) + ", = value", {"value": value})
    except (TypeError, ValueError) as e:
        return str(e)
    raise AssertionError("unpacked")


# ---------------------------------------------------------------- save_arcs_to_dxf


def test_dxf_draws_every_record_as_its_arc_then_the_runs(tmp_path):
    # (start, end) of the record -> (start, end) of the counter-clockwise DXF arc
    table = [
        ((10, 40), (10, 40)),
        ((40, 10), (370, 400)),
        ((10, -20), (340, 370)),
        ((90, -90), (90, 270)),
        ((350, 370), (350, 370)),
        ((25.5, 25.5), (25.5, 25.5)),
        ((0.0, -180.0), (0.0, 180.0)),
    ]
    arcs = [arc_record((i, -i), 1.5 + i, s, e) for i, ((s, e), _) in enumerate(table)]
    intervals = np.array([[[0, 0], [1, 2]], [[1, 2], [-3, 4.5]]], dtype=float)
    path = tmp_path / "arcs.dxf"
    assert fn.save_arcs_to_dxf(arcs, intervals, str(path)) is None

    doc = ezdxf.readfile(path)
    assert doc.dxfversion == "AC1015"
    entities = list(doc.modelspace())
    assert [e.dxftype() for e in entities] == ["ARC"] * len(table) + ["LINE", "LINE"]
    for i, (arc, (_, expected)) in enumerate(zip(entities, table)):
        assert tuple(arc.dxf.center) == (i, -i, 0)
        assert arc.dxf.radius == 1.5 + i
        assert (arc.dxf.start_angle, arc.dxf.end_angle) == expected
    lines = entities[len(table):]
    assert [(tuple(e.dxf.start), tuple(e.dxf.end)) for e in lines] == [
        ((0, 0, 0), (1, 2, 0)),
        ((1, 2, 0), (-3, 4.5, 0)),
    ]


def test_dxf_clockwise_arc_covers_the_same_points(tmp_path):
    # The redrawn clockwise record still passes through the record's own two circle points.
    record = arc_record((2.0, -1.0), 3.0, 40.0, 10.0)
    path = tmp_path / "cw.dxf"
    fn.save_arcs_to_dxf([record], filename=str(path))
    (arc,) = ezdxf.readfile(path).modelspace()
    ends = {tuple(np.round(p, 9)) for p in (arc.start_point, arc.end_point)}
    assert ends == {tuple(np.round((*record[k], 0.0), 9)) for k in ("start_point", "end_point")}


def test_dxf_without_arcs_or_runs_is_an_empty_drawing(tmp_path):
    path = tmp_path / "empty.dxf"
    fn.save_arcs_to_dxf([], filename=str(path))
    assert list(ezdxf.readfile(path).modelspace()) == []


@pytest.mark.parametrize(
    "arcs, intervals, text",
    [
        ([dict(arc_record(), center=(1.0, 2.0, 3.0))], np.empty((0, 2, 2)), unpack_error((1.0, 2.0, 3.0), 2)),
        ([{"center": (0, 0), "radius": 1, "start_angle": 0}], np.empty((0, 2, 2)), "'end_angle'"),
        ([], np.zeros((1, 3, 2)), unpack_error(np.zeros((3, 2)), 2)),
    ],
)
def test_dxf_failures_are_wrapped_and_leave_the_file_alone(tmp_path, arcs, intervals, text):
    path = tmp_path / "keep.dxf"
    path.write_text("old")
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_to_dxf(arcs, intervals, str(path))
    assert str(info.value) == "Error in 'save_arcs_to_dxf': \n " + text
    assert path.read_text() == "old"


# ---------------------------------------------------------------- save_arcs_info

INFO_TITLE = "拟合圆弧段信息\n\n"
ARC_HEADING = "\n圆弧段:\n"


def test_info_without_arcs_or_runs(tmp_path):
    path = tmp_path / "info.txt"
    path.write_text("previous content that must go\n" * 5)
    fn.save_arcs_info([], filename=str(path))
    assert path.read_bytes() == nl(INFO_TITLE + ARC_HEADING)


def test_info_one_run_one_arc(tmp_path):
    record = {
        "center": (0.5, -0.00004),
        "radius": 5,
        "start_point": np.array([1.0, 2.0]),
        "end_point": (3, -4.123456),
        "start_point_smoothed": np.array([0.99994, 2.00006]),
        "end_point_smoothed": [3.00004, -4.1],
        "start_angle": np.float64(350.0),
        "end_angle": 370,
    }
    path = tmp_path / "info.txt"
    fn.save_arcs_info([record], np.array([[[-1.5, 0.0], [12.25, 7.0]]]), str(path))
    assert path.read_bytes() == nl(
        "拟合圆弧段信息\n"
        "\n"
        "直线段:\n"
        "第 1 段 - 直线段起点坐标: [-1.5000, 0.0000], 直线段终点坐标: [12.2500, 7.0000]\n"
        "\n"
        "圆弧段:\n"
        "第 1 段 - 标准起点坐标: [1.0000, 2.0000], 标准终点坐标: [3.0000, -4.1235], "
        "平滑起点坐标: [0.9999, 2.0001], 平滑终点坐标: [3.0000, -4.1000]\n"
        "          圆弧半径: 5.0000, 圆心坐标: [0.5000, -0.0000], 圆弧相对圆心角度范围: [350.0000, 370.0000]\n"
    )


def test_info_clockwise_arc_without_runs(tmp_path):
    record = arc_record((1.0, 1.0), 2.0, 40.0, 10.0)
    path = tmp_path / "info.txt"
    fn.save_arcs_info([record], filename=str(path))
    lines = path.read_text(encoding="utf-8").split("\n")
    assert lines[:4] == ["拟合圆弧段信息", "", "", "圆弧段:"]
    assert lines[5] == "          圆弧半径: 2.0000, 圆心坐标: [1.0000, 1.0000], 圆弧相对圆心角度范围: [40.0000, 10.0000]"
    assert lines[6:] == [""]


def test_info_failure_leaves_the_previous_file(tmp_path):
    # The text is made whole first: a record without a key (or a bad run entry) fails before the
    # file is touched, where the finished pieces used to be left in it.
    arcs = [arc_record((0, 0), 1.0, 0, 45), arc_record((0, 0), 2.0, 45, 90), arc_record((0, 0), 3.0, 90, 135)]
    del arcs[2]["end_angle"]
    intervals = np.array([[[0, 0], [1, 0]], [[1, 0], [2, 0]]], dtype=float)
    bad_run = [((0, 0), (1, 1)), ((1, 1), (2, 2), (3, 3))]
    path = tmp_path / "info.txt"
    path.write_bytes(b"previous\r\n")
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_info(arcs, intervals, str(path))
    assert str(info.value) == "Error in 'save_arcs_info': \n 'end_angle'"
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_info([], bad_run, str(path))
    assert str(info.value) == "Error in 'save_arcs_info': \n " + unpack_error(((1, 1), (2, 2), (3, 3)), 2)
    assert path.read_bytes() == b"previous\r\n"
    assert os.listdir(tmp_path) == ["info.txt"]


@pytest.mark.parametrize("writer", [fn.save_arcs_info, fn.save_arcs_to_dxf])
def test_omitted_filename_writes_nothing(tmp_path, monkeypatch, writer):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as info:
        writer([arc_record()])
    assert str(info.value).startswith(f"Error in '{writer.__name__}': \n ")
    assert os.listdir(tmp_path) == []


# ---------------------------------------------------------------- analyze_arc


@pytest.mark.parametrize(
    "start, end, expected",
    [
        (0, 90, (1, 2, "counterclockwise")),
        (90, 0, (2, 1, "clockwise")),
        (-90, 270, (4, 4, "counterclockwise")),
        (360, 0, (1, 1, "counterclockwise")),
        (89.9999, 450, (1, 2, "counterclockwise")),
        (-0.5, 179.5, (4, 2, "counterclockwise")),
        (40.0, 10.0, (1, 1, "clockwise")),
        (350.0, 370.0, (4, 1, "counterclockwise")),
        (90, -90, (2, 4, "counterclockwise")),  # a half circle: exactly 180 is not clockwise
        (10.0, -169.0, (1, 3, "clockwise")),
        (180, 270, (3, 4, "counterclockwise")),
        (float("nan"), 10.0, (4, 1, "counterclockwise")),
    ],
)
def test_analyze_arc(start, end, expected):
    result = fn.analyze_arc({"start_angle": start, "end_angle": end})
    assert result == expected
    assert type(result) is tuple and all(type(q) is int for q in result[:2])


@pytest.mark.parametrize(
    "arc, text",
    [
        ({"start_angle": 10}, "'end_angle'"),
        ({"start_angle": None, "end_angle": 1}, "unsupported operand type(s) for %: 'NoneType' and 'int'"),
    ],
)
def test_analyze_arc_failures_are_wrapped(arc, text):
    with pytest.raises(RuntimeError) as info:
        fn.analyze_arc(arc)
    assert str(info.value) == "Error in 'analyze_arc': \n " + text


# ---------------------------------------------------------------- save_arcs_to_program

HEADER = (
    ";********************************\n"
    ";以XY坐标系为基准\n"
    ";G03 G02 可能需要根据实际情况调整\n"
    ";轨迹程序段数:{}\n"
    ";********************************\n"
)


def line_piece(start, end):
    entry = np.array([start, end], dtype=float)
    return {"type": "line", "start_point": entry[0], "end_point": entry[1], "data": entry}


def arc_piece(start_angle, end_angle, radius=2.5, kind="arc"):
    record = arc_record((0.0, 0.0), radius, start_angle, end_angle)
    return {"type": kind, "start_point": record["start_point_smoothed"],
            "end_point": record["end_point_smoothed"], "data": record}


def test_program_for_one_straight_run(tmp_path):
    path = tmp_path / "arc.spf"
    path.write_text("older and longer program\n" * 20)
    assert fn.save_arcs_to_program([(5, 5), (6, 6)], [line_piece((0, 0), (1, 0))], str(path)) is None
    assert path.read_bytes() == nl(
        HEADER.format(4)
        + "G01 X=5.0000 Y=5.0000\n"
        + "G01 X=0.0000 Y=0.0000\n"
        + "G01 X=1.0000 Y=0.0000\n"
        + "G01 X=6.0000 Y=6.0000\n"
        + "RET\n"
    )


def test_program_for_arcs_and_a_run(tmp_path):
    # Quarter arcs of radius 2 about the origin: (2, 0) -> (0, 2) counter-clockwise, back
    # clockwise, then a run; a piece of another type is still a circular move.
    ccw = arc_piece(0.0, 90.0, radius=2)
    cw = arc_piece(90.0, 0.0, radius=2, kind="circle")
    segments = [ccw, cw, line_piece((2, 0), (2, -0.000001))]
    path = tmp_path / "arc.spf"
    fn.save_arcs_to_program([np.array([-1.25, 3.5])], segments, filename=str(path))
    assert path.read_bytes() == nl(
        HEADER.format(6)
        + "G01 X=-1.2500 Y=3.5000\n"
        + "G01 X=2.0000 Y=0.0000\n"
        + "G02 X=0.0000 Y=2.0000 CR=2.0000\n"
        + "G03 X=2.0000 Y=0.0000 CR=2.0000\n"
        + "G01 X=2.0000 Y=-0.0000\n"
        + "G01 X=-1.2500 Y=3.5000\n"
        + "RET\n"
    )


@pytest.mark.parametrize(
    "value, text",
    [
        (0.00005, "0.0001"),
        (-0.00004, "-0.0000"),
        (1e16, "10000000000000000.0000"),
        (np.float64(0.00015), "0.0001"),
        (Decimal("0.00015"), "0.0002"),  # the host's own decimal rounding
        (7, "7.0000"),
        (np.float32(0.1), "0.1000"),
        (np.int64(-3), "-3.0000"),
    ],
)
def test_program_numbers_are_written_as_the_runtime_formats_them(tmp_path, value, text):
    assert format(value, ".4f") == text
    path = tmp_path / "arc.spf"
    piece = {"type": "arc", "start_point": (0, 0), "end_point": (value, 1.0),
             "data": {"start_angle": 0.0, "end_angle": 90.0, "radius": value}}
    fn.save_arcs_to_program([(value, 0)], [piece], str(path))
    lines = path.read_text(encoding="utf-8").splitlines()
    assert lines[5] == f"G01 X={text} Y=0.0000"
    assert lines[7] == f"G02 X={text} Y=1.0000 CR={text}"


@pytest.mark.parametrize(
    "start_angle, end_angle, code",
    [(40, 10, "G03"), (10, 40, "G02"), (350, 370, "G02"), (90, -90, "G02"), (10.0, -20.0, "G03")],
)
def test_program_circular_code_follows_the_records_direction(tmp_path, start_angle, end_angle, code):
    path = tmp_path / "arc.spf"
    fn.save_arcs_to_program([(0, 0)], [arc_piece(start_angle, end_angle)], str(path))
    line = path.read_text(encoding="utf-8").splitlines()[7]
    assert line.startswith(code + " X=") and line.endswith(" CR=2.5000")


def test_program_reversed_piece_is_cut_in_its_travelled_direction(tmp_path):
    # A clockwise arc from (0, 2) to (2, 0) about the origin, and a run ending at its end: the
    # ordering takes the arc backwards, from (2, 0) to (0, 2), which is counter-clockwise travel.
    arc = arc_record((0.0, 0.0), 2.0, 90.0, 0.0)
    run = np.array([[[5.0, 0.0], arc["end_point_smoothed"]]])
    segments = fn.sort_arcs_and_lines([arc], run, np.array([5.0, 0.0]))
    assert segments[1]["data"] is arc and segments[1]["end_point"] is arc["start_point_smoothed"]

    path = tmp_path / "arc.spf"
    fn.save_arcs_to_program([(9, 9)], segments, str(path))
    motion = path.read_text(encoding="utf-8").splitlines()[6:9]
    assert motion == ["G01 X=5.0000 Y=0.0000", "G01 X=2.0000 Y=0.0000", "G02 X=0.0000 Y=2.0000 CR=2.0000"]

    # The same arc travelled the way it was made keeps the clockwise code.
    forward = fn.sort_arcs_and_lines([arc], np.empty((0, 2, 2)))
    fn.save_arcs_to_program([(9, 9)], forward, str(path))
    assert path.read_text(encoding="utf-8").splitlines()[7] == "G03 X=2.0000 Y=0.0000 CR=2.0000"


PROGRAM = "Error in 'save_arcs_to_program': \n "


def test_program_nested_errors_carry_every_prefix(tmp_path, monkeypatch):
    path = tmp_path / "arc.spf"
    piece = arc_piece(10, 40)
    del piece["data"]["start_angle"]
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_to_program([(0, 0)], [piece], str(path))
    assert str(info.value) == PROGRAM + "Error in 'analyze_arc': \n 'start_angle'"

    # The helpers are looked up by name at call time: a stand-in's own wrapped failure nests too.
    def failing_analysis(arc):
        return fn.save_arcs_info([arc], filename="")

    monkeypatch.setattr(fn, "analyze_arc", failing_analysis)
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_to_program([(0, 0)], [arc_piece(10, 40)], str(path))
    assert str(info.value).startswith(PROGRAM + "Error in 'save_arcs_info': \n ")
    assert not path.exists()


def test_program_is_stripped_in_memory_and_written_once(tmp_path, monkeypatch):
    # The module's strip operation is no longer run on the written file: a link's target would
    # get the unstripped program first, and a failure of the strip left it so.
    def failing_strip(a, b):
        raise AssertionError("the written file is not stripped again")

    monkeypatch.setattr(fn, "remove_leading_whitespace", failing_strip)
    path = tmp_path / "arc.spf"
    fn.save_arcs_to_program([(0, 0)], [line_piece((0, 0), (1, 1))], str(path))
    text = path.read_text(encoding="utf-8")
    assert text.startswith(";****") and all(line == line.lstrip() for line in text.splitlines())
    assert os.listdir(tmp_path) == ["arc.spf"]


@pytest.mark.parametrize(
    "zero_points, segments, text",
    [
        ([(0, 0)], [], "list index out of range"),
        ([], [line_piece((0, 0), (1, 1))], "list index out of range"),
        ([(0, 0)], [{"type": "line", "end_point": (1, 1)}], "'start_point'"),
        ([(0, 0)], [{"type": "arc", "start_point": (0, 0), "end_point": (1, 1),
                     "data": {"start_angle": 0, "end_angle": 30}}], "'radius'"),
    ],
)
def test_program_failures_are_wrapped_and_leave_the_file_alone(tmp_path, zero_points, segments, text):
    path = tmp_path / "arc.spf"
    path.write_text("old")
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_to_program(zero_points, segments, str(path))
    assert str(info.value) == PROGRAM + text
    assert path.read_text() == "old"


def test_program_header_failure_is_not_wrapped(tmp_path):
    with pytest.raises(TypeError) as info:
        fn.save_arcs_to_program([(0, 0)], None, str(tmp_path / "x.spf"))
    assert str(info.value) == "object of type 'NoneType' has no len()"


def test_program_omitted_filename_writes_nothing(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as info:
        fn.save_arcs_to_program([(0, 0)], [line_piece((0, 0), (1, 1))])
    assert str(info.value).startswith(PROGRAM)
    assert os.listdir(tmp_path) == []
