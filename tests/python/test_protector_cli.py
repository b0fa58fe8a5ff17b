"""The protector command line: options, file lists, output names, messages and exit status."""

import os
import resource
import signal
import subprocess

import pytest

from support.protector_support import NOTICE, assert_round_trip, exe, keys, protector_env, run  # noqa: F401

HELP_START = (
    b"Protector v1.03.02\n"
    b"Encrypts cycle files for HALDORIAN\n\n"
    b"Usage: protector [-h][-t][-f][-e1][-e2] [Files]\n"
    b"-h     this Help\n"
    b"-t     Print status while processing\n"
    b"-f     filename for encrypted file\n"
    b"-e1     Encode with encryption version v1.0\n"
    b"-e2     Encode with encryption version v1.2 (default)\n"
    b"Files  files to encrypt\n\n"
    b"examples:\nprotector file1.spf file2.spf\t\t-> encrypts the files into file1.cpf and file2.cpf\n"
    b"protector -f cycle1.cpf cycleX.spf\t-> encrypt cycleX.spf to cycle1.cpf\n"
    b"\n" + b"=" * 71 + b"\n"
)

TEXTS = {name: f"; {name}\nG01 X{i}\n".encode() * (i + 1) for i, name in enumerate(["a.spf", "b.spf", "c.spf"])}


@pytest.fixture
def work(tmp_path):
    for name, text in TEXTS.items():
        (tmp_path / name).write_bytes(text)
    (tmp_path / "empty.spf").write_bytes(b"")
    return tmp_path


def outputs(folder):
    return sorted(p.name for p in folder.iterdir() if p.suffix.lower() == ".cpf")


# ---------------------------------------------------------------- options and file lists


@pytest.mark.parametrize("option", ["-h", "-help"])
def test_help_ends_the_run(exe, keys, work, option):
    # missing.spf behind the help is never looked at.
    r = run(exe, ["a.spf", option, "missing.spf"], work, keys.env)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout.startswith(HELP_START)
    notice = r.stdout[len(HELP_START) :]
    assert notice.endswith(b"\n") and b"OpenSSL" in notice
    assert outputs(work) == ["a.cpf"]


@pytest.mark.parametrize(
    "args, expected",
    [
        # (arguments, {output: (input, format version)})
        (["-f", "out.cpf", "a.spf,b.spf"], {"out.cpf": ("a.spf", 2), "b.cpf": ("b.spf", 2)}),
        (["-f", "out.cpf", "-e1", "a.spf"], {"out.cpf": ("a.spf", 1)}),
        (["-f", "out.cpf", "-t", "a.spf", "b.spf"], {"out.cpf": ("a.spf", 2), "b.cpf": ("b.spf", 2)}),
        (["-f", "x.cpf", "-f", "y.cpf", "a.spf"], {"y.cpf": ("a.spf", 2)}),
        (["a.spf", "-e1", "b.spf", "-e2", "c.spf"], {"a.cpf": ("a.spf", 2), "b.cpf": ("b.spf", 1), "c.cpf": ("c.spf", 2)}),
        # Unknown -e forms and -t change nothing.
        (["-e1", "-e3", "a.spf", "-e", "-t", "b.spf"], {"a.cpf": ("a.spf", 1), "b.cpf": ("b.spf", 1)}),
        (["-e12", "a.spf"], {"a.cpf": ("a.spf", 1)}),
        (["a.spf;b.spf,c.spf"], {"a.cpf": ("a.spf", 2), "b.cpf": ("b.spf", 2), "c.cpf": ("c.spf", 2)}),
        (["a.spf;"], {"a.cpf": ("a.spf", 2)}),
        # The name serves the first file of the first list behind "-f" only.
        (["-f", "out.cpf", "a.spf", "b.spf;c.spf"], {"out.cpf": ("a.spf", 2), "b.cpf": ("b.spf", 2), "c.cpf": ("c.spf", 2)}),
        # The name is taken as given, even when it looks like an option.
        (["-f", "-h", "a.spf"], {"-h": ("a.spf", 2)}),
    ],
)
def test_options_act_on_the_files_to_their_right(exe, keys, work, args, expected):
    r = run(exe, args, work, keys.env)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")
    made = sorted(p.name for p in work.iterdir() if p.name not in TEXTS and p.name != "empty.spf")
    assert made == sorted(expected)
    for output, (source, version) in expected.items():
        assert_round_trip(work / output, keys, TEXTS[source], version)


