"""The main program over 100 wheel diameters (library.wheelpass, 300 down to 201 in steps of 1) in
arc mode and in points mode, on the sample drawing and on a 1,440-vertex polyline cam, at the
"limited" diagnostic level without encryption.

Per diameter it reports the time inside ezdxf's read of the drawing and inside scipy's spline
fits and evaluations (the floor of the road: the drawing is read and the splines are fitted once
per diameter), our own ground-path work, the fit (fit_arcs and the ordering of arcs and lines),
and the text (the blocks, the header and selector, writing and stripping the program); the first
diameter's arc report is timed apart. Targets: our own time at most a quarter of the time inside
ezdxf and scipy, in both modes; the arc-mode run at least 50 times as fast as the same road with
the plain scan of fit_arcs (tests/python/support/drawings.py). The plain road takes seconds per diameter:
it is timed on --plain-diameters diameters spread over the range and scaled to 100.

    python bench/bench_wheelpass.py [--plain-diameters 3] [--no-plain]
"""
import tempfile
import time

import numpy as np

from timers import Clock, options, test_support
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


def main():
    parser = options(__doc__)
    parser.add_argument("--plain-diameters", type=int, default=3)
    parser.add_argument("--no-plain", action="store_true", help="leave out the plain-scan road")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_wheelpass_") as out:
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
