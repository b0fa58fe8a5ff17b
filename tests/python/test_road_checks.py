"""What the main road refuses before it writes anything, and what it still grinds.

lobetrace checks the drawing it reads (one closed contour around the origin, every ray from the
origin meeting it once) and the wheel (it must reach the contour, leaving at most 0.5 micrometres
of material); wheelpass checks its range of wheels before the first block. Every refusal is a
ValueError (TypeError for a value that is no number) that says what is wrong and where, and
nothing is written. The drawings that grind correctly are checked against their exact
wheel-centre paths.
"""
import contextlib
import io
import math
import os
import re

import ezdxf
import numpy as np
import pytest

import library.function as fn
import library.lobetrace as lt
import library.wheelpass as wp
from support.drawings import (
    Arc,
    concave_flank_cam,
    distance_from,
    eccentric_disc,
    moved,
    new_drawing,
    polar_vertices,
    polygon_distance,
    polyline_cam,
    tangent_arc_cam,
    write_bulged,
    write_drawing,
    write_lines,
    write_open_polyline,
    write_polyline,
    write_spline,
)
from test_lobetrace import assert_road_spline_is_splevs, motion_lines, replay

SEGMENT = 0.01
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "sample_cam.dxf")


def run(path, folder, wheel=300.0, fix=0.8, mode=0, segment=SEGMENT, **kwargs):
    """lobetrace with every diagnostic file asked for; returns its block, count and printed lines
    (the spline length notes left out)."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        block, count = lt.lobetrace(str(path), str(folder), segment, 3600, wheel, fix, mode, 1, 0, if_plot=True,
                                    ui_config_name="full", **kwargs)
    printed = [line for line in out.getvalue().splitlines() if not line.endswith("次迭代后收敛。")]
    return block, count, printed


def refused(path, folder, wheel=300.0, fix=0.8, error=ValueError, segment=SEGMENT):
    """The text of lobetrace's refusal; nothing may have been written."""
    with pytest.raises(error) as info:
        run(path, folder, wheel, fix, segment=segment)
    assert type(info.value) is error
    assert os.listdir(folder) == []
    return str(info.value)


@pytest.fixture
def out(tmp_path):
    folder = tmp_path / "out"
    folder.mkdir()
    return folder


@pytest.fixture
def another_reader(monkeypatch):
    """library.function with a reader of the host's own: the same points, a new array. Returns its
    class, whose reader a test may replace in turn."""

    class Libs:
        def __getattr__(self, name):
            return getattr(fn, name)

        @staticmethod
        def load_dxf_curve(path, offset, segment_length):
            return np.array(fn.load_dxf_curve(path, offset=offset, segment_length=segment_length))

    monkeypatch.setattr(lt, "libs", Libs())
    return Libs


# ---------------------------------------------------------------- what grinds correctly


def pass_list(folder):
    """The drawings the road must grind as before, each with its exact contour: arcs, or the
    polygon of its vertices."""
    cam = tangent_arc_cam()
    polar = polar_vertices(cam, 1440)
    repeat = polar_vertices(cam, 360, repeat_first=True)
    lines = polyline_cam(3600)
    fit = np.vstack([polyline_cam(720), polyline_cam(720)[:1]])
    return {
        "tangent arcs": (write_drawing(cam, folder / "arcs.dxf"), cam, None),
        "bulged polyline": (write_bulged(cam, folder / "bulged.dxf"), cam, None),
        "bulged polyline, clockwise": (write_bulged(cam, folder / "clockwise.dxf", clockwise=True), cam, None),
        "eccentric circle": (write_drawing(eccentric_disc(), folder / "disc.dxf"), eccentric_disc(), None),
        "open 1,440-vertex polyline": (write_open_polyline(polar, folder / "open1440.dxf"), None, polar),
        "closed 360-vertex polyline repeating its first vertex":
            (write_open_polyline(repeat, folder / "repeat360.dxf", close=True), None, repeat[:-1]),
        "spline": (write_spline(fit, folder / "spline.dxf"), cam, None),
        "3,600 shuffled LINEs": (write_lines(lines, folder / "lines.dxf"), None, lines),
        "off-centre, origin inside": (write_drawing(moved(cam, (2.5, -1.5)), folder / "off.dxf"),
                                      moved(cam, (2.5, -1.5)), None),
        "closed 1,440-vertex polyline": (write_polyline(polyline_cam(1440), folder / "poly.dxf"), None,
                                         polyline_cam(1440)),
        "sample cam": (SAMPLE, None, None),
    }


@pytest.fixture(scope="module")
def accepted(tmp_path_factory):
    return pass_list(tmp_path_factory.mktemp("accepted"))


@pytest.mark.parametrize("name", [
    "tangent arcs", "bulged polyline", "bulged polyline, clockwise", "eccentric circle", "open 1,440-vertex polyline",
    "closed 360-vertex polyline repeating its first vertex", "spline", "3,600 shuffled LINEs",
    "off-centre, origin inside", "closed 1,440-vertex polyline", "sample cam"])
def test_drawings_that_grind_correctly_are_accepted_and_cut_the_exact_path(accepted, out, name):
    path, arcs, vertices = accepted[name]
    radius = (300.0 + 0.8) / 2
    for mode in (0, 1):
        block, count, printed = run(path, out, mode=mode)
        assert printed == [] and count == len(motion_lines(block)) > 0
    if arcs is None and vertices is None:  # the sample: its own arcs, read from the drawing
        doc = ezdxf.readfile(path)
        arcs = [Arc((e.dxf.center.x, e.dxf.center.y), e.dxf.radius, math.radians(e.dxf.start_angle),
                    math.radians(e.dxf.end_angle)) for e in doc.modelspace()]
    cut = replay(block)
    distance = distance_from(arcs, cut) if arcs is not None else polygon_distance(vertices, cut)
    # Within the fit tolerance, and where the drawing is a spline or a coarse polygon (1 degree
    # steps), the road's own rounding of it.
    coarse = {"spline": 2e-3, "closed 360-vertex polyline repeating its first vertex": 2e-3}
    assert np.max(np.abs(distance - radius)) < coarse.get(name, 1.2e-3)


