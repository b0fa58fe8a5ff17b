"""Draws the README's picture: the bundled sample cam, the wheel-centre path of one wheel and
the wheel where the path starts, made with the package's own operations (the contour road of
library.function, drawn by library.scopeview.plot_points into a matplotlib Agg figure).

    python scripts/draw_sample_cam.py [wheel diameter, mm] [output.png]

Defaults: a 60 mm wheel (a small one, so that the cam and the path are seen at one scale) and
docs/sample_cam.png. Run it after scripts/setup_env.sh, in the environment it made.
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

import library.function as fn  # noqa: E402
import library.scopeview as sv  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRAWING = os.path.join(ROOT, "examples", "sample_cam.dxf")
SEGMENT = 0.01  # the main job's segment length, mm


def wheel_centre_path(contour, wheel):
    """The wheel-centre path of a wheel of diameter `wheel`, as the contour road makes it."""
    closed_length = np.sum(np.hypot(*np.diff(np.vstack([contour, contour[:1]]), axis=0).T))
    path = fn.generate_contour_points(contour, contour_distance=-wheel / 2,
                                      point_spacing=min(SEGMENT, 0.1 / closed_length))
    path = fn.smooth_curve(path, SEGMENT, 1)
    path = fn.redistribute_points_equally(path, 3600)
    return fn.ensure_x_axis_positive_y0(path)


def main(argv):
    wheel = float(argv[1]) if len(argv) > 1 else 60.0
    out = argv[2] if len(argv) > 2 else os.path.join(ROOT, "docs", "sample_cam.png")
    contour = fn.load_dxf_curve(DRAWING, offset=np.array([0, 0]), segment_length=SEGMENT)
    contour = fn.sort_points(points=contour, clockwise=True, sort_only=True, close_loop=False)
    contour = fn.redistribute_points_equally(contour, len(contour))
    path = wheel_centre_path(contour, wheel)
    start = path[0]  # on the +X axis, where the program starts
    rim = fn.generate_circle_points(wheel / 2, 720) + start

    figure = Figure(figsize=(7.2, 6.4), dpi=100)
    canvas = FigureCanvasAgg(figure)
    close = lambda a: np.vstack([a, a[:1]])  # noqa: E731
    sv.plot_points(figure, canvas, [
        {"data": close(contour), "name": "cam contour (sample_cam.dxf)", "color": "tab:blue"},
        {"data": close(path), "name": f"wheel-centre path, {wheel:g} mm wheel", "color": "tab:orange"},
        {"data": close(rim), "name": "the wheel at the start (+X axis)", "color": "tab:gray"},
        {"data": np.array([[0.0, 0.0], start]), "name": "rotation axis (origin) to wheel centre",
         "color": "tab:red"},
    ], title="The sample cam and its wheel-centre path", xlabel="X (mm)", ylabel="Y (mm)", line_plot=True,
        default_point_size=0.5)
    legend = figure.axes[0].get_legend()  # the theme's legend, moved below the drawing
    legend.set_loc("upper center")
    legend.set_bbox_to_anchor((0.5, -0.1))
    figure.tight_layout()
    figure.savefig(out, dpi=100, metadata={"Software": None})
    print(f"wrote {out}")


if __name__ == "__main__":
    main(sys.argv)
