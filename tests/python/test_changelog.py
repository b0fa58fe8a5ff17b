"""The changelog: the git history reader, the version grouping and the Markdown writer."""
import json
import os
import random
import re
import signal
import stat
import subprocess
import sys
import threading
import time
from collections import OrderedDict
from datetime import datetime

import pytest

import library.function as fn
from support.changelog_support import Repo, git, isolate_git, real_git
from support.references import GIT_ARGS, LOG_FORMAT, VERSION_PATTERNS as PATTERNS, reference_grouping, reference_version

GIT_DATE = "%a %b %d %H:%M:%S %Y %z"


@pytest.fixture(autouse=True)
def start_dir(tmp_path, monkeypatch):
    """Every test starts in a directory of its own, and every call must leave the process there."""
    isolate_git(monkeypatch, tmp_path)
    start = tmp_path / "start"
    start.mkdir()
    monkeypatch.chdir(start)
    yield start
    assert os.getcwd() == str(start)


def executable(path, text):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return path


# ---------------------------------------------------------------- history reader


def test_history_of_two_branches_newest_first(tmp_path):
    repo = Repo(tmp_path / "repo")
    base = repo.chain(["initial import", "V1.0.0"], start=1_700_000_000)
    repo.chain(["feature a", "feature b"], start=1_700_100_000, offset="-0800", branch="feature", parent=base)
    repo.chain(["fix on main"], start=1_700_050_000, offset="+0530", parent=base)

    history = fn.get_all_git_history(str(repo.path))

    hashes = git(repo.path, "rev-list", "--all").decode().split()
    assert [r["commit"] for r in history] == hashes
    for record, h in zip(history, hashes):
        assert list(record) == ["commit", "message", "date"]
        assert record["message"] == git(repo.path, "show", "-s", "--pretty=format:%s", h).decode()
        assert record["date"] == git(repo.path, "show", "-s", "--pretty=format:%ad", h).decode()
    assert [r["message"] for r in history] == ["feature b", "feature a", "fix on main", "V1.0.0", "initial import"]
    assert history[0]["date"] == "Wed Nov 15 19:00:00 2023 -0800"
    # By keyword, as a path object and as an open directory's descriptor alike.
    assert fn.get_all_git_history(repo_path=repo.path) == history
    descriptor = os.open(repo.path, os.O_RDONLY)
    try:
        assert fn.get_all_git_history(descriptor) == history
    finally:
        os.close(descriptor)


def test_empty_history_is_an_empty_list(tmp_path, capsys):
    repo = Repo(tmp_path / "repo")
    assert fn.get_all_git_history(str(repo.path)) == []
    assert capsys.readouterr().out == ""


SUBJECTS = [
    'first "quoted"',
    'ends with a quote"',
    'value",',
    r"backslash \n stays two characters",
    "a\ttab",
    "lone\rCR",
    "line\u2028separator",
    ",,commas at both ends,,",
    "Ünïcödé 更新日志 🚀",
    "{",
    "},",
    '  "date": "Tue Mar 5 14:03:12 2024 +0100"',
]


def test_subjects_come_back_exactly(tmp_path):
    repo = Repo(tmp_path / "repo")
    repo.chain(SUBJECTS)
    history = fn.get_all_git_history(str(repo.path))
    assert [r["message"] for r in history] == SUBJECTS[::-1]


def test_subject_is_the_first_paragraph_only(tmp_path):
    repo = Repo(tmp_path / "repo")
    repo.chain(["fix crash\n\nlong body\nwith lines\n"])
    assert [r["message"] for r in fn.get_all_git_history(str(repo.path))] == ["fix crash"]


def not_a_repository(tmp_path, monkeypatch):
    plain = tmp_path / "plain"
    plain.mkdir()
    # git's own text for this directory, from the same command run directly.
    done = subprocess.run([real_git(), *GIT_ARGS], cwd=plain, capture_output=True, text=True)
    error = subprocess.CalledProcessError(done.returncode, [real_git(), *GIT_ARGS])
    return str(plain), ["执行Git命令时发生错误: " + str(error), "错误输出: " + done.stderr]


def missing_path(tmp_path, monkeypatch):
    path = str(tmp_path / "missing")
    return path, [f"发生未预期的错误: [Errno 2] No such file or directory: '{path}'"]


def file_as_path(tmp_path, monkeypatch):
    path = tmp_path / "a-file"
    path.write_text("x")
    return str(path), [f"发生未预期的错误: [Errno 20] Not a directory: '{path}'"]


def not_a_path(tmp_path, monkeypatch):
    return 2.5, ["发生未预期的错误: chdir: path should be string, bytes, os.PathLike or integer, not float"]


def no_git_on_path(tmp_path, monkeypatch):
    repo = Repo(tmp_path / "repo")
    repo.chain(["one"])
    empty = tmp_path / "no-programs"
    empty.mkdir()
    monkeypatch.setenv("PATH", str(empty))
    return str(repo.path), ["发生未预期的错误: [Errno 2] No such file or directory: 'git'"]