@pytest.mark.parametrize("name", [
    "bulged polyline", "bulged polyline, clockwise", "open 1,440-vertex polyline",
    "closed 360-vertex polyline repeating its first vertex", "spline", "3,600 shuffled LINEs",
    "off-centre, origin inside"])
def test_the_closed_spline_of_each_accepted_drawing_is_splevs(accepted, out, monkeypatch, name):
    # The other accepted drawings are the cams of test_lobetrace, checked there.
    assert_road_spline_is_splevs(accepted[name][0], out, monkeypatch)


def test_the_closed_spline_of_fine_vertices_and_fit_points_is_splevs(tmp_path, out, monkeypatch):
    fine = write_polyline(np.round(polar_vertices(tangent_arc_cam(), 3600), 4), tmp_path / "fine.dxf")
    pitch = write_spline(np.vstack([polyline_cam(360), polyline_cam(360)[:1]]), tmp_path / "pitch.dxf",
                         fit_points_only=True)
    for path in (fine, pitch):
        assert_road_spline_is_splevs(path, out, monkeypatch)


@pytest.mark.parametrize("wheel, fix", [(20, 0.0), (88, 0.8), (89, 0.8), (90, 0.0), (89.25, 0.8)])
def test_wheels_that_fit_the_concave_flank_are_accepted(out, wheel, fix):
    arcs = concave_flank_cam()
    path = write_drawing(arcs, out.parent / "concave.dxf")
    block, count, printed = run(path, out, wheel, fix, mode=1)
    assert printed == [] and count == len(motion_lines(block)) > 3
    if wheel + fix <= 88.8:  # clear of the limit, the road cuts the exact path
        assert np.max(np.abs(distance_from(arcs, replay(block)) - (wheel + fix) / 2)) < 1.2e-3


def write_square(half, path, drawn="four LINEs"):
    """The square of the given half-side about the origin, as four LINEs or a closed LWPOLYLINE;
    returns its path and corners."""
    corners = np.array([(half, -half), (half, half), (-half, half), (-half, -half)])
    doc = new_drawing()
    if drawn == "four LINEs":
        for k in range(4):
            doc.modelspace().add_line(tuple(corners[k]), tuple(corners[(k + 1) % 4]))
    else:
        doc.modelspace().add_lwpolyline([tuple(p) for p in corners], close=True)
    doc.saveas(path)
    return path, corners


