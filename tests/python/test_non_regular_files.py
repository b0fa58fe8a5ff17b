"""Names given to a reader that are not regular files: a FIFO, a character device (/dev/zero,
/dev/null), a socket, a folder. Each operation that reads a file its caller names refuses them at
once, naming the file and what it is, with the kind of error it raises for a bad file. The calls
run in a child process with a time limit and a memory cap, so that a reader that waits for a
FIFO's writer or reads /dev/zero until memory runs out fails the test instead of hanging it."""

import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import textwrap

import ezdxf
import numpy as np
import pytest

import library.function as fn

# Long enough for the child's imports on a loaded machine; a reader that waits for a FIFO's
# writer never finishes at all.
TIME_LIMIT = 120
MEMORY_CAP = 4 << 30

# Each operation's call, as the child runs it on `path` (output, if any, goes into `out`), the
# ending its file name needs to reach the reader under test, and the name its errors are wrapped
# in (None: it raises the refusal as it is). `plot_image` shows a note instead of raising.
OPERATIONS = {
    "load_dxf_curve": ("fn.load_dxf_curve(path)", ".dxf", None),
    "lobetrace": ("lt.lobetrace(path, out + '/', 0.01, 360, 100, 0)", ".dxf", None),
    "wheelpass": ("wp.wheelpass(100, 100, 0, 1, path, out, 0.01, 360, '', 'v', 0, 1, 0, 0, 'limited')", ".dxf", None),
    "parse_profile_file": ("fn.parse_profile_file(path)", ".txt", ["parse_profile_file"]),
    "parse_profile_file (workbook)": ("fn.parse_profile_file(path)", ".xlsx", ["parse_profile_file"]),
    "read_coordinates_from_file": ("fn.read_coordinates_from_file(path)", ".txt", ["read_coordinates_from_file"]),
    "parse_error_file": ("fn.parse_error_file(path)", ".txt", ["parse_error_file"]),
    "process_curve_with_errors": ("fn.process_curve_with_errors(np.array([[1.0, 0.0], [0.0, 1.0], [-1.0, 0.0]]), path)",
                                  ".txt", ["process_curve_with_errors", "parse_error_file"]),
    "remove_leading_whitespace": ("fn.remove_leading_whitespace(path, out + '/stripped.txt')", ".txt",
                                  ["remove_leading_whitespace"]),
    "plot_image": ("plot_image(path)", ".png", None),
}

CHILD = textwrap.dedent("""
    import json, os, sys
    import numpy as np
    from matplotlib.figure import Figure
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    import library.function as fn, library.lobetrace as lt, library.wheelpass as wp, library.scopeview as sv

    def plot_image(path):
        figure = Figure()
        sv.plot_image(figure, FigureCanvasAgg(figure), path)
        (ax,) = figure.get_axes()
        return [t.get_text() for t in ax.texts]

    out = sys.argv[2]
    for path in json.loads(sys.argv[1]):
        seen = {"path": path}
        try:
            seen["returned"] = repr(CALL)
        except Exception as e:
            seen["raised"] = [type(e).__name__, str(e)]
            inner = e.__context__
            while inner is not None and inner.__context__ is not None:
                inner = inner.__context__
            if inner is not None:
                seen["innermost"] = [type(inner).__name__, str(inner)]
        seen["written"] = sorted(os.listdir(out))
        print(json.dumps(seen), flush=True)
""")


def run_child(call, paths, out):
    """The seen records of `call` on each of `paths`, run in a child process under the limits."""

    def cap_memory():
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_CAP, MEMORY_CAP))

    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1", MPLBACKEND="Agg")
    try:
        done = subprocess.run([sys.executable, "-c", CHILD.replace("CALL", call), json.dumps(paths), out],
                              capture_output=True, text=True, timeout=TIME_LIMIT, preexec_fn=cap_memory, env=env)
    except subprocess.TimeoutExpired as e:
        printed = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
        pytest.fail(f"{call} did not finish within {TIME_LIMIT} s; finished before: {printed!r}")
    assert done.returncode == 0, done.stderr[-3000:]
    return [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]


