"""One wheel diameter from drawing to NC block (library.lobetrace), split into the time spent
inside ezdxf's read of the drawing and scipy's spline calls and the time spent in our own work.

For each drawing and each mode (points mode with 3600 points, arc mode with the default
accuracy), with no diagnostic files, it runs lobetrace repeatedly and reports per call: the
time of each step of the road (as lobetrace calls it), the time inside ezdxf.readfile and inside
scipy's UnivariateSpline, splprep and splev (their fits and their evaluations), and our own share
(everything else). Target: our own time at most a quarter of the time inside ezdxf and scipy.
While splev is scipy's own, smooth_curve evaluates the closed spline natively: that evaluation is
our own work.

With --baseline DIR it times whole diameters instead, against the installation of the package in
DIR (a folder holding the package folder `library`, for example a copy of site-packages/library
from an earlier revision), in two processes that take turns diameter by diameter, the one that
goes first alternating from round to round. Per drawing and mode it reports the median time of a
diameter in each process with the range of the middle 80 % of the rounds, and the median of the
paired ratios (this installation's time over the baseline's) with the same range. Target: at most
0.6 of the time before the native evaluation of the closed spline.

    python bench/bench_lobetrace.py [--repeat 15]
    python bench/bench_lobetrace.py --baseline DIR [--rounds 41]
"""
import os
import statistics
import tempfile
import time

import numpy as np

from timers import Clock, options, print_load
from road_timing import Worker, instrument, road_drawings, spread, take_turns

import library.lobetrace as lt


def measure(dxf, mode, repeat, out):
    clock = Clock()
    args = (dxf, out, 0.01, 3600, 300.0, 0.0, 0 if mode == "points" else 1, 1, 0)
    lt.lobetrace(*args)  # warm-up
    restore = instrument(clock)
    runs = []
    try:
        for _ in range(repeat):
            clock.reset()
            t0 = time.perf_counter()
            _, lines = lt.lobetrace(*args)
            total = time.perf_counter() - t0
            runs.append((total, dict(clock.spent), lines))
    finally:
        restore()
    return runs


def report(name, mode, runs):
    totals = [r[0] for r in runs]
    k = totals.index(statistics.median(totals)) if len(totals) % 2 else int(np.argsort(totals)[len(totals) // 2])
    total, spent, lines = runs[k]
    inside = spent.get("ezdxf", 0.0) + spent.get("scipy", 0.0)
    own = total - inside
    steps = sum(v for key, v in spent.items() if key.startswith("step "))
    print(f"\n{name}, {mode} mode: {total * 1e3:.2f} ms per diameter (median of {len(runs)}), {lines} motion lines")
    print(f"  {'ezdxf.readfile':<40}{spent.get('ezdxf', 0.0) * 1e3:>9.2f} ms")
    print(f"  {'scipy splines (fits and evaluations)':<40}{spent.get('scipy', 0.0) * 1e3:>9.2f} ms")
    print("  steps of the road (each including any ezdxf or scipy time inside it):")
    for key, v in spent.items():
        if key.startswith("step "):
            print(f"    {key[5:]:<38}{v * 1e3:>9.2f} ms")
    print(f"    {'block text and the rest':<38}{(total - steps) * 1e3:>9.2f} ms")
    share = own / inside if inside else float("inf")
    verdict = "meets" if share <= 0.25 else "MISSES"
    print(f"  own work {own * 1e3:.2f} ms against {inside * 1e3:.2f} ms inside ezdxf and scipy: "
          f"share {share:.3f} ({verdict} the target 0.25)")


def compare(baseline, rounds, out):
    new, old = Worker(None, out), Worker(os.path.abspath(baseline), out)
    print(f"this installation: {new.module}\nbaseline:          {old.module}")
    try:
        for name, dxf in road_drawings(out).items():
            for mode, mode_name in ((0, "points"), (1, "arc")):
                times_new, times_old = take_turns(new, old, dxf, mode, rounds)
                n_med, n_lo, n_hi = spread(times_new)
                o_med, o_lo, o_hi = spread(times_old)
                r_med, r_lo, r_hi = spread([a / b for a, b in zip(times_new, times_old)])
                verdict = "meets" if r_med <= 0.6 else "MISSES"
                print(f"\n{name}, {mode_name} mode ({rounds} rounds; median, middle 80 %):")
                print(f"  this installation {n_med * 1e3:8.2f} ms  ({n_lo * 1e3:.2f} to {n_hi * 1e3:.2f})")
                print(f"  baseline          {o_med * 1e3:8.2f} ms  ({o_lo * 1e3:.2f} to {o_hi * 1e3:.2f})")
                print(f"  ratio             {r_med:8.3f}     ({r_lo:.3f} to {r_hi:.3f}) ({verdict} the target 0.6)")
    finally:
        new.close()
        old.close()


def main():
    parser = options(__doc__)
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--baseline", help="folder holding the package `library` to time whole diameters against")
    parser.add_argument("--rounds", type=int, default=41)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_lobetrace_") as out:
        if args.baseline:
            print_load()
            compare(args.baseline, args.rounds, out)
            return
        for name, dxf in road_drawings(out).items():
            for mode in ("points", "arc"):
                report(name, mode, measure(dxf, mode, args.repeat, out))


if __name__ == "__main__":
    main()
