"""Timers for the benchmarks of the main road: the time spent inside ezdxf's read of a drawing and
inside scipy's spline fits and evaluations, and the time of each library.function step as
lobetrace calls it; the drawings the road is timed on; and processes that run the road from
another installation of the package, to time it against this one. Shared by bench_lobetrace.py,
bench_wheelpass.py, bench_wheelpass_memory.py and bench_road_checks.py."""
import os
import statistics
import subprocess
import sys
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
    """Puts the timers in place; returns a function that takes them away again. splev is left as it
    is: while it is scipy's own, smooth_curve evaluates the spline natively (a timed splev in its
    place would be called instead), so that evaluation counts as our own work."""
    saved = {name: getattr(fn, name) for name in ("ezdxf", "UnivariateSpline", "splprep")}
    saved_libs = lt.libs
    fn.ezdxf = TimedEzdxf(clock)

    def univariate(*args, **kwargs):
        t0 = time.perf_counter()
        spline = saved["UnivariateSpline"](*args, **kwargs)
        clock.add("scipy", time.perf_counter() - t0)
        return TimedSpline(clock, spline)

    fn.UnivariateSpline = univariate
    fn.splprep = clock.timed("scipy", saved["splprep"])
    lt.libs = TimedLibs(clock)

    def restore():
        for name, value in saved.items():
            setattr(fn, name, value)
        lt.libs = saved_libs

    return restore


# ---------------------------------------------------------------- the road of another installation

# Run first in a process that imports the package from the folder in sys.argv[1] (when not empty):
# put first on the import path, with an editable installation's import hook set aside.
IMPORT_FROM_ARGUMENT = r"""
import sys
if sys.argv[1]:
    sys.meta_path[:] = [f for f in sys.meta_path if not type(f).__module__.startswith("_editable")]
    sys.path.insert(0, sys.argv[1])
"""

WORKER = IMPORT_FROM_ARGUMENT + r"""
import contextlib
import io
import time
import library.lobetrace as lt
out = sys.argv[2]
print(lt.__file__, flush=True)
talk = sys.stdout
for line in sys.stdin:
    dxf, mode, wheel, fix = line.rstrip("\n").rsplit(" ", 3)
    args = (dxf, out, 0.01, 3600, float(wheel), float(fix), int(mode), 1, 0)
    t0 = time.perf_counter()
    with contextlib.redirect_stdout(io.StringIO()):  # a note the road prints is no time
        lt.lobetrace(*args)
    print(time.perf_counter() - t0, file=talk, flush=True)
"""


class Worker:
    """A process running one wheel diameter of lobetrace (300 mm wheel unless told another, 3600
    points, no diagnostic files) on request and reporting its time, from the package in the folder `baseline` (a folder
    holding the package folder `library`) or, without one, from this installation."""

    def __init__(self, baseline, out):
        here = os.path.dirname(os.path.abspath(__file__))
        self.proc = subprocess.Popen([sys.executable, "-c", WORKER, baseline or "", out], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, cwd=here)
        self.module = self._line()

    def _line(self):
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the timing process ended early")
        return line.strip()

    def time(self, dxf, mode, wheel=300.0, fix=0.0):
        self.proc.stdin.write(f"{dxf} {mode} {wheel!r} {fix!r}\n")
        self.proc.stdin.flush()
        return float(self._line())

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def take_turns(new, old, dxf, mode, rounds, wheel=300.0, fix=0.0):
    """Times of one diameter (wheel and dia_fix) in the workers `new` and `old`, after a warm-up in
    each: round by round both run it, the one that goes first alternating, so that whatever else
    the machine does slows both alike. Returns the two lists of times."""
    for w in (new, old):
        w.time(dxf, mode, wheel, fix)
    times_new, times_old = [], []
    for r in range(rounds):
        pair = (new, old) if r % 2 == 0 else (old, new)
        times = {id(w): w.time(dxf, mode, wheel, fix) for w in pair}
        times_new.append(times[id(new)])
        times_old.append(times[id(old)])
    return times_new, times_old


def spread(values):
    """Median and the range of the middle 80 % of the values."""
    v = sorted(values)
    k = len(v) // 10
    return statistics.median(v), v[k], v[len(v) - 1 - k]
