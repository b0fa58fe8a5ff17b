"""A drawing read, ordered clockwise and resampled as the program generator does it."""
import ezdxf
import numpy as np
import pytest

import library.function as fn

A, B, R = 30.0, 20.0, 5.0  # half width, half height and corner radius of a rounded rectangle


def rounded_rectangle_distance(p):
    """Signed distance of the points p from the rounded rectangle centred on the origin."""
    q = np.abs(p) - (A - R, B - R)
    outside = np.linalg.norm(np.maximum(q, 0.0), axis=1)
    return outside + np.minimum(np.max(q, axis=1), 0.0) - R


@pytest.fixture
def drawing(tmp_path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    # Entities in no particular order, some lines drawn backwards, as CAD programs leave them.
    msp.add_arc((A - R, -(B - R)), R, 270, 360)
    msp.add_line((-(A - R), B), (A - R, B))
    msp.add_arc((-(A - R), B - R), R, 90, 180)
    msp.add_line((A, B - R), (A, -(B - R)))
    msp.add_arc((A - R, B - R), R, 0, 90)
    msp.add_line((-A, -(B - R)), (-A, B - R))
    msp.add_arc((-(A - R), -(B - R)), R, 180, 270)
    msp.add_line((-(A - R), -B), (A - R, -B))
    path = tmp_path / "contour.dxf"
    doc.saveas(path)
    return str(path)


def test_read_sorted_and_resampled_contour_is_an_even_clockwise_path(drawing):
    points = fn.load_dxf_curve(drawing, segment_length=0.01)
    ordered = fn.sort_points(points, clockwise=True, sort_only=True, close_loop=False)
    path = fn.redistribute_points_equally(ordered, len(ordered))

    n = len(points)
    assert path.shape == (n - 1, 2)
    np.testing.assert_array_equal(path[0], ordered[0])
    np.testing.assert_array_equal(path[-1], ordered[0])

    # Starts on the positive X axis or just above it.
    x0, y0 = path[0]
    assert x0 == pytest.approx(A) and 0.0 <= y0 < 0.01

    # Every point lies on the drawn contour. Chords of the 0.01 sampling sag by 2.5e-6 on the
    # corner arcs; where a line meets an arc whose shared end neither piece samples, the chord
    # spans two steps and sags by up to 1e-5.
    assert np.max(np.abs(rounded_rectangle_distance(path))) < 1.1e-5

    # Clockwise: the polar angle falls at every step, once around.
    angles = np.unwrap(np.arctan2(path[:, 1], path[:, 0]))
    assert np.all(np.diff(angles) < 0)
    assert angles[0] - angles[-1] == pytest.approx(2 * np.pi)

    # Evenly spaced: equal arc-length steps; a chord across a polygon corner is barely shorter.
    perimeter = 4 * (A - R) + 4 * (B - R) + 2 * np.pi * R
    step = np.linalg.norm(np.diff(path, axis=0), axis=1)
    expected = perimeter / (n - 2)
    assert np.all(step <= expected * (1 + 1e-6))
    assert np.all(step >= expected * (1 - 1e-4))
