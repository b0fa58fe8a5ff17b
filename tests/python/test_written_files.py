"""Every file the writers write is written whole or not at all: a failed write (a full disk, a
file-size limit, a bad value) leaves the previous file byte for byte and no temporary beside it; a
link is followed and stays a link; a device or a FIFO is written in place; any name the file
system takes can be written."""
import json
import os
import re
import stat
import sys
import threading
import types
from decimal import Decimal

import numpy as np
import pytest

import library.function as fn

# ---------------------------------------------------------------- the writers

ARCS = [
    {
        "center": np.array([0.0, 0.0]),
        "radius": 2.0,
        "start_point": np.array([2.0, 0.0]),
        "end_point": np.array([0.0, 2.0]),
        "start_point_smoothed": np.array([2.0, 0.0]),
        "end_point_smoothed": np.array([0.0, 2.0]),
        "start_angle": 0.0,
        "end_angle": 90.0,
    }
] * 300
INTERVALS = np.array([[[0.0, 0.0], [1.0, 0.0]]] * 300)
SEGMENTS = [
    {"type": "line", "start_point": np.array([i, 0.0]), "end_point": np.array([i + 1.0, 0.0]), "data": None}
    for i in range(3000)
]
POINTS = np.column_stack([np.cos(np.linspace(0, np.pi, 1500)), np.sin(np.linspace(0, np.pi, 1500))])

# name -> (call writing `path`; every one of them writes well over 64 KiB)
WRITERS = {
    "save_arcs_to_program": lambda path: fn.save_arcs_to_program([(0, 0)], SEGMENTS, path),
    "create_dxf": lambda path: fn.create_dxf(POINTS, path),
    "create_dxf polyline": lambda path: fn.create_dxf(POINTS, path, "polyline"),
    "save_arcs_to_dxf": lambda path: fn.save_arcs_to_dxf(ARCS, INTERVALS, path),
    "save_arcs_info": lambda path: fn.save_arcs_info(ARCS, INTERVALS, path),
    "write_string_to_file": lambda path: fn.write_string_to_file("x" * 100_000 + "\n", path),
    "write_string_to_file append": lambda path: fn.write_string_to_file("x" * 100_000 + "\n", path, "a"),
    "remove_leading_whitespace": lambda path: fn.remove_leading_whitespace(SOURCE, path),
}
SOURCE = None  # a text file of indented lines, over 64 KiB (the `source` fixture makes it)
PREVIOUS = b"the previous file\r\nwith its own bytes \xff\n"


@pytest.fixture(scope="module", autouse=True)
def source(tmp_path_factory):
    global SOURCE
    path = tmp_path_factory.mktemp("source") / "indented.txt"
    path.write_text("".join(f"    line {i}\n\t\n" for i in range(8000)))
    SOURCE = str(path)
    return SOURCE


def expected_bytes(tmp_path, name):
    """What the writer writes into a fresh file."""
    fresh = tmp_path / "fresh"
    fresh.mkdir(exist_ok=True)
    path = fresh / "out"
    if name == "write_string_to_file append":
        path.write_bytes(PREVIOUS)
    WRITERS[name](str(path))
    return path.read_bytes()


def dxf_without_stamps(data):
    """A DXF text without what differs from one new drawing to the next: the header's time stamps
    and GUIDs, and the writer's own "version @ time" notes."""
    lines = data.split(b"\n")
    stamped = {b"$TDCREATE", b"$TDUCREATE", b"$TDUPDATE", b"$TDUUPDATE", b"$FINGERPRINTGUID", b"$VERSIONGUID"}
    return [
        line
        for i, line in enumerate(lines)
        if not (i > 1 and lines[i - 2].strip() in stamped) and not re.match(rb"^\d+\.\d+\.\d+ @ ", line)
    ]


def same_output(name, got, want):
    if "dxf" in name:
        return dxf_without_stamps(got) == dxf_without_stamps(want)
    return got == want


# ---------------------------------------------------------------- writes that fail in a child process


def writers_in_a_child(run, folder, setup, mode=None):
    """Runs every writer in one child process (`run`: fresh_python or python_under_permissions),
    each on the file `out`, holding PREVIOUS, of a directory of its own under `folder`, after the
    statement `setup`. Returns the child's result, the targets and what each writer's error said
    ("" when it raised none) by name."""
    targets = {}
    for name in WRITERS:
        targets[name] = folder / name / "out"
        targets[name].parent.mkdir()
        targets[name].write_bytes(PREVIOUS)
        if mode is not None:
            targets[name].chmod(mode)
    child = run(
        f"""
        import json, resource, signal, sys, traceback
        sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
        import test_written_files as w
        w.SOURCE = {SOURCE!r}
        {setup}
        said = {{}}
        for name, target in {({k: str(v) for k, v in targets.items()})!r}.items():
            try:
                w.WRITERS[name](target)
                said[name] = ""
            except RuntimeError as e:
                said[name] = str(e)
            except Exception:
                said[name] = traceback.format_exc()
        print(json.dumps(said))
        """
    )
    said = json.loads(child.stdout.splitlines()[-1]) if child.returncode == 0 else {}
    return types.SimpleNamespace(child=child, targets=targets, said=said)