def non_regular_names(folder, ending):
    """(name, what it is) for each kind of name that is not a regular file, made in `folder`
    with the file ending `ending`: devices both by their own name and through a link."""
    fifo = os.path.join(folder, "fifo" + ending)
    os.mkfifo(fifo)
    zero = os.path.join(folder, "zero" + ending)
    os.symlink("/dev/zero", zero)
    sub = os.path.join(folder, "folder" + ending)
    os.mkdir(sub)
    sock = os.path.join(folder, "sock" + ending)
    with socket.socket(socket.AF_UNIX) as s:
        s.bind(sock)
    return [(fifo, "a FIFO (named pipe)"), (zero, "a character device"), ("/dev/zero", "a character device"),
            ("/dev/null", "a character device"), (sub, "a folder"), (sock, "a socket")]


def expected_error(path, kind, wrapped):
    text = f"{path!r} is {kind}, not a regular file"
    refusal = ["IsADirectoryError" if kind == "a folder" else "OSError", text]
    if not wrapped:
        return {"raised": refusal}
    for name in reversed(wrapped):
        text = f"Error in '{name}': \n {text}"
    return {"raised": ["RuntimeError", text], "innermost": refusal}


@pytest.fixture
def short_tmp():
    # A socket's name must stay short (about 100 bytes): not under pytest's deep temporary paths.
    import tempfile

    folder = tempfile.mkdtemp(prefix="nrf")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("operation", OPERATIONS)
def test_names_that_are_not_regular_files_are_refused_at_once(short_tmp, operation):
    call, ending, wrapped = OPERATIONS[operation]
    names = os.path.join(short_tmp, "names")
    out = os.path.join(short_tmp, "out")
    os.mkdir(names)
    os.mkdir(out)
    cases = non_regular_names(names, ending)
    seen = run_child(call, [path for path, _ in cases], out)
    assert [s["path"] for s in seen] == [path for path, _ in cases]
    for (path, kind), s in zip(cases, seen):
        if operation == "plot_image":
            note = "无法加载图片:\n" + os.path.basename(path) + "\n\n" + f"{path!r} is {kind}, not a regular file"
            assert s == {"path": path, "returned": repr([note]), "written": []}
        else:
            assert s == {"path": path, **expected_error(path, kind, wrapped), "written": []}


def square_drawing(path, half=30):
    doc = ezdxf.new()
    doc.modelspace().add_lwpolyline([(-half, -half), (half, -half), (half, half), (-half, half)], close=True)
    doc.saveas(path)


def test_a_name_read_as_a_drawing_a_moment_before_is_refused_once_it_is_a_fifo(short_tmp):
    # The reader keeps recent readings by the file's bytes: the FIFO that now stands under the
    # name must be neither hashed nor read.
    out = os.path.join(short_tmp, "out")
    os.mkdir(out)
    path = os.path.join(short_tmp, "cam.dxf")
    square_drawing(path)
    call = "(fn.load_dxf_curve(path).shape, os.unlink(path), os.mkfifo(path), fn.load_dxf_curve(path))"
    (seen,) = run_child(call, [path], out)
    assert seen["raised"] == ["OSError", f"{path!r} is a FIFO (named pipe), not a regular file"]


def test_links_to_regular_files_read_as_the_files_themselves(tmp_path):
    drawing = str(tmp_path / "cam.dxf")
    square_drawing(drawing)
    errors = tmp_path / "errors.txt"
    errors.write_text("0 0.01\n90 0.02\n180 0.01\n270 0.0\n", encoding="utf-8")
    coordinates = tmp_path / "points.txt"
    coordinates.write_text("1 2\n3 4\n", encoding="utf-8")
    readers = [(fn.load_dxf_curve, drawing), (fn.parse_error_file, str(errors)),
               (fn.read_coordinates_from_file, str(coordinates))]
    for i, (read, target) in enumerate(readers):
        link = str(tmp_path / f"link{i}")
        os.symlink(target, link)
        np.testing.assert_equal(read(link), read(target))