def ground(path, folder, segment, mode):
    """lobetrace's block of one wheel, without diagnostics, and its printed lines."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        block, _ = lt.lobetrace(str(path), str(folder), segment, 3600, 300.0, 0.8, mode)
    return block, out.getvalue().splitlines()


@pytest.mark.parametrize("half, segment", [(1e6, 1000.0), (1000.0, 1.0)])
def test_a_square_whose_offset_run_ends_on_its_first_point_twice_is_ground(tmp_path, out, half, segment):
    # At these sizes the offset's sample count lands on the count of rows it is fitted through, and
    # its run ends on its first point twice (1e-10 apart at a scale of 1e6): a step the closed
    # spline fit's chord parameter cannot take, which scipy refused ("Invalid inputs.").
    path, corners = write_square(half, tmp_path / "lines.dxf")
    block, printed = ground(path, out, segment, 1)
    assert printed == [] and len(motion_lines(block)) > 0
    assert ground(write_square(half, tmp_path / "polyline.dxf", "a closed LWPOLYLINE")[0], out, segment, 1) == (
        block, [])
    cut = replay(block, step=half / 1000)
    # Along the sides, outside the square at the wheel's radius.
    sides = np.min(np.abs(cut), axis=1) < half - 5 * segment
    assert np.all(np.max(np.abs(cut[sides]), axis=1) > half)
    radius = (300.0 + 0.8) / 2
    distance = polygon_distance(corners, cut)
    assert np.median(distance) == pytest.approx(radius, abs=1e-5)
    # Round the corners as the road grinds the square a thousandth larger, which it ground before
    # (its corners, arcs of the wheel's radius, lie within a few segment lengths).
    near, near_corners = write_square(1.001 * half, tmp_path / "near.dxf")
    near_distance = polygon_distance(near_corners, replay(ground(near, out, segment, 1)[0], half / 1000))
    assert np.min(distance) == pytest.approx(np.min(near_distance), abs=0.005 * radius)
    assert np.max(distance) == pytest.approx(np.max(near_distance), abs=0.005 * radius)
    # In points mode too, where its four-decimal X and C values alone move the wheel farther than
    # the road accepts at this size, which it notes.
    block, printed = ground(path, out, segment, 0)
    assert len(motion_lines(block)) == 3600 and [line[:38] for line in printed] == [
        "Note: points mode, the wheel of diamet"]


# ---------------------------------------------------------------- the drawing


def drawing(folder, name, fill):
    doc = ezdxf.new("R2000")
    fill(doc.modelspace())
    path = folder / name
    doc.saveas(path)
    return path


def sample_with(folder, change):
    doc = ezdxf.readfile(SAMPLE)
    change(doc.modelspace())
    path = folder / "changed.dxf"
    doc.saveas(path)
    return path


@pytest.mark.parametrize(
    "fill, words",
    [
        (lambda m: m.add_text("cam 7"), r"\(skipped: TEXT \(1\)\)$"),
        (lambda m: m.add_hatch().paths.add_polyline_path([(0, 0), (1, 0), (1, 1)]), r"\(skipped: HATCH \(1\)\)$"),
        (lambda m: None, r"\(the model space is empty\)$"),
    ],
)
def test_a_drawing_without_contour_entities(tmp_path, out, fill, words):
    path = drawing(tmp_path, "none.dxf", fill)
    text = refused(path, out)
    assert text.startswith(f"no contour found in {path}: it holds no LINE, ARC, CIRCLE, LWPOLYLINE, POLYLINE, SPLINE "
                           "or POINT entity")
    assert re.search(words, text)


def test_circles_without_a_positive_radius(tmp_path, out):
    def fill(m):
        m.add_circle((0, 0), 0)
        m.add_circle((0, 0), -1, dxfattribs={"layer": "MARKS"})

    path = drawing(tmp_path, "circles.dxf", fill)
    handles = [e.dxf.handle for e in ezdxf.readfile(path).modelspace()]
    assert refused(path, out) == (f"{path} holds CIRCLE {handles[0]} (layer 0) of radius 0.0, CIRCLE {handles[1]} "
                                  "(layer MARKS) of radius -1.0: the arcs and circles of a contour need a radius "
                                  "greater than 0")


def test_fewer_than_three_distinct_points(tmp_path, out):
    path = drawing(tmp_path, "points.dxf", lambda m: [m.add_point((5, 0)), m.add_point((0, 5)), m.add_point((5, 0))])
    assert refused(path, out) == (f"the contour in {path} has fewer than three distinct points (2): a closed contour "
                                  "around the origin is needed")


def test_entities_beside_the_contour_are_named(out):
    def extras(m):
        m.add_point((0, 0), dxfattribs={"layer": "CENTER"})
        m.add_circle((0, 0), 20, dxfattribs={"layer": "BASE"})
        m.add_circle((0, 0), 26, dxfattribs={"layer": "PRIME"})

    path = sample_with(out.parent, extras)
    handles = [e.dxf.handle for e in ezdxf.readfile(path).modelspace()]
    assert refused(path, out) == (
        f"{path} holds entities besides its one closed contour: POINT {handles[4]} (layer CENTER), CIRCLE {handles[5]} "
        f"(layer BASE) and CIRCLE {handles[6]} (layer PRIME); delete them so that only the contour (ARC 2F (layer 0), "
        "ARC 30 (layer 0), ARC 31 (layer 0) and ARC 32 (layer 0)) remains")


def test_every_stray_is_counted_by_layer_and_type(out):
    # A bore on the contour's own layer among a dimension layer's lines and centre marks: more
    # strays than a message names one by one.
    def extras(m):
        for k in range(12):
            m.add_line((40, k), (50, k), dxfattribs={"layer": "DIM"})
        m.add_circle((0, 0), 4)
        for k in range(3):
            m.add_point((k, 0), dxfattribs={"layer": "CENTER"})
        m.add_line((60, 0), (70, 0))

    path = sample_with(out.parent, extras)
    h = [e.dxf.handle for e in ezdxf.readfile(path).modelspace()]
    assert refused(path, out) == (
        f"{path} holds 17 entities besides its one closed contour: on the contour's layer 0, 1 CIRCLE (CIRCLE {h[16]}) "
        f"and 1 LINE (LINE {h[20]}); on layer DIM, 12 LINE; on layer CENTER, 3 POINT; delete them so that only the "
        "contour (ARC 2F (layer 0), ARC 30 (layer 0), ARC 31 (layer 0) and ARC 32 (layer 0)) remains")

    # Beyond ten of one type on the contour's layer, the first ten are named and the rest counted.
    path = sample_with(out.parent, lambda m: [m.add_line((40, k), (50, k)) for k in range(13)])
    h = [e.dxf.handle for e in ezdxf.readfile(path).modelspace()]
    named = ", ".join(f"LINE {x}" for x in h[4:13]) + f", LINE {h[13]}"
    assert refused(path, out).startswith(
        f"{path} holds 13 entities besides its one closed contour: on the contour's layer 0, 13 LINE ({named} and 3 "
        "more); delete them")


def test_pieces_that_branch(tmp_path, out):
    def fill(m):
        for a, b in [((20, 0), (0, 20)), ((0, 20), (-20, -10)), ((-20, -10), (20, 0)), ((0, 20), (0, 40))]:
            m.add_line(a, b)

    path = drawing(tmp_path, "branch.dxf", fill)
    assert re.fullmatch(rf"the contour in {re.escape(str(path))} branches at \(0\.0000, 20\.0000\): LINE \w+ \(layer 0\), "
                        r"LINE \w+ \(layer 0\) and LINE \w+ \(layer 0\) meet there; .*", refused(path, out))


def test_an_open_contour_names_its_gap(tmp_path, out):
    # The sample cam without its base arc: the flanks and the nose are left.
    path = sample_with(tmp_path, lambda m: m.delete_entity(m.query("ARC")[2]))
    base = ezdxf.readfile(SAMPLE).modelspace().query("ARC")[2]
    ends = [(20 * math.cos(math.radians(a)), 20 * math.sin(math.radians(a)))
            for a in (base.dxf.start_angle, base.dxf.end_angle)]
    text = refused(path, out)
    assert text.startswith(f"the contour in {path} is open: it has a gap that no drawn entity covers, "
                           f"{math.dist(*ends):.4f} wide between ")
    for x, y in ends:
        assert f"({x:.4f}, {y:.4f})" in text
    assert "the end of ARC 30 (layer 0)" in text and "the start of ARC 32 (layer 0)" in text


def test_two_lines_forming_an_l(tmp_path, out):
    path = drawing(tmp_path, "ell.dxf", lambda m: [m.add_line((0, 0), (30, 0)), m.add_line((0, 0), (0, 30))])
    assert refused(path, out).startswith(f"the contour in {path} is open: it has a gap that no drawn entity covers, "
                                         "42.4264 wide between (30.0000, 0.0000), the end of LINE")


@pytest.mark.parametrize("shift, distance", [((39, 0), "1.0000"), ((200, 0), "162.0000")])
def test_the_origin_outside_the_contour(tmp_path, out, shift, distance):
    path = drawing(tmp_path, "outside.dxf", lambda m: m.add_circle(shift, 38))
    assert refused(path, out) == (f"the contour in {path} does not enclose the origin (0, 0), the cam's rotation axis: "
                                  f"the origin lies {distance} outside it; place the drawing with the rotation axis at "
                                  "the origin")


def test_a_contour_folding_back_about_the_origin(tmp_path, out):
    vertices = [(10, 0), (0, 10), (-10, 0), (0, -10), (8, -1), (5, -1)]
    path = drawing(tmp_path, "fold.dxf", lambda m: m.add_lwpolyline(vertices, close=True))
    text = refused(path, out)
    m = re.fullmatch(rf"the contour in {re.escape(str(path))} folds back about the origin \(0, 0\), the cam's "
                     r"rotation axis: the ray from the origin at the polar angle (\d+\.\d{4}) degrees meets it more "
                     r"than once, so its points cannot be ordered by angle; every ray from the origin must meet the "
                     r"contour once", text)
    angle = math.radians(float(m.group(1)))
    # The ray just inside the named one crosses the polygon three times.
    ray = np.array([math.cos(angle - 1e-3), math.sin(angle - 1e-3)])
    crossings = 0
    for a, b in zip(vertices, vertices[1:] + vertices[:1]):
        a, b = np.array(a, float), np.array(b, float)
        s, t = np.linalg.solve(np.column_stack([ray, a - b]), a)
        crossings += s > 0 and 0 <= t <= 1
    assert crossings == 3


def test_a_contour_through_the_origin(tmp_path, out):
    path = drawing(tmp_path, "through.dxf", lambda m: m.add_lwpolyline([(0, 0), (10, 0), (10, 10)], close=True))
    assert refused(path, out).startswith(f"the contour in {path} passes through the origin (0, 0)")


# ---------------------------------------------------------------- numbers the road cannot compute with


def square(h):
    return [(h, h), (-h, h), (-h, -h), (h, -h)]


def circle_points(r=20.0, step=2):
    return [(r * math.cos(math.radians(a)), r * math.sin(math.radians(a))) for a in range(0, 360, step)]


@pytest.mark.parametrize("name, fill, segment, text", [
    ("points of a square at 1e200", lambda m: [m.add_point(p) for p in square(1e200)], SEGMENT,
     "the contour in {path} has coordinates too large to compute with: its point (1e+200, 1e+200) has a coordinate "
     "beyond 1e+100 in size, where the squares the road forms leave the range of numbers; scale the drawing down"),
    ("a circle with a stray point", lambda m: [m.add_point(p) for p in circle_points() + [(1e14, 0)]], SEGMENT,
     "the contour in {path} has a point far from the rest: (100000000000000.0000, 0.0000) lies "
     "100000000000000.0000 from the origin, more than 1000 times as far as the median of its points (20.0000); "
     "delete the stray point or piece there"),
    ("a square at 1e-160", lambda m: m.add_lwpolyline(square(1e-160), close=True), SEGMENT,
     "the contour in {path} is too small for the segment length 0.01: it measures 2e-160 by 2e-160, so all its "
     "points lie within one segment length of each other; draw the contour in millimetres or choose a smaller "
     "segment_length"),
    ("a square at 1e-160, segment 1e-162", lambda m: m.add_lwpolyline(square(1e-160), close=True), 1e-162,
     "the contour in {path} is too small to compute with: it measures 2e-160 by 2e-160, less than 1e-100 across, "
     "where the squares the road forms fall below the range of numbers; scale the drawing up"),
])
def test_numbers_the_road_cannot_compute_with_are_refused_naming_the_cause(tmp_path, out, name, fill, segment, text):
    path = drawing(tmp_path, "numbers.dxf", fill)
    assert refused(path, out, segment=segment) == text.format(path=path)


def test_a_far_point_from_another_reader_is_named(tmp_path, out, another_reader):
    path = drawing(tmp_path, "far.dxf", lambda m: [m.add_circle((0, 0), 20), m.add_point((1e14, 0))])
    assert refused(path, out).startswith(f"the contour in {path} has a point far from the rest: "
                                         "(100000000000000.0000, 0.0000) lies ")


def square_of_lines(folder, side, name="square.dxf"):
    """A square of the given side about the origin, drawn as four LINEs."""
    h = side / 2
    corners = [(h, -h), (h, h), (-h, h), (-h, -h)]
    return drawing(folder, name, lambda m: [m.add_line(corners[k], corners[(k + 1) % 4]) for k in range(4)])


def beyond_budget(path, length, count, segment="0.01"):
    return (f"the drawing's entities in {path} are {length} long: at the segment length {segment} the road would take "
            f"{count} samples along them, more than the 5000000 it allows; choose a larger segment_length")


def test_a_count_of_samples_beyond_any_machine_is_refused_before_any_work(tmp_path, out, monkeypatch):
    # A wheel of radius 1500 about a circle of radius 20 at a segment length of 0.0001: the
    # wheel-centre path alone would be some 95 million samples.
    path = drawing(tmp_path, "small.dxf", lambda m: m.add_circle((0, 0), 20))
    steps = []
    monkeypatch.setattr(lt, "libs", type("Libs", (), {
        "__getattr__": lambda self, name: getattr(fn, name),
        "generate_contour_points": lambda self, *a, **k: steps.append(a) or fn.generate_contour_points(*a, **k)})())
    text = refused(path, out, 3000, 0.0, segment=0.0001)
    m = re.fullmatch(rf"the contour in {re.escape(str(path))} is (\d+\.\d{{4}}) long: at the segment length 0\.0001 the "
                     r"road would take (\d+) samples along the wheel-centre path, more than the 20000000 it "
                     r"allows; choose a larger segment_length", text)
    assert m, text
    length, count = float(m.group(1)), int(m.group(2))
    assert length == pytest.approx(2 * math.pi * 20, abs=1e-4)
    assert count == pytest.approx((length + 2 * math.pi * 1500) / 0.0001, rel=1e-6)
    assert steps == []  # refused before the offset

    # The contour itself at a segment length of 0.00002: more rows than the road fits splines
    # through (the reading itself allows 20 million points), known from the circle's count before
    # the reader samples it.
    assert refused(path, out, 20, 0.0, segment=0.00002) == beyond_budget(path, "125.6637", 6283188, "2e-05")


def test_a_drawing_of_more_samples_than_the_road_takes_is_refused_before_it_is_sampled(tmp_path, fresh_python):
    # A circle of radius 20,000 at a segment length of 0.01: 12.6 million samples, where the road
    # takes 5 million along its contour. Its points alone would be 200 MB; lobetrace, and
    # wheelpass through it, refuse it from its length with the address space capped 150 MB above
    # what the loaded interpreter holds.
    path = drawing(tmp_path, "large.dxf", lambda m: m.add_circle((0, 0), 20000))
    out = tmp_path / "out"
    out.mkdir()
    done = fresh_python(f"""
        import resource
        import library.lobetrace as lt
        import library.wheelpass as wp
        size = next(int(line.split()[1]) * 1024 for line in open("/proc/self/status") if line.startswith("VmSize"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (150 << 20), resource.RLIM_INFINITY))
        calls = (lambda: lt.lobetrace({str(path)!r}, {str(out)!r}, 0.01, 3600, 300, 0.8),
                 lambda: wp.wheelpass(300, 280, 0.8, 10, {str(path)!r}, {str(out)!r}, 0.01, 3600, "", "1", 0, 1, 0,
                                      False, "limited"))
        for call in calls:
            try:
                call()
            except Exception as e:
                print(type(e).__name__, e)
    """, env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))
    assert done.stdout == f"ValueError {beyond_budget(path, '125663.7061', 12566372)}\n" * 2, done.stderr
    assert os.listdir(out) == []


@pytest.mark.parametrize("side, count, early", [(12500.005, 5000004, False), (12500.025, 5000012, True)])
def test_the_reader_refuses_for_the_road_only_beyond_what_the_joins_may_take(tmp_path, out, side, count, early):
    # The reader counts every entity's samples, the road those of the contour joined from them,
    # where each piece may lose a row at either end: four LINEs may give the contour 8 rows fewer
    # than the reading. Within that margin the reader leaves the count to the road's own check.
    path = square_of_lines(tmp_path, side)
    text = refused(path, out)
    if early:
        assert text == beyond_budget(path, f"{4 * side:.4f}", count)
    else:
        assert re.fullmatch(rf"the contour in {re.escape(str(path))} is 50000\.0[12]\d\d long: at the segment length "
                            rf"0\.01 the road would take {count} samples along it, more than the 5000000 it allows; "
                            r"choose a larger segment_length", text), text


def test_only_the_roads_own_call_of_its_reader_is_refused_early(tmp_path, out, another_reader):
    path = square_of_lines(tmp_path, 12500.025)
    # A reader of the host's in the road's place reads the drawing whole, as it did; the road's
    # own check refuses it.
    assert refused(path, out).startswith(f"the contour in {path} is 50000.1")
    # The package's reader in the road's place refuses it unread; called by the host, it reads it.
    another_reader.load_dxf_curve = staticmethod(fn.load_dxf_curve)
    assert refused(path, out) == beyond_budget(path, "50000.1000", 5000012)
    assert fn.load_dxf_curve(str(path), segment_length=0.01).shape == (5000012, 2)


def regular_polygon(corners):
    return lambda m: m.add_lwpolyline(
        [(math.cos(2 * math.pi * i / corners), math.sin(2 * math.pi * i / corners)) for i in range(corners)], close=True)


@pytest.mark.parametrize("corners, segment", [(12, 2.05), (12, 2.6), (4, 1.428), (3, 1.715)])
def test_too_few_samples_for_the_smoothing_spline_are_refused_before_any_work(tmp_path, out, monkeypatch, corners,
                                                                             segment):
    # A polygon of radius 1 at a segment length that leaves the offset run 3 rows, the last the
    # first again: its normals came out NaN and smooth_curve named row 0, or scipy gave its own
    # words. The road's resampling shortens the run (a square read as its 4 corners is resampled
    # to one diagonal and back), so the count is the road's own, not the contour's length over
    # the segment length.
    path = drawing(tmp_path, "coarse.dxf", regular_polygon(corners))
    steps = []
    monkeypatch.setattr(lt, "libs", type("Libs", (), {
        "__getattr__": lambda self, name: getattr(fn, name),
        "generate_contour_points": lambda self, *a, **k: steps.append(a) or fn.generate_contour_points(*a, **k)})())
    length = corners * 2 * math.sin(math.pi / corners)
    assert refused(path, out, segment=segment) == (
        f"the contour in {path} is {length:.4f} long: at the segment length {segment!r} the road would take only 3 "
        "samples along it for its offset, fewer than the 4 the smoothing spline through them needs (a cubic); choose "
        "a smaller segment_length")
    assert steps == []


def test_four_samples_for_the_smoothing_spline_are_enough(tmp_path, out):
    path = drawing(tmp_path, "coarse.dxf", regular_polygon(12))
    block, count, printed = run(path, out, segment=1.9)
    assert count > 0


def test_a_large_drawing_is_offset_at_no_more_samples_than_its_segment_length_asks(tmp_path, out, monkeypatch):
    # A circle of radius 20,000 at a segment length of 1: about every 0.1 along it would be 1.26
    # million offset samples; one every segment length is a tenth of that, as many as the reading.
    path = drawing(tmp_path, "large.dxf", lambda m: m.add_circle((0, 0), 20000))
    offsets = []

    class Libs:
        def __getattr__(self, name):
            return getattr(fn, name)

        @staticmethod
        def generate_contour_points(points, contour_distance, point_spacing):
            offsets.append((np.array(points), point_spacing))
            return fn.generate_contour_points(points, contour_distance=contour_distance, point_spacing=point_spacing)

    monkeypatch.setattr(lt, "libs", Libs())
    block, count, _ = run(path, out, 300, 0.0, mode=1, segment=1.0)
    contour, spacing = offsets[0]
    closed = np.vstack([contour, contour[:1]])
    assert spacing == pytest.approx(1.0 / np.sum(np.hypot(*np.diff(closed, axis=0).T)), rel=1e-12)
    assert np.max(np.abs(np.hypot(*replay(block).T) - 20150)) < 1e-3


# ---------------------------------------------------------------- the wheel


def flank_depth(r):
    """The material a wheel of radius r leaves on the concave flanks of concave_flank_cam, exactly:
    it rests on the nose and base circles (tangent to the flanks) and misses the flank arc."""
    nose, flank, base = concave_flank_cam()[:3]
    d = np.linalg.norm(nose.centre)
    a, b = base.radius + r, nose.radius + r
    x = (a * a - b * b + d * d) / (2 * d)
    u = nose.centre / d
    centre = u * x + np.array([-u[1], u[0]]) * math.sqrt(a * a - x * x)
    return flank.radius + np.linalg.norm(centre - flank.centre) - r


@pytest.mark.parametrize("wheel", [90, 100, 300])
def test_a_wheel_wider_than_the_concave_flank(out, wheel):
    path = write_drawing(concave_flank_cam(), out.parent / "concave.dxf")
    text = refused(path, out, wheel, 0.8)
    m = re.fullmatch(rf"the wheel of diameter {wheel} \(radius {(wheel + 0.8) / 2:.4f} with dia_fix 0\.8\) cannot "
                     rf"reach a concave stretch of radius 45\.0000 of the contour in {re.escape(str(path))} at the "
                     r"polar angle (\d+\.\d{4}) degrees \((-?\d+\.\d{4}), (-?\d+\.\d{4})\): it would leave "
                     r"(\d+\.\d{4}) of material there \((\d+\.\d) micrometres, at most 0\.5 is accepted\); the largest "
                     r"wheel diameter that fits is (\d+\.\d{4})", text)
    assert m, text
    angle, x, y, depth, _, largest = map(float, m.groups())
    assert abs(math.degrees(math.atan2(y, x)) % 360 - angle) < 1e-3
    flanks = [a for a in concave_flank_cam() if a.concave]
    assert distance_from(flanks, np.array([[x, y]]))[0] < 1e-4  # on a flank
    assert abs(depth - flank_depth((wheel + 0.8) / 2)) <= 1e-4
    # The largest wheel leaves 0.5 micrometres: between the exact depths of its neighbours.
    assert flank_depth((largest + 0.8) / 2) <= 0.0005 + 1e-6 < flank_depth((largest + 0.8 + 0.01) / 2)


def test_a_concave_corner_refuses_every_wheel(tmp_path, out):
    # A disc with a V notch: two LINEs meeting at an inward corner of 2 atan(5.21 / 7.54) degrees.
    start, end = (30 * math.cos(math.radians(10)), 30 * math.sin(math.radians(10))), None
    end = (start[0], -start[1])

    def fill(m):
        m.add_arc((0, 0), 30, 10, 350)
        m.add_line(end, (22, 0))
        m.add_line((22, 0), start)

    path = drawing(tmp_path, "notch.dxf", fill)
    corner = 2 * math.degrees(math.atan2(start[1], start[0] - 22))
    for wheel in (2, 20, 300):
        text = refused(path, out, wheel, 0.0)
        assert f"cannot reach a concave corner of {corner:.4f} degrees of the contour in {path} at the polar angle " \
               "0.0000 degrees (22.0000, 0.0000)" in text
        largest = 2 * 0.0005 / (1 / math.sin(math.radians(corner / 2)) - 1)
        assert text.endswith(f"the largest wheel diameter that fits is {math.floor(largest * 1e4) / 1e4:.4f}")
    # With a compensation larger than that, no wheel at all.
    assert "no wheel fits with dia_fix 0.8 (the largest wheel radius that fits is 0.0007): round the corner" in \
        refused(path, out, 2, 0.8)


def test_a_depth_just_above_the_limit_reads_above_it(out):
    # The wheel that leaves 0.515 micrometres on the concave flanks: one decimal would print 0.5.
    lo, hi = 88.0, 92.0
    while hi - lo > 1e-9:
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if flank_depth(mid / 2) < 0.000515 else (lo, mid)
    path = write_drawing(concave_flank_cam(), out.parent / "concave.dxf")
    text = refused(path, out, lo, 0.0)
    m = re.search(r"it would leave 0\.0005 of material there \((\d+\.\d+) micrometres, at most 0\.5 is accepted\)", text)
    assert m, text
    assert m.group(1) in ("0.51", "0.52")


def concave_arc(centre, radius, p, q):
    """The arc about `centre` from p to q on the side towards the origin."""
    c = np.asarray(centre, dtype=float)
    a, b = (math.atan2(*(np.asarray(x) - c)[::-1]) for x in (p, q))
    for start, end in ((a, b), (b, a)):
        arc = Arc(c, radius, start, end, concave=True)
        if np.hypot(*arc.point(arc.start + arc.sweep / 2)) < np.hypot(*c) and arc.sweep < math.pi:
            return arc


def polar_point(r, degrees):
    return np.array([r * math.cos(math.radians(degrees)), r * math.sin(math.radians(degrees))])


def rippled_disc():
    """A disc of radius 20 with a wide concave flank of radius 41.6 about 0 degrees and a ripple of
    radius 0.7, 1 wide, at 60 degrees; returns its arcs and the ripple's deepest point."""
    flank_ends = polar_point(20, -25), polar_point(20, 25)
    flank = concave_arc((flank_ends[0][0] + math.sqrt(41.6**2 - flank_ends[0][1] ** 2), 0), 41.6, *flank_ends)
    half = math.degrees(math.asin(0.5 / 20))
    depth = 20 * math.cos(math.radians(half)) + math.sqrt(0.7**2 - 0.5**2)
    ripple = concave_arc(polar_point(depth, 60), 0.7, polar_point(20, 60 - half), polar_point(20, 60 + half))
    base = [Arc((0, 0), 20, math.radians(25), math.radians(60 - half)),
            Arc((0, 0), 20, math.radians(60 + half), math.radians(335))]
    return [flank, base[0], ripple, base[1]], polar_point(depth - 0.7, 60)


