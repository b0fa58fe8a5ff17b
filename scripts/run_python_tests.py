"""Runs pytest on the arguments given (scripts/test.sh: tests/python -q ...) so that a test that
kills the interpreter (a fatal signal: "Fatal Python error: Bus error") does not hide the counts
of the rest.

Each test's start and reports go into a journal as they happen (tests/python/support/
crash_journal.py). A pytest that dies is started again on the same journal: it leaves out the
tests that had started, runs the rest, and counts in the reports written before, with a failure
for each test that was running when its interpreter died; so the closing line of the last pytest
counts every test. The status is pytest's, and 1 where a pytest died. What a dead pytest left
running (its Xvfb) is ended with it. Ctrl-C and SIGTERM are passed on to pytest, and a pytest so
stopped is not started again.
"""
import os
import signal
import subprocess
import sys
import tempfile

JOURNAL_VARIABLE = "CAMGRIND_TEST_JOURNAL"  # as tests/python/support/crash_journal.py reads it
MAX_RUNS = 10  # each run after a death starts past at least the test that died


def run_pytest(args, env, stopped):
    """One pytest, in a process group of its own (so what it leaves running can be ended with it);
    Ctrl-C and SIGTERM are passed on to it and noted in `stopped`. Returns its exit status (-N:
    ended by signal N)."""
    process = subprocess.Popen([sys.executable, "-m", "pytest", *args], env=env, process_group=0)

    def pass_on(signum, frame):
        stopped.append(signum)
        try:
            os.killpg(process.pid, signum)
        except ProcessLookupError:
            pass  # it has ended

    previous = {s: signal.signal(s, pass_on) for s in (signal.SIGINT, signal.SIGTERM)}
    try:
        status = process.wait()
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
    if status < 0:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return status


def journal_lines(path):
    try:
        with open(path, "rb") as f:
            return sum(1 for _ in f)
    except FileNotFoundError:
        return 0


def main(args):
    with tempfile.TemporaryDirectory(prefix="camgrind-test-journal-") as folder:
        journal = os.path.join(folder, "journal.jsonl")
        env = dict(os.environ, **{JOURNAL_VARIABLE: journal})
        died = False
        stopped = []
        for _ in range(MAX_RUNS):
            before = journal_lines(journal)
            status = run_pytest(args, env, stopped)
            if stopped:  # asked to stop: not started again
                return status if status >= 0 else 128 - status
            if status >= 0:
                return 1 if died and status in (0, 5) else status
            died = True
            try:
                name = signal.Signals(-status).name
            except ValueError:
                name = f"signal {-status}"
            print(f"\nrun_python_tests.py: pytest died of {name}", flush=True)
            if journal_lines(journal) == before:
                print("run_python_tests.py: it died before any test started; not started again", flush=True)
                return 1
            print("run_python_tests.py: going on with the tests it had not started", flush=True)
        print(f"run_python_tests.py: pytest died {MAX_RUNS} times; not started again", flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
