"""Timings of the contour correction by an error data file.

Run after installing the package: python bench/bench_error_correction.py
Figures are the best of a few runs, in milliseconds.

1. apply_errors_to_curve on 100,000 rows with 36 ranges (half of the directions fall between
   ranges), against the per-row loop written in Python and numpy in this file. Target: at least
   50 times faster.
2. process_curve_with_errors on a 3,600-point contour, its time split into scipy's spline fit and
   evaluation and the rest (file, normals, errors). Target: the rest at most a third of scipy's.
"""
import os
import tempfile
import time

import numpy as np

import library.function as fn


def best_ms(call, repeat=5):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t0)
    return best * 1e3


def contour(n):
    a = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    r = 20.0 + 6.0 * np.exp(-(((a - 2.0) / 0.7) ** 2)) + 0.5 * np.cos(3 * a)
    return np.c_[r * np.cos(a), r * np.sin(a)]


def ranges(count=36):
    # Ranges of 5 degrees every 10 degrees: the other half of the circle takes the nearest end.
    return [
        {"start_angle": 10.0 * k, "end_angle": 10.0 * k + 5.0, "start_error": 0.01 * k, "end_error": 0.01 * k + 0.005}
        for k in range(count)
    ]


# The per-row loop as plainly written in Python and numpy.
def error_at_angle_py(angle, error_data):
    angle = angle % 360
    for data in error_data:
        if data["start_angle"] <= angle <= data["end_angle"]:
            angle_range = data["end_angle"] - data["start_angle"]
            if angle_range == 0:
                return data["start_error"]
            ratio = (angle - data["start_angle"]) / angle_range
            return data["start_error"] + (data["end_error"] - data["start_error"]) * ratio
    min_dist, nearest_error = float("inf"), 0
    for data in error_data:
        start_dist = min((angle - data["start_angle"]) % 360, (data["start_angle"] - angle) % 360)
        end_dist = min((angle - data["end_angle"]) % 360, (data["end_angle"] - angle) % 360)
        if start_dist < min_dist:
            min_dist, nearest_error = start_dist, data["start_error"]
        if end_dist < min_dist:
            min_dist, nearest_error = end_dist, data["end_error"]
    return nearest_error


def apply_errors_py(curve_points, error_data):
    angles = (np.degrees(np.arctan2(curve_points[:, 1], curve_points[:, 0])) + 360) % 360
    t = np.roll(curve_points, -1, axis=0) - np.roll(curve_points, 1, axis=0)
    t = t / np.linalg.norm(t, axis=1)[:, np.newaxis]
    normals = np.column_stack((-t[:, 1], t[:, 0]))
    corrected = np.copy(curve_points)
    angle_error = np.zeros((len(curve_points), 2))
    for i, (point, angle) in enumerate(zip(curve_points, angles)):
        error = error_at_angle_py(angle, error_data)
        corrected[i] = point + error * normals[i]
        angle_error[i] = [angle, error]
    return corrected, angle_error


def main():
    pts = contour(100_000)
    data = ranges()
    ours, ref = fn.apply_errors_to_curve(pts, data), apply_errors_py(pts, data)
    assert np.allclose(ours[0], ref[0], rtol=0, atol=1e-9) and np.allclose(ours[1], ref[1], rtol=0, atol=1e-9)
    native = best_ms(lambda: fn.apply_errors_to_curve(pts, data))
    loop = best_ms(lambda: apply_errors_py(pts, data), repeat=2)
    print("apply_errors_to_curve, 100,000 rows, 36 ranges")
    print(f"  native {native:9.2f} ms   Python loop {loop:9.2f} ms   {loop / native:7.1f}x (target >= 50x)")

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "errors.txt")
        with open(path, "w", encoding="utf-8") as f:
            for r in data:
                f.write(f"A,{r['start_angle']},{r['end_angle']}\n{r['start_error']},{r['end_error']}\n")
        shape = contour(3_600)
        spent = {"scipy": 0.0}
        splprep, splev = fn.splprep, fn.splev

        def timed(f):
            def call(*args, **kwargs):
                t0 = time.perf_counter()
                try:
                    return f(*args, **kwargs)
                finally:
                    spent["scipy"] += time.perf_counter() - t0
            return call

        fn.splprep, fn.splev = timed(splprep), timed(splev)
        try:
            best_total, best_scipy = float("inf"), 0.0
            for _ in range(7):
                spent["scipy"] = 0.0
                t0 = time.perf_counter()
                fn.process_curve_with_errors(shape, path)
                total = time.perf_counter() - t0
                if total < best_total:
                    best_total, best_scipy = total, spent["scipy"]
        finally:
            fn.splprep, fn.splev = splprep, splev
        rest = best_total - best_scipy
        print("process_curve_with_errors, 3,600 points")
        print(f"  total {best_total * 1e3:8.2f} ms   scipy {best_scipy * 1e3:8.2f} ms   rest {rest * 1e3:8.2f} ms"
              f"   rest/scipy {rest / best_scipy:5.2f} (target <= 0.33)")


if __name__ == "__main__":
    main()
