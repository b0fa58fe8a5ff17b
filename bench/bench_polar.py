"""Timings of the polar conversions and point transforms against numpy renderings of the same
steps, at 100 elements (where the call cost counts: the deviation curves convert hundreds of
small arrays) and at 1,000,000.

Run after installing the package: python bench/bench_polar.py
Each figure is the best of several runs. Targets (speed-up over numpy): at 100 elements every
operation at least 2x; at 1,000,000 rows rotate_and_translate at least 10x, polar_to_cartesian
at least 1.5x, cartesian_to_polar and calculate_distances_and_angles at least 1x.
"""
import numpy as np

from timers import best_per_call, print_load, test_support

import library.function as fn

references = test_support("references")

TARGETS = {
    100: {"polar_to_cartesian": 2, "cartesian_to_polar": 2, "rotate_and_translate": 2, "calculate_distances_and_angles": 2},
    1_000_000: {"polar_to_cartesian": 1.5, "cartesian_to_polar": 1, "rotate_and_translate": 10,
                "calculate_distances_and_angles": 1},
}


def fmt(seconds):
    return f"{seconds * 1e6:10.1f} us" if seconds < 1e-3 else f"{seconds * 1e3:10.2f} ms"


def main():
    rng = np.random.default_rng(1)
    print_load()
    print(f"{'operation':34s}{'n':>10s}{'ours':>14s}{'numpy':>14s}{'speed-up':>10s}{'target':>8s}")
    for n, targets in TARGETS.items():
        angles = rng.uniform(0, 360, n)
        radii = rng.uniform(5, 50, n)
        x, y = rng.uniform(-50, 50, n), rng.uniform(-50, 50, n)
        pts = np.column_stack((x, y))
        cases = {
            "polar_to_cartesian": (lambda: fn.polar_to_cartesian(angles, radii, True, True),
                                   lambda: references.ref_polar_to_cartesian(angles, radii, True, True)),
            "cartesian_to_polar": (lambda: fn.cartesian_to_polar(x, y, True, True),
                                   lambda: references.ref_cartesian_to_polar(x, y, True, True)),
            "rotate_and_translate": (lambda: fn.rotate_and_translate(pts, 30.0, 5),
                                     lambda: references.ref_rotate_and_translate(pts, 30.0, 5)),
            "calculate_distances_and_angles": (lambda: fn.calculate_distances_and_angles(pts, 20.0),
                                               lambda: references.ref_distances_and_angles(pts, 20.0)),
        }
        for name, (ours, ref) in cases.items():
            t_ours, t_ref = best_per_call(ours), best_per_call(ref)
            speed = t_ref / t_ours
            flag = "" if speed >= targets[name] else "  below target"
            print(f"{name:34s}{n:>10,d}{fmt(t_ours):>14s}{fmt(t_ref):>14s}{speed:9.1f}x{targets[name]:7.1f}x{flag}")


if __name__ == "__main__":
    main()
