"""Timers for the benchmarks of the main road: the time spent inside ezdxf's read of a drawing and
inside scipy's spline fits and evaluations, and the time of each library.function step as
lobetrace calls it. Shared by bench_lobetrace.py and bench_wheelpass.py."""
import time

import ezdxf

import library.function as fn
import library.lobetrace as lt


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


class TimedSpline:
    """A scipy UnivariateSpline whose evaluations are timed too."""

    def __init__(self, clock, spline):
        self._clock, self._spline = clock, spline

    def __call__(self, *args, **kwargs):
        t0 = time.perf_counter()
        try:
            return self._spline(*args, **kwargs)
        finally:
            self._clock.add("scipy", time.perf_counter() - t0)


class TimedEzdxf:
    """The ezdxf module with its readfile timed."""

    def __init__(self, clock):
        self.readfile = clock.timed("ezdxf", ezdxf.readfile)

    def __getattr__(self, name):
        return getattr(ezdxf, name)


class TimedLibs:
    """library.function as lobetrace sees it, every operation timed as one step."""

    def __init__(self, clock):
        self._clock = clock

    def __getattr__(self, name):
        return self._clock.timed("step " + name, getattr(fn, name))


def instrument(clock):
    """Puts the timers in place; returns a function that takes them away again."""
    saved = {name: getattr(fn, name) for name in ("ezdxf", "UnivariateSpline", "splprep", "splev")}
    saved_libs = lt.libs
    fn.ezdxf = TimedEzdxf(clock)

    def univariate(*args, **kwargs):
        t0 = time.perf_counter()
        spline = saved["UnivariateSpline"](*args, **kwargs)
        clock.add("scipy", time.perf_counter() - t0)
        return TimedSpline(clock, spline)

    fn.UnivariateSpline = univariate
    fn.splprep = clock.timed("scipy", saved["splprep"])
    fn.splev = clock.timed("scipy", saved["splev"])
    lt.libs = TimedLibs(clock)

    def restore():
        for name, value in saved.items():
            setattr(fn, name, value)
        lt.libs = saved_libs

    return restore