def test_the_spot_that_sets_the_largest_wheel_is_named_where_it_is_not_the_deepest(tmp_path, out):
    arcs, ripple_bottom = rippled_disc()
    path = write_drawing(arcs, tmp_path / "rippled.dxf")
    text = refused(path, out, 300, 0.0)
    m = re.fullmatch(rf"the wheel of diameter 300 \(radius 150\.0000 with dia_fix 0\.0\) cannot reach a concave stretch "
                     rf"of radius 41\.6000 of the contour in {re.escape(str(path))} at the polar angle (\d+\.\d{{4}}) "
                     r"degrees \((\d+\.\d{4}), (-?\d+\.\d{4})\): it would leave \d+\.\d{4} of material there "
                     r"\(\d+\.\d micrometres, at most 0\.5 is accepted\); the largest wheel diameter that fits is "
                     r"(\d+\.\d{4}), set by a concave stretch of radius 0\.7000 at the polar angle 60\.0000 degrees "
                     r"\((\d+\.\d{4}), (\d+\.\d{4})\)", text)
    assert m, text
    angle, x, _, largest, rx, ry = map(float, m.groups())
    # The deepest spot: the middle of the flank, on the X axis.
    assert min(angle, 360 - angle) < 0.05 and x == pytest.approx(arcs[0].centre[0] - 41.6, abs=1e-3)
    assert 1.39 < largest < 1.41  # a wheel of the ripple's radius
    assert (rx, ry) == pytest.approx(tuple(ripple_bottom), abs=1e-3)
    # A wheel that reaches the flank: the ripple is the deepest spot and sets the largest wheel.
    text = refused(path, out, 80, 0.0)
    assert f"cannot reach a concave stretch of radius 0.7000 of the contour in {path} at the polar angle 60.0000 " \
           f"degrees ({m.group(5)}, {m.group(6)})" in text
    assert text.endswith(f"; the largest wheel diameter that fits is {m.group(4)}")


