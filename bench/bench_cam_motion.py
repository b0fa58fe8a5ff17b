"""calculate_velocity_acceleration, calculate_lift and calculate_curvature_and_angle next to
vectorised numpy renderings of the same steps (argsort, differences, scipy's cumulative
trapezoid, convolve in mode "same", arctan2 and the curvature formulas), in the same run.

Targets, on ascending tables of 3,600 and 100,000 rows: velocity and acceleration at least 2
times faster than numpy, lift at least 3 times; curvature at 100,000 points at least 2 times.
Shuffled tables are reported beside them. Each figure is the median of --repeat runs.

    python bench/bench_cam_motion.py [--repeat 31]
"""
import numpy as np

from timers import median_ms, options, test_support

import library.function as F

references = test_support("references")


def np_differences(q, dt):
    d = np.empty_like(q)
    d[1:-1] = (q[2:] - q[:-2]) / (dt[1:] + dt[:-1])
    d[0] = (q[1] - q[0]) / dt[0]
    d[-1] = (q[-1] - q[-2]) / dt[-1]
    return d


def np_velocity_acceleration(data, speed=1):
    data = np.asarray(data)
    order = np.argsort(data[:, 0])
    angles, heights = data[order, 0], data[order, 1]
    dt = np.diff(angles) / (360 * speed)
    velocity = np_differences(heights, dt)
    acceleration = np_differences(velocity, dt)
    return np.column_stack((angles, references.smooth(velocity), references.smooth(acceleration)))


def np_curvature(points, x0=0, y0=0, clockwise=False):
    points = np.asarray(points)
    angles = np.degrees(np.arctan2(points[:, 1] - y0, points[:, 0] - x0))
    if clockwise:
        angles = -angles
    angles = angles % 360
    d1 = points[1:-1] - points[:-2]
    d2 = points[2:] - points[1:-1]
    dx, dy = (d1[:, 0] + d2[:, 0]) / 2, (d1[:, 1] + d2[:, 1]) / 2
    ddx, ddy = d2[:, 0] - d1[:, 0], d2[:, 1] - d1[:, 1]
    numerator = np.abs(dx * ddy - dy * ddx)
    denominator = (dx**2 + dy**2) ** 1.5
    with np.errstate(divide="ignore", invalid="ignore"):
        curvature = numerator / denominator
        inner = np.where((np.abs(dx) < 1e-10) & (np.abs(dy) < 1e-10) | (denominator < 1e-10) | (curvature < 1e-10),
                         np.inf, 1 / curvature)
    radii = np.empty(len(points))
    radii[1:-1] = inner
    radii[0], radii[-1] = inner[0], inner[-1]
    return np.column_stack((angles, radii))


def lift_table(n, rng, shuffled):
    angles = np.linspace(0, 360, n, endpoint=False)
    table = np.column_stack((angles, 36 + 5 * np.sin(np.radians(angles)) + rng.normal(0, 0.01, n)))
    return table[rng.permutation(n)] if shuffled else table


def cam_contour(n):
    t = np.linspace(0, 2 * np.pi, n, endpoint=False)
    r = 30 + 8 * np.exp(-4 * (1 - np.cos(t)))
    return np.column_stack((r * np.cos(t), r * np.sin(t)))


def main():
    parser = options(__doc__)
    parser.add_argument("--repeat", type=int, default=31)
    args = parser.parse_args()
    rng = np.random.default_rng(0)

    print(f"{'operation':34s} {'rows':>8} {'order':>9} {'ours ms':>9} {'numpy ms':>9} {'speed-up':>9} {'target':>7}")

    def report(name, n, order, ours, theirs, target, check):
        fast, slow = median_ms(ours, args.repeat), median_ms(theirs, args.repeat)
        got, want = ours(), theirs()
        if isinstance(got, tuple):
            got, want = got[0], want[0]
        agree = np.allclose(got, want, rtol=1e-9, atol=0, equal_nan=True)
        mark = "" if target is None else f"{target:>6}x"
        print(f"{name:34s} {n:>8,d} {order:>9} {fast:>9.3f} {slow:>9.3f} {slow / fast:>8.1f}x {mark:>7}"
              + ("" if agree else "  RESULTS DIFFER") + ("" if not check or target is None or slow / fast >= target
                                                           else "  below target"), flush=True)

    for n in (3_600, 100_000):
        for shuffled in (False, True):
            table = lift_table(n, rng, shuffled)
            order = "shuffled" if shuffled else "ascending"
            target = None if shuffled else 2
            report("calculate_velocity_acceleration", n, order, lambda: F.calculate_velocity_acceleration(table),
                   lambda: np_velocity_acceleration(table), target, True)
            for data_type in ("velocity", "acceleration"):
                report(f"calculate_lift ({data_type})", n, order, lambda: F.calculate_lift(table, data_type),
                       lambda: references.render_motion_lift(table, data_type), None if shuffled else 3, True)
    for n in (3_600, 100_000):
        points = cam_contour(n)
        report("calculate_curvature_and_angle", n, "path", lambda: F.calculate_curvature_and_angle(points, 1, 2),
               lambda: np_curvature(points, 1, 2), 2 if n == 100_000 else None, True)


if __name__ == "__main__":
    main()