# ---------------------------------------------------------------- a name swapped while it is read

# Puts a FIFO and the regular file `source` (a link to it) under `path` in turn, each by an
# atomic rename, until it is stopped. Both are quick to make, so each stands about as long.
SWAPPER = textwrap.dedent("""
    import os, sys
    path, source = sys.argv[1], sys.argv[2]
    fifo, link = path + ".swap-fifo", path + ".swap-link"
    while True:
        os.mkfifo(fifo)
        os.replace(fifo, path)
        os.link(source, link)
        os.replace(link, path)
""")

# The child reads the file `source` once, then `path` that many times while it is swapped.
SWAPPED_READS = 200

# A readable file of each operation's kind, in `folder`, with the ending `ending`.
def readable_file(operation, folder, ending):
    path = os.path.join(folder, "source" + ending)
    if ending == ".dxf":
        square_drawing(path)
    elif ending == ".png":
        from matplotlib import image

        image.imsave(path, np.arange(12.0).reshape(3, 4))
    elif ending == ".xlsx":
        import openpyxl

        book = openpyxl.Workbook()
        for row, value in enumerate(["A, 0, 2, 1", 5, 6, 7], start=1):
            book.active.cell(row=row, column=1, value=value)
        book.save(path)
    elif ending == ".json":
        with open(path, "w", encoding="utf-8") as fh:
            json.dump({"dxf_file": "cam.dxf"}, fh)
    else:
        text = {"parse_profile_file": "A, 0, 2, 1\n5\n6\n7\n", "read_coordinates_from_file": "1 2\n3 4\n5 6\n"}
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text.get(operation, "0 0.01\n90 0.02\n180 0.01\n270 0.0\n"))
    return path


SWAP_CHILD = textwrap.dedent("""
    import json, os, sys
    import numpy as np
    from matplotlib.figure import Figure
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    import library.function as fn, library.scopeview as sv
    from library import _bindtest as bt

    def plot_image(path):
        figure = Figure()
        sv.plot_image(figure, FigureCanvasAgg(figure), path)
        (ax,) = figure.get_axes()
        return [t.get_text() for t in ax.texts]

    def seen(path):
        try:
            return {"returned": repr(CALL)}
        except Exception as e:
            inner = e
            while inner.__context__ is not None:
                inner = inner.__context__
            return {"raised": [type(inner).__name__, str(inner)]}

    source, swapped, out = sys.argv[1:4]
    print(json.dumps(seen(source)), flush=True)
    for _ in range(int(sys.argv[4])):
        print(json.dumps(seen(swapped)), flush=True)
""")

# The readers under test: each operation that reads a file (lobetrace and wheelpass read through
# load_dxf_curve), and the shared reads the catalogue makes of its configuration files and its
# copies of them (through the test-only module).
SWAPPED_OPERATIONS = {name: OPERATIONS[name][:2] for name in OPERATIONS if name not in ("lobetrace", "wheelpass")}
SWAPPED_OPERATIONS.update({
    "catalogue: a configuration read": ("bt.read_text(path)", ".json"),
    "catalogue: a file copied": ("(bt.copy_regular_file(path, out + '/copy.json'), open(out + '/copy.json').read())",
                                 ".json"),
})