@pytest.fixture(scope="module")
def full_disk(tmp_path_factory, fresh_python, source):
    # A file-size limit: every write fails with EFBIG part way through, as on a full disk (with
    # SIGXFSZ ignored, a failed write instead of a killed process).
    return writers_in_a_child(fresh_python, tmp_path_factory.mktemp("full-disk"),
                              "signal.signal(signal.SIGXFSZ, signal.SIG_IGN); "
                              "resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))")


@pytest.fixture(scope="module")
def read_only_targets(tmp_path_factory, python_under_permissions, source):
    return writers_in_a_child(python_under_permissions, tmp_path_factory.mktemp("read-only"), "", mode=0o444)


@pytest.mark.parametrize("name", WRITERS)
def test_a_write_that_fails_part_way_leaves_the_previous_file(full_disk, name):
    # The previous file keeps its bytes and nothing is left beside it.
    child, target, said = full_disk.child, full_disk.targets[name], full_disk.said.get(name)
    assert child.returncode == 0, child.stderr
    assert "File too large" in said, said
    assert target.read_bytes() == PREVIOUS
    assert os.listdir(target.parent) == ["out"]


@pytest.mark.parametrize("name", WRITERS)
def test_a_file_the_caller_may_not_write_is_refused_not_replaced(read_only_targets, name):
    # The rename over the target needs only the directory's permission; the file's own is
    # respected as open() respects it.
    child, target, said = read_only_targets.child, read_only_targets.targets[name], read_only_targets.said.get(name)
    assert child.returncode == 0, child.stderr
    assert f"[Errno 13] Permission denied: {str(target)!r}" in said, said
    assert target.read_bytes() == PREVIOUS
    assert os.listdir(target.parent) == ["out"]


# ---------------------------------------------------------------- links, devices, FIFOs, names


@pytest.mark.parametrize("name", WRITERS)
def test_a_link_is_followed_and_stays_a_link(tmp_path, name):
    want = expected_bytes(tmp_path, name)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    real = elsewhere / "real.out"
    real.write_bytes(PREVIOUS)
    here = tmp_path / "here"
    here.mkdir()
    link = here / "link.out"
    link.symlink_to(real)
    WRITERS[name](str(link))
    assert link.is_symlink() and os.readlink(link) == str(real)
    assert same_output(name, real.read_bytes(), want)
    assert os.listdir(elsewhere) == ["real.out"] and os.listdir(here) == ["link.out"]


@pytest.mark.parametrize("name", ["save_arcs_to_program", "create_dxf", "save_arcs_info", "write_string_to_file"])
def test_a_dangling_link_gets_its_file_and_stays_a_link(tmp_path, name):
    link = tmp_path / "link.out"
    link.symlink_to("made.out")  # relative to the link's own directory
    WRITERS[name](str(link))
    assert link.is_symlink() and (tmp_path / "made.out").is_file()
    assert same_output(name, (tmp_path / "made.out").read_bytes(), expected_bytes(tmp_path, name))


@pytest.mark.parametrize("name", ["save_arcs_to_program", "create_dxf", "save_arcs_to_dxf", "save_arcs_info",
                                  "write_string_to_file"])
def test_a_fifo_is_written_in_place(tmp_path, name):
    want = expected_bytes(tmp_path, name)
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(fifo.read_bytes()), daemon=True)
    reader.start()
    try:
        WRITERS[name](str(fifo))
    finally:
        reader.join(timeout=30)
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert got and same_output(name, got[0], want)
    assert sorted(os.listdir(tmp_path)) == ["fresh", "pipe"]


def test_a_private_device_node_is_written_in_place(tmp_path):
    # A character device of our own making (the null device's numbers), never the system's.
    node = tmp_path / "null"
    try:
        os.mknod(node, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except PermissionError:
        pytest.skip("making a device node needs the right to make one")
    for name in ("save_arcs_to_program", "create_dxf", "save_arcs_info", "write_string_to_file"):
        WRITERS[name](str(node))
        assert stat.S_ISCHR(os.lstat(node).st_mode), name
    assert os.listdir(tmp_path) == ["null"]


@pytest.mark.parametrize("name", WRITERS)
def test_names_as_long_as_the_file_system_takes(tmp_path, name):
    limit = os.pathconf(tmp_path, "PC_NAME_MAX")
    path = tmp_path / ("n" * limit)
    if name == "write_string_to_file append":
        path.write_bytes(PREVIOUS)
    WRITERS[name](str(path))
    assert same_output(name, path.read_bytes(), expected_bytes(tmp_path, name))
    assert sorted(os.listdir(tmp_path)) == sorted(["fresh", path.name])


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda p: fn.save_arcs_to_program([(0, 0)], SEGMENTS[:2], p), "save_arcs_to_program"),
        (lambda p: fn.save_arcs_info(ARCS[:1], filename=p), "save_arcs_info"),
        (lambda p: fn.create_dxf([[0, 0]], p), "create_dxf"),
        (lambda p: fn.remove_leading_whitespace(SOURCE, p), "remove_leading_whitespace"),
    ],
)
def test_a_missing_directory_is_reported_with_the_target(tmp_path, call, name):
    target = str(tmp_path / "missing" / "out.txt")
    with pytest.raises(RuntimeError) as info:
        call(target)
    assert str(info.value) == f"Error in '{name}': \n [Errno 2] No such file or directory: {target!r}"
    assert os.listdir(tmp_path) == []


