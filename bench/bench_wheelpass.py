"""The main program over a range of wheel diameters (library.wheelpass) at the "limited" diagnostic
level without encryption.

First, the drawing read once per run: one run of 20 diameters (300 down to 281) against 20 runs of
one diameter each, in points mode (and arc mode on the sample), on the sample drawing and on a
100,000-vertex closed polyline cam. Every run faces a drawing it has not read (a copy of its own,
whose bytes differ by a leading comment), so that the 20-diameter run reads once and the
one-diameter runs read 20 times. The two are timed in turn, round after round (the one that goes
first alternating); the figure is the 20-diameter run's time over the 20 runs' time, per round.
Targets: at most 0.65 on the sample, at most 0.25 on the 100,000-vertex cam.

Then 100 wheel diameters (300 down to 201 in steps of 1) in arc mode and in points mode, on the
sample drawing and on a 1,440-vertex polyline cam, with ezdxf's readfile timed (a readfile put in
place of ezdxf's own, so the drawing is read for every diameter, as it was before the reader kept
it).

Per diameter it reports the time inside ezdxf's read of the drawing and inside scipy's spline
fits and evaluations (the floor of the road: the drawing is read and the splines are fitted once
per diameter), our own ground-path work, the fit (fit_arcs and the ordering of arcs and lines),
and the text (the blocks, the header and selector, writing and stripping the program); the first
diameter's arc report is timed apart. Targets: our own time at most a quarter of the time inside
ezdxf and scipy, in both modes; the arc-mode run at least 50 times as fast as the same road with
the plain scan of fit_arcs (tests/python/support/drawings.py). The plain road takes seconds per diameter:
it is timed on --plain-diameters diameters spread over the range and scaled to 100.

    python bench/bench_wheelpass.py [--rounds 5] [--big-rounds 3] [--read-once-only] [--plain-diameters 3] [--no-plain]
"""
import os
import tempfile
import time

import numpy as np

from timers import Clock, options, print_load, ratios, spread, test_support
from road_timing import SAMPLE, instrument, road_drawings

import library.function as fn
import library.lobetrace as lt
import library.wheelpass as wp

drawings = test_support("drawings")

GROUND_STEPS = ("load_dxf_curve", "sort_points", "redistribute_points_equally", "generate_contour_points",
                "smooth_curve", "ensure_x_axis_positive_y0")
FIT_STEPS = ("fit_arcs", "sort_arcs_and_lines")


def run_range(dxf, out, mode, dia_max, dia_min, step):
    wp.wheelpass(dia_max, dia_min, 0.0, step, dxf, out, 0.01, 3600, "benchmark", "1", mode, 1, 0, False, "limited")


def timed_run(dxf, out, mode):
    """One 100-diameter run with every timer in place; returns (total, spent)."""
    clock = Clock()
    restore = instrument(clock)
    saved_report = lt.plot_arcs_html
    lt.plot_arcs_html = clock.timed("report", saved_report)
    try:
        t0 = time.perf_counter()
        run_range(dxf, out, mode, 300.0, 201.0, 1.0)
        total = time.perf_counter() - t0
    finally:
        lt.plot_arcs_html = saved_report
        restore()
    return total, clock.spent


def plain_records(points, max_error):
    """The plain scan's arcs as the fitter's records, so the rest of the road runs unchanged."""
    arcs, intervals = drawings.plain_fit_arcs(points, max_error)
    records = []
    for a in arcs:
        i, j = a["rows"]
        centre = np.array(a["center"])

        def on_circle(p, centre=centre, r=a["radius"]):
            return centre + r * (p - centre) / np.hypot(*(p - centre))

        records.append(dict(center=tuple(centre), radius=a["radius"], start_point=on_circle(points[i]),
                            end_point=on_circle(points[j]), start_point_smoothed=points[i],
                            end_point_smoothed=points[j], start_angle=a["start_angle"], end_angle=a["end_angle"]))
    return records, intervals


def plain_road_per_diameter(dxf, out, diameters):
    """Seconds per diameter of the arc-mode road with the plain scan, over `diameters` spread from
    300 down to 201 (the first one writes the arc report, as in the real run)."""
    saved = fn.fit_arcs
    fn.fit_arcs = plain_records
    try:
        step = 99.0 / (diameters - 1) if diameters > 1 else 1.0
        t0 = time.perf_counter()
        run_range(dxf, out, 1, 300.0, 300.0 - step * (diameters - 1), step)
        return (time.perf_counter() - t0) / diameters
    finally:
        fn.fit_arcs = saved


def report(name, mode, total, spent):
    n = 100
    inside = spent.get("ezdxf", 0.0) + spent.get("scipy", 0.0)
    reports = spent.get("report", 0.0)
    ground = sum(spent.get("step " + s, 0.0) for s in GROUND_STEPS)
    fit = sum(spent.get("step " + s, 0.0) for s in FIT_STEPS)
    own_ground = ground - inside
    text = total - reports - ground - fit
    own = total - reports - inside
    share = own / inside
    print(f"\n{name}, {'arc' if mode else 'points'} mode: {total:.2f} s for 100 diameters"
          f" ({(total - reports) / n * 1e3:.2f} ms per diameter without the first diameter's report,"
          f" report {reports * 1e3:.0f} ms)")
    for label, value in (("ezdxf.readfile", spent.get("ezdxf", 0.0)), ("scipy splines", spent.get("scipy", 0.0)),
                         ("our ground-path work", own_ground), ("fit and ordering", fit),
                         ("text: blocks, head, write, strip", text)):
        print(f"  {label:<36}{value / n * 1e3:>9.3f} ms per diameter")
    print(f"  own work against ezdxf and scipy: share {share:.3f} "
          f"({'meets' if share <= 0.25 else 'MISSES'} the target 0.25)")
    return total


