"""Timings of the point orderings, resampling and thinning on contour-sized paths.

Run after installing the package: python bench/bench_ordering.py
Each figure is the best of a few runs, in milliseconds. The main road runs these on paths of
3,600 to 170,000 rows; a tenfold size step should cost about ten times as much (N log N at most).
"""
import numpy as np

from timers import best_ms

import library.function as fn

SIZES = (3_600, 36_000, 170_000)


def contour(n, seed=0):
    # A cam-like closed contour with its points spaced well below the chain gap of 0.2.
    t = np.linspace(0, 2 * np.pi, n, endpoint=False)
    r = n * 0.01 / (2 * np.pi) * (1 + 0.2 * np.sin(2 * t))
    pts = np.column_stack((r * np.cos(t), r * np.sin(t)))
    return pts[np.random.default_rng(seed).permutation(n)]


def main():
    cases = {
        "sort_points (final_points)": lambda p, n: fn.sort_points(p.copy()),
        "sort_points (six arrays, closed)": lambda p, n: fn.sort_points(p.copy(), True, False, True),
        "redistribute_points_equally": lambda p, n: fn.redistribute_points_equally(p, n),
        "redistribute_points_equally_open": lambda p, n: fn.redistribute_points_equally_open(p, n),
        "sample_data uniform": lambda p, n: fn.sample_data(p, 0.1),
        "sample_data random": lambda p, n: fn.sample_data(p, 0.1, "random"),
        "sort_points_x apart": lambda p, n: fn.sort_points_x(p, "apart"),
        "sort_points_auto": lambda p, n: fn.sort_points_auto(p),
        "sort_points_auto (dense cloud)": lambda p, n: fn.sort_points_auto(p * 1e-3),
        "sort_points_auto (one row repeated)": lambda p, n: fn.sort_points_auto(np.repeat(p[:1], n, axis=0)),
        "add_point_if_missing": lambda p, n: fn.add_point_if_missing(p, 0.123),
    }
    print(f"{'operation':36s}" + "".join(f"{n:>12,d}" for n in SIZES))
    paths = {n: contour(n) for n in SIZES}
    for name, call in cases.items():
        row = [best_ms(lambda: call(paths[n], n), repeat=3 if name.startswith("sort_points_auto") else 5) for n in SIZES]
        print(f"{name:36s}" + "".join(f"{ms:10.2f}ms" for ms in row))


if __name__ == "__main__":
    main()