@pytest.mark.parametrize("case", [not_a_repository, missing_path, file_as_path, not_a_path, no_git_on_path])
def test_failures_print_their_lines_and_return_nothing(tmp_path, monkeypatch, capsys, case):
    repo_path, lines = case(tmp_path, monkeypatch)
    assert fn.get_all_git_history(repo_path) is None
    assert capsys.readouterr().out == "".join(line + "\n" for line in lines)


@pytest.fixture
def stand_in_git(tmp_path, monkeypatch):
    """A program named git first on PATH that writes given bytes and exits with a given status;
    it records its arguments and working directory."""
    folder = tmp_path / "stand-in"
    folder.mkdir()
    executable(folder / "git",
               "#!/bin/sh\n"
               f"pwd -P > '{folder}/cwd'\n"
               f"for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '{folder}/args'\n"
               f"/bin/cat '{folder}/out'\n"
               f"/bin/cat '{folder}/err' >&2\n"
               f"exit $(/bin/cat '{folder}/status')\n")
    monkeypatch.setenv("PATH", str(folder) + os.pathsep + os.environ["PATH"])
    repo = tmp_path / "repo"
    repo.mkdir()

    def run(out, err=b"", status=0):
        (folder / "out").write_bytes(out)
        (folder / "err").write_bytes(err)
        (folder / "status").write_text(str(status))
        result = fn.get_all_git_history(str(repo))
        assert (folder / "cwd").read_text().strip() == os.path.realpath(repo)
        return result

    run.args = lambda: (folder / "args").read_bytes().split(b"\0")[:-1]
    run.path = str(folder / "git")
    return run


ENTRY = b'{\n  "commit": "abc",\n  "message": "m",\n  "date": "d"\n},'


@pytest.mark.parametrize(
    "out, err, status, printed",
    [
        (b"x\xff", b"", 0, "解码Git输出时发生错误: 'utf-8' codec can't decode byte 0xff in position 1: invalid start byte"),
        # Decoding comes before the exit status.
        (b"", b"\xfe", 1, "解码Git输出时发生错误: 'utf-8' codec can't decode byte 0xfe in position 0: invalid start byte"),
        (ENTRY + b"\n", b"", 0, "解析Git输出时发生JSON解码错误: line 6 does not fit the log layout: ''"),
        (ENTRY + b"\n" + ENTRY[:20], b"", 0,
         "解析Git输出时发生JSON解码错误: the log ends inside the entry that starts at line 6"),
        (ENTRY.replace(b'"message"', b'"subject"'), b"", 0,
         "解析Git输出时发生JSON解码错误: line 3 does not fit the log layout: '  \"subject\": \"m\",'"),
        (ENTRY.replace(b'"d"', b'"d'), b"", 0,
         "解析Git输出时发生JSON解码错误: line 4 does not fit the log layout: '  \"date\": \"d'"),
    ],
)
def test_stand_in_output_failures(stand_in_git, capsys, out, err, status, printed):
    assert stand_in_git(out, err, status) is None
    assert capsys.readouterr().out == printed + "\n"


def test_stand_in_exit_status_prints_its_error_output(stand_in_git, capsys):
    assert stand_in_git(ENTRY, b"boom\r\nsecond\rthird\n", 3) is None
    error = subprocess.CalledProcessError(3, [stand_in_git.path, *GIT_ARGS])
    assert capsys.readouterr().out == f"执行Git命令时发生错误: {error}\n错误输出: boom\nsecond\nthird\n\n"


@pytest.mark.parametrize("out", [b"", b" \n\t\r\n", "\u3000\n".encode()])
def test_white_space_output_is_an_empty_history(stand_in_git, capsys, out):
    assert stand_in_git(out) == []
    assert capsys.readouterr().out == ""


def test_command_line_and_raw_values(stand_in_git):
    out = ENTRY + b"\n" + ENTRY.replace(b'"m"', b'"a \\" b \\\\ \\u0041"')
    assert stand_in_git(out) == [
        {"commit": "abc", "message": "m", "date": "d"},
        {"commit": "abc", "message": 'a \\" b \\\\ \\u0041', "date": "d"},
    ]
    assert stand_in_git.args() == [a.encode() for a in GIT_ARGS]


def test_a_program_in_the_repository_never_stands_in_for_git(tmp_path, monkeypatch):
    repo = Repo(tmp_path / "repo")
    repo.chain(["one"])
    marker = tmp_path / "marker"
    executable(repo.path / "git", f"#!/bin/sh\necho ran > '{marker}'\n")
    # "." on PATH would find the repository's program once the directory is switched.
    monkeypatch.setenv("PATH", os.pathsep.join([".", os.path.dirname(real_git())]))
    assert [r["message"] for r in fn.get_all_git_history(str(repo.path))] == ["one"]
    assert not marker.exists()


def test_the_callers_working_folder_is_never_needed(tmp_path, monkeypatch, capsys, start_dir):
    # git runs in the repository by its own working folder: the process's is neither read nor
    # switched, so a removed one costs nothing.
    repo = Repo(tmp_path / "repo")
    repo.chain(["one"])
    doomed = tmp_path / "doomed"
    doomed.mkdir()
    monkeypatch.chdir(doomed)
    doomed.rmdir()
    try:
        assert [r["message"] for r in fn.get_all_git_history(str(repo.path))] == ["one"]
    finally:
        os.chdir(start_dir)
    assert capsys.readouterr().out == ""


