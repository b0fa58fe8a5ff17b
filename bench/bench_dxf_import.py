"""load_dxf_curve: how its time splits between ezdxf reading the file and our sampling.

Each drawing holds a contour of about 150 drawing units, sampled at segment_length 0.01 (about
15,000 points). The sampling share is the whole call minus ezdxf's read of the same file.

    python bench/bench_dxf_import.py [repeats]
"""
import contextlib
import io
import math
import os
import tempfile

import ezdxf

from timers import argument, best_seconds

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


def main():
    repeats = argument(7)
    print(f"{'drawing':26s} {'points':>7s} {'ezdxf read':>11s} {'whole call':>11s} {'sampling':>9s}")
    with tempfile.TemporaryDirectory() as tmp:
        for name, build in CASES:
            doc = ezdxf.new("R2010")
            build(doc.modelspace())
            path = os.path.join(tmp, "bench.dxf")
            doc.saveas(path)
            with contextlib.redirect_stdout(io.StringIO()):
                points = len(fn.load_dxf_curve(path))
                read = best_seconds(lambda: ezdxf.readfile(path).modelspace(), repeats)
                whole = best_seconds(lambda: fn.load_dxf_curve(path), repeats)
            print(f"{name:26s} {points:7d} {read * 1e3:9.2f}ms {whole * 1e3:9.2f}ms {(whole - read) * 1e3:7.2f}ms")


if __name__ == "__main__":
    main()