def test_success_messages_keep_names_that_are_not_utf8(tmp_path, monkeypatch):
    # The runtime hands such names on as surrogate escapes; they are printed as the names they are.
    name = os.fsdecode(str(tmp_path).encode() + b"/caf\xe9 \xff.txt")
    captured = []

    class Stdout:
        def write(self, text):
            captured.append(text.encode("utf-8", "surrogateescape"))

        def flush(self):
            pass

    monkeypatch.setattr(sys, "stdout", Stdout())
    assert fn.write_string_to_file("data", name) is True
    assert fn.write_string_to_file("more", name, "a") is True
    assert open(os.fsencode(name), "rb").read() == b"datamore"
    printed = b"".join(captured).decode("utf-8", "surrogateescape").splitlines()
    assert printed == [f"成功将数据写入到文件 '{name}' (覆盖模式)。", f"成功将数据追加到文件 '{name}' (追加模式)。"]


# ---------------------------------------------------------------- numbers no controller or drawing may get


NAN, INF = float("nan"), float("inf")


def arc_segment(end=(0.0, 2.0), radius=2.0):
    record = dict(ARCS[0], radius=radius)
    return {"type": "arc", "start_point": record["start_point_smoothed"], "end_point": np.array(end), "data": record}


@pytest.mark.parametrize(
    "call, name, text",
    [
        (lambda p: fn.save_arcs_to_program([(NAN, 1.0)], SEGMENTS[:1], p), "save_arcs_to_program",
         "zero_points[0]: point x nan is not a finite real number"),
        (lambda p: fn.save_arcs_to_program([(0, 0), (0, INF)], SEGMENTS[:1], p), "save_arcs_to_program",
         "zero_points[-1]: point y inf is not a finite real number"),
        (lambda p: fn.save_arcs_to_program([(0, 0)], SEGMENTS[:3] + [arc_segment(end=(2.0, INF))], p),
         "save_arcs_to_program", "segments[3]: end point y inf is not a finite real number"),
        (lambda p: fn.save_arcs_to_program([(0, 0)], [arc_segment(radius=NAN)], p), "save_arcs_to_program",
         "segments[0]: radius nan is not a finite real number"),
        (lambda p: fn.save_arcs_to_program([(0, 0)], [arc_segment(radius=1 + 2j)], p), "save_arcs_to_program",
         "segments[0]: radius (1+2j) is not a finite real number"),
        (lambda p: fn.save_arcs_to_program([(0, 0)], [arc_segment(radius=np.complex128(2))], p),
         "save_arcs_to_program", "segments[0]: radius (2+0j) is not a finite real number"),
        (lambda p: fn.save_arcs_to_program([(0, 0)], [arc_segment(radius=Decimal("NaN"))], p),
         "save_arcs_to_program", "segments[0]: radius NaN is not a finite real number"),
        (lambda p: fn.save_arcs_to_dxf([dict(ARCS[0], radius=INF)], filename=p), "save_arcs_to_dxf",
         "arcs[0]: radius inf is not a finite real number"),
        (lambda p: fn.save_arcs_to_dxf(ARCS[:2] + [dict(ARCS[0], center=(NAN, 0.0))], filename=p), "save_arcs_to_dxf",
         "arcs[2]: centre x nan is not a finite real number"),
        (lambda p: fn.save_arcs_to_dxf([], np.array([[[0, 0], [1, 1]], [[1, 1], [2, NAN]]]), p), "save_arcs_to_dxf",
         "failed_intervals[1]: end y nan is not a finite real number"),
        (lambda p: fn.create_dxf([[0, 0], [1, NAN]], p), "create_dxf", "points[1]: y nan is not a finite real number"),
        (lambda p: fn.create_dxf([[0, 0, 0, 0, INF]], p, "polyline"), "create_dxf",
         "points[0]: bulge inf is not a finite real number"),
    ],
)
def test_non_finite_numbers_are_refused_before_anything_is_written(tmp_path, call, name, text):
    # `G01 X=nan Y=1.0000`, `CR=1.0000+2.0000j` and nan group values were written before.
    target = tmp_path / "out"
    target.write_bytes(PREVIOUS)
    with pytest.raises(RuntimeError) as info:
        call(str(target))
    assert str(info.value) == f"Error in '{name}': \n {text}"
    assert type(info.value.__context__) is ValueError
    assert target.read_bytes() == PREVIOUS
    assert os.listdir(tmp_path) == ["out"]
