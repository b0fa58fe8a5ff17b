"""fit_arcs on 3,600-row closed wheel-centre paths of cams (a base circle, flanks and a nose,
offset by a 150 radius), next to the plain numpy scan that refits every candidate stretch.

Prints the median time per fit_arcs call, the plain scan's time for one call, the speed-up, and
whether both cut the path into the same pieces. The plain scan takes minutes on these paths;
--no-plain leaves it out.

Then how the time grows with the rows on clean cam paths at accuracy 1 (max_error 0.0001): the
tangent-arc cam and the 1,440-vertex polyline cam, each sampled by its path builder and made by
the contour road (the drawing offset, smoothed and resampled to the rows), at 3,600, 36,000 and
100,000 rows. The sizes are timed interleaved, round after round (small sizes in batches of about
100,000 rows); prints each size's median time per call with its range, and round by round the
ratios 36,000 / 3,600 (target: at most 12) and 100,000 / 36,000 (target: at most 3.5) as median
and range. --growth-rounds sets the rounds (0 leaves the section out).

Then dense noisy paths: a whole circle of radius 50 in 5,000 to 20,000 rows (0.016 to 0.063
apart) with normal radial noise of half, once and twice the bound 0.001, where the shortcuts that
serve clean paths prune little. Prints the time of one call (target: under 2 s for 20,000 rows),
the pieces and a digest of their rows, to compare builds; --noisy-rows picks the sizes.

    python bench/bench_fit_arcs.py [--rows 3600] [--repeat 21] [--no-plain] [--growth-rounds 9]
                                   [--noisy-rows 5000 20000]
"""
import hashlib
import os
import tempfile
import time

import numpy as np

from timers import interleaved_seconds, median_seconds, options, print_load, ratios, spread, test_support

import library.function as F

drawings = test_support("drawings")

PATHS = {
    "tangent-arc cam": drawings.tangent_arc_cam_path,
    "straight-flank cam": drawings.straight_flank_cam_path,
    "polydyne cam": drawings.polydyne_cam_path,
}


def same_pieces(points, fast, plain):
    arcs, intervals = fast
    plain_arcs, plain_intervals = plain
    rows = [(drawings.row_of(points, a["start_point_smoothed"]), drawings.row_of(points, a["end_point_smoothed"]))
            for a in arcs]
    return rows == [a["rows"] for a in plain_arcs] and np.array_equal(intervals, plain_intervals)


def noisy_circle(rows, sigma, seed=1, radius=50.0):
    """A whole circle about the origin with normal radial noise of deviation sigma."""
    rng = np.random.default_rng(seed)
    t = np.linspace(0, 2 * np.pi, rows, endpoint=False)
    r = radius + rng.normal(0, sigma, rows)
    return np.column_stack([r * np.cos(t), r * np.sin(t)])


def digest(points, result):
    """Short digest of the pieces: the rows of every arc and the end values of every straight piece."""
    arcs, intervals = result
    rows = [(drawings.row_of(points, a["start_point_smoothed"]), drawings.row_of(points, a["end_point_smoothed"]))
            for a in arcs]
    h = hashlib.sha256(repr(rows).encode() + np.ascontiguousarray(intervals).tobytes())
    return h.hexdigest()[:12]


GROWTH_ROWS = (3600, 36000, 100000)


def growth_paths(folder):
    """The clean cam paths of the growth section, by name: rows -> points."""
    cam = drawings.write_drawing(drawings.tangent_arc_cam(), os.path.join(folder, "cam.dxf"))
    polyline = drawings.write_polyline(drawings.polyline_cam(1440), os.path.join(folder, "polyline.dxf"))
    road = lambda filename: lambda rows: drawings.ground_path(filename, drawings.SEGMENT, rows=rows)
    return {
        "tangent-arc cam, path builder": drawings.tangent_arc_cam_path,
        "tangent-arc cam, contour road": road(cam),
        "1,440-vertex polyline cam, path builder": drawings.polyline_cam_path,
        "1,440-vertex polyline cam, contour road": road(polyline),
    }


def growth(rounds, max_error=0.0001):
    print()
    print_load()
    small, mid, large = GROWTH_ROWS
    print(f"{'clean cam path':<40} " + " ".join(f"{f'{rows:,} rows ms':>26}" for rows in GROWTH_ROWS)
          + f" {'36k / 3.6k (<= 12)':>22} {'100k / 36k (<= 3.5)':>22}")
    with tempfile.TemporaryDirectory() as folder:
        for name, make in growth_paths(folder).items():
            batch = {rows: max(1, round(100000 / rows)) for rows in GROWTH_ROWS}
            calls = {rows: (lambda p, b: lambda: [F.fit_arcs(p, max_error) for _ in range(b)])(make(rows), batch[rows])
                     for rows in GROWTH_ROWS}
            times = interleaved_seconds(calls, rounds)
            per_call = {rows: [t / batch[rows] for t in times[rows]] for rows in GROWTH_ROWS}
            line = f"{name:<40} "
            for rows in GROWTH_ROWS:
                median, low, high = spread([t * 1e3 for t in per_call[rows]])
                line += f" {median:>9.2f} ({low:>6.2f} - {high:>6.2f})"
            for slow, fast in ((mid, small), (large, mid)):
                median, low, high = spread(ratios(per_call[slow], per_call[fast]))
                line += f" {median:>7.2f} ({low:>5.2f} - {high:>5.2f})"
            print(line, flush=True)


def noisy(sizes, max_error=0.001):
    print(f"\n{'noisy circle':<20} {'sigma':>9} {'arcs':>5} {'lines':>5} {'fit_arcs s':>11}  digest")
    for rows in sizes:
        for share in (0.5, 1.0, 2.0):
            points = noisy_circle(rows, share * max_error)
            start = time.perf_counter()
            result = F.fit_arcs(points, max_error)
            took = time.perf_counter() - start
            print(f"{rows:>6} rows{'':<10} {share * max_error:>9g} {len(result[0]):>5} {len(result[1]):>5} "
                  f"{took:>11.3f}  {digest(points, result)}", flush=True)


def main():
    parser = options(__doc__)
    parser.add_argument("--rows", type=int, default=3600)
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--no-plain", action="store_true", help="time fit_arcs only")
    parser.add_argument("--growth-rounds", type=int, default=9)
    parser.add_argument("--noisy-rows", type=int, nargs="*", default=[5000, 10000, 20000])
    args = parser.parse_args()

    print(f"{'path':<20} {'max_error':>9} {'arcs':>5} {'lines':>5} {'fit_arcs ms':>12}"
          + ("" if args.no_plain else f" {'numpy scan s':>13} {'speed-up':>10}  same"))
    for name, make in PATHS.items():
        points = make(args.rows)
        for max_error in (0.0001, 0.001):
            result = F.fit_arcs(points, max_error)
            fast = median_seconds(lambda: F.fit_arcs(points, max_error), args.repeat)
            line = f"{name:<20} {max_error:>9g} {len(result[0]):>5} {len(result[1]):>5} {fast * 1e3:>12.3f}"
            if not args.no_plain:
                start = time.perf_counter()
                plain = drawings.plain_fit_arcs(points, max_error)
                slow = time.perf_counter() - start
                line += f" {slow:>13.1f} {slow / fast:>10,.0f}  {same_pieces(points, result, plain)}"
            print(line, flush=True)
    if args.growth_rounds:
        growth(args.growth_rounds)
    noisy(args.noisy_rows)


if __name__ == "__main__":
    main()
