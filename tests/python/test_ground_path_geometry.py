"""The wheel-centre path of the whole contour road against exact offsets.

The road, as the program generator runs it for one wheel: import the drawing, order it clockwise,
resample it evenly, offset it outwards by half the compensated wheel diameter, smooth it along a
closed spline, resample it to 3600 rows, put a row on the positive X axis, order it again as a
closed loop. On drawings made of circular arcs the exact wheel-centre path is known: the same arcs
with every radius increased by the offset.
"""
import math

import numpy as np
import pytest

from support.drawings import (
    OFFSET,
    SEGMENT,
    contour_offset_unmended,
    distance_from,
    eccentric_disc,
    ground_path,
    tangent_arc_cam,
    write_drawing,
)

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