# ---------------------------------------------------------------- the drawing read once per run

READ_ONCE_DIAMETERS = 20
READ_ONCE_TARGETS = {"sample tangent-arc cam": 0.65, "100,000-vertex polyline cam": 0.25}


class FreshCopies:
    """Copies of a drawing that no run has read: the same drawing, each copy's bytes made its own
    by a leading comment, under a name of its own."""

    def __init__(self, dxf, folder):
        with open(dxf, "rb") as fh:
            self.data = fh.read()
        self.folder, self.count = folder, 0

    def next(self):
        self.count += 1
        path = os.path.join(self.folder, f"copy{self.count}.dxf")
        with open(path, "wb") as fh:
            fh.write(b"999\ncopy %d\n" % self.count + self.data)
        return path


def read_once_round(copies, out, mode, order):
    """One round: the 20-diameter run and the 20 one-diameter runs, in `order`; their seconds."""
    one_run = copies.next()
    alone = [copies.next() for _ in range(READ_ONCE_DIAMETERS)]
    last = 300.0 - (READ_ONCE_DIAMETERS - 1)

    def whole():
        run_range(one_run, out, mode, 300.0, last, 1.0)

    def separate():
        for k, dxf in enumerate(alone):
            run_range(dxf, out, mode, 300.0 - k, 300.0 - k, 1.0)

    times = {}
    for name in order:
        t0 = time.perf_counter()
        (whole if name == "whole" else separate)()
        times[name] = time.perf_counter() - t0
    for path in [one_run] + alone:
        os.remove(path)
    return times


def read_once(name, dxf, out, mode, rounds):
    copies = FreshCopies(dxf, out)
    read_once_round(copies, out, mode, ("whole",))  # warm-up
    whole, separate = [], []
    for r in range(rounds):
        times = read_once_round(copies, out, mode, ("whole", "separate") if r % 2 == 0 else ("separate", "whole"))
        whole.append(times["whole"])
        separate.append(times["separate"])
    share, low, high = spread(ratios(whole, separate))
    target = READ_ONCE_TARGETS[name]
    print(f"  {name}, {'arc' if mode else 'points'} mode: {READ_ONCE_DIAMETERS} diameters in one run "
          f"{spread(whole)[0]:.2f} s, in {READ_ONCE_DIAMETERS} runs {spread(separate)[0]:.2f} s: "
          f"{share:.3f} [{low:.3f}-{high:.3f}] of the separate runs "
          f"({'meets' if share <= target else 'MISSES'} the target {target})", flush=True)


def read_once_report(out, rounds, big_rounds):
    print_load()
    print(f"The drawing read once per run: one run of {READ_ONCE_DIAMETERS} diameters against "
          f"{READ_ONCE_DIAMETERS} one-diameter runs, each on a drawing it has not read; medians "
          "[smallest-largest] over the rounds")
    big = drawings.write_polyline(drawings.polyline_cam(100_000), os.path.join(out, "polyline_100000.dxf"))
    for mode in (0, 1):
        read_once("sample tangent-arc cam", SAMPLE, out, mode, rounds)
    read_once("100,000-vertex polyline cam", big, out, 0, big_rounds)


def main():
    parser = options(__doc__)
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the read-once figures on the sample")
    parser.add_argument("--big-rounds", type=int, default=3,
                        help="rounds of the read-once figures on the 100,000-vertex cam")
    parser.add_argument("--read-once-only", action="store_true", help="only the read-once figures")
    parser.add_argument("--plain-diameters", type=int, default=3)
    parser.add_argument("--no-plain", action="store_true", help="leave out the plain-scan road")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_wheelpass_") as out:
        read_once_report(out, args.rounds, args.big_rounds)
        if args.read_once_only:
            return
        print()
        cams = road_drawings(out)
        run_range(SAMPLE, out, 1, 300.0, 300.0, 1.0)  # warm-up: imports, first plotly page
        for name, dxf in cams.items():
            arc_total = None
            for mode in (1, 0):
                total, spent = timed_run(dxf, out, mode)
                t = report(name, mode, total, spent)
                if mode:
                    arc_total = t
            if not args.no_plain:
                per = plain_road_per_diameter(dxf, out, args.plain_diameters)
                plain_total = per * 100
                ratio = plain_total / arc_total
                print(f"  arc mode with the plain scan: {per:.2f} s per diameter over {args.plain_diameters}"
                      f" diameters, about {plain_total:.0f} s for 100: {ratio:.0f} times the run above "
                      f"({'meets' if ratio >= 50 else 'MISSES'} the target 50)")


if __name__ == "__main__":
    main()
