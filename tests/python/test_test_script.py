"""scripts/test.sh, as CI runs it through .ci/run: a failing stage ends the run with one line that
names it and its exit status, and the run fails. The stages' own commands are stand-ins here that
succeed, or fail with a status of their own when the test asks them to."""
import os
import shutil
import stat
import subprocess

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STATUS = 7

# stage name -> the stand-in that fails in it (a script of the clone, or a command on PATH)
STAGES = [
    ("C++ format", "scripts/format.sh"),
    ("setup", "scripts/setup_env.sh"),
    ("clang-tidy", "scripts/tidy.sh"),
    ("C++ unit tests", "bin/ctest"),
    ("Python tests", "bin/python"),
    ("C++ unit tests under the address and undefined-behaviour sanitizers", "scripts/sanitize.sh"),
    ("Fuzz targets, a few seconds each", "scripts/fuzz.sh"),
]


def stand_in(path, sourced=False):
    # setup_env.sh is sourced: it returns its status rather than ending the shell.
    leave = "return" if sourced else "exit"
    path.write_text(f'#!/usr/bin/env bash\nif [ "${{FAIL:-}}" = "{path.name}" ]; then {leave} {STATUS}; fi\n')
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


@pytest.fixture(scope="module")
def clone(tmp_path_factory):
    """The two scripts as the repository has them, the stages' commands as stand-ins."""
    top = tmp_path_factory.mktemp("clone")
    for folder in ("scripts", ".ci", "bin"):
        (top / folder).mkdir()
    shutil.copy2(os.path.join(ROOT, "scripts", "test.sh"), top / "scripts" / "test.sh")
    shutil.copy2(os.path.join(ROOT, ".ci", "run"), top / ".ci" / "run")
    for _, name in STAGES:
        stand_in(top / name, sourced=name.endswith("setup_env.sh"))
    return top


def run(clone, fail=""):
    env = dict(os.environ, FAIL=fail, PATH=f"{clone / 'bin'}{os.pathsep}{os.environ['PATH']}")
    return subprocess.run(["bash", str(clone / ".ci" / "run")], cwd=clone, env=env, capture_output=True, text=True,
                          timeout=60)


def test_every_stage_runs_when_none_fails(clone):
    done = run(clone)
    assert done.returncode == 0, done.stderr
    assert "failed" not in done.stderr
    assert [line[3:] for line in done.stdout.splitlines() if line.startswith("== ")] == \
        [name for name, _ in STAGES if name != "setup"]


@pytest.mark.parametrize("stage, command", STAGES, ids=[name for name, _ in STAGES])
def test_a_failing_stage_is_named_and_fails_the_run(clone, stage, command):
    done = run(clone, fail=os.path.basename(command))
    assert done.returncode == STATUS
    assert done.stderr.splitlines()[-1] == f"test.sh: stage '{stage}' failed (exit status {STATUS})"
    # The stages after it do not run.
    later = [name for name, _ in STAGES[[n for n, _ in STAGES].index(stage) + 1:] if name != "setup"]
    assert not any(f"== {name}" in done.stdout.splitlines() for name in later)
