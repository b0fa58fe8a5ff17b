"""The contour road on cams whose wheel-centre path turns tightly: each stage against the exact
path, the blocks replayed as a controller reads them, and the time per diameter.

Two drawings: the tangent-arc cam with a nose of radius 0.5 (wheels of 300 and 100), whose path
turns by 0.2 rad between offset samples 0.1 mm apart on the contour, and the cam with concave
flanks of radius 45 (wheels of 86, 88 and 89), whose path has concave corners of radius 1.6, 0.6
and 0.1; dia_fix 0.8, segment_length 0.01. For each it prints, in micrometres, how far inside (-)
or outside (+) the exact wheel-centre path lie: the offset samples as generate_contour_points first
gives them and as smooth_curve gets them, the smoothed path, the resampled rows and the straight
lines between them, the +X crossing, the final rows; the points-mode moves at their points and
between them (straight in X and C; goal 0.5 at the points) with 3,600 points and, for the concave
cam, 36,000; the arc-mode moves at accuracy 1 and 10 (goal 2 x max_error + 1); and the median time
of one diameter in both modes.

    python bench/bench_tight_turns.py [--repeat 5]
"""
import math
import os
import tempfile

import numpy as np

from timers import median_ms, options, test_support

import library.lobetrace as lt

cams = test_support("drawings")

SEGMENT, FIX = 0.01, 0.8


def span(values):
    return f"{np.min(values) * 1e3:+8.3f} .. {np.max(values) * 1e3:+8.3f}"


def recorded(dxf, out, wheel, mode, accuracy=1, points=3600):
    """The block of one diameter and what the road asked of library.function on the way."""
    libs = cams.Recorder()
    saved, lt.libs = lt.libs, libs
    try:
        block, _ = lt.lobetrace(dxf, out, SEGMENT, points, wheel, FIX, mode, accuracy, 0)
    finally:
        lt.libs = saved
    return block, libs


def polar_error(arcs, radius, x, c, first):
    """Radius of the moves less the exact path's radius at their angles (clockwise degrees)."""
    exact = cams.exact_radius([a.grown(radius) for a in arcs], -np.radians(c))
    return x + first - exact


def stages(arcs, dxf, out, wheel, points):
    radius = (wheel + FIX) / 2
    off = lambda pts: cams.distance_from(arcs, pts) - radius  # noqa: E731
    block, libs = recorded(dxf, out, wheel, 0, points=points)
    first = libs.result_of("generate_contour_points")
    (used, *_), _ = libs.args_of("smooth_curve")
    rows = libs.result_of("redistribute_points_equally", 1)
    final = libs.result_of("sort_points", 1)[0]
    lines = [(f"offset samples, first run ({len(first)})", off(first)),
             (f"offset samples used ({len(used)})", off(used)),
             ("smoothed path", off(libs.result_of("smooth_curve"))),
             (f"resampled rows ({len(rows)})", off(rows)),
             ("  straight between them", off((rows[:-1] + rows[1:]) / 2))]
    (given, *_), _ = libs.args_of("ensure_x_axis_positive_y0")
    crossing = libs.result_of("ensure_x_axis_positive_y0")
    if crossing is not given:
        lines.append(("+X crossing", off(crossing[:1])))
    lines.append(("final rows", off(final)))
    x, c = cams.axis_values(block.split("\n"))
    r0 = math.hypot(*final[0])
    lines.append((f"points mode ({points}), at the points", polar_error(arcs, radius, x, c, r0)))
    lines.append((f"points mode ({points}), between them", polar_error(arcs, radius, *cams.replay_points(block), r0)))
    return lines


def report(name, arcs, dxf, out, wheel, repeat, points=(3600,)):
    radius = (wheel + FIX) / 2
    print(f"\n{name}, wheel {wheel:g} (+{FIX}): um from the exact path")
    for count in points:
        lines = stages(arcs, dxf, out, wheel, count)
        for label, values in lines if count == points[0] else lines[-2:]:  # more points: the moves only
            print(f"  {label:<40}{span(values)}")
    for accuracy in (1, 10):
        block, libs = recorded(dxf, out, wheel, 1, accuracy)
        (given, *_), _ = libs.args_of("ensure_x_axis_positive_y0")
        added = len(given) - len(libs.result_of("redistribute_points_equally", 1))
        moves = sum(1 for line in block.split("\n") if cams.MOVE.match(line))
        error = cams.distance_from(arcs, cams.replay(block, step=0.002)) - radius
        goal = (2 * 0.0001 * accuracy + 0.001) * 1e3
        print(f"  {f'arc mode, accuracy {accuracy}':<40}{span(error)}  "
              f"(goal {goal:.1f}; {moves} moves, {added} rows added)")
    one = lambda mode: lt.lobetrace(dxf, out, SEGMENT, 3600, wheel, FIX, mode, 1, 0)  # noqa: E731
    times = [median_ms(lambda: one(mode), repeat) for mode in (0, 1)]
    print(f"  time per diameter: points mode {times[0]:.1f} ms, arc mode {times[1]:.1f} ms (median of {repeat})")


def main():
    parser = options(__doc__)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_tight_turns_") as out:
        nose = cams.tangent_arc_cam(nose=0.5)
        dxf = cams.write_drawing(nose, os.path.join(out, "nose.dxf"))
        for wheel in (300.0, 100.0):
            report("Tangent-arc cam with a 0.5 mm nose", nose, dxf, out, wheel, args.repeat)
        concave = cams.concave_flank_cam()
        dxf = cams.write_drawing(concave, os.path.join(out, "concave.dxf"))
        for wheel in (86.0, 88.0, 89.0):
            report("Cam with concave flanks of radius 45", concave, dxf, out, wheel, args.repeat, points=(3600, 36000))


if __name__ == "__main__":
    main()