def test_fine_concave_polyline_vertices_are_accepted_and_not_overcut(tmp_path, out):
    # The cam as 3,600 vertices written with four decimals, as cam tools write them: the rounding
    # makes vertices that turn inward by up to a fifth of a degree, far below 0.5 micrometres of
    # material for the wheel.
    vertices = np.round(polar_vertices(tangent_arc_cam(), 3600), 4)
    before, after = vertices - np.roll(vertices, 1, axis=0), np.roll(vertices, -1, axis=0) - vertices
    turns = np.degrees(np.arctan2(before[:, 0] * after[:, 1] - before[:, 1] * after[:, 0],
                                  np.einsum("ij,ij->i", before, after)))
    assert -0.3 < turns.min() < -0.1
    path = write_polyline(vertices, tmp_path / "fine.dxf")
    block, _, printed = run(path, out, 300, 0.8, mode=1)
    assert printed == []
    # The cut keeps the wheel's distance from every vertex and edge within the fit tolerance.
    assert np.max(np.abs(polygon_distance(vertices, replay(block)) - 150.4)) < 0.6e-3


# ---------------------------------------------------------------- reading


def test_fit_point_splines_are_read_as_ezdxf_constructs_them(tmp_path, out):
    fit = np.vstack([polyline_cam(360), polyline_cam(360)[:1]])
    path = write_spline(fit, tmp_path / "pitch.dxf", fit_points_only=True)
    points = fn.load_dxf_curve(path)
    (spline,) = ezdxf.readfile(path).modelspace()
    assert spline.control_point_count() == 0
    curve = np.array([tuple(p)[:2] for p in spline.construction_tool().flattening(1e-6)])[:-1]  # closed
    assert polygon_distance(curve, points).max() < 1e-5
    assert np.allclose(points[0], fit[0], atol=1e-9) and np.allclose(points[-1], fit[-1], atol=1e-9)
    block, _, printed = run(path, out, mode=1)
    assert printed == []
    assert np.max(np.abs(polygon_distance(curve, replay(block)) - 150.4)) < 1.2e-3