def test_other_threads_keep_their_working_folder_while_git_runs(stand_in_git, tmp_path, start_dir):
    # The stand-in git waits until the other thread has written a file by a relative name.
    folder = tmp_path / "stand-in"
    started, go = folder / "started", folder / "go"
    (folder / "git").write_text(
        "#!/bin/sh\n"
        f"pwd -P > '{folder}/cwd'\n"
        f"touch '{started}'\n"
        f"i=0; while [ ! -e '{go}' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i + 1)); done\n"
        f"/bin/cat '{folder}/out'\n")
    results = []
    reader = threading.Thread(target=lambda: results.append(stand_in_git(ENTRY)))
    reader.start()
    try:
        for _ in range(6000):
            if started.exists():
                break
            time.sleep(0.01)
        with open("written-meanwhile.txt", "w") as f:
            f.write("x")
    finally:
        go.touch()
        reader.join()
    assert results == [[{"commit": "abc", "message": "m", "date": "d"}]]
    assert (start_dir / "written-meanwhile.txt").exists()
    assert not (tmp_path / "repo" / "written-meanwhile.txt").exists()


SIGNATURE = (" -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEEexampleexampleexampleexample\n"
             " =abcd\n -----END PGP SIGNATURE-----\n")


@pytest.mark.parametrize("where", ["repository", "global"])
def test_hostile_configuration_changes_nothing(tmp_path, monkeypatch, where):
    repo = Repo(tmp_path / "repo")
    first = repo.commit("Ünïcödé subject", "1709647392 +0100")
    signed = repo.raw_commit(
        (f"tree {repo.tree}\nparent {first}\n"
         "author Ann <ann@example.org> 1709733792 -0500\ncommitter Ann <ann@example.org> 1709733792 -0500\n"
         f"gpgsig{SIGNATURE}\nsigned änd sealed\n").encode())
    repo.branch("main", signed)
    expected = [{"commit": signed, "message": "signed änd sealed", "date": "Wed Mar 6 09:03:12 2024 -0500"},
                {"commit": first, "message": "Ünïcödé subject", "date": "Tue Mar 5 15:03:12 2024 +0100"}]
    assert fn.get_all_git_history(str(repo.path)) == expected

    marker = tmp_path / "marker"
    gpg = executable(tmp_path / "fake-gpg", f"#!/bin/sh\necho ran >> '{marker}'\nexit 1\n")
    if where == "repository":
        config = repo.path / ".git" / "config"
    else:
        config = tmp_path / "user-gitconfig"
        monkeypatch.setenv("GIT_CONFIG_GLOBAL", str(config))
    for key, value in [("log.showSignature", "true"), ("gpg.program", str(gpg)), ("log.date", "iso"),
                       ("i18n.logOutputEncoding", "ISO-8859-1")]:
        git(tmp_path, "config", "--file", str(config), key, value)

    # The set-up is hostile: the plain command runs the program and changes dates and encoding.
    plain = subprocess.run(["git", "--no-pager", "log", "--all", LOG_FORMAT], cwd=repo.path, capture_output=True)
    assert marker.exists()
    assert b"2024-03-05 15:03:12 +0100" in plain.stdout and "Ünïcödé".encode("latin-1") in plain.stdout
    marker.unlink()

    assert fn.get_all_git_history(str(repo.path)) == expected
    assert not marker.exists()


GHOST = "1234567890abcdef1234567890abcdef12345678"  # a commit the repository does not hold


def lazy_fetch_settings(tmp_path, repo, marker, how):
    """Makes `repo` a partial clone whose branch "ghost" names a missing commit, with the program
    `marker` standing in for a transport as `how` says; returns the environment variables to set."""
    program = executable(tmp_path / "transport", f"#!/bin/sh\necho ran >> '{marker}'\nexit 1\n")
    local = how in ("repository upload-pack", "GIT_EXEC_PATH")
    settings = [("core.repositoryformatversion", "1"), ("extensions.partialClone", "origin"),
                ("remote.origin.promisor", "true"),
                ("remote.origin.url", str(tmp_path) if local else "ssh://git@example.invalid/cam.git")]
    env = {}
    if how == "repository ssh command":
        # A repository that also allows ssh itself for every command.
        settings += [("core.sshCommand", str(program)), ("protocol.ssh.allow", "always")]
    elif how == "repository upload-pack":
        settings.append(("remote.origin.uploadpack", str(program)))
    elif how == "GIT_EXEC_PATH":
        commands = tmp_path / "commands"
        commands.mkdir()
        executable(commands / "git-upload-pack", program.read_text())
        env["GIT_EXEC_PATH"] = str(commands)
    elif how == "GIT_SSH_COMMAND":
        env["GIT_SSH_COMMAND"] = str(program)
    elif how == "GIT_CONFIG_COUNT":
        env.update(GIT_CONFIG_COUNT="1", GIT_CONFIG_KEY_0="core.sshCommand", GIT_CONFIG_VALUE_0=str(program))
    elif how == "GIT_CONFIG_PARAMETERS":
        env["GIT_CONFIG_PARAMETERS"] = f"'core.sshcommand'='{program}'"
    for key, value in settings:
        git(repo.path, "config", key, value)
    (repo.path / ".git" / "refs" / "heads" / "ghost").write_text(GHOST + "\n")
    return env


