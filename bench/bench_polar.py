"""Timings of the polar conversions and point transforms against numpy renderings of the same
steps, at 100 elements (where the call cost counts: the deviation curves convert hundreds of
small arrays) and at 1,000,000.

Run after installing the package: python bench/bench_polar.py [rounds]
Ours and numpy's are timed in turn, round after round (21 unless given; at 100 elements each
time is the mean of a batch of calls), so that the machine's load falls on both alike. Figures
are medians with the smallest and largest in brackets; the speed-up is numpy's time over ours
within each round. calculate_distances_and_angles is measured against two numpy renderings:
the tests' one, whose stable sort keeps rows of equal angles in input order as ours does, and
the same steps with numpy's default sort. Targets (speed-up over numpy): at 100 elements every
operation at least 2x; at 1,000,000 rows rotate_and_translate at least 10x, polar_to_cartesian
at least 1.5x, cartesian_to_polar at least 1x, calculate_distances_and_angles at least 2x
(against the default sort, the faster of the two renderings).

The distance table is then measured at every size from 1,000 to 1,000,000 rows against the
numpy rendering with the default sort, in wall time and in CPU time of the process (threads
count in it): target at least 1x in both at every size.
"""
import time

import numpy as np

from timers import argument, interleaved_seconds, print_load, ratios, spread, test_support

import library.function as fn

references = test_support("references")

TARGETS = {
    100: {"polar_to_cartesian": 2, "cartesian_to_polar": 2, "rotate_and_translate": 2, "calculate_distances_and_angles": 2},
    1_000_000: {"polar_to_cartesian": 1.5, "cartesian_to_polar": 1, "rotate_and_translate": 10,
                "calculate_distances_and_angles": 2},
}
BATCH = {100: 200, 1_000_000: 1}


def fmt_time(values):
    median, low, high = spread(values)
    if median < 1e-3:
        return f"{median * 1e6:8.1f} [{low * 1e6:.1f}-{high * 1e6:.1f}] us"
    return f"{median * 1e3:8.2f} [{low * 1e3:.2f}-{high * 1e3:.2f}] ms"


def main():
    rounds = argument(21)
    rng = np.random.default_rng(1)
    print_load()
    print(f"{rounds} rounds; medians [smallest-largest]")
    print(f"{'operation':44s}{'n':>10s}  {'ours':>26s}  {'numpy':>26s}  {'speed-up':>20s}{'target':>8s}")
    for n, targets in TARGETS.items():
        angles = rng.uniform(0, 360, n)
        radii = rng.uniform(5, 50, n)
        x, y = rng.uniform(-50, 50, n), rng.uniform(-50, 50, n)
        pts = np.column_stack((x, y))
        cases = [
            ("polar_to_cartesian", "polar_to_cartesian", lambda: fn.polar_to_cartesian(angles, radii, True, True),
             lambda: references.ref_polar_to_cartesian(angles, radii, True, True)),
            ("cartesian_to_polar", "cartesian_to_polar", lambda: fn.cartesian_to_polar(x, y, True, True),
             lambda: references.ref_cartesian_to_polar(x, y, True, True)),
            ("rotate_and_translate", "rotate_and_translate", lambda: fn.rotate_and_translate(pts, 30.0, 5),
             lambda: references.ref_rotate_and_translate(pts, 30.0, 5)),
            ("calculate_distances_and_angles (stable)", "calculate_distances_and_angles",
             lambda: fn.calculate_distances_and_angles(pts, 20.0), lambda: references.ref_distances_and_angles(pts, 20.0)),
            ("calculate_distances_and_angles (default)", "calculate_distances_and_angles",
             lambda: fn.calculate_distances_and_angles(pts, 20.0),
             lambda: references.ref_distances_and_angles(pts, 20.0, kind=None)),
        ]
        for label, name, ours, ref in cases:
            times = interleaved_seconds({"ours": ours, "numpy": ref}, rounds, BATCH[n])
            speed = ratios(times["numpy"], times["ours"])
            median, low, high = spread(speed)
            target = targets[name]
            flag = "" if median >= target else "  below target"
            print(f"{label:44s}{n:>10,d}  {fmt_time(times['ours']):>26s}  {fmt_time(times['numpy']):>26s}  "
                  f"{median:6.1f}x [{low:.1f}-{high:.1f}]{target:7.1f}x{flag}")


TABLE_SIZES = (1_000, 3_000, 10_000, 30_000, 100_000, 300_000, 1_000_000)


def interleaved_wall_and_cpu(calls, rounds, number):
    """As interleaved_seconds, with the process's CPU time of each round beside its wall time:
    name -> (wall times, CPU times), each the mean over `number` calls."""
    names = list(calls)
    for name in names:
        calls[name]()
    wall = {name: [] for name in names}
    cpu = {name: [] for name in names}
    for r in range(rounds):
        for name in names if r % 2 == 0 else reversed(names):
            call = calls[name]
            w0, c0 = time.perf_counter(), time.process_time()
            for _ in range(number):
                call()
            cpu[name].append((time.process_time() - c0) / number)
            wall[name].append((time.perf_counter() - w0) / number)
    return {name: (wall[name], cpu[name]) for name in names}


def distance_table_sweep(rounds):
    rng = np.random.default_rng(2)
    print(f"\ncalculate_distances_and_angles against numpy (default sort), {rounds} rounds; wall and CPU time,"
          f" medians [smallest-largest]")
    print(f"{'n':>10s}  {'ours wall':>12s}  {'ours CPU':>12s}  {'numpy wall':>12s}  {'numpy CPU':>12s}  "
          f"{'wall speed-up':>20s}  {'CPU speed-up':>20s}  target 1x")
    for n in TABLE_SIZES:
        pts = rng.uniform(-50, 50, (n, 2))
        number = max(1, 20_000 // n)
        times = interleaved_wall_and_cpu({"ours": lambda: fn.calculate_distances_and_angles(pts, 20.0),
                                          "numpy": lambda: references.ref_distances_and_angles(pts, 20.0, kind=None)},
                                         rounds, number)
        (ours_wall, ours_cpu), (np_wall, np_cpu) = times["ours"], times["numpy"]
        wall_speed, cpu_speed = spread(ratios(np_wall, ours_wall)), spread(ratios(np_cpu, ours_cpu))
        flag = "" if min(wall_speed[0], cpu_speed[0]) >= 1 else "  below target"
        print(f"{n:>10,d}  {spread(ours_wall)[0] * 1e3:9.3f} ms  {spread(ours_cpu)[0] * 1e3:9.3f} ms  "
              f"{spread(np_wall)[0] * 1e3:9.3f} ms  {spread(np_cpu)[0] * 1e3:9.3f} ms  "
              f"{wall_speed[0]:6.2f}x [{wall_speed[1]:.2f}-{wall_speed[2]:.2f}]  "
              f"{cpu_speed[0]:6.2f}x [{cpu_speed[1]:.2f}-{cpu_speed[2]:.2f}]{flag}", flush=True)


if __name__ == "__main__":
    main()
    distance_table_sweep(argument(21))