def test_a_spline_that_cannot_be_made_names_its_entity(tmp_path):
    doc = ezdxf.new("R2000")
    spline = doc.modelspace().add_spline(fit_points=[(1, 1), (1, 1)])
    path = tmp_path / "bad.dxf"
    doc.saveas(path)
    with pytest.raises(RuntimeError) as info:
        fn.load_dxf_curve(path)
    assert str(info.value).startswith(f"Error in 'load_dxf_curve': \n SPLINE entity {spline.dxf.handle}: ")


@pytest.mark.parametrize("units, name", [(1, "inches"), (2, "feet"), (3, "miles"), (8, "microinches"), (9, "mils"),
                                         (10, "yards"), (5, "centimetres"), (6, "metres"), (13, "microns"),
                                         (21, "US survey feet"), (99, "an unknown unit"), (0, None), (4, None)])
def test_a_unit_other_than_millimetres_is_named_once_and_read_as_millimetres(tmp_path, out, units, name):
    doc = ezdxf.readfile(SAMPLE)
    doc.header["$INSUNITS"] = units
    path = tmp_path / "units.dxf"
    doc.saveas(path)
    block, _, printed = run(path, out, mode=0)
    plain, _, _ = run(SAMPLE, out, mode=0)
    assert block == plain
    assert printed == ([] if name is None else
                       [f"Note: {path} declares its units as {name} ($INSUNITS {units}); its coordinates are taken "
                        "as millimetres."])


