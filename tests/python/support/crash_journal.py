"""The journal that keeps a test run's counts when a test kills the interpreter (a fatal signal:
"Fatal Python error: Bus error"), for scripts/run_python_tests.py.

Where CAMGRIND_TEST_JOURNAL names a file, `register` (called by conftest.py) has each test's
start and each of its reports written there as they happen, one JSON line each. A run started again on the same journal
leaves out every test that was started before, and after its own tests counts in the reports
written before, with a failure for each test that started and never finished: pytest's closing
line and exit status then cover the whole run.
"""

import json
import os

import pytest

JOURNAL_VARIABLE = "CAMGRIND_TEST_JOURNAL"


def journal_path():
    """The journal's path, or None where this run keeps none. Taken out of the environment: a
    pytest that a test starts keeps none, or it would count this run's tests as its own."""
    return os.environ.pop(JOURNAL_VARIABLE, None) or None


def _write(path, record):
    # One write per line, to a file opened for appending: a line is whole in the file once
    # written, whatever happens to the process next.
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, (json.dumps(record) + "\n").encode())
    finally:
        os.close(fd)


def _records(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    # A line cut short by the death of the process is no record.
    records = []
    for line in lines:
        try:
            records.append(json.loads(line))
        except ValueError:
            pass
    return records


class Journal:
    """The journal of this run and of the runs before it on the same file."""

    def __init__(self, config, path):
        self.config = config
        self.path = path
        self.earlier = _records(path)
        self.started = {r["start"]: r["location"] for r in self.earlier if "start" in r}
        finished = {r["report"]["nodeid"] for r in self.earlier
                    if "report" in r and r["report"].get("when") == "teardown"}
        self.died = [(nodeid, location) for nodeid, location in self.started.items() if nodeid not in finished]
        self.counting = False  # while the earlier reports are handed on, nothing is written

    def leave_out_started(self, items):
        """Removes the tests a run before this one started (they are counted from the journal)."""
        items[:] = [item for item in items if item.nodeid not in self.started]

    def test_started(self, nodeid, location):
        _write(self.path, {"start": nodeid, "location": list(location)})

    def report(self, report):
        if self.counting:
            return
        data = self.config.hook.pytest_report_to_serializable(config=self.config, report=report)
        if data is not None:
            _write(self.path, {"report": data})

    def count_earlier(self, session):
        """Hands the reports of the runs before to pytest's reporting, and a failure for each test
        that was running when its interpreter died."""
        from _pytest.reports import TestReport

        session.testscollected += len(self.started)  # for the progress shown, the whole run
        hook = self.config.hook
        self.counting = True
        for record in self.earlier:
            if "report" in record:
                hook.pytest_runtest_logreport(
                    report=hook.pytest_report_from_serializable(config=self.config, data=record["report"]))
        for nodeid, location in self.died:
            text = ("the interpreter died while this test ran (its standard error above tells how: "
                    "\"Fatal Python error: ...\"); the tests after it ran in a new one")
            hook.pytest_runtest_logreport(report=TestReport(nodeid=nodeid, location=tuple(location), keywords={},
                                                            outcome="failed", longrepr=text, when="call"))


def register(config):
    """Keeps the journal that CAMGRIND_TEST_JOURNAL names, where it names one."""
    path = journal_path()
    if path:
        config.pluginmanager.register(JournalPlugin(Journal(config, path)), "camgrind-crash-journal")


class JournalPlugin:
    def __init__(self, journal):
        self.journal = journal

    @pytest.hookimpl(trylast=True)
    def pytest_collection_modifyitems(self, items):
        self.journal.leave_out_started(items)

    def pytest_runtest_logstart(self, nodeid, location):
        self.journal.test_started(nodeid, location)

    def pytest_runtest_logreport(self, report):
        self.journal.report(report)

    @pytest.hookimpl(hookwrapper=True)
    def pytest_runtestloop(self, session):
        yield
        self.journal.count_earlier(session)