@pytest.mark.parametrize(
    "source, output",
    [
        ("FILE.SPF", "FILE.CPF"),
        ("file.spf", "file.cpf"),
        ("file.Spf", "file.CPF"),
        ("file.1", "file.cpf"),
        ("file.", "file.cpf"),
        ("a.b.SPF", "a.cpf"),
        # Only the file name's dot counts, after the last "/" or "\".
        ("old.Dir/a.spf", "old.Dir/a.cpf"),
        ("old.Dir/sub/A.Spf", "old.Dir/sub/A.CPF"),
        ("./x.spf", "x.cpf"),
        ("d.x\\b.spf", "d.x\\b.cpf"),
    ],
)
def test_output_names(exe, keys, tmp_path, source, output):
    (tmp_path / source).parent.mkdir(parents=True, exist_ok=True)
    (tmp_path / source).write_bytes(b"G01 X1\n")
    before = {p for p in tmp_path.rglob("*")}
    r = run(exe, [source], tmp_path, keys.env)
    assert (r.returncode, r.stderr) == (0, b"")
    assert {p for p in tmp_path.rglob("*")} - before == {tmp_path / output}


@pytest.mark.parametrize(
    "args, made",
    [
        (["empty.spf,a.spf"], ["a.cpf"]),
        # With "-f" the same notice; the name is used up by the empty file.
        (["-f", "out.cpf", "empty.spf", "a.spf"], ["a.cpf"]),
        (["-f", "out.cpf", "empty.spf;a.spf"], ["a.cpf"]),
    ],
)
def test_empty_file_gives_a_notice_and_no_output(exe, keys, work, args, made):
    r = run(exe, args, work, keys.env)
    assert (r.returncode, r.stdout, r.stderr) == (0, NOTICE, b"")
    assert outputs(work) == made


def test_empty_file_needs_no_dot(exe, keys, tmp_path):
    (tmp_path / "noext").write_bytes(b"")
    r = run(exe, ["noext"], tmp_path, keys.env)
    assert (r.returncode, r.stdout, r.stderr) == (0, NOTICE, b"")


# ---------------------------------------------------------------- fatal messages

NOT_FOUND = b"\n\nErrorinfo: No such file or directory\n"


@pytest.mark.parametrize(
    "args, status, stderr",
    [
        ([], 9, b"Error, no files to encrypt.\n"),
        (["-x", "a.spf"], 10, b"Error: Unknown Option\n"),
        (["-", "a.spf"], 10, b"Error: Unknown Option\n"),
        (["-T", "a.spf"], 10, b"Error: Unknown Option\n"),
        (["-f", "out.cpf"], 11, b"Error: Numbers of parameters false"),
        (["a.spf", "-f"], 11, b"Error: Numbers of parameters false"),
        # A missing input must not exit like success.
        (["missing.spf"], 12, b"Error: File missing.spf not found!" + NOT_FOUND),
        ([";a.spf"], 12, b"Error: File  not found!" + NOT_FOUND),
        (["a.spf,,b.spf"], 12, b"Error: File  not found!" + NOT_FOUND),
        # A name is text, never a format.
        (["%s%n%x.spf"], 12, b"Error: File %s%n%x.spf not found!" + NOT_FOUND),
        (["-f", "no/dir/out.cpf", "a.spf"], 6, b"Error: Creating file no/dir/out.cpf for writing failed!" + NOT_FOUND),
        (["folder.spf"], 1, b"Error: Can't read folder.spf!\n\nErrorinfo: Is a directory\n"),
        (["fifo.spf"], 1, b"Error: Can't read fifo.spf!\n\nErrorinfo: Invalid argument\n"),
        # Over the format's 32-bit signed sizes.
        (["huge.spf"], 1, b"Error: Can't read huge.spf!\n\nErrorinfo: File too large\n"),
    ],
)
def test_fatal_messages(exe, keys, work, args, status, stderr):
    (work / "folder.spf").mkdir()
    os.mkfifo(work / "fifo.spf")
    with open(work / "huge.spf", "wb") as f:
        f.truncate(2**31)  # sparse
    r = run(exe, args, work, keys.env)
    assert (r.returncode, r.stdout, r.stderr) == (status, b"", stderr)
    assert outputs(work) == (["a.cpf"] if args and args[0].startswith("a.spf") else [])


@pytest.mark.parametrize("source", ["noext", "old.Dir/noext"])
def test_name_without_dot(exe, keys, tmp_path, source):
    (tmp_path / source).parent.mkdir(parents=True, exist_ok=True)
    (tmp_path / source).write_bytes(b"G01 X1\n")
    r = run(exe, [source], tmp_path, keys.env)
    assert r.returncode == 5
    assert r.stderr.startswith(b"Error: Can't generate filename for encrypted file " + source.encode() + b"!\n\nErrorinfo: ")
    assert [p.name for p in tmp_path.rglob("*") if p.is_file()] == ["noext"]


def test_files_before_a_fatal_message_stay_written(exe, keys, work):
    r = run(exe, ["a.spf", "missing.spf", "b.spf"], work, keys.env)
    assert r.returncode == 12
    assert outputs(work) == ["a.cpf"]
    assert_round_trip(work / "a.cpf", keys, TEXTS["a.spf"], 2)


