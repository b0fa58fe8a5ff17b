"""The wheel-centre path of the whole contour road against exact offsets.

The road, as the program generator runs it for one wheel: import the drawing, order it clockwise,
resample it evenly, offset it outwards by half the compensated wheel diameter, smooth it along a
closed spline, resample it to 3600 rows, put a row on the positive X axis, order it again as a
closed loop. On drawings made of circular arcs the exact wheel-centre path is known: the same arcs
with every radius increased by the offset.
"""
import math

import ezdxf
import numpy as np
import pytest

import library.function as fn

WHEEL = 300.0  # wheel diameter
FIX = 0.8  # wheel diameter compensation
OFFSET = (WHEEL + FIX) / 2
SEGMENT = 0.01


class Arc:
    """A counter-clockwise arc: centre, radius, start and end angle in radians."""

    def __init__(self, centre, radius, start, end):
        self.centre = np.asarray(centre, dtype=float)
        self.radius = float(radius)
        self.start = float(start) % (2 * math.pi)
        self.sweep = (float(end) - float(start)) % (2 * math.pi) or 2 * math.pi

    def grown(self, by):
        return Arc(self.centre, self.radius + by, self.start, self.start + self.sweep)

    def point(self, angle):
        return self.centre + self.radius * np.array([math.cos(angle), math.sin(angle)])

    def distance(self, pts):
        """Distance of each row of `pts` from the arc."""
        rel = pts - self.centre
        phi = np.mod(np.arctan2(rel[:, 1], rel[:, 0]) - self.start, 2 * math.pi)
        inside = phi <= self.sweep
        to_circle = np.abs(np.hypot(rel[:, 0], rel[:, 1]) - self.radius)
        ends = [self.point(self.start), self.point(self.start + self.sweep)]
        to_ends = np.min([np.hypot(*(pts - e).T) for e in ends], axis=0)
        return np.where(inside, to_circle, to_ends)


def distance_from(arcs, pts):
    return np.min([a.distance(pts) for a in arcs], axis=0)


def eccentric_disc():
    """A circle off the origin (the origin stays inside it)."""
    return [Arc((6.5, -4.25), 38.0, 0.0, 2 * math.pi)]


def tangent_arc_cam(base=20.0, nose=6.0, reach=25.0, flank=60.0, turn=math.radians(37.0)):
    """Base circle about the origin, a nose circle at `reach` from it, joined by two flank arcs
    tangent to both; the nose points `turn` counter-clockwise from +X."""
    rot = np.array([[math.cos(turn), -math.sin(turn)], [math.sin(turn), math.cos(turn)]])
    nose_c = np.array([reach, 0.0])
    fx = (reach**2 + (flank - base) ** 2 - (flank - nose) ** 2) / (2 * reach)
    fy = math.sqrt((flank - base) ** 2 - fx**2)
    upper_c, lower_c = np.array([fx, -fy]), np.array([fx, fy])  # the flank below bulges upwards

    def touch(c, other):  # where the flank about c touches a circle inside it about `other`
        return c + flank * (other - c) / np.linalg.norm(other - c)

    def ang(p, c):
        return math.atan2(p[1] - c[1], p[0] - c[0])

    up_nose, up_base = touch(upper_c, nose_c), touch(upper_c, np.zeros(2))
    lo_nose, lo_base = touch(lower_c, nose_c), touch(lower_c, np.zeros(2))
    arcs = [
        Arc(nose_c, nose, ang(lo_nose, nose_c), ang(up_nose, nose_c)),
        Arc(upper_c, flank, ang(up_nose, upper_c), ang(up_base, upper_c)),
        Arc(np.zeros(2), base, ang(up_base, np.zeros(2)), ang(lo_base, np.zeros(2))),
        Arc(lower_c, flank, ang(lo_base, lower_c), ang(lo_nose, lower_c)),
    ]
    return [Arc(rot @ a.centre, a.radius, a.start + turn, a.start + turn + a.sweep) for a in arcs]


