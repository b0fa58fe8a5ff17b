import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest

from support import crash_journal


def _home_of_its_own():
    """Gives the test run, and every process it starts, a home folder of its own while it runs.

    CustomTkinter copies its fonts into ~/.fonts each time it is imported (by every process that
    imports the package), truncating and rewriting the files there, while Tk draws from the same
    files mapped into memory: another test run on the machine rewriting them under a window test
    of this one killed it with SIGBUS inside Entry.insert. In a home of the run's own only the
    run's own processes copy them, and none of them while a window draws. The font and font-list
    caches under it are made once per run (well under a second)."""
    home = tempfile.mkdtemp(prefix="camgrind-test-home-")
    os.environ["HOME"] = home
    atexit.register(shutil.rmtree, home, ignore_errors=True)


_home_of_its_own()


def run_python(code, prefix=(), **kwargs):
    """Runs `code` in a fresh interpreter (for load-time behaviour), started through the command
    `prefix` if one is given, and returns the result."""
    return subprocess.run(
        [*prefix, sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        **kwargs,
    )


@pytest.fixture(scope="session")
def fresh_python():
    return run_python


def run_python_under_permissions(code, **kwargs):
    """run_python in an interpreter that file permissions bind: as root, without the capabilities
    that override them (so a read-only file or directory means what it says to the test too)."""
    if os.geteuid() != 0:
        return run_python(code, **kwargs)
    return run_python(code, ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"], **kwargs)


@pytest.fixture(scope="session")
def python_under_permissions():
    return run_python_under_permissions


@pytest.fixture
def appearance():
    """Sets CustomTkinter's appearance mode for one test and puts the old one back."""
    import customtkinter as ctk

    old = ctk.get_appearance_mode()
    yield ctk.set_appearance_mode
    ctk.set_appearance_mode(old)


# ---------------------------------------------------------------- GUI tests (see support/gui_support.py)


@pytest.fixture(scope="session")
def gui_session():
    """Xvfb on a free display, DISPLAY set to it, and the one CustomTkinter root of the run.
    A display that cannot start makes every GUI test fail (never skip)."""
    from support.gui_support import GuiSession

    session = GuiSession()
    session.start()
    yield session
    session.stop()


@pytest.fixture
def gui(gui_session):
    """Per-test GUI handle. Fails the test when it leaves a window open or an error escaped a
    Tk callback without being claimed with `gui.take_errors()`."""
    import customtkinter as ctk
    from support.gui_support import Gui, format_errors

    gui_session.callback_errors.clear()
    handle = Gui(gui_session)
    handle.neutral_input()
    yield handle
    left_open = handle.close_all()
    errors = handle.take_errors()
    ctk.set_appearance_mode("light")
    gui_session.reset_root()
    if errors:
        pytest.fail("errors escaped Tk callbacks:\n" + format_errors(errors))
    if left_open:
        pytest.fail(f"windows left open by the test: {left_open}")


@pytest.fixture
def reads(monkeypatch):
    """The number of drawings ezdxf has read (its load of a drawing's tags is counted, for a text
    and a binary drawing alike); readfile itself stays the module's own."""
    from ezdxf.document import Drawing

    count = [0]
    loaded = Drawing.load.__func__

    def counted(cls, tag_loader):
        count[0] += 1
        return loaded(cls, tag_loader)

    monkeypatch.setattr(Drawing, "load", classmethod(counted))
    return count


def pytest_configure(config):
    # A test that kills the interpreter does not hide the counts of the rest: see
    # scripts/run_python_tests.py.
    crash_journal.register(config)