def _limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a failed write instead of a killed process


def _limit_file_size_only():
    resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))  # SIGXFSZ as the run was started


@pytest.mark.parametrize("limit", [_limit_file_size, _limit_file_size_only], ids=["SIGXFSZ ignored", "SIGXFSZ default"])
def test_failed_write_keeps_the_previous_output(exe, keys, tmp_path, limit):
    # Written to a temporary file and renamed only when whole: the file-size limit fails the
    # write (it no longer ends the run with a partial file), and the previous output stays.
    (tmp_path / "a.spf").write_bytes(b"G01 X1\n" * 300)
    (tmp_path / "a.cpf").write_bytes(b"old")
    r = run(exe, ["a.spf"], tmp_path, keys.env, preexec_fn=limit)
    assert (r.returncode, r.stderr) == (2, b"Error: Writing in a.cpf failed!\n\nErrorinfo: File too large\n")
    assert (tmp_path / "a.cpf").read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["a.cpf", "a.spf"]


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_run_stopped_while_writing_leaves_the_previous_output(exe, keys, tmp_path, stop):
    # The run is frozen as soon as its temporary file shows, sent the signal and let go: the
    # handler only notes it, the writer removes the temporary between two blocks and the run ends
    # by that signal, as before. A run that got past its rename first is tried again.
    (tmp_path / "big.spf").write_bytes(b"G01 X1.0000 Y2.0000\n" * ((64 << 20) // 21))  # 64 MiB
    env = protector_env(keys.env)
    for _ in range(5):
        (tmp_path / "big.cpf").write_bytes(b"old")
        proc = subprocess.Popen([exe, "big.spf"], cwd=tmp_path, env=env, stderr=subprocess.PIPE)
        caught = False
        while proc.poll() is None:
            if any(name.startswith(".~cg") for name in os.listdir(tmp_path)):
                proc.send_signal(signal.SIGSTOP)
                caught = (tmp_path / "big.cpf").read_bytes() == b"old"
                proc.send_signal(stop)
                proc.send_signal(signal.SIGCONT)
                break
        proc.wait(timeout=120)
        if caught:
            break
    assert caught, "the temporary file was never seen before the rename"
    assert proc.returncode == -stop
    assert (tmp_path / "big.cpf").read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["big.cpf", "big.spf"]


def test_output_through_a_link_replaces_the_file_it_names(exe, keys, tmp_path):
    (tmp_path / "a.spf").write_bytes(TEXTS["a.spf"])
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "real.cpf").write_bytes(b"old")
    (tmp_path / "a.cpf").symlink_to(elsewhere / "real.cpf")
    r = run(exe, ["a.spf"], tmp_path, keys.env)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "a.cpf").is_symlink()
    assert_round_trip(elsewhere / "real.cpf", keys, TEXTS["a.spf"], 2)
    assert os.listdir(elsewhere) == ["real.cpf"]


def test_output_names_as_long_as_the_file_system_takes(exe, keys, tmp_path):
    name = "n" * (os.pathconf(tmp_path, "PC_NAME_MAX") - 4) + ".cpf"
    (tmp_path / "a.spf").write_bytes(TEXTS["a.spf"])
    r = run(exe, ["-f", name, "a.spf"], tmp_path, keys.env)
    assert r.returncode == 0, r.stderr
    assert_round_trip(tmp_path / name, keys, TEXTS["a.spf"], 2)
    assert sorted(os.listdir(tmp_path)) == sorted(["a.spf", name])


def test_failed_write_to_a_device_leaves_the_device(exe, keys, tmp_path):
    full = tmp_path / "full"
    try:
        os.mknod(full, 0o600 | 0o020000, os.makedev(1, 7))  # a character device like /dev/full
        open(full, "wb").close()
    except OSError:
        pytest.skip("cannot make or open a device node here")
    (tmp_path / "a.spf").write_bytes(b"G01 X1\n" * 300)
    r = run(exe, ["-f", "full", "a.spf"], tmp_path, keys.env)
    assert (r.returncode, r.stderr) == (2, b"Error: Writing in full failed!\n\nErrorinfo: No space left on device\n")
    assert full.exists()


def test_memory_shortage(exe, keys, tmp_path):
    with open(tmp_path / "big.spf", "wb") as f:
        f.truncate(3 * 2**29)  # sparse 1.5 GiB

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (2**30, 2**30))

    r = run(exe, ["big.spf"], tmp_path, keys.env, preexec_fn=limit_memory)
    assert (r.returncode, r.stderr) == (8, b"Error: Initialising crypto failed\n\nErrorinfo: Cannot allocate memory\n")
    assert outputs(tmp_path) == []
