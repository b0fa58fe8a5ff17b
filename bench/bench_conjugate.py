"""Timings of the conjugate cam profiles against a plain numpy rendering of the same steps.

Run after installing the package: python bench/bench_conjugate.py
A 3,600-point cam contour and 360 rotation steps; figures are the best of a few runs, in
milliseconds. Targets: solve_conjugate_curve at least 3 times faster than numpy,
solve_dual_arm_conjugate_trace at least 5 times.
"""
import numpy as np

from timers import best_ms, test_support

import library.function as fn

references = test_support("references")


def main():
    c1 = references.lobed_cam()
    cases = [
        ("solve_conjugate_curve, O right", 3.0, lambda: fn.solve_conjugate_curve(c1, (55.0, -5.0), 25),
         lambda: references.reference_conjugate(c1, (55.0, -5.0), 25)),
        ("solve_conjugate_curve, O left", 3.0, lambda: fn.solve_conjugate_curve(c1, (-60.0, 10.0), 25),
         lambda: references.reference_conjugate(c1, (-60.0, 10.0), 25)),
        ("solve_dual_arm_conjugate_trace", 5.0,
         lambda: fn.solve_dual_arm_conjugate_trace(c1, (-45.0, 5.0), 30.0, 25.0, 25),
         lambda: references.reference_dual_arm(c1, (-45.0, 5.0), 30.0, 25.0, 25)),
    ]
    print("3,600 points, 360 steps")
    for name, target, ours, reference in cases:
        assert np.allclose(ours(), reference(), rtol=0, atol=1e-9)
        native, numpy_ms = best_ms(ours), best_ms(reference, repeat=3)
        print(f"  {name:34s} native {native:8.2f} ms   numpy {numpy_ms:8.2f} ms   "
              f"{numpy_ms / native:6.1f}x (target >= {target:.0f}x)")


if __name__ == "__main__":
    main()
