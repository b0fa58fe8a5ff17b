"""DXF point output, the leading-white-space strip and the general text writer."""
import os

import ezdxf
import numpy as np
import pytest

import library.function as fn
from support.references import comparable_drawing, reference_point_drawing


# ---------------------------------------------------------------- create_dxf


def test_points_mode_writes_one_point_per_row(tmp_path):
    path = tmp_path / "p.dxf"
    fn.create_dxf(np.array([[0.0, 0.0, 9.0], [1.5, -2.0, 9.0]]), str(path))
    doc = ezdxf.readfile(path)
    assert doc.dxfversion == "AC1015"
    points = [e for e in doc.modelspace()]
    assert [e.dxftype() for e in points] == ["POINT", "POINT"]
    assert [tuple(e.dxf.location) for e in points] == [(0.0, 0.0, 0.0), (1.5, -2.0, 0.0)]


def test_polyline_mode_closed_keeps_every_vertex(tmp_path):
    path = tmp_path / "l.dxf"
    rows = [[0, 0], [1, 0], [1, 1], [0, 0]]
    fn.create_dxf(rows, filename=str(path), mode="polyline", close_polyline=True)
    (poly,) = list(ezdxf.readfile(path).modelspace())
    assert poly.dxftype() == "LWPOLYLINE"
    assert poly.closed
    assert [tuple(p) for p in poly.get_points("xy")] == [(0, 0), (1, 0), (1, 1), (0, 0)]


def test_polyline_third_column_is_start_width(tmp_path):
    path = tmp_path / "w.dxf"
    fn.create_dxf([[0, 0, 0.5], [1, 0, 0.25]], str(path), "polyline")
    (poly,) = list(ezdxf.readfile(path).modelspace())
    assert not poly.closed
    assert [p[2] for p in poly.get_points("xyseb")] == [0.5, 0.25]


def test_empty_points_and_ignored_close_flag(tmp_path):
    a, b = tmp_path / "a.dxf", tmp_path / "b.dxf"
    fn.create_dxf([], str(a))
    fn.create_dxf([[1, 2]], str(b), close_polyline=True)
    assert list(ezdxf.readfile(a).modelspace()) == []
    assert [e.dxftype() for e in ezdxf.readfile(b).modelspace()] == ["POINT"]


_T = np.linspace(0.0, 2.0 * np.pi, 7, endpoint=False)
_RING = np.column_stack([40.0 * np.cos(_T), 25.0 * np.sin(_T)])
_VERTICES = np.column_stack([_RING, np.full(7, 0.5), np.full(7, 0.25), np.linspace(-1.0, 1.0, 7), np.ones(7)])


@pytest.mark.parametrize(
    "points",
    [
        _RING,
        _RING.astype(np.float32),
        (_RING * 1000).astype(np.int64),
        np.asfortranarray(_VERTICES)[::2, :3],  # strided, in column order, a third column
        _VERTICES,  # start and end widths, bulges and a sixth value that is ignored
        _RING[:, :1],  # one value a row: the polyline's vertices lie on y = 0
        np.array([[True, False], [False, True]]),
        np.empty((0, 2)),
        [[0, 0], (1.5, 2), [3, 4, 0.5], [5, 6, 0.1, 0.2, 0.3]],  # rows of their own lengths
        [[np.float32(0.1), 2], [np.int64(3), np.uint8(4)]],
        [],
    ],
    ids=["floats", "float32", "int64", "strided", "vertex values", "one column", "bool", "no rows", "lists",
         "numpy scalars", "empty list"],
)
@pytest.mark.parametrize("mode, close", [("points", False), ("polyline", False), ("polyline", True)])
def test_drawing_is_the_one_ezdxf_builds_row_by_row(tmp_path, points, mode, close):
    # The vertices are given in one step and the points made without ezdxf's per-entity checks;
    # the drawing written is the one of ezdxf's add_lwpolyline and add_point, byte for byte.
    path = tmp_path / "d.dxf"
    if mode == "points" and len(points) and len(points[0]) < 2:  # a row of one value is no point, in ezdxf's words
        with pytest.raises(TypeError) as refusal:
            reference_point_drawing(points, mode, close)
        with pytest.raises(RuntimeError) as info:
            fn.create_dxf(points, str(path), mode, close)
        assert str(info.value) == f"Error in 'create_dxf': \n {refusal.value}" and not path.exists()
        return
    fn.create_dxf(points, str(path), mode, close)
    written = path.read_bytes().decode("utf-8")
    assert comparable_drawing(written) == comparable_drawing(reference_point_drawing(points, mode, close))