@pytest.mark.parametrize("how", ["repository ssh command", "repository upload-pack", "GIT_EXEC_PATH",
                                 "GIT_SSH_COMMAND", "GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS"])
def test_a_missing_object_never_starts_a_transport(tmp_path, monkeypatch, capsys, how):
    repo = Repo(tmp_path / "repo")
    repo.chain(["one"])
    marker = tmp_path / "marker"
    for name, value in lazy_fetch_settings(tmp_path, repo, marker, how).items():
        monkeypatch.setenv(name, value)

    # The set-up is hostile: the plain command fetches the missing commit through the program.
    subprocess.run(["git", "--no-pager", "log", "--all", LOG_FORMAT], cwd=repo.path, capture_output=True)
    assert marker.exists()
    marker.unlink()

    assert fn.get_all_git_history(str(repo.path)) is None
    assert not marker.exists()
    out = capsys.readouterr().out.split("\n")
    assert out[0].startswith("执行Git命令时发生错误: ") and "returned non-zero exit status" in out[0]
    assert out[1].startswith("错误输出: ") and "ghost" in "\n".join(out[1:])


def other_repository(tmp_path):
    other = Repo(tmp_path / "other")
    other.chain(["from the other repository"])
    return other


@pytest.mark.parametrize(
    "variables",
    [
        lambda tmp_path: {"GIT_DIR": str(other_repository(tmp_path).path / ".git")},
        lambda tmp_path: {"GIT_OBJECT_DIRECTORY": str(other_repository(tmp_path).path / ".git" / "objects")},
        lambda tmp_path: {"GIT_CEILING_DIRECTORIES": str(tmp_path / "repo")},
        lambda tmp_path: {"GIT_NO_REPLACE_OBJECTS": "1"},
    ],
    ids=["GIT_DIR", "GIT_OBJECT_DIRECTORY", "GIT_CEILING_DIRECTORIES", "GIT_NO_REPLACE_OBJECTS"],
)
def test_git_variables_of_the_process_steer_nothing(tmp_path, monkeypatch, variables):
    repo = Repo(tmp_path / "repo")
    first = repo.chain(["original"])
    # A replacement object, which git shows in place of the commit it replaces.
    git(repo.path, "replace", first, repo.commit("replaced", "1700000000 +0000"))
    (repo.path / "sub").mkdir()
    expected = fn.get_all_git_history(str(repo.path / "sub"))
    assert [r["message"] for r in expected] == ["replaced", "replaced"]  # the branch and the replace ref

    def plain():
        return subprocess.run(["git", "--no-pager", "log", "--all", LOG_FORMAT], cwd=repo.path / "sub",
                              capture_output=True)

    unsteered = plain().stdout
    for name, value in variables(tmp_path).items():
        monkeypatch.setenv(name, value)
    # They steer the plain command.
    steered = plain()
    assert steered.returncode != 0 or steered.stdout != unsteered
    assert fn.get_all_git_history(str(repo.path / "sub")) == expected


# ---------------------------------------------------------------- the time limit on git

# The reader run in a child process, so that a reading that never ends fails the test instead of
# holding it. With "cut" the reader's wait is cut to a second (the limit it asks for is kept and
# named in its message); it reports the result, the limits asked for and git's process id.
READER = r"""
import json, os, signal, subprocess, sys, types
import library.function as fn

asked, pids = [], []

class Cut(subprocess.Popen):
    def communicate(self, input=None, timeout=None):
        asked.append(timeout)
        pids.append(self.pid)
        try:
            return super().communicate(input, 1.0)
        except subprocess.TimeoutExpired as e:
            raise subprocess.TimeoutExpired(e.cmd, timeout, e.output, e.stderr) from None

class Late(subprocess.Popen):
    # An interrupt that arrives while Popen is still setting up, git already running.
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        with open(os.environ["READER_PID_FILE"], "w") as f:
            f.write(str(self.pid))
        os.kill(os.getpid(), signal.SIGINT)
        for _ in range(1000):
            pass

if sys.argv[2] in ("cut", "late"):
    fn.subprocess = types.ModuleType("subprocess")
    fn.subprocess.__dict__.update(subprocess.__dict__)
    fn.subprocess.Popen = Cut if sys.argv[2] == "cut" else Late
start = os.getcwd()
result = fn.get_all_git_history(sys.argv[1])
print(json.dumps({"result": result, "asked": asked, "pids": pids, "cwd_kept": os.getcwd() == start}))
"""


