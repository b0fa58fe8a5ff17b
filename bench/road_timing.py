"""Timers for the benchmarks of the main road: the time spent inside ezdxf's read of a drawing and
inside scipy's spline fits and evaluations, and the time of each library.function step as
lobetrace calls it; and the drawings the road is timed on. Shared by bench_lobetrace.py and
bench_wheelpass.py."""
import os
import time

import ezdxf

from timers import test_support

import library.function as fn
import library.lobetrace as lt

drawings = test_support("drawings")

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sample_cam.dxf")


def road_drawings(folder):
    """The drawings the road is timed on, by name: the sample tangent-arc cam, and a 1,440-vertex
    polyline cam written into `folder`."""
    return {
        "sample tangent-arc cam": SAMPLE,
        "1,440-vertex polyline cam": drawings.write_polyline(drawings.polyline_cam(1440),
                                                             os.path.join(folder, "polyline_cam.dxf")),
    }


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
