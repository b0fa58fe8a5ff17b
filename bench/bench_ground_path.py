"""The wheel-centre path of the contour road against exact offsets, and the time of each step.

For an eccentric disc and a tangent-arc cam (wheel diameter 300, segment_length 0.01) prints the
largest distance of the final path from the exact wheel-centre path, with the seam mend (the
product's offset) and without it (one-sided differences at the seam rows, computed here with
numpy), for point_spacing 0.01 and 0.001; then the time of each step of the road.

    python bench/bench_ground_path.py
"""
import math
import os
import tempfile

import numpy as np

from timers import best_and_result, test_support

road = test_support("drawings")  # drawings, exact paths and the road itself

fn = road.fn


def deviation(arcs, path):
    d = road.distance_from([a.grown(road.OFFSET) for a in arcs], path)
    i = int(np.argmax(d))
    angle = math.degrees(math.atan2(path[i, 1], path[i, 0])) % 360
    return d[i] * 1000.0, angle


def timed_road(filename, point_spacing, repeats):
    steps = {}

    def step(name, f, *args, **kwargs):
        best, out = best_and_result(lambda: f(*args, **kwargs), repeats)
        steps[name] = (best, len(out))
        return out

    c = step("load_dxf_curve", fn.load_dxf_curve, filename, offset=np.array([0, 0]), segment_length=road.SEGMENT)
    c = step("sort_points", fn.sort_points, points=c.copy(), clockwise=True, sort_only=True, close_loop=False)
    c = step("redistribute_points_equally", fn.redistribute_points_equally, c, len(c))
    p = step("generate_contour_points", fn.generate_contour_points, c, -road.OFFSET, point_spacing)
    p = step("smooth_curve", fn.smooth_curve, p, road.SEGMENT, 1)
    p = step("redistribute_points_equally (3600)", fn.redistribute_points_equally, p, 3600)
    p = step("ensure_x_axis_positive_y0", fn.ensure_x_axis_positive_y0, p)
    step("sort_points (closed)", fn.sort_points, points=p.copy(), clockwise=True, sort_only=True, close_loop=True)
    return steps


def main():
    folder = tempfile.mkdtemp(prefix="bench_ground_path_")
    drawings = {
        "eccentric disc": road.eccentric_disc(),
        "tangent-arc cam": road.tangent_arc_cam(),
    }
    files = {name: road.write_drawing(arcs, os.path.join(folder, name.replace(" ", "_") + ".dxf"))
             for name, arcs in drawings.items()}

    print(f"wheel diameter {road.WHEEL} + {road.FIX}, offset {road.OFFSET}, segment_length {road.SEGMENT}")
    print("largest distance of the final path from the exact wheel-centre path, in micrometres (at polar angle)")
    print(f"{'drawing':<18}{'point_spacing':>14}{'with seam mend':>24}{'without':>24}")
    for name, arcs in drawings.items():
        for spacing in (0.01, 0.001):
            mended = deviation(arcs, road.ground_path(files[name], spacing))
            plain = deviation(arcs, road.ground_path(files[name], spacing, offset=road.contour_offset_unmended))
            print(f"{name:<18}{spacing:>14}{mended[0]:>12.4f} ({mended[1]:6.1f} deg){plain[0]:>12.4f} "
                  f"({plain[1]:6.1f} deg)")

    for name in drawings:
        for spacing in (0.01, 0.001):
            steps = timed_road(files[name], spacing, repeats=3)
            total = sum(t for t, _ in steps.values())
            print(f"\n{name}, point_spacing {spacing}: {total * 1000:.1f} ms for the road (best of 3 per step)")
            for step_name, (t, rows) in steps.items():
                print(f"  {step_name:<36}{t * 1000:>9.2f} ms  -> {rows} rows")


if __name__ == "__main__":
    main()