def test_wheelpass_names_the_units_once_per_run(tmp_path, out, monkeypatch):
    doc = ezdxf.readfile(SAMPLE)
    doc.header["$INSUNITS"] = 1
    path = tmp_path / "inches.dxf"
    doc.saveas(path)
    note = f"Note: {path} declares its units as inches ($INSUNITS 1); its coordinates are taken as millimetres."

    def lines(text):
        return [line for line in text.getvalue().splitlines() if not line.endswith("次迭代后收敛。")]

    def printed(call):
        text = io.StringIO()
        with contextlib.redirect_stdout(text):
            call()
        return lines(text)

    def three_wheels():
        wp.wheelpass(300, 280, 0.8, 10, str(path), str(out), SEGMENT, 3600, "", "1", 0, 1, 0, False, "full")

    # Once in each run of three diameters; a direct call still names them on every call.
    assert printed(three_wheels) == [note]
    assert printed(three_wheels) == [note]
    assert [run(path, out)[2] for _ in range(2)] == [[note], [note]]

    # A run that fails part-way leaves nothing behind that would keep the next call quiet.
    calls = []

    def failing(*args, **kwargs):
        calls.append(args[4])
        if len(calls) == 2:
            raise RuntimeError("second wheel")
        return lt.lobetrace(*args, **kwargs)

    monkeypatch.setattr(wp, "lobetrace", failing)
    text = io.StringIO()
    with pytest.raises(RuntimeError, match="second wheel"), contextlib.redirect_stdout(text):
        three_wheels()
    assert lines(text) == [note] and calls == [300, 290]
    assert run(path, out)[2] == [note]