def start_reader(repo_path, how="cut"):
    return subprocess.Popen([sys.executable, "-c", READER, str(repo_path), how], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish_reader(reader):
    out, err = reader.communicate(timeout=120)
    return out, err


def running(pid=None, group=None):
    """Whether the process `pid`, or any process of the process group `group`, still runs (a
    zombie has ended: only its exit status is left to collect)."""
    for entry in [e for e in os.listdir("/proc") if e.isdigit()] if group is not None else [str(pid)]:
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if fields[0] != "Z" and (group is None or int(fields[2]) == group):
            return True
    return False


def ended(**which):
    """Waits a while for the processes to end (their parent may still be killing them)."""
    for _ in range(1000):
        if not running(**which):
            return True
        time.sleep(0.01)
    return False


def fifo_where_git_reads(repo, where):
    git_dir = repo.path / ".git"
    if where == "included config file":
        git(repo.path, "config", "include.path", "extra.cfg")
        target = git_dir / "extra.cfg"
    else:
        target = git_dir / where
        if target.exists():
            target.unlink()
    os.mkfifo(target)


@pytest.mark.parametrize("where", ["config", "included config file", "HEAD", "packed-refs"])
def test_a_fifo_where_git_reads_ends_the_reading_at_the_time_limit(tmp_path, where):
    repo = Repo(tmp_path / "repo")
    repo.chain(["one"])
    fifo_where_git_reads(repo, where)
    out, err = finish_reader(start_reader(repo.path))
    *printed, report, tail = out.split("\n")
    report = json.loads(report)
    assert report["result"] is None and report["cwd_kept"] and tail == "", err
    assert report["asked"] == [60]
    timeout = subprocess.TimeoutExpired([real_git(), *GIT_ARGS], 60)
    assert printed == [f"执行Git命令时发生错误: {timeout}", "错误输出: "]
    assert ended(group=report["pids"][0])


@pytest.mark.parametrize("ending", ["time limit", "interrupt"])
def test_git_and_the_programs_it_started_end_with_the_reading(tmp_path, monkeypatch, ending):
    # A stand-in git whose child holds git's output pipes open and outlives git if only git is
    # ended; it writes what git had written before the limit (a character cut in two) first.
    folder = tmp_path / "stand-in"
    folder.mkdir()
    executable(folder / "git",
               "#!/bin/sh\n"
               "printf 'warning: slow \\303' >&2\n"
               f"echo $$ > '{folder}/git.pid'\n"
               "/bin/sleep 600 &\n"
               f"echo $! > '{folder}/child.pid'\n"
               "wait\n")
    monkeypatch.setenv("PATH", str(folder) + os.pathsep + os.environ["PATH"])
    (tmp_path / "repo").mkdir()
    reader = start_reader(tmp_path / "repo", "cut" if ending == "time limit" else "full")
    if ending == "interrupt":
        for _ in range(6000):
            if (folder / "child.pid").exists():
                break
            time.sleep(0.01)
        reader.send_signal(signal.SIGINT)
    out, err = finish_reader(reader)
    if ending == "time limit":
        *printed, report, _ = out.split("\n")
        assert json.loads(report)["result"] is None
        timeout = subprocess.TimeoutExpired([str(folder / "git"), *GIT_ARGS], 60)
        assert printed == [f"执行Git命令时发生错误: {timeout}", "错误输出: warning: slow \ufffd"]
    else:
        assert out == "" and "KeyboardInterrupt" in err
    for name in ("git.pid", "child.pid"):
        assert ended(pid=int((folder / name).read_text())), name


def test_an_interrupt_while_git_starts_ends_git_and_its_children(tmp_path, monkeypatch):
    folder = tmp_path / "stand-in"
    folder.mkdir()
    executable(folder / "git", "#!/bin/sh\n/bin/sleep 600 &\nwait\n")
    monkeypatch.setenv("PATH", str(folder) + os.pathsep + os.environ["PATH"])
    monkeypatch.setenv("READER_PID_FILE", str(tmp_path / "git.pid"))
    (tmp_path / "repo").mkdir()
    out, err = finish_reader(start_reader(tmp_path / "repo", "late"))
    assert out == "" and "KeyboardInterrupt" in err
    # git leads a session of its own: its group is git and the sleep it started.
    assert ended(group=int((tmp_path / "git.pid").read_text()))


# ---------------------------------------------------------------- version texts


@pytest.mark.parametrize(
    "message, version",
    [
        ("V1.0.0", "1.0.0"),
        ("v1.0.0", "1.0.0"),
        ("1.0.0 initial", "1.0.0"),
        ("Release 2.1", "2.1"),
        ("VERSION 3.4.5", "3.4.5"),
        ("Ver. 2.0", "2.0"),
        ("1.0.0-beta.1+build.5 notes", "1.0.0-beta.1+build.5"),
        ("V1.2.3-", "1.2.3"),
        ("V1.2.3.4", "1.2.3"),
        ("release2.1.7-rc1", "2.1.7"),
        ("dev1.2 tweaks", "1.2"),
        ("bump to 1.2.3", None),
        ("version 3", None),
        ("v 1.2", None),
        ("update 10.20.30.40", None),
        # Unicode digits and white space, and only the very start of the message counts.
        ("v١.٢", "١.٢"),
        ("fullwidth v１.２", "１.２"),
        ("superscripts v¹.²", None),
        ("Version\u30002.0", "2.0"),
        ("notes\n1.2.3", None),
        ("", None),
    ],
)
def test_extract_version(message, version):
    assert fn.extract_version(message) == version
    assert fn.extract_version(message=message) == version


def test_extract_version_agrees_with_the_patterns_on_generated_messages():
    rng = random.Random(11)
    leads = ["", "v", "V", "dev", "ver", "Ver.", "version", "RELEASE", "bump to ", "x", "notes\n"]
    gaps = ["", " ", "\t", "\u3000", "\n"]
    digits = "0123456789٣１¹"
    seps = [".", ".", ".", "-", ","]
    tails = ["", "-rc.1", "+build.5", "-", " fixes", ".x", "é"]

    def message():
        runs = ["".join(rng.choice(digits) for _ in range(rng.randrange(1, 4))) for _ in range(rng.randrange(1, 5))]
        core = runs[0] + "".join(rng.choice(seps) + r for r in runs[1:])
        return rng.choice(leads) + rng.choice(gaps) + core + rng.choice(tails)

    messages = [message() for _ in range(5000)]
    got = [fn.extract_version(m) for m in messages]
    assert got == [reference_version(m) for m in messages]
    assert 500 < sum(v is not None for v in got) < 4500


def test_only_a_digit_dot_digit_can_start_a_match():
    """Messages without a decimal digit, a dot and a decimal digit in a row are answered without
    the patterns: the runtime's \\d is exactly the decimal digits and a dot matches only itself,
    letter case ignored."""
    chars = "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)
    assert set(re.findall(r"\d", chars, re.IGNORECASE)) == {c for c in chars if c.isdecimal()}
    assert re.findall(r"\.", chars, re.IGNORECASE) == ["."]
    for pattern in PATTERNS:
        assert r"\d+\.\d+" in pattern


@pytest.mark.parametrize("message, error", [(None, TypeError), (b"v1.0", TypeError), (12, TypeError)])
def test_extract_version_needs_text(message, error):
    with pytest.raises(error):
        fn.extract_version(message)


# ---------------------------------------------------------------- grouping


def commits_of(messages, dates=None):
    dates = dates or ["Tue Mar 5 14:03:12 2024 +0100"] * len(messages)
    return [{"commit": f"{i:040x}", "message": m, "date": d} for i, (m, d) in enumerate(zip(messages, dates))]


FIVE = ["fix crash", "V1.2.0", "add export", "Release 1.1.0", "initial import"]


@pytest.mark.parametrize(
    "messages, expected",
    [
        (FIVE, [("1.2.0", ["fix crash", "add export", "Release 1.1.0"]), ("1.1.0", ["initial import"])]),
        ([], []),
        (["b", "a"], [("Unversioned", ["b", "a"])]),
        (["newer", "v2.0", "older"], [("2.0", ["newer", "older"])]),
        (["v2.0", "v1.0", "x"], [("2.0", ["v1.0"]), ("1.0", ["x"])]),
        # A version announced again keeps what was gathered under it before.
        (["a", "v2.0", "b", "v1.0", "c", "v2.0", "d", "v0.9", "e"],
         [("2.0", ["a", "b", "v1.0", "d", "v0.9"]), ("1.0", ["c", "v2.0"]), ("0.9", ["e"])]),
        (["v1.0", "a", "v2.0", "b", "v1.0", "c"], [("1.0", ["a", "v2.0", "c"]), ("2.0", ["b", "v1.0"])]),
    ],
)
def test_grouping(messages, expected):
    commits = commits_of(messages)
    groups = fn.classify_commits_by_version(commits)
    assert type(groups) is OrderedDict
    assert [(k, [c["message"] for c in v]) for k, v in groups.items()] == expected
    # The records are shared, not copied.
    by_id = {id(c) for c in commits}
    assert all(id(c) in by_id for v in groups.values() for c in v)


def generated_messages(n, seed):
    rng = random.Random(seed)
    words = ["fix", "add", "refactor", "docs", "Merge branch", "bump to 1.2.3", "update 1.2.3.4", "v 1.0"]
    versions = ["V1.0.0", "v1.1", "Release 1.2", "version 2.0.1", "1.0.0-rc.1 first", "ver.3.1", "V١.٢"]
    return [rng.choice(versions) if rng.random() < 0.12 else f"{rng.choice(words)} {rng.randrange(1000)}"
            for _ in range(n)]


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_grouping_agrees_with_a_plain_rendering(seed):
    commits = commits_of(generated_messages(400, seed))
    got = fn.classify_commits_by_version(commits)
    want = reference_grouping(commits)
    assert list(got) == list(want)
    for key in want:
        assert [id(c) for c in got[key]] == [id(c) for c in want[key]]


def test_a_replaced_extract_version_is_the_one_used(tmp_path, monkeypatch):
    monkeypatch.setattr(fn, "extract_version", lambda message: "X" if message.startswith("ship") else None)
    commits = commits_of(["ship it", "v1.0 not a version now", "ship again", "older"])
    groups = fn.classify_commits_by_version(commits)
    assert [(k, [c["message"] for c in v]) for k, v in groups.items()] == [
        ("X", ["v1.0 not a version now", "ship again", "older"])]
    path = tmp_path / "CHANGELOG.md"
    fn.write_changelog(groups, str(path))
    assert "- v1.0 not a version now (2024-03-05)" in path.read_text(encoding="utf-8")
    assert "ship again" not in path.read_text(encoding="utf-8")


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: fn.classify_commits_by_version([{"date": "x"}]), KeyError),
        (lambda: fn.classify_commits_by_version([{"message": 5}]), TypeError),
        (lambda: fn.classify_commits_by_version(None), TypeError),
        (lambda: fn.write_changelog(None, "never-written.md"), AttributeError),
        (lambda: fn.write_changelog({"1.0": [{"message": "no date"}]}, "never-written.md"), KeyError),
    ],
)
def test_errors_pass_unchanged(call, error, start_dir):
    with pytest.raises(error):
        call()
    assert os.listdir(start_dir) == []


