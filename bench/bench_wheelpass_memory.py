"""Peak memory of the main program against the number of wheel diameters (library.wheelpass, points
mode with 3600 points and arc mode, 300 mm down in steps of 1 mm, "limited" diagnostic level, no
encryption) on the sample drawing and on the 1,440-vertex polyline cam.

Each run is a fresh process, whose peak resident set size (getrusage's ru_maxrss) is its peak:
the imports, the road and the program's writing. Per drawing and mode, and for each number of
diameters (--counts, 1 first), it reports the median peak over --repeat runs with its range, the
growth over one diameter's peak, the peak of the Python heap (tracemalloc, in a run of its own, as
tracing costs memory of its own) and the size of the program. The program's text itself is held
until it is written (the head goes first and needs the last block's count), so the growth cannot
be smaller than the program; what the writing adds on top of it is what the target keeps small.
Target: 100 diameters within 15 MiB of one diameter's peak.

With --baseline DIR the same runs are made with the installation of the package in DIR as well
(a folder holding the package folder `library`, for example a copy of site-packages/library from
an earlier revision), the two taking turns.

    python bench/bench_wheelpass_memory.py [--repeat 3] [--counts 1,25,50,100] [--baseline DIR]
"""
import os
import statistics
import subprocess
import sys
import tempfile

from timers import options, print_load
from road_timing import IMPORT_FROM_ARGUMENT, road_drawings

RUN = IMPORT_FROM_ARGUMENT + r"""
import glob, os, resource, tempfile, tracemalloc
import library.wheelpass as wp
dxf, mode, count, traced = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "1"
if traced:
    tracemalloc.start()
with tempfile.TemporaryDirectory(prefix="bench_wheelpass_memory_") as out:
    wp.wheelpass(300.0, 300.0 - (count - 1), 0.0, 1.0, dxf, out, 0.01, 3600, "benchmark", "1", mode, 1, 0, False,
                 "limited")
    size = os.path.getsize(glob.glob(os.path.join(out, "*.SPF"))[0])
heap = tracemalloc.get_traced_memory()[1] if traced else 0
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, heap, size)
"""

MiB = 1024 * 1024
TARGET = 15 * MiB


def run(installation, dxf, mode, count, traced):
    """(peak resident bytes, peak Python heap bytes or 0, program bytes) of one run in a fresh process."""
    done = subprocess.run([sys.executable, "-c", RUN, installation or "", dxf, str(mode), str(count), str(int(traced))],
                          capture_output=True, text=True, cwd=os.path.dirname(os.path.abspath(__file__)))
    if done.returncode != 0:
        raise RuntimeError(done.stderr)
    rss, heap, size = done.stdout.split()[-3:]
    return int(rss), int(heap), int(size)


def measure(installations, dxf, mode, counts, repeat):
    """Per (installation, count): the resident peaks of `repeat` runs, the heap peak and the program size."""
    peaks = {(who, n): [] for who in installations for n in counts}
    heaps, sizes = {}, {}
    for _ in range(repeat):
        for n in counts:
            for who, installation in installations.items():
                rss, _, sizes[n] = run(installation, dxf, mode, n, False)
                peaks[who, n].append(rss)
    for n in counts:
        for who, installation in installations.items():
            heaps[who, n] = run(installation, dxf, mode, n, True)[1]
    return peaks, heaps, sizes


def report(installations, counts, peaks, heaps, sizes):
    first = counts[0]
    for who in installations:
        one = statistics.median(peaks[who, first])
        print(f"  {who}:")
        for n in counts:
            many = statistics.median(peaks[who, n])
            growth = many - one
            line = (f"    {n:3d} diameter{'s' if n != 1 else ' '} {many / MiB:7.1f} MiB "
                    f"({min(peaks[who, n]) / MiB:.1f} to {max(peaks[who, n]) / MiB:.1f}), {growth / MiB:+6.1f} MiB, "
                    f"Python heap {heaps[who, n] / MiB:6.1f} MiB, program {sizes[n] / MiB:6.2f} MiB")
            if n == 100 and first == 1:
                line += f" ({'meets' if growth <= TARGET else 'MISSES'} the target {TARGET / MiB:.0f} MiB)"
            print(line)


def main():
    parser = options(__doc__)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--counts", default="1,25,50,100", help="numbers of diameters, comma-separated")
    parser.add_argument("--baseline", help="folder holding the package `library` to compare with")
    args = parser.parse_args()
    counts = sorted({int(n) for n in args.counts.split(",")} | {1})
    print_load()
    installations = {"this installation": None}
    if args.baseline:
        installations["baseline"] = os.path.abspath(args.baseline)
    with tempfile.TemporaryDirectory(prefix="bench_wheelpass_memory_") as folder:
        for name, dxf in road_drawings(folder).items():
            for mode, mode_name in ((0, "points"), (1, "arc")):
                print(f"\n{name}, {mode_name} mode: peak resident (median of {args.repeat} runs, range), "
                      f"growth over 1 diameter, Python heap peak, program size")
                report(installations, counts, *measure(installations, dxf, mode, counts, args.repeat))


if __name__ == "__main__":
    main()