class _Recording:
    """A stand-in's modelspace: records the calls it gets and passes them on to ezdxf's."""

    def __init__(self, msp, calls):
        self._msp, self._calls = msp, calls

    def __getattr__(self, name):
        own = getattr(self._msp, name)
        if not name.startswith("add_"):
            return own

        def call(*args, **kwargs):
            self._calls.append((name, args))
            return own(*args, **kwargs)

        return call


class _StandIn:
    """ezdxf in the module's place, whose drawings have a modelspace of their own."""

    def __init__(self, calls):
        self._calls = calls

    def new(self, *args, **kwargs):
        doc = ezdxf.new(*args, **kwargs)
        msp = _Recording(doc.modelspace(), self._calls)
        doc.modelspace = lambda: msp
        return doc


def test_a_modelspace_of_its_own_gets_the_plain_calls(tmp_path, monkeypatch):
    calls = []
    monkeypatch.setattr(fn, "ezdxf", _StandIn(calls))
    rows = np.array([[0.0, 0.0], [1.0, 2.0], [3.0, 1.0]])
    fn.create_dxf(rows, str(tmp_path / "l.dxf"), "polyline", True)
    assert [name for name, _ in calls] == ["add_lwpolyline"] and calls[0][1][0] is rows
    calls.clear()
    fn.create_dxf(rows, str(tmp_path / "p.dxf"))
    assert [name for name, _ in calls] == ["add_point"] * 3
    assert [list(args[0]) for _, args in calls] == rows.tolist()
    for name, mode in (("l.dxf", "polyline"), ("p.dxf", "points")):
        written = (tmp_path / name).read_bytes().decode("utf-8")
        assert comparable_drawing(written) == comparable_drawing(reference_point_drawing(rows, mode, True))


def test_invalid_mode_leaves_existing_file_untouched(tmp_path):
    path = tmp_path / "keep.dxf"
    path.write_text("old content")
    with pytest.raises(RuntimeError) as info:
        fn.create_dxf([[0, 0]], str(path), "Points")
    assert str(info.value) == "Error in 'create_dxf': \n Invalid mode. Choose 'points' or 'polyline'."
    assert path.read_text() == "old content"


# ---------------------------------------------------------------- remove_leading_whitespace


@pytest.mark.parametrize(
    "raw, expected",
    [
        (b"    one\n\n\t\tthree\n", "one\nthree\n"),
        (b"  a\r\n   \r\n b\r c", "a\nb\nc"),             # CR LF and lone CR end lines too
        (b"\xef\xbb\xbf  kept\n  x\n", "\ufeff  kept\nx\n"),  # a byte-order mark is not white space
        ("\u3000\u00a0wide\n\u2028\n".encode(), "wide\n"),
        ("\x1c\x85text  \n".encode(), "text  \n"),       # trailing blanks stay
        (b"   \n \t \n", ""),
        (b"", ""),
        (b"last line without end", "last line without end"),
    ],
)
def test_strip_in_place(tmp_path, raw, expected):
    path = tmp_path / "prog.spf"
    path.write_bytes(raw)
    assert fn.remove_leading_whitespace(str(path), str(path)) is None
    assert path.read_bytes() == expected.encode("utf-8").replace(b"\n", os.linesep.encode())


def test_strip_to_another_file_keeps_the_input(tmp_path):
    src, dst = tmp_path / "in.txt", tmp_path / "out.txt"
    src.write_text("  a\n")
    fn.remove_leading_whitespace(input_file=str(src), output_file=str(dst))
    assert src.read_text() == "  a\n"
    assert dst.read_text() == "a\n"


def test_invalid_utf8_leaves_the_file_as_it_was(tmp_path):
    path = tmp_path / "bad.txt"
    path.write_bytes(b"  ok\n\xff\xfe bad\n")
    with pytest.raises(RuntimeError, match=r"^Error in 'remove_leading_whitespace': \n 'utf-8' codec"):
        fn.remove_leading_whitespace(str(path), str(path))
    assert path.read_bytes() == b"  ok\n\xff\xfe bad\n"
    assert os.listdir(tmp_path) == ["bad.txt"]


def test_missing_input_is_wrapped(tmp_path):
    with pytest.raises(RuntimeError, match="No such file"):
        fn.remove_leading_whitespace(str(tmp_path / "nope"), str(tmp_path / "out"))
    assert not (tmp_path / "out").exists()


def test_failed_write_keeps_the_previous_output(tmp_path, python_under_permissions):
    src = tmp_path / "in.txt"
    src.write_text("  a\n")
    target_dir = tmp_path / "ro"
    target_dir.mkdir()
    target = target_dir / "out.txt"
    target.write_text("previous\n")
    target_dir.chmod(0o500)
    try:
        child = python_under_permissions(
            f"""
            import library.function as fn
            try:
                fn.remove_leading_whitespace({str(src)!r}, {str(target)!r})
            except RuntimeError as e:
                print(str(e))
            """
        )
        assert child.returncode == 0, child.stderr
        assert child.stdout.startswith("Error in 'remove_leading_whitespace'"), child.stdout
        assert target.read_text() == "previous\n"
    finally:
        target_dir.chmod(0o700)


