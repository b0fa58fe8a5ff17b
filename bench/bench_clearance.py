"""What a dense polyline cam costs one wheel diameter: the cam r = 40 + 6 cos t + 1.5 cos 2t drawn as
one closed LWPOLYLINE of 50,000 to 200,000 vertices, its coordinates written to 6 decimals (as many
exporters write them) and at full precision.

Rounded to 6 decimals, a dense contour turns back and forth at every few vertices, and a large
wheel bridges each of those tiny hollows: the clearance of the wheel-centre path measures its rows
against the contour about tens of thousands of them. Its cost must grow with the rows and the
contour's points alone.

Each drawing is read once (the reading is kept), then lobetrace runs a repeated diameter (300 mm
wheel, 0.8 dia_fix, points mode, 3,600 points, no diagnostic files) --repeat times; the time is
the process's CPU time of one diameter: the road alone. The drawings take turns round after round
so that a change in the machine's load falls on all of them alike. Per drawing it reports the
median and the smallest time over all rounds; then, round by round, the ratios the targets speak
of, and their medians. Targets: a repeated diameter of the 6-decimal cam at 200,000 vertices
within 2.5 times the same at 100,000, and within 1.5 times the full-precision cam at 200,000.

    python bench/bench_clearance.py [--sizes 50000,70000,100000,150000,200000] [--rounds 3]
        [--repeat 5]
"""
import math
import os
import statistics
import tempfile
import time

import numpy as np

from timers import options, print_load, test_support

import library.lobetrace as lt

drawings = test_support("drawings")

SERIES = {"6 decimals": 6, "full precision": None}


def cam(vertices, decimals):
    t = np.linspace(0, 2 * math.pi, vertices, endpoint=False)
    r = 40 + 6 * np.cos(t) + 1.5 * np.cos(2 * t)
    points = np.column_stack([r * np.cos(t), r * np.sin(t)])
    return points if decimals is None else np.round(points, decimals)


def diameters(dxf, out, repeat):
    """CPU seconds of each of `repeat` diameters after one that reads the drawing."""
    args = (dxf, out + os.sep, 0.01, 3600, 300.0, 0.8)
    lt.lobetrace(*args)
    times = []
    for _ in range(repeat):
        t0 = time.process_time()
        lt.lobetrace(*args)
        times.append(time.process_time() - t0)
    return times


def main():
    parser = options(__doc__)
    parser.add_argument("--sizes", default="50000,70000,100000,150000,200000")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    sizes = [int(v) for v in args.sizes.split(",") if v]
    print_load()
    with tempfile.TemporaryDirectory(prefix="bench_clearance_") as out:
        dxfs = {(series, n): drawings.write_polyline(cam(n, decimals), os.path.join(out, f"cam_{decimals}_{n}.dxf"))
                for series, decimals in SERIES.items() for n in sizes}
        keys = list(dxfs)
        times = {key: [] for key in keys}
        rounds = []  # per round: the median diameter of each drawing
        for r in range(args.rounds):
            medians = {}
            for key in keys if r % 2 == 0 else reversed(keys):
                spent = diameters(dxfs[key], out, args.repeat)
                times[key] += spent
                medians[key] = statistics.median(spent)
            rounds.append(medians)
    print(f"\nOne repeated diameter, CPU seconds ({args.rounds} rounds of {args.repeat}; median, smallest):")
    for series in SERIES:
        print(f"  {series}:")
        for n in sizes:
            spent = times[(series, n)]
            print(f"    {n:>7,} vertices  {statistics.median(spent):7.3f}  {min(spent):7.3f}")
    largest, half = max(sizes), max(sizes) // 2
    targets = [(f"6 decimals, {largest:,} over {half:,} vertices", ("6 decimals", largest), ("6 decimals", half), 2.5),
               (f"6 decimals over full precision, {largest:,} vertices", ("6 decimals", largest),
                ("full precision", largest), 1.5)]
    print("\nRatios, round by round (median):")
    for name, slow, fast, target in targets:
        if fast not in times:
            continue
        ratios = [m[slow] / m[fast] for m in rounds]
        middle = statistics.median(ratios)
        verdict = "meets" if middle <= target else "MISSES"
        print(f"  {name}: {' '.join(f'{v:.2f}' for v in ratios)}  median {middle:.2f} ({verdict} the target {target})")


if __name__ == "__main__":
    main()