# ---------------------------------------------------------------- writer


def written(path):
    data = path.read_bytes()
    assert not data.startswith(b"\xef\xbb\xbf")
    return data.decode("utf-8")


def platform(text):
    return text.replace("\n", os.linesep)


def test_five_commit_example_byte_for_byte(tmp_path):
    dates = ["Tue Mar 5 14:03:12 2024 +0100", "Mon Mar 4 10:00:00 2024 +0100", "Sun Mar 3 09:00:00 2024 +0100",
             "Sat Mar 2 08:00:00 2024 +0100", "Fri Mar 1 07:00:00 2024 +0100"]
    path = tmp_path / "CHANGELOG.md"
    assert fn.write_changelog(fn.classify_commits_by_version(commits_of(FIVE, dates)), file_path=str(path)) is None
    assert path.read_bytes() == platform(
        "# 更新日志\n\n"
        "## 版本 1.2.0\n\n- fix crash (2024-03-05)\n- add export (2024-03-03)\n\n"
        "## 版本 1.1.0\n\n- initial import (2024-03-01)\n\n").encode("utf-8")


@pytest.mark.parametrize(
    "groups, text",
    [
        (OrderedDict(), "# 更新日志\n\n"),
        ({}, "# 更新日志\n\n"),
        (fn.classify_commits_by_version(commits_of(["v2.0", "v1.0", "x"])),
         "# 更新日志\n\n## 版本 2.0\n\n\n## 版本 1.0\n\n- x (2024-03-05)\n\n"),
        ({"Unversioned": commits_of(["*bold* _em_ `code` <b>&amp; # [a](b) | \\"])},
         "# 更新日志\n\n## 版本 Unversioned\n\n- *bold* _em_ `code` <b>&amp; # [a](b) | \\ (2024-03-05)\n\n"),
        ({3.5: commits_of(["lone\rCR"])}, "# 更新日志\n\n## 版本 3.5\n\n- lone\rCR (2024-03-05)\n\n"),
    ],
)
def test_writer_texts(tmp_path, groups, text):
    path = tmp_path / "CHANGELOG.md"
    fn.write_changelog(groups, str(path))
    assert path.read_bytes() == platform(text).encode("utf-8")