def write_drawing(arcs, path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for a in arcs:
        if a.sweep == 2 * math.pi:
            msp.add_circle(tuple(a.centre), a.radius)
        else:
            msp.add_arc(tuple(a.centre), a.radius, math.degrees(a.start), math.degrees(a.start + a.sweep))
    doc.saveas(path)
    return str(path)


def contour_offset_unmended(points, distance, spacing):
    """The offset with one-sided differences at the seam rows (for comparison only)."""
    x = np.append(points[:, 0], points[0, 0])
    y = np.append(points[:, 1], points[0, 1])
    t = np.linspace(0, 1, len(x))
    t_new = np.linspace(0, 1, int(1 / spacing) + 1)
    x_new = fn.UnivariateSpline(t, x, s=0, k=3)(t_new)
    y_new = fn.UnivariateSpline(t, y, s=0, k=3)(t_new)
    normals = np.column_stack((-np.gradient(y_new), np.gradient(x_new)))
    normals /= np.linalg.norm(normals, axis=1)[:, None]
    return np.column_stack((x_new, y_new)) - distance * normals


def ground_path(filename, point_spacing, offset=fn.generate_contour_points):
    contour = fn.load_dxf_curve(filename, offset=np.array([0, 0]), segment_length=SEGMENT)
    contour = fn.sort_points(points=contour, clockwise=True, sort_only=True, close_loop=False)
    contour = fn.redistribute_points_equally(contour, len(contour))
    path = offset(contour, -OFFSET, point_spacing)
    path = fn.smooth_curve(path, SEGMENT, 1)
    path = fn.redistribute_points_equally(path, 3600)
    path = fn.ensure_x_axis_positive_y0(path)
    return fn.sort_points(points=path, clockwise=True, sort_only=True, close_loop=True)


@pytest.fixture(scope="module")
def drawings(tmp_path_factory):
    folder = tmp_path_factory.mktemp("drawings")
    return {
        "disc": (eccentric_disc(), write_drawing(eccentric_disc(), folder / "disc.dxf")),
        "cam": (tangent_arc_cam(), write_drawing(tangent_arc_cam(), folder / "cam.dxf")),
    }


def test_drawings_are_what_they_claim(drawings):
    # The cam's arcs join end to start with equal tangents; the disc is a full circle.
    arcs, _ = drawings["cam"]
    for a, b in zip(arcs, arcs[1:] + arcs[:1]):
        end = a.point(a.start + a.sweep)
        np.testing.assert_allclose(end, b.point(b.start), atol=1e-12)
        ta, tb = end - a.centre, b.point(b.start) - b.centre
        assert abs(ta[0] * tb[1] - ta[1] * tb[0]) < 1e-9 * a.radius * b.radius  # parallel radii
    assert drawings["disc"][0][0].sweep == 2 * math.pi


@pytest.mark.parametrize(
    "name, point_spacing, tolerance",
    [("disc", SEGMENT, 0.1e-3), ("cam", 0.001, 0.5e-3)],
)
def test_wheel_centre_path_lies_on_the_exact_offset(drawings, name, point_spacing, tolerance):
    arcs, filename = drawings[name]
    path = ground_path(filename, point_spacing)
    assert path.shape == (3601, 2)
    assert path[0, 1] == 0.0 and path[0, 0] > 0
    np.testing.assert_array_equal(path[0], path[-1])
    # Clockwise all the way round; the resampled path's repeated start point is the one row that
    # comes twice.
    turn = np.diff(np.unwrap(np.arctan2(path[:, 1], path[:, 0])))
    assert np.all(turn <= 0) and np.count_nonzero(turn == 0) == 1
    exact = [a.grown(OFFSET) for a in arcs]
    assert np.max(distance_from(exact, path)) < tolerance
    # No gap: the steps are 1/3599 of the exact path's length, or parts of one such step.
    length = sum(a.radius * a.sweep for a in exact)
    assert np.max(np.hypot(*np.diff(path, axis=0).T)) < length / 3599 * (1 + 1e-3)


def test_seam_mend_is_what_keeps_the_disc_path_exact(drawings):
    # The same road with one-sided differences at the seam falls measurably inside the exact path.
    arcs, filename = drawings["disc"]
    path = ground_path(filename, SEGMENT, offset=contour_offset_unmended)
    assert np.max(distance_from([a.grown(OFFSET) for a in arcs], path)) > 1e-3

