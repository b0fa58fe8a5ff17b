"""fit_arcs on 3,600-row closed wheel-centre paths of cams (a base circle, flanks and a nose,
offset by a 150 radius), next to the plain numpy scan that refits every candidate stretch.

Prints the median time per fit_arcs call, the plain scan's time for one call, the speed-up, and
whether both cut the path into the same pieces. The plain scan takes minutes on these paths;
--no-plain leaves it out.

    python bench/bench_fit_arcs.py [--rows 3600] [--repeat 21] [--no-plain]
"""
import argparse
import os
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

import library.function as F  # noqa: E402
from drawings import plain_fit_arcs, polydyne_cam_path, row_of, straight_flank_cam_path, tangent_arc_cam_path  # noqa: E402

PATHS = {
    "tangent-arc cam": tangent_arc_cam_path,
    "straight-flank cam": straight_flank_cam_path,
    "polydyne cam": polydyne_cam_path,
}


def same_pieces(points, fast, plain):
    arcs, intervals = fast
    plain_arcs, plain_intervals = plain
    rows = [(row_of(points, a["start_point_smoothed"]), row_of(points, a["end_point_smoothed"])) for a in arcs]
    return rows == [a["rows"] for a in plain_arcs] and np.array_equal(intervals, plain_intervals)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=3600)
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--no-plain", action="store_true", help="time fit_arcs only")
    args = parser.parse_args()

    print(f"{'path':<20} {'max_error':>9} {'arcs':>5} {'lines':>5} {'fit_arcs ms':>12}"
          + ("" if args.no_plain else f" {'numpy scan s':>13} {'speed-up':>10}  same"))
    for name, make in PATHS.items():
        points = make(args.rows)
        for max_error in (0.0001, 0.001):
            result = F.fit_arcs(points, max_error)
            times = []
            for _ in range(args.repeat):
                start = time.perf_counter()
                F.fit_arcs(points, max_error)
                times.append(time.perf_counter() - start)
            fast = statistics.median(times)
            line = f"{name:<20} {max_error:>9g} {len(result[0]):>5} {len(result[1]):>5} {fast * 1e3:>12.3f}"
            if not args.no_plain:
                start = time.perf_counter()
                plain = plain_fit_arcs(points, max_error)
                slow = time.perf_counter() - start
                line += f" {slow:>13.1f} {slow / fast:>10,.0f}  {same_pieces(points, result, plain)}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
