"""Timings of the polar conversions and point transforms against numpy renderings of the same
steps, at 100 elements (where the call cost counts: the deviation curves convert hundreds of
small arrays) and at 1,000,000.

Run after installing the package: python bench/bench_polar.py
Each figure is the best of several runs. Targets (speed-up over numpy): at 100 elements every
operation at least 2x; at 1,000,000 rows rotate_and_translate at least 10x, polar_to_cartesian
at least 1.5x, cartesian_to_polar and calculate_distances_and_angles at least 1x.
"""
import os
import time

import numpy as np

import library.function as fn

TARGETS = {
    100: {"polar_to_cartesian": 2, "cartesian_to_polar": 2, "rotate_and_translate": 2, "calculate_distances_and_angles": 2},
    1_000_000: {"polar_to_cartesian": 1.5, "cartesian_to_polar": 1, "rotate_and_translate": 10,
                "calculate_distances_and_angles": 1},
}


def np_polar_to_cartesian(angles, radii, clockwise=False, use_degrees=False):
    angles = np.asarray(angles)
    if use_degrees:
        angles = np.radians(angles)
    if clockwise:
        angles = -angles
    return np.column_stack((radii * np.cos(angles), radii * np.sin(angles)))


def np_cartesian_to_polar(x, y, use_degrees=False, clockwise=False):
    x, y = np.asarray(x), np.asarray(y)
    r = np.sqrt(x**2 + y**2)
    theta = np.arctan2(y, x)
    if clockwise:
        theta = -theta
    theta = np.mod(theta, 2 * np.pi)
    if use_degrees:
        theta = np.degrees(theta)
    return theta, r


def np_rotate_and_translate(points, angle, translation_y=0, order="rotate_first"):
    a = np.radians(angle)
    matrix = np.array([[np.cos(a), -np.sin(a)], [np.sin(a), np.cos(a)]])
    shift = np.array([0, translation_y])
    if order == "rotate_first":
        return np.dot(points, matrix) + shift
    return np.dot(points + shift, matrix)


def np_distances_and_angles(points, reference_length, clockwise=False):
    d = np.sqrt(np.sum(points**2, axis=1)) - reference_length
    a = np.degrees(np.arctan2(points[:, 1], points[:, 0]))
    a = (-a + 360) % 360 if clockwise else (a + 360) % 360
    result = np.column_stack((a, d))
    i, j = np.argmax(d), np.argmin(d)
    return result[result[:, 0].argsort(kind="stable")], d[i], a[i], d[j], a[j]


def best_seconds(call, budget=1.0):
    call()
    t0 = time.perf_counter()
    call()
    once = max(time.perf_counter() - t0, 1e-7)
    number = max(1, int(0.02 / once))
    repeat = max(3, min(15, int(budget / (once * number))))
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        for _ in range(number):
            call()
        best = min(best, (time.perf_counter() - t0) / number)
    return best


def fmt(seconds):
    return f"{seconds * 1e6:10.1f} us" if seconds < 1e-3 else f"{seconds * 1e3:10.2f} ms"


def main():
    rng = np.random.default_rng(1)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"{'operation':34s}{'n':>10s}{'ours':>14s}{'numpy':>14s}{'speed-up':>10s}{'target':>8s}")
    for n, targets in TARGETS.items():
        angles = rng.uniform(0, 360, n)
        radii = rng.uniform(5, 50, n)
        x, y = rng.uniform(-50, 50, n), rng.uniform(-50, 50, n)
        pts = np.column_stack((x, y))
        cases = {
            "polar_to_cartesian": (lambda: fn.polar_to_cartesian(angles, radii, True, True),
                                   lambda: np_polar_to_cartesian(angles, radii, True, True)),
            "cartesian_to_polar": (lambda: fn.cartesian_to_polar(x, y, True, True),
                                   lambda: np_cartesian_to_polar(x, y, True, True)),
            "rotate_and_translate": (lambda: fn.rotate_and_translate(pts, 30.0, 5),
                                     lambda: np_rotate_and_translate(pts, 30.0, 5)),
            "calculate_distances_and_angles": (lambda: fn.calculate_distances_and_angles(pts, 20.0),
                                               lambda: np_distances_and_angles(pts, 20.0)),
        }
        for name, (ours, ref) in cases.items():
            t_ours, t_ref = best_seconds(ours), best_seconds(ref)
            speed = t_ref / t_ours
            flag = "" if speed >= targets[name] else "  below target"
            print(f"{name:34s}{n:>10,d}{fmt(t_ours):>14s}{fmt(t_ref):>14s}{speed:9.1f}x{targets[name]:7.1f}x{flag}")


if __name__ == "__main__":
    main()