def date_written(tmp_path, date):
    path = tmp_path / "one.md"
    fn.write_changelog({"1": commits_of(["m"], [date])}, str(path))
    return written(path).split(os.linesep)[4]


@pytest.mark.parametrize(
    "date, day",
    [
        ("Tue Mar  5 14:03:12 2024 +0100", "2024-03-05"),   # two blanks before a one-digit day
        ("tue mar 5 14:03:12 2024 +0100", "2024-03-05"),    # lower-case names
        ("Wed Mar 5 14:03:12 2024 +0100", "2024-03-05"),    # a weekday that does not fit
        ("Sun Dec 31 23:59:59 2023 -0800", "2023-12-31"),   # its own calendar day, not UTC's
        ("Mon Jan 1 00:00:00 2024 +1400", "2024-01-01"),
        ("Thu Feb 29 12:00:00 2024 +0000", "2024-02-29"),
    ],
)
def test_dates_as_written(tmp_path, date, day):
    assert date_written(tmp_path, date) == f"- m ({day})"


# Forms beyond git's own: whatever the runtime's strptime makes of them, result or error.
ODD_DATES = [
    "Tue Mar 05 14:03:12 2024 +0100",
    "Tue Mar 5 14:03:12 2024 +01:00",
    "Tue Mar 5 14:03:12 2024 Z",
    "Tue\tMar\u00a05 14:03:12 2024 +0100",
    "Tue Mar ٥ 14:03:12 2024 +0100",
    "TUE MAR 5 4:3:2 2024 -0000",
    "Fri Feb 29 12:00:00 2023 +0000",
    "Tue Mar 5 14:03:60 2024 +0100",
    "Tue Mar 5 24:03:12 2024 +0100",
    "Tue Mar 5 14:03:12 2024 +2400",
    "Tue Mar 5 14:03:12 0999 +0100",
    "Tue Mar 5 14:03:12 0000 +0100",
    "Tue Mar 0 14:03:12 2024 +0100",
    "Tue Mar 32 14:03:12 2024 +0100",
    "Tue Mär 5 14:03:12 2024 +0100",
    "Tuesday Mar 5 14:03:12 2024 +0100",
    "Tue Mar 5 14:03:12 2024 +0100 ",
    "Tue Mar 5 14:03:12 2024",
    "2024-03-05 14:03:12 +0100",
    "",
]