def test_failed_replace_leaves_no_temporary_file(tmp_path):
    src = tmp_path / "in.txt"
    src.write_text("  a\n")
    target = tmp_path / "occupied"
    target.mkdir()
    with pytest.raises(RuntimeError, match=r"^Error in 'remove_leading_whitespace'"):
        fn.remove_leading_whitespace(str(src), str(target))
    assert sorted(os.listdir(tmp_path)) == ["in.txt", "occupied"]
    assert os.listdir(target) == []


def test_rewrite_keeps_the_files_permissions(tmp_path):
    path = tmp_path / "p.txt"
    path.write_text("  a\n")
    path.chmod(0o640)
    fn.remove_leading_whitespace(str(path), str(path))
    assert (path.stat().st_mode & 0o777) == 0o640


# ---------------------------------------------------------------- write_string_to_file


def test_creates_nested_directories_and_reports(tmp_path, capsys):
    target = tmp_path / "a" / "b" / "out.txt"
    assert fn.write_string_to_file("x\ny", str(target)) is True
    assert target.read_text() == "x\ny"
    assert capsys.readouterr().out == (
        f"创建目录: {tmp_path / 'a' / 'b'}\n成功将数据写入到文件 '{target}' (覆盖模式)。\n"
    )


def test_append_and_other_modes(tmp_path, capsys, monkeypatch):
    monkeypatch.chdir(tmp_path)
    fn.write_string_to_file("one", "f.txt")
    fn.write_string_to_file("two", "f.txt", "a")
    assert (tmp_path / "f.txt").read_text() == "onetwo"
    fn.write_string_to_file("new", "g.txt", mode="x")
    assert capsys.readouterr().out == (
        "成功将数据写入到文件 'f.txt' (覆盖模式)。\n成功将数据追加到文件 'f.txt' (追加模式)。\n"
    )
    with pytest.raises(RuntimeError, match="^Error in 'write_string_to_file': \n .*File exists"):
        fn.write_string_to_file("again", "g.txt", mode="x")
    fn.write_string_to_file("", "f.txt")
    assert (tmp_path / "f.txt").read_text() == ""


def test_failures_after_binding_are_wrapped(tmp_path, capsys):
    with pytest.raises(RuntimeError, match="^Error in 'write_string_to_file': \n "):
        fn.write_string_to_file("中文", str(tmp_path / "a.txt"), encoding="ascii")
    with pytest.raises(RuntimeError):
        fn.write_string_to_file("x", str(tmp_path / "d" / "b.bin"), mode="wb")
    assert (tmp_path / "d").is_dir()  # the directory made before the failure stays
    out = capsys.readouterr().out
    assert "成功" not in out


@pytest.mark.parametrize(
    "args, name",
    [((b"x", "f"), "data"), (("x", None), "filename"), (("x", "f", 1), "mode"), (("x", "f", "w", None), "encoding")],
)
def test_non_text_arguments_are_refused_before_anything_happens(tmp_path, monkeypatch, capsys, args, name):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(TypeError, match=f"^Argument '{name}' has incorrect type"):
        fn.write_string_to_file(*args)
    assert os.listdir(tmp_path) == []
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("mode", ["w", "a", "x", "r+", "w+", "a+", "wt", "xt", "r", "wb", "z"])
@pytest.mark.parametrize("existing", [True, False], ids=["existing", "missing"])
def test_every_mode_gives_what_open_gives_written_whole(tmp_path, mode, existing):
    # The file is written through a temporary file and a rename; the runtime's own open, write and
    # close on a twin file are the reference for content, errors and what is left in the directory.
    ours, theirs = tmp_path / "ours" / "f.txt", tmp_path / "theirs" / "f.txt"
    for path in (ours, theirs):
        path.parent.mkdir()
        if existing:
            path.write_bytes(b"old content\n")
    try:
        with open(theirs, mode, encoding="utf-8") as f:
            f.write("new\n")
        expected = None
    except Exception as e:
        expected = e
    if expected is None:
        assert fn.write_string_to_file("new\n", str(ours), mode) is True
    else:
        with pytest.raises(RuntimeError) as info:
            fn.write_string_to_file("new\n", str(ours), mode)
        text = str(expected).replace(str(theirs), str(ours))
        assert str(info.value) == "Error in 'write_string_to_file': \n " + text
        assert type(info.value.__context__) is type(expected)
    assert (ours.read_bytes() if ours.exists() else None) == (theirs.read_bytes() if theirs.exists() else None)
    assert os.listdir(ours.parent) == os.listdir(theirs.parent)