@pytest.fixture(scope="module")
def cut_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cut")
    data = open(SAMPLE, "rb").read()
    paths = []
    for k, at in enumerate(range(40, len(data) - 40, len(data) // 37)):
        path = folder / f"cut{k}.dxf"
        path.write_bytes(data[:at])
        paths.append(path)
    return paths


def test_a_file_cut_short_is_ezdxfs_structure_error_naming_it(cut_files, out):
    for path in cut_files:
        with pytest.raises(ezdxf.DXFStructureError) as info:
            fn.load_dxf_curve(path)
        assert str(info.value).startswith(f"{path}: "), str(info.value)
        with pytest.raises(ezdxf.DXFStructureError, match=re.escape(str(path))):
            run(path, out)
        with pytest.raises(ezdxf.DXFStructureError, match=re.escape(str(path))):
            wp.wheelpass(300, 280, 0.8, 10, str(path), str(out), SEGMENT, 3600, "", "1", 1, 1, 0, True, "full")
        assert os.listdir(out) == []
    with pytest.raises(FileNotFoundError):
        fn.load_dxf_curve(out / "missing.dxf")
    with pytest.raises(FileNotFoundError):
        run(out / "missing.dxf", out)


# ---------------------------------------------------------------- another reader


def test_another_readers_points_get_the_checks_that_need_only_points(tmp_path, out, another_reader, monkeypatch):
    concave = write_drawing(concave_flank_cam(), tmp_path / "concave.dxf")
    assert "cannot reach a concave stretch of radius 45.0000" in refused(concave, out, 300, 0.8)
    outside = drawing(tmp_path, "outside.dxf", lambda m: m.add_circle((39, 0), 38))
    assert "does not enclose the origin" in refused(outside, out)
    monkeypatch.setattr(another_reader, "load_dxf_curve", staticmethod(lambda *a, **k: np.empty(0)))
    assert refused(outside, out) == f"no contour found in {outside}: the drawing gave no points"
    # The reading's own array passed through a wrapper keeps its record (a stray POINT is named);
    # the same array changed in place is checked as points only.
    with_point = sample_with(tmp_path, lambda m: m.add_point((0, 0)))
    monkeypatch.setattr(another_reader, "load_dxf_curve", staticmethod(lambda *a, **k: fn.load_dxf_curve(*a, **k)))
    assert "holds entities besides its one closed contour: POINT" in refused(with_point, out)

    def shifted(*a, **k):
        points = fn.load_dxf_curve(*a, **k)
        points += (200.0, 0.0)
        return points

    monkeypatch.setattr(another_reader, "load_dxf_curve", staticmethod(shifted))
    assert "does not enclose the origin" in refused(SAMPLE, out)
    # A sound drawing read by it still grinds.
    monkeypatch.setattr(another_reader, "load_dxf_curve", staticmethod(lambda p, offset, segment_length: np.array(
        fn.load_dxf_curve(p, offset=offset, segment_length=segment_length))[::-1].copy()))
    block, count, _ = run(SAMPLE, out, mode=0)
    assert count == len(motion_lines(block)) > 3600


def test_a_readers_array_is_never_written_into(tmp_path, out, monkeypatch):
    # The first sort sets near-zero y values to 0 in the array it is given: never the reader's.
    kept = []

    class Libs:
        def __getattr__(self, name):
            return getattr(fn, name)

        @staticmethod
        def load_dxf_curve(path, offset, segment_length):
            points = np.array(fn.load_dxf_curve(path, offset=offset, segment_length=segment_length))
            points.flags.writeable = writeable
            kept.append((points, points.copy()))
            return points

    disc = drawing(tmp_path, "disc.dxf", lambda m: m.add_circle((0, 0), 20))
    plain = run(disc, out)[0]
    monkeypatch.setattr(lt, "libs", Libs())
    for writeable in (False, True):
        for f in os.listdir(out):
            os.remove(out / f)
        assert run(disc, out)[0] == plain
        points, before = kept[-1]
        assert np.any((np.abs(before[:, 1]) < 1e-5) & (before[:, 1] != 0))  # the sort would snap these
        assert np.array_equal(points, before) and np.array_equal(np.signbit(points), np.signbit(before))