def strptime_outcome(date):
    try:
        return datetime.strptime(date, GIT_DATE).strftime("%Y-%m-%d")
    except ValueError as e:
        return ValueError, str(e)


def writer_outcome(tmp_path, date):
    try:
        return date_written(tmp_path, date)[len("- m ("):-1]
    except ValueError as e:
        return ValueError, str(e)


@pytest.mark.parametrize("date", ODD_DATES)
def test_odd_dates_follow_strptime(tmp_path, date):
    assert writer_outcome(tmp_path, date) == strptime_outcome(date)


def random_date(rng):
    def pick(*options):
        return rng.choice(options)

    day = pick(str(rng.randrange(0, 33)), f"{rng.randrange(0, 33):02d}", " " + str(rng.randrange(1, 10)))
    clock = ":".join(pick(str(v), f"{v:02d}") for v in (rng.randrange(0, 25), rng.randrange(0, 61), rng.randrange(0, 62)))
    offset = pick("+", "-") + f"{rng.randrange(0, 26):02d}" + pick("", ":") + f"{rng.randrange(0, 61):02d}"
    name = pick("Mon", "tue", "WED", "Thu", "fri", "Sat", "sun", "Xyz")
    month = pick("Jan", "feb", "MAR", "Apr", "may", "Jun", "Jul", "aug", "Sep", "Oct", "Nov", "dec", "Foo")
    year = pick(str(rng.randrange(1000, 10000)), f"{rng.randrange(0, 1000):04d}", "1900", "2000", "2100")
    gap = pick(" ", "  ")
    return f"{name}{gap}{month} {day} {clock} {year} {offset}"


def test_generated_dates_follow_strptime(tmp_path):
    rng = random.Random(7)
    dates = [random_date(rng) for _ in range(4000)]
    good = [d for d in dates if not isinstance(strptime_outcome(d), tuple)]
    bad = [d for d in dates if isinstance(strptime_outcome(d), tuple)]
    assert len(good) > 1000 and len(bad) > 500
    path = tmp_path / "many.md"
    fn.write_changelog({"1": commits_of(["m"] * len(good), good)}, str(path))
    lines = written(path).split(os.linesep)[4:-2]
    assert lines == [f"- m ({strptime_outcome(d)})" for d in good]
    for date in bad[:300]:
        assert writer_outcome(tmp_path, date) == strptime_outcome(date)


def test_the_namespace_datetime_reads_the_dates(tmp_path, monkeypatch):
    seen = []

    class Spy(datetime):
        @classmethod
        def strptime(cls, text, form):
            seen.append((text, form))
            return datetime.strptime(text, form)

    monkeypatch.setattr(fn, "datetime", Spy)
    path = tmp_path / "CHANGELOG.md"
    fn.write_changelog({"1": commits_of(["a", "b"])}, str(path))
    assert seen == [("Tue Mar 5 14:03:12 2024 +0100", GIT_DATE)] * 2


def test_bad_date_keeps_the_previous_changelog(tmp_path):
    (tmp_path / "docs").mkdir()
    path = tmp_path / "docs" / "CHANGELOG.md"
    previous = platform("# 更新日志\n\n## 版本 0.9\n\n- old (2020-01-01)\n\n").encode("utf-8")
    path.write_bytes(previous)
    groups = {"1.0": commits_of(["good", "bad"], ["Tue Mar 5 14:03:12 2024 +0100", "2024-03-05T14:03:12+01:00"])}
    with pytest.raises(ValueError) as info:
        fn.write_changelog(groups, str(path))
    assert str(info.value) == "time data '2024-03-05T14:03:12+01:00' does not match format '%a %b %d %H:%M:%S %Y %z'"
    assert path.read_bytes() == previous
    assert os.listdir(tmp_path / "docs") == ["CHANGELOG.md"]


def test_missing_directory_raises_the_platform_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        fn.write_changelog({"1.0": commits_of(["a"])}, str(tmp_path / "missing" / "CHANGELOG.md"))
    assert not (tmp_path / "missing").exists()


# ---------------------------------------------------------------- end to end


def test_host_road_on_a_real_repository(tmp_path):
    repo = Repo(tmp_path / "repo")
    first = repo.commit("initial import", "1709280000 +0100")
    second = repo.commit("Release 1.1.0", "1709366400 +0100", [first])
    third = repo.commit("add export of *.md files", "1709604000 -0500", [second])
    repo.branch("feature", repo.commit("fix crash\n\nthe body is not written\n", "1709650000 +0900", [third]))
    repo.branch("main", repo.commit("V1.2.0", "1709700000 +0000", [third]))
    out = tmp_path / "docs" / "CHANGELOG.md"
    out.parent.mkdir()

    history = fn.get_all_git_history(str(repo.path))
    groups = fn.classify_commits_by_version(history)
    fn.write_changelog(groups, str(out))

    assert out.read_bytes() == platform(
        "# 更新日志\n\n"
        "## 版本 1.2.0\n\n- fix crash (2024-03-05)\n- add export of *.md files (2024-03-04)\n\n"
        "## 版本 1.1.0\n\n- initial import (2024-03-01)\n\n").encode("utf-8")
