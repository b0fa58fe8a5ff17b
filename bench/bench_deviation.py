"""Timings of deviation_curves against the numpy/scipy rendering of the same steps that the
tests check it against (one vectorised search per sample, scipy's interp1d for the splines).

Run after installing the package: python bench/bench_deviation.py
Three cam-like contours of 3,600 rows with the defaults (360 samples, search range 1), and once
with a third contour of 36,000 rows. Each figure is the best of a few runs. Target: at least 3
times as fast as the rendering.
"""
import numpy as np

from timers import best_seconds, print_load, test_support

import library.function as fn

references = test_support("references")

TARGET = 3.0


def cam(n, base, lift=3.0, phase=0.0):
    t = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    r = base + lift * np.exp(-(((t - 2.0 - phase) / 0.8) ** 2)) + 0.2 * np.cos(3 * t)
    return np.column_stack((r * np.cos(t), r * np.sin(t)))


def main():
    print_load()
    points1, points2 = cam(3600, 20.0), cam(3600, 20.2, phase=0.02)
    cases = {
        "three contours of 3,600 rows": cam(3600, 30.0),
        "third contour of 36,000 rows": cam(36000, 30.0),
    }
    print(f"{'case':32s}{'ours':>12s}{'numpy/scipy':>14s}{'speed-up':>10s}{'target':>8s}")
    for name, points3 in cases.items():
        ours = best_seconds(lambda: fn.deviation_curves(points1, points2, points3), 7)
        ref = best_seconds(lambda: references.ref_deviation_curves(points1, points2, points3), 3)
        flag = "" if ref / ours >= TARGET else "  below target"
        print(f"{name:32s}{ours * 1e3:9.1f} ms{ref * 1e3:11.1f} ms{ref / ours:9.1f}x{TARGET:7.1f}x{flag}")


if __name__ == "__main__":
    main()
