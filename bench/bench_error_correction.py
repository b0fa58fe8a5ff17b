"""Timings of the contour correction by an error data file.

Run after installing the package: python bench/bench_error_correction.py
Figures are the best of a few runs, in milliseconds.

1. apply_errors_to_curve on 100,000 rows with 36 ranges (half of the directions fall between
   ranges), against the tests' per-row loop in Python and numpy (references.py). Target: at least
   50 times faster.
2. process_curve_with_errors on a 3,600-point contour, its time split into scipy's spline fit and
   evaluation and the rest (file, normals, errors). Target: the rest at most a third of scipy's.
"""
import os
import tempfile
import time

import numpy as np

from timers import Clock, best_ms, test_support

import library.function as fn

references = test_support("references")


def ranges(count=36):
    # Ranges of 5 degrees every 10 degrees: the other half of the circle takes the nearest end.
    return [
        {"start_angle": 10.0 * k, "end_angle": 10.0 * k + 5.0, "start_error": 0.01 * k, "end_error": 0.01 * k + 0.005}
        for k in range(count)
    ]


def main():
    pts = references.lobed_cam(100_000)
    data = ranges()
    ours, ref = fn.apply_errors_to_curve(pts, data), references.reference_apply_errors(pts, data)
    assert np.allclose(ours[0], ref[0], rtol=0, atol=1e-9) and np.allclose(ours[1], ref[1], rtol=0, atol=1e-9)
    native = best_ms(lambda: fn.apply_errors_to_curve(pts, data))
    loop = best_ms(lambda: references.reference_apply_errors(pts, data), repeat=2)
    print("apply_errors_to_curve, 100,000 rows, 36 ranges")
    print(f"  native {native:9.2f} ms   Python loop {loop:9.2f} ms   {loop / native:7.1f}x (target >= 50x)")

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "errors.txt")
        with open(path, "w", encoding="utf-8") as f:
            for r in data:
                f.write(f"A,{r['start_angle']},{r['end_angle']}\n{r['start_error']},{r['end_error']}\n")
        shape = references.lobed_cam(3_600)
        clock = Clock()
        splprep, splev = fn.splprep, fn.splev
        fn.splprep, fn.splev = clock.timed("scipy", splprep), clock.timed("scipy", splev)
        try:
            best_total, best_scipy = float("inf"), 0.0
            for _ in range(7):
                clock.reset()
                t0 = time.perf_counter()
                fn.process_curve_with_errors(shape, path)
                total = time.perf_counter() - t0
                if total < best_total:
                    best_total, best_scipy = total, clock.spent.get("scipy", 0.0)
        finally:
            fn.splprep, fn.splev = splprep, splev
        rest = best_total - best_scipy
        print("process_curve_with_errors, 3,600 points")
        print(f"  total {best_total * 1e3:8.2f} ms   scipy {best_scipy * 1e3:8.2f} ms   rest {rest * 1e3:8.2f} ms"
              f"   rest/scipy {rest / best_scipy:5.2f} (target <= 0.33)")


if __name__ == "__main__":
    main()
