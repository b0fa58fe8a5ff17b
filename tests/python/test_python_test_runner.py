"""scripts/run_python_tests.py, which scripts/test.sh (and so CI) runs pytest through: a test that
kills the interpreter is counted failed, and the tests after it still run and are counted."""
import os
import re
import signal
import subprocess
import sys
import textwrap

import pytest

from support.processes import terminate_when

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "..", "scripts", "run_python_tests.py")

CONFTEST = f"""
import sys
sys.path.insert(0, {HERE!r})
from support import crash_journal


def pytest_configure(config):
    crash_journal.register(config)
"""

TESTS = """
import os
import signal

import pytest


def test_first():
    # A pytest that a test starts keeps no journal: it would count this run's tests as its own.
    assert "CAMGRIND_TEST_JOURNAL" not in os.environ


def test_failing():
    assert 1 == 2


def test_dying():
    os.kill(os.getpid(), signal.{signal})


@pytest.mark.parametrize("n", range(3))
def test_after(n):
    pass


def test_dying_too():
    os.kill(os.getpid(), signal.{signal})


def test_last():
    pass
"""


def run_runner(folder, *args):
    env = {k: v for k, v in os.environ.items() if k != "CAMGRIND_TEST_JOURNAL"}
    return subprocess.run([sys.executable, RUNNER, ".", "-q", "-p", "no:cacheprovider", "--rootdir", ".", *args],
                          cwd=folder, capture_output=True, text=True, timeout=300, env=env, check=False)


@pytest.mark.parametrize("signal_name, fatal", [("SIGBUS", "Fatal Python error: Bus error"),
                                                ("SIGSEGV", "Fatal Python error: Segmentation fault")])
def test_a_test_that_kills_the_interpreter_is_counted_failed_and_the_rest_still_run(tmp_path, signal_name, fatal):
    (tmp_path / "conftest.py").write_text(CONFTEST)
    (tmp_path / "test_some.py").write_text(TESTS.format(signal=signal_name))
    result = run_runner(tmp_path)
    assert result.returncode == 1, result.stdout + result.stderr
    assert result.stderr.count(fatal) == 2
    assert result.stdout.count(f"run_python_tests.py: pytest died of {signal_name}") == 2
    failed = sorted(re.findall(r"^FAILED test_some\.py::(\w+)", result.stdout, re.MULTILINE))
    assert failed == ["test_dying", "test_dying_too", "test_failing"]
    assert re.fullmatch(r"3 failed, 5 passed in [\d.]+s", result.stdout.splitlines()[-1]), result.stdout


def test_a_run_without_a_death_is_pytests_own(tmp_path):
    (tmp_path / "conftest.py").write_text(CONFTEST)
    (tmp_path / "test_some.py").write_text(textwrap.dedent("""
        def test_one():
            pass

        def test_two():
            pass
        """))
    result = run_runner(tmp_path)
    assert result.returncode == 0 and "run_python_tests.py" not in result.stdout
    assert re.fullmatch(r"2 passed in [\d.]+s", result.stdout.splitlines()[-1]), result.stdout
    (tmp_path / "test_some.py").write_text("def test_one():\n    assert False\n")
    assert run_runner(tmp_path).returncode == 1


def test_a_run_asked_to_stop_is_not_started_again(tmp_path):
    (tmp_path / "conftest.py").write_text(CONFTEST)
    (tmp_path / "test_some.py").write_text(textwrap.dedent("""
        import pathlib
        import time

        def test_waiting():
            pathlib.Path("started").touch()
            time.sleep(300)
        """))
    env = {k: v for k, v in os.environ.items() if k != "CAMGRIND_TEST_JOURNAL"}
    run = subprocess.Popen([sys.executable, RUNNER, ".", "-q", "-p", "no:cacheprovider", "--rootdir", "."],
                           cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, _ = terminate_when(run, tmp_path / "started")
    # pytest ended by the SIGTERM passed on to it, and the runner with its status.
    assert run.returncode == 128 + signal.SIGTERM and "run_python_tests.py" not in out