@pytest.mark.parametrize("operation", SWAPPED_OPERATIONS)
def test_a_name_swapped_between_a_file_and_a_fifo_is_read_or_refused_never_waited_for(short_tmp, operation):
    # Another process renames a FIFO and a copy of a readable file over the name in turn, as fast
    # as it can. Every read gives what the file gives, or refuses the FIFO; a reader that checked
    # the name and then opened it again would wait for a writer for ever in some reads.
    call, ending = SWAPPED_OPERATIONS[operation]
    out = os.path.join(short_tmp, "out")
    os.mkdir(out)
    source = readable_file(operation, short_tmp, ending)
    path = os.path.join(short_tmp, "swapped" + ending)
    shutil.copyfile(source, path)
    swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, path, source])
    try:
        env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1", MPLBACKEND="Agg")
        try:
            done = subprocess.run([sys.executable, "-c", SWAP_CHILD.replace("CALL", call), source, path, out,
                                   str(SWAPPED_READS)], capture_output=True, text=True, timeout=TIME_LIMIT, env=env)
        except subprocess.TimeoutExpired as e:
            printed = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
            pytest.fail(f"{operation} waited on the swapped name; {printed.count(chr(10))} reads had finished")
    finally:
        swapper.kill()
        swapper.wait()
    assert done.returncode == 0, done.stderr[-3000:]
    first, *reads = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    assert len(reads) == SWAPPED_READS and "returned" in first
    if operation == "plot_image":
        refused = {"returned": repr(["无法加载图片:\n" + os.path.basename(path) + "\n\n" +
                                     f"{path!r} is a FIFO (named pipe), not a regular file"])}
    else:
        refused = {"raised": ["OSError", f"{path!r} is a FIFO (named pipe), not a regular file"]}
    assert [r for r in reads if r not in (first, refused)] == []


# ---------------------------------------------------------------- files beyond the size bound

# The bound: 20,000,000 points (the most a drawing may give) at 64 bytes each.
READ_BOUND = 20_000_000 * 64


@pytest.mark.parametrize("operation", OPERATIONS)
def test_a_file_beyond_the_bound_is_refused_before_it_is_read(short_tmp, operation):
    # A sparse file of 8 GiB (a disk image picked by mistake) takes no room on the disk; read, it
    # would fill memory. It is refused at once, naming the file, its size and the bound, as is a
    # file one byte beyond the bound.
    call, ending, wrapped = OPERATIONS[operation]
    out = os.path.join(short_tmp, "out")
    os.mkdir(out)
    huge, edge = os.path.join(short_tmp, "disk" + ending), os.path.join(short_tmp, "edge" + ending)
    for path, size in [(huge, 8 << 30), (edge, READ_BOUND + 1)]:
        with open(path, "wb") as fh:
            fh.truncate(size)
    seen = run_child(call, [huge, edge], out)
    for s, (path, size) in zip(seen, [(huge, 8 << 30), (edge, READ_BOUND + 1)]):
        text = f"{path!r} holds {size} bytes, too large to read (at most {READ_BOUND})"
        if operation == "plot_image":
            assert s["returned"] == repr(["无法加载图片:\n" + os.path.basename(path) + "\n\n" + text])
            continue
        refusal = ["OSError", text]
        if wrapped:
            for name in reversed(wrapped):
                text = f"Error in '{name}': \n {text}"
            assert s["raised"] == ["RuntimeError", text] and s["innermost"] == refusal
        else:
            assert s["raised"] == refusal
        assert s["written"] == []


# ---------------------------------------------------------------- a NUL byte in the name

@pytest.mark.parametrize("name", ["cam\0.dxf", b"cam\0.dxf", "PATH"])
@pytest.mark.parametrize("operation, argument", [("load_dxf_curve", "filename"), ("lobetrace", "dxf_path"),
                                                 ("wheelpass", "dxf_path")])
def test_a_name_holding_a_nul_byte_is_refused_naming_the_argument(tmp_path, operation, argument, name):
    # No file can have such a name: it is the caller's mistake, not a malformed drawing.
    import pathlib

    import library.lobetrace as lt
    import library.wheelpass as wp

    if name == "PATH":
        name = pathlib.Path(str(tmp_path), "cam\0.dxf")
    out = str(tmp_path / "out")
    os.mkdir(out)
    calls = {
        "load_dxf_curve": lambda: fn.load_dxf_curve(name),
        "lobetrace": lambda: lt.lobetrace(name, out + "/", 0.01, 360, 100, 0),
        "wheelpass": lambda: wp.wheelpass(100, 100, 0, 1, name, out, 0.01, 360, "", "v", 0, 1, 0, 0, "limited"),
    }
    with pytest.raises(ValueError) as excinfo:
        calls[operation]()
    assert type(excinfo.value) is ValueError
    assert str(excinfo.value) == f"{argument} holds a NUL byte, which no file name can: {name!r}"
    assert os.listdir(out) == []

