"""Timings of the conjugate cam profiles against the numpy renderings of their steps that the
tests check them against (references.py: the envelope vectorised over all steps, the dual arm
step by step).

Run after installing the package: python bench/bench_conjugate.py [rounds]
A 3,600-point cam contour and 360 rotation steps. Ours and numpy's are timed in turn, round
after round (41 unless given), so that the machine's load falls on both alike; the figures are
medians with the smallest and largest in brackets, in milliseconds, and the speed-up is numpy's
time over ours within each round. Targets: solve_conjugate_curve at least 3 times faster than
numpy, solve_dual_arm_conjugate_trace at least 5 times.
"""
import numpy as np

from timers import argument, interleaved_seconds, print_load, ratios, spread, test_support

import library.function as fn

references = test_support("references")


def fmt(values, scale=1e3, width=7, digits=2):
    median, low, high = spread([v * scale for v in values])
    return f"{median:{width}.{digits}f} [{low:.{digits}f}-{high:.{digits}f}]"


def main():
    rounds = argument(41)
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
    print_load()
    print(f"3,600 points, 360 steps, {rounds} rounds; medians [smallest-largest]")
    for name, target, ours, reference in cases:
        assert np.allclose(ours(), reference(), rtol=0, atol=1e-9)
        times = interleaved_seconds({"ours": ours, "numpy": reference}, rounds)
        speed = ratios(times["numpy"], times["ours"])
        verdict = "met" if spread(speed)[0] >= target else "NOT met"
        print(f"  {name:32s} native {fmt(times['ours'])} ms   numpy {fmt(times['numpy'])} ms   "
              f"speed-up {fmt(speed, 1, 5, 1)}x (target >= {target:.0f}x: {verdict})")


if __name__ == "__main__":
    main()
