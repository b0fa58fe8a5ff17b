"""Peak memory of the main program over a range of wheel diameters (library.wheelpass, points mode
with 3600 points and arc mode, 300 mm down in steps of 1 mm, "limited" diagnostic level, no
encryption) on the sample drawing and on the 1,440-vertex polyline cam.

Each run is a fresh process, whose peak resident set size (getrusage's ru_maxrss) is its peak:
the imports, the road and the program's writing. Per drawing and mode it reports the median peak
of one diameter and of 100 diameters over --repeat runs each, with their range, the size of the
program, and the growth from one diameter to 100. Target: 100 diameters within 30 MiB of one
diameter's peak.

With --baseline DIR the same runs are made with the installation of the package in DIR as well
(a folder holding the package folder `library`, for example a copy of site-packages/library from
an earlier revision), the two taking turns.

    python bench/bench_wheelpass_memory.py [--repeat 3] [--baseline DIR]
"""
import os
import statistics
import subprocess
import sys
import tempfile

from timers import options, print_load
from road_timing import IMPORT_FROM_ARGUMENT, road_drawings

RUN = IMPORT_FROM_ARGUMENT + r"""
import glob, os, resource, tempfile
import library.wheelpass as wp
dxf, mode, count = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with tempfile.TemporaryDirectory(prefix="bench_wheelpass_memory_") as out:
    wp.wheelpass(300.0, 300.0 - (count - 1), 0.0, 1.0, dxf, out, 0.01, 3600, "benchmark", "1", mode, 1, 0, False,
                 "limited")
    size = os.path.getsize(glob.glob(os.path.join(out, "*.SPF"))[0])
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, size)
"""

MiB = 1024 * 1024


def peak(installation, dxf, mode, count):
    """(peak resident bytes, program bytes) of one run in a fresh process."""
    done = subprocess.run([sys.executable, "-c", RUN, installation or "", dxf, str(mode), str(count)],
                          capture_output=True, text=True, cwd=os.path.dirname(os.path.abspath(__file__)))
    if done.returncode != 0:
        raise RuntimeError(done.stderr)
    rss, size = done.stdout.split()[-2:]
    return int(rss), int(size)


def main():
    parser = options(__doc__)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--baseline", help="folder holding the package `library` to compare with")
    args = parser.parse_args()
    print_load()
    installations = {"this installation": None}
    if args.baseline:
        installations["baseline"] = os.path.abspath(args.baseline)
    with tempfile.TemporaryDirectory(prefix="bench_wheelpass_memory_") as folder:
        for name, dxf in road_drawings(folder).items():
            for mode, mode_name in ((0, "points"), (1, "arc")):
                print(f"\n{name}, {mode_name} mode (median of {args.repeat} runs, range):")
                peaks = {(who, n): [] for who in installations for n in (1, 100)}
                sizes = {}
                for _ in range(args.repeat):
                    for n in (1, 100):
                        for who, installation in installations.items():
                            rss, sizes[n] = peak(installation, dxf, mode, n)
                            peaks[who, n].append(rss)
                for who in installations:
                    one, many = (statistics.median(peaks[who, n]) for n in (1, 100))
                    growth = many - one
                    verdict = "meets" if growth <= 30 * MiB else "MISSES"
                    print(f"  {who:<18} 1 diameter {one / MiB:7.1f} MiB ({min(peaks[who, 1]) / MiB:.1f} to "
                          f"{max(peaks[who, 1]) / MiB:.1f}), 100 diameters {many / MiB:7.1f} MiB "
                          f"({min(peaks[who, 100]) / MiB:.1f} to {max(peaks[who, 100]) / MiB:.1f}): "
                          f"{growth / MiB:+.1f} MiB ({verdict} the target 30 MiB)")
                print(f"  program: {sizes[1] / MiB:.2f} MiB for 1 diameter, {sizes[100] / MiB:.2f} MiB for 100")


if __name__ == "__main__":
    main()
