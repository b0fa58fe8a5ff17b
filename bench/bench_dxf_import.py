"""load_dxf_curve: how its time splits between ezdxf reading the file and our sampling.

Each drawing holds a contour of about 150 drawing units, sampled at segment_length 0.01 (about
15,000 points). The sampling share is the whole call minus ezdxf's read of the same file.

Then, on a 100,000-vertex closed polyline cam, in turn round after round: a read of a drawing the
reader has not read (a fresh copy of the file), with Python's cyclic garbage collector paused
while the reader runs, as it does; the same read with the collector running (a readfile in place
of ezdxf's own that switches it on, as it was before); and a read of the unchanged drawing, which
the reader keeps. Figures are medians [smallest-largest] and per-round ratios.

    python bench/bench_dxf_import.py [repeats]
"""
import contextlib
import gc
import io
import math
import os
import tempfile
import time

import ezdxf

from timers import argument, best_seconds, ratios, spread, test_support

import library.function as fn

PERIMETER = 150.0
RADIUS = PERIMETER / (2 * math.pi)


def on_circle(t):
    return RADIUS * math.cos(t), RADIUS * math.sin(t)


def lines_and_arcs(msp):
    # 600 pieces round the circle, every other one a straight chord
    n = 600
    for i in range(n):
        a, b = 2 * math.pi * i / n, 2 * math.pi * (i + 1) / n
        if i % 2:
            msp.add_arc((0, 0), RADIUS, math.degrees(a), math.degrees(b))
        else:
            msp.add_line(on_circle(a), on_circle(b))


def bulged_polyline(msp):
    n = 720
    bulge = math.tan(2 * math.pi / n / 4)
    msp.add_lwpolyline([(*on_circle(2 * math.pi * i / n), 0, 0, bulge) for i in range(n)], format="xyseb", close=True)


def splines(msp):
    # ten cubic splines of 16 control points each, end to end round the circle
    for k in range(10):
        pts = [on_circle(2 * math.pi * (k + j / 15) / 10) for j in range(16)]
        msp.add_open_spline(pts, degree=3)


def point_spline(msp):
    # a spline of zero length: the length estimate has nothing to refine
    msp.add_open_spline([(1, 1)] * 4, degree=3)


CASES = [
    ("300 LINE + 300 ARC", lines_and_arcs),
    ("LWPOLYLINE, 720 bulges", bulged_polyline),
    ("10 SPLINEs", splines),
    ("1 SPLINE of length 0", point_spline),
]


def paused(call):
    """call() with the cyclic garbage collector paused."""
    was = gc.isenabled()
    gc.disable()
    try:
        return call()
    finally:
        if was:
            gc.enable()


def main():
    repeats = argument(7)
    print(f"{'drawing':26s} {'points':>7s} {'ezdxf read':>11s} {'whole call':>11s} {'sampling':>9s}")
    with tempfile.TemporaryDirectory() as tmp:
        for name, build in CASES:
            doc = ezdxf.new("R2010")
            build(doc.modelspace())
            path = os.path.join(tmp, "bench.dxf")
            doc.saveas(path)
            # Each whole call reads a copy of its own (a drawing read before is kept, not read);
            # ezdxf's read is timed with the collector paused, as the reader pauses it.
            with open(path, "rb") as fh:
                data = fh.read()
            copies = []
            for k in range(repeats + 1):
                copies.append(os.path.join(tmp, f"bench{k}.dxf"))
                with open(copies[-1], "wb") as fh:
                    fh.write(b"999\ncopy %d\n" % k + data)
            fresh = iter(copies)
            with contextlib.redirect_stdout(io.StringIO()):
                points = len(fn.load_dxf_curve(next(fresh)))
                read = best_seconds(lambda: paused(lambda: ezdxf.readfile(path).modelspace()), repeats)
                whole = best_seconds(lambda: fn.load_dxf_curve(next(fresh)), repeats)
            print(f"{name:26s} {points:7d} {read * 1e3:9.2f}ms {whole * 1e3:9.2f}ms {(whole - read) * 1e3:7.2f}ms")


def fmt(values):
    median, low, high = spread(values)
    return f"{median * 1e3:8.1f} ms [{low * 1e3:.1f}-{high * 1e3:.1f}]"


def large_drawing(rounds):
    drawings = test_support("drawings")
    own = ezdxf.readfile

    def collector_running(name):
        gc.enable()
        return own(name)

    with tempfile.TemporaryDirectory() as tmp:
        path = drawings.write_polyline(drawings.polyline_cam(100_000), os.path.join(tmp, "cam.dxf"))
        with open(path, "rb") as fh:
            data = fh.read()
        copies = [0]

        def fresh():
            copies[0] += 1
            copy = os.path.join(tmp, f"copy{copies[0]}.dxf")
            with open(copy, "wb") as fh:
                fh.write(b"999\ncopy %d\n" % copies[0] + data)
            return copy

        def read_paused():
            fn.load_dxf_curve(fresh())

        def read_running():
            fn.ezdxf.readfile = collector_running
            try:
                fn.load_dxf_curve(fresh())
            finally:
                fn.ezdxf.readfile = own

        fn.load_dxf_curve(path)
        calls = {"paused": read_paused, "running": read_running, "kept": lambda: fn.load_dxf_curve(path)}
        times = {name: [] for name in calls}
        for r in range(rounds):
            for name in calls if r % 2 == 0 else reversed(list(calls)):
                t0 = time.perf_counter()
                calls[name]()
                times[name].append(time.perf_counter() - t0)
    print(f"\n100,000-vertex closed polyline cam, {rounds} rounds")
    print(f"  read, collector paused while the reader runs  {fmt(times['paused'])}")
    print(f"  read, collector running (as before)           {fmt(times['running'])}")
    print(f"  unchanged drawing, kept by the reader          {fmt(times['kept'])}")
    print("  paused over running: %.2f [%.2f-%.2f]; kept over paused: %.3f [%.3f-%.3f]"
          % (*spread(ratios(times["paused"], times["running"])), *spread(ratios(times["kept"], times["paused"]))))


if __name__ == "__main__":
    main()
    large_drawing(argument(7))
