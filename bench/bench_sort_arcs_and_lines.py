"""Timings of sort_arcs_and_lines and the three arc writers on synthetic fitted paths.

Float points (as the fitter gives them) are chained natively; the same pool with points as
int pairs takes the one-comparison-at-a-time road, shown for contrast.
"""
import os
import random
import tempfile

import numpy as np

from timers import best_and_result

import library.function as fn


def pool(n, as_float=True, seed=1):
    """n pieces of one open path, every other one an arc, shuffled, some given backwards."""
    rng = random.Random(seed)
    angles = np.linspace(0.0, 350.0, n + 1)
    pts = [(int(round(1000 * np.cos(np.radians(a)))) * 7 + i, int(round(1000 * np.sin(np.radians(a))))) for i, a in enumerate(angles)]
    conv = (lambda p: np.array(p, dtype=float)) if as_float else (lambda p: p)
    arcs, lines = [], []
    for i, (a, b) in enumerate(zip(pts, pts[1:])):
        if i > 0 and rng.random() < 0.3:  # the first piece must start at the origin
            a, b = b, a
        if i % 2 == 0:
            arcs.append({"center": (0.0, 0.0), "radius": 1000.0, "start_point": conv(a), "end_point": conv(b),
                         "start_point_smoothed": conv(a), "end_point_smoothed": conv(b),
                         "start_angle": 10.0, "end_angle": 20.0})
        else:
            lines.append((a, b))
    rng.shuffle(arcs)
    rng.shuffle(lines)
    intervals = np.array(lines, dtype=float).reshape(-1, 2, 2) if as_float else lines
    return arcs, intervals, np.array(pts[0], dtype=float)


def main():
    for n in (100, 1000, 10000):
        arcs, intervals, origin = pool(n)
        t, segments = best_and_result(lambda: fn.sort_arcs_and_lines(arcs, intervals, origin), 5)
        assert len(segments) == n
        print(f"sort_arcs_and_lines, {n:6d} pieces, float arrays: {t * 1e3:9.2f} ms")
        if n <= 1000:
            arcs_i, intervals_i, origin_i = pool(n, as_float=False)
            t, _ = best_and_result(lambda: fn.sort_arcs_and_lines(arcs_i, intervals_i, origin_i), 1)
            print(f"sort_arcs_and_lines, {n:6d} pieces, int pairs:    {t * 1e3:9.2f} ms")

    arcs, intervals, origin = pool(400)
    segments = fn.sort_arcs_and_lines(arcs, intervals, origin)
    with tempfile.TemporaryDirectory() as d:
        for name, call in [
            ("save_arcs_to_dxf", lambda: fn.save_arcs_to_dxf(arcs, intervals, os.path.join(d, "a.dxf"))),
            ("save_arcs_info", lambda: fn.save_arcs_info(arcs, intervals, os.path.join(d, "a.txt"))),
            ("save_arcs_to_program", lambda: fn.save_arcs_to_program([(0, 0)], segments, os.path.join(d, "a.spf"))),
        ]:
            t, _ = best_and_result(call, 3)
            print(f"{name:20s} 400 pieces:              {t * 1e3:9.2f} ms")


if __name__ == "__main__":
    main()
