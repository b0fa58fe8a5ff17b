"""Timers and command-line helpers shared by the benchmarks, and the loader of the test support
they share with the tests (the package tests/python/support: the drawings in drawings.py, the
plain renderings of the operations in references.py)."""
import argparse
import importlib
import importlib.util
import os
import statistics
import sys
import time

TEST_SUPPORT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python",
                                             "support"))


def test_support(name):
    """The module `name` of the tests' support package, as the tests import it (support.<name>).
    The package is loaded from its folder by its file; the import path stays as it is."""
    if "support" not in sys.modules:
        found = importlib.util.spec_from_file_location("support", os.path.join(TEST_SUPPORT, "__init__.py"),
                                                       submodule_search_locations=[TEST_SUPPORT])
        package = importlib.util.module_from_spec(found)
        sys.modules["support"] = package
        found.loader.exec_module(package)
    return importlib.import_module("support." + name)


def best_and_result(call, repeat):
    """The shortest of `repeat` runs of call(), in seconds, and what the last run returned."""
    best, result = float("inf"), None
    for _ in range(repeat):
        t0 = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - t0)
    return best, result


def best_seconds(call, repeat=5):
    """The shortest of `repeat` runs of call(), in seconds."""
    return best_and_result(call, repeat)[0]


def best_ms(call, repeat=5):
    """The shortest of `repeat` runs of call(), in milliseconds."""
    return best_seconds(call, repeat) * 1e3


def median_seconds(call, repeat):
    """The median of `repeat` runs of call(), in seconds."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def median_ms(call, repeat):
    """The median of `repeat` runs of call(), in milliseconds."""
    return median_seconds(call, repeat) * 1e3


def best_per_call(call, budget=1.0):
    """The shortest time of one call() in seconds, for calls too short to time one by one: after
    a warm-up, calls are timed in batches of about 20 ms, 3 to 15 batches within about `budget`
    seconds, and the best batch's time is divided by its size."""
    call()
    t0 = time.perf_counter()
    call()
    once = max(time.perf_counter() - t0, 1e-7)
    number = max(1, int(0.02 / once))
    repeat = max(3, min(15, int(budget / (once * number))))
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        for _ in range(number):
            call()
        best = min(best, (time.perf_counter() - t0) / number)
    return best


class Clock:
    """Time spent inside the timed callables, by name, since the last reset."""

    def __init__(self):
        self.spent = {}

    def reset(self):
        self.spent = {}

    def add(self, name, seconds):
        self.spent[name] = self.spent.get(name, 0.0) + seconds

    def timed(self, name, f):
        def call(*args, **kwargs):
            t0 = time.perf_counter()
            try:
                return f(*args, **kwargs)
            finally:
                self.add(name, time.perf_counter() - t0)

        return call


def options(doc):
    """An argument parser whose help is the benchmark's docstring, as written."""
    return argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)


def argument(default, kind=int):
    """The benchmark's one optional positional argument, or `default` when there is none."""
    return kind(sys.argv[1]) if len(sys.argv) > 1 else default


def print_load():
    """The machine's load, printed above figures that a busy machine would spoil."""
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")


def interleaved_seconds(calls, rounds, number=1):
    """Times the callables of `calls` (name -> callable) one after another, round after round,
    so that a change in the machine's load falls on all of them alike; the order within a round
    alternates. Each is called once first to warm up. Returns name -> the `rounds` times of one
    call in seconds, each the mean over `number` calls."""
    names = list(calls)
    for name in names:
        calls[name]()
    times = {name: [] for name in names}
    for r in range(rounds):
        for name in names if r % 2 == 0 else reversed(names):
            call = calls[name]
            t0 = time.perf_counter()
            for _ in range(number):
                call()
            times[name].append((time.perf_counter() - t0) / number)
    return times


def spread(values):
    """The median, smallest and largest of `values`."""
    return statistics.median(values), min(values), max(values)


def ratios(slow, fast):
    """Round by round, the time of `slow` over the time of `fast` (two lists of interleaved_seconds)."""
    return [s / f for s, f in zip(slow, fast)]
