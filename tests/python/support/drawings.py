"""Test support shared by the tests and the benchmarks: cam drawings with their exact
wheel-centre paths, sampled wheel-centre paths of cams, the contour road of one wheel (and a
recorder of what lobetrace asks of library.function), blocks replayed as a controller reads them,
and the plain reference scans that the fast operations are checked against."""
import math
import re

import ezdxf
import numpy as np

import library.function as fn

# ---------------------------------------------------------------- drawings of arcs

MILLIMETRES, METRIC = 4, 1  # $INSUNITS, $MEASUREMENT


def new_drawing():
    """An empty drawing whose header declares millimetres, the unit of the cams drawn here, as a
    cam drawing's does (ezdxf's default is metres, which the road reads with a printed note)."""
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = MILLIMETRES
    doc.header["$MEASUREMENT"] = METRIC
    return doc


class Arc:
    """A counter-clockwise arc: centre, radius, start and end angle in radians. A concave arc of a
    contour has its centre outside the cam: growing the cam shrinks it."""

    def __init__(self, centre, radius, start, end, concave=False):
        self.centre = np.asarray(centre, dtype=float)
        self.radius = float(radius)
        self.start = float(start) % (2 * math.pi)
        self.sweep = (float(end) - float(start)) % (2 * math.pi) or 2 * math.pi
        self.concave = concave

    def grown(self, by):
        radius = self.radius - by if self.concave else self.radius + by
        return Arc(self.centre, radius, self.start, self.start + self.sweep, self.concave)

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


class Line:
    """A straight piece of a contour from `a` to `b` (counter-clockwise chain order)."""

    def __init__(self, a, b):
        self.a, self.b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)

    def distance(self, pts):
        """Distance of each row of `pts` from the segment."""
        ab = self.b - self.a
        t = np.clip((pts - self.a) @ ab / (ab @ ab), 0.0, 1.0)
        return np.hypot(*(pts - (self.a + t[:, None] * ab)).T)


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


def concave_flank_cam(base=20.0, nose=6.0, reach=26.0, flank=45.0, turn=math.radians(37.0)):
    """Base circle about the origin and a nose circle at `reach` from it, joined by two concave
    flank arcs (centres outside the cam) touching both from outside; the nose points `turn`
    counter-clockwise from +X. A wheel of radius below `flank` fits the flanks."""
    rot = np.array([[math.cos(turn), -math.sin(turn)], [math.sin(turn), math.cos(turn)]])
    nose_c = np.array([reach, 0.0])
    fx = (reach**2 + (base + flank) ** 2 - (nose + flank) ** 2) / (2 * reach)
    fy = math.sqrt((base + flank) ** 2 - fx**2)
    upper_c, lower_c = np.array([fx, fy]), np.array([fx, -fy])

    def ang(p, c):
        return math.atan2(p[1] - c[1], p[0] - c[0])

    def touch(c, other, r):  # where the flank about c touches the circle of radius r about `other`
        return other + r * (c - other) / np.linalg.norm(c - other)

    up_nose, up_base = touch(upper_c, nose_c, nose), touch(upper_c, np.zeros(2), base)
    lo_nose, lo_base = touch(lower_c, nose_c, nose), touch(lower_c, np.zeros(2), base)
    arcs = [
        Arc(nose_c, nose, ang(lo_nose, nose_c), ang(up_nose, nose_c)),
        Arc(upper_c, flank, ang(up_base, upper_c), ang(up_nose, upper_c), concave=True),
        Arc(np.zeros(2), base, ang(up_base, np.zeros(2)), ang(lo_base, np.zeros(2))),
        Arc(lower_c, flank, ang(lo_nose, lower_c), ang(lo_base, lower_c), concave=True),
    ]
    return [Arc(rot @ a.centre, a.radius, a.start + turn, a.start + turn + a.sweep, a.concave) for a in arcs]


def straight_flank_cam(base=20.0, nose=6.0, reach=25.0, turn=math.radians(37.0)):
    """Base circle about the origin and a nose circle at `reach` from it, joined by their outer
    tangent lines (flat flanks); the nose points `turn` counter-clockwise from +X. Arcs and lines
    in counter-clockwise chain order."""
    return _turned(_tangent_flanks(base, nose, reach, concave=None), turn)


def flat_and_concave_flank_cam(base=20.0, nose=6.0, reach=26.0, flank=60.0, turn=math.radians(150.0)):
    """Base and nose circles joined on one side by their outer tangent line (a flat flank) and on
    the other by a concave arc of radius `flank` touching both from outside. A wheel of radius
    about `flank` has a cusp where the concave flank's offset shrinks to a point."""
    return _turned(_tangent_flanks(base, nose, reach, concave=flank), turn)


def _tangent_flanks(base, nose, reach, concave):
    nose_c = np.array([reach, 0.0])
    phi = math.asin((base - nose) / reach)  # the outer tangent's normal leans back by phi
    normal = np.array([math.sin(phi), -math.cos(phi)])  # the lower tangent's, pointing away from the cam
    lower = Line(base * normal, nose_c + nose * normal)
    lower_base, lower_nose = math.atan2(normal[1], normal[0]), math.atan2(normal[1], normal[0])
    if concave is None:
        upper_n = np.array([normal[0], -normal[1]])
        upper = Line(nose_c + nose * upper_n, base * upper_n)
        up_nose = up_base = math.atan2(upper_n[1], upper_n[0])
    else:
        fx = (reach**2 + (base + concave) ** 2 - (nose + concave) ** 2) / (2 * reach)
        centre = np.array([fx, math.sqrt((base + concave) ** 2 - fx**2)])
        touch_nose = nose_c + nose * (centre - nose_c) / np.linalg.norm(centre - nose_c)
        touch_base = base * centre / np.linalg.norm(centre)
        angle = lambda p, c: math.atan2(p[1] - c[1], p[0] - c[0])  # noqa: E731
        upper = Arc(centre, concave, angle(touch_base, centre), angle(touch_nose, centre), concave=True)
        up_nose, up_base = angle(touch_nose, nose_c), angle(touch_base, np.zeros(2))
    return [
        Arc(nose_c, nose, lower_nose, up_nose),
        upper,
        Arc(np.zeros(2), base, up_base, lower_base),
        lower,
    ]


def _turned(pieces, turn):
    rot = np.array([[math.cos(turn), -math.sin(turn)], [math.sin(turn), math.cos(turn)]])
    out = []
    for p in pieces:
        if isinstance(p, Line):
            out.append(Line(rot @ p.a, rot @ p.b))
        else:
            out.append(Arc(rot @ p.centre, p.radius, p.start + turn, p.start + turn + p.sweep, p.concave))
    return out


def exact_radius(arcs, theta):
    """Distance from the origin, along the ray at counter-clockwise angle theta (radians, an array),
    to the outermost point of the arcs."""
    u = np.column_stack([np.cos(theta), np.sin(theta)])
    best = np.full(len(u), -np.inf)
    for a in arcs:
        cu = u @ a.centre
        disc = cu**2 - a.centre @ a.centre + a.radius**2
        for sign in (1.0, -1.0):
            t = cu + sign * np.sqrt(np.maximum(disc, 0.0))
            p = u * t[:, None] - a.centre
            on_arc = np.mod(np.arctan2(p[:, 1], p[:, 0]) - a.start, 2 * math.pi) <= a.sweep + 1e-12
            best = np.where((disc >= 0) & (t > 0) & on_arc, np.maximum(best, t), best)
    return best


def notched_circle(base=150.0, notches=((90.0, 1.0),)):
    """A circle of radius `base` about the origin with round concave notches, each (polar angle in
    degrees, radius) with its centre on the circle: the notches' arcs inside the circle and the
    circle's arcs between them, in counter-clockwise chain order."""
    pieces, cuts = [], []
    for degrees, r in sorted(notches):
        a = math.radians(degrees)
        centre = base * np.array([math.cos(a), math.sin(a)])
        half = 2 * math.asin(r / (2 * base))  # the polar half-angle of the notch's ends
        ends = [base * np.array([math.cos(a + s * half), math.sin(a + s * half)]) - centre for s in (1, -1)]
        pieces.append(Arc(centre, r, *(math.atan2(e[1], e[0]) for e in ends), concave=True))
        cuts.append((a - half, a + half))
    for k, (_, after) in enumerate(cuts):
        pieces.insert(2 * k + 1, Arc((0.0, 0.0), base, after, cuts[(k + 1) % len(cuts)][0]))
    return pieces


def notched_circle_depth(pieces, pts, radius):
    """How far a wheel of `radius` centred at each row of `pts` reaches into a notched_circle cam
    (its pieces): the radius less the centre's distance from the contour, plus twice that distance
    for a centre inside the cam."""
    circle = [a for a in pieces if not a.concave]
    base = circle[0].radius
    inside = np.hypot(*pts.T) < base
    for a in pieces:
        if a.concave:
            inside &= np.hypot(*(pts - a.centre).T) > a.radius
    d = distance_from(pieces, pts)
    return radius - np.where(inside, -d, d)


def chain_vertices(pieces, step):
    """The pieces of a counter-clockwise chain as vertices about `step` apart along them, rounded
    to 6 decimals (as a drawing program writes a polyline)."""
    out = []
    for a in pieces:
        t = np.linspace(0.0, a.sweep, max(2, math.ceil(a.sweep * a.radius / step)) + 1)[:-1]
        angles = a.start + a.sweep - t if a.concave else a.start + t
        out.append(a.centre + a.radius * np.column_stack([np.cos(angles), np.sin(angles)]))
    return np.round(np.vstack(out), 6)


def polyline_cam(vertices=1440):
    """The tangent-arc cam as a closed polygon of `vertices` points at equal steps along it."""
    arcs = tangent_arc_cam()
    lengths = np.array([a.radius * a.sweep for a in arcs])
    bounds = np.concatenate([[0.0], np.cumsum(lengths)])
    out = np.empty((vertices, 2))
    for i, s in enumerate(np.linspace(0.0, bounds[-1], vertices, endpoint=False)):
        k = min(np.searchsorted(bounds, s, side="right") - 1, len(arcs) - 1)
        out[i] = arcs[k].point(arcs[k].start + (s - bounds[k]) / arcs[k].radius)
    return out


def pulled_in_polygon(vertices=720, seed=7):
    """The polyline cam with every other vertex pulled in towards the origin by 1.4 to 1.6
    micrometres: a concave corner of a few thousandths of a degree at each, which the wheel-fit
    rule lets pass."""
    out = polyline_cam(vertices)
    radius = np.hypot(*out.T)
    pull = np.zeros(len(out))
    pull[1::2] = np.random.default_rng(seed).uniform(1.4e-3, 1.6e-3, len(out) // 2)
    return out * ((radius - pull) / radius)[:, None]


def write_polyline(vertices, path):
    doc = new_drawing()
    doc.modelspace().add_lwpolyline([tuple(p) for p in vertices], close=True)
    doc.saveas(path)
    return str(path)


def polygon_distance(vertices, pts):
    """Distance of each row of `pts` from the closed polygon through `vertices` (dense enough that
    a point's nearest edge lies beside its nearest vertex)."""
    from scipy.spatial import cKDTree

    n = len(vertices)
    _, nearest = cKDTree(vertices).query(pts)
    best = np.full(len(pts), np.inf)
    for shift in (-2, -1, 0, 1):
        a = vertices[(nearest + shift) % n]
        b = vertices[(nearest + shift + 1) % n]
        ab = b - a
        t = np.clip(np.einsum("ij,ij->i", pts - a, ab) / np.einsum("ij,ij->i", ab, ab), 0.0, 1.0)
        best = np.minimum(best, np.hypot(*(pts - (a + t[:, None] * ab)).T))
    return best


def write_drawing(arcs, path):
    doc = new_drawing()
    msp = doc.modelspace()
    for a in arcs:
        if isinstance(a, Line):
            msp.add_line(tuple(a.a), tuple(a.b))
        elif a.sweep == 2 * math.pi:
            msp.add_circle(tuple(a.centre), a.radius)
        else:
            msp.add_arc(tuple(a.centre), a.radius, math.degrees(a.start), math.degrees(a.start + a.sweep))
    doc.saveas(path)
    return str(path)


def moved(arcs, by):
    """The arcs shifted by the vector `by`."""
    return [Arc(a.centre + np.asarray(by, dtype=float), a.radius, a.start, a.start + a.sweep, a.concave) for a in arcs]


def chain_start(piece):
    """Where a piece of a counter-clockwise chain begins (a concave arc at its own end)."""
    if isinstance(piece, Line):
        return piece.a
    return piece.point(piece.start + piece.sweep) if piece.concave else piece.point(piece.start)


def write_bulged(arcs, path, clockwise=False):
    """Arcs (and lines) given in counter-clockwise chain order as one closed polyline with
    bulges, drawn counter-clockwise or clockwise."""
    starts = [tuple(chain_start(a)) for a in arcs]
    # A concave arc runs counter-clockwise about its own centre from its chain end to its start.
    bulges = [0.0 if isinstance(a, Line) else (-1 if a.concave else 1) * math.tan(a.sweep / 4) for a in arcs]
    if clockwise:
        n = len(arcs)
        vertices = [starts[-i % n] + (0.0, 0.0, -bulges[(-i - 1) % n]) for i in range(n)]
    else:
        vertices = [p + (0.0, 0.0, b) for p, b in zip(starts, bulges)]
    doc = new_drawing()
    doc.modelspace().add_lwpolyline(vertices, format="xyseb", close=True)
    doc.saveas(path)
    return str(path)


def polar_vertices(arcs, count, repeat_first=False):
    """Points of the contour at `count` equal polar angle steps from 0 degrees, counter-clockwise;
    with repeat_first the last of them is the first again (count - 1 steps round)."""
    theta = np.linspace(0.0, 2 * math.pi, count if repeat_first else count + 1)[:count]
    if repeat_first:
        theta[-1] = 0.0
    r = exact_radius(arcs, theta)
    return np.column_stack([r * np.cos(theta), r * np.sin(theta)])


def write_open_polyline(vertices, path, close=False):
    """One LWPOLYLINE through the vertices, with or without its closed flag."""
    doc = new_drawing()
    doc.modelspace().add_lwpolyline([tuple(p) for p in vertices], close=close)
    doc.saveas(path)
    return str(path)


def write_lines(vertices, path, seed=32):
    """The closed polygon through the vertices as one LINE per edge, in shuffled order, about half
    of them drawn backwards."""
    import random

    n = len(vertices)
    edges = [(tuple(vertices[i]), tuple(vertices[(i + 1) % n])) for i in range(n)]
    rnd = random.Random(seed)
    rnd.shuffle(edges)
    doc = new_drawing()
    msp = doc.modelspace()
    for a, b in edges:
        msp.add_line(*((b, a) if rnd.random() < 0.5 else (a, b)))
    doc.saveas(path)
    return str(path)


def write_spline(fit_points, path, fit_points_only=False):
    """A SPLINE through the points: as control points that interpolate them (ezdxf's control frame),
    or given by its fit points alone (what ezdxf's add_spline(fit_points) writes)."""
    doc = new_drawing()
    msp = doc.modelspace()
    points = [tuple(p) for p in fit_points]
    if fit_points_only:
        msp.add_spline(fit_points=points)
    else:
        msp.add_spline_control_frame(points)
    doc.saveas(path)
    return str(path)


# ---------------------------------------------------------------- the contour road of one wheel

WHEEL = 300.0  # wheel diameter
FIX = 0.8  # wheel diameter compensation
OFFSET = (WHEEL + FIX) / 2
SEGMENT = 0.01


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


def ground_path(filename, point_spacing, offset=fn.generate_contour_points, rows=3600):
    contour = fn.load_dxf_curve(filename, offset=np.array([0, 0]), segment_length=SEGMENT)
    contour = fn.sort_points(points=contour, clockwise=True, sort_only=True, close_loop=False)
    contour = fn.redistribute_points_equally(contour, len(contour))
    path = offset(contour, -OFFSET, point_spacing)
    path = fn.smooth_curve(path, SEGMENT, 1)
    path = fn.redistribute_points_equally(path, rows)
    path = fn.ensure_x_axis_positive_y0(path)
    return fn.sort_points(points=path, clockwise=True, sort_only=True, close_loop=True)


class Recorder:
    """library.function as lobetrace sees it (in place of its `libs`), with every call and what it
    returned recorded, and the operations named in `replaced` replaced."""

    def __init__(self, **replaced):
        self.calls, self.returned, self._replaced = [], [], replaced

    def __getattr__(self, name):
        target = self._replaced.get(name, getattr(fn, name))

        def call(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            out = target(*args, **kwargs)
            self.returned.append((name, out))
            return out

        return call

    def args_of(self, name, nth=0):
        return [(a, k) for n, a, k in self.calls if n == name][nth]

    def result_of(self, name, nth=0):
        return [out for n, out in self.returned if n == name][nth]


# ---------------------------------------------------------------- blocks replayed as a controller reads them

AXIS = re.compile(r"^X=(-?\d+\.\d{4}) C=DC\((-?\d+\.\d{4})\)$")
MOVE = re.compile(r"^(G0[123]) X=(-?\d+\.\d{4}) Y=(-?\d+\.\d{4})(?: CR=(\d+\.\d{4}))?$")


def axis_values(lines):
    """X (radius difference) and C (angle, degrees) of the points-mode move lines among `lines`."""
    values = np.array([[float(g) for g in AXIS.match(line).groups()] for line in lines if AXIS.match(line)])
    return values[:, 0], values[:, 1]


def replay(block, step=0.01):
    """The points a controller passes through for the moves of an arc-mode block: G01 straight,
    G02/G03 the shorter arc of radius CR, clockwise/counter-clockwise, about `step` apart."""
    pts, here = [], None
    for line in block.split("\n"):
        m = MOVE.match(line)
        if not m:
            continue
        code, end = m.group(1), np.array([float(m.group(2)), float(m.group(3))])
        if here is None or np.array_equal(here, end):
            pts.append(end[None])
        elif code == "G01":
            n = int(np.hypot(*(end - here)) / step) + 2
            pts.append(here + np.linspace(0.0, 1.0, n)[:, None] * (end - here))
        else:
            r = float(m.group(4))
            chord = end - here
            half = np.hypot(*chord) / 2
            right = np.array([chord[1], -chord[0]]) / (2 * half)
            # The shorter arc: its centre lies to the right of the chord for clockwise travel.
            centre = here + chord / 2 + math.sqrt(max(r * r - half * half, 0.0)) * (right if code == "G02" else -right)
            a0 = math.atan2(*(here - centre)[::-1])
            sweep = (math.atan2(*(end - centre)[::-1]) - a0) % (2 * math.pi)
            if code == "G02":
                sweep -= 2 * math.pi
            angles = a0 + np.linspace(0.0, sweep, int(abs(sweep) * r / step) + 2)
            pts.append(centre + r * np.column_stack([np.cos(angles), np.sin(angles)]))
        here = end
    return np.vstack(pts)


def points_block_path(block, distance, radius):
    """The listed points of a points-mode block in the drawing's coordinates. Its X values are
    radii less that of its first point, which lies on the exact wheel-centre path on the +X axis:
    where the distance from the contour (`distance`, of an array of points) is `radius`."""
    x, c = axis_values(block.split("\n"))
    reach = 2 * radius  # out along +X until the wheel there is clear of the cam, moving away from it

    def clear(x):
        d = distance(np.array([[x, 0.0], [1.01 * x, 0.0]]))
        return d[0] >= radius and d[1] > d[0]

    while not clear(reach):
        reach *= 2
    along = np.linspace(0.0, reach, 4001)
    lo = along[np.flatnonzero(distance(np.column_stack([along, np.zeros_like(along)])) < radius)[-1]]
    hi = lo + reach / 4000
    for _ in range(80):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if distance(np.array([[mid, 0.0]]))[0] < radius else (lo, mid)
    r, theta = (lo + hi) / 2 + x, -np.radians(c)
    return np.column_stack([r * np.cos(theta), r * np.sin(theta)])


def depth_into_cam(block, distance, radius, step=0.001):
    """How far a block's wheel reaches into the cam, at most: `radius` less the distance from the
    contour of the listed points of a points-mode block, or of the whole replayed motion of an
    arc-mode block (sampled about `step` apart)."""
    points_mode = "TRANSMIT" not in block
    pts = points_block_path(block, distance, radius) if points_mode else replay(block, step)
    return float(np.max(radius - distance(pts)))


def move_depths(block, distance, radius, step=0.001):
    """How far the straight moves and the arcs of an arc-mode block reach into the cam: for each kind
    the deepest point of its replayed motion, `radius` less its distance from the contour (-inf for
    a kind the block has none of)."""
    moves = [line for line in block.split("\n") if MOVE.match(line)]
    worst = {"G01": -np.inf, "arc": -np.inf}
    for before, move in zip(moves, moves[1:]):
        pts = replay(before + "\n" + move, step)
        kind = "G01" if move.startswith("G01") else "arc"
        worst[kind] = max(worst[kind], float(np.max(radius - distance(pts))))
    return worst["G01"], worst["arc"]


def replay_points(block, parts=32):
    """X and C that a controller passes through for the moves of a points-mode block, each move
    straight in X and C, cut into `parts`; the closing move runs on to C = 360."""
    x, c = axis_values(block.split("\n"))
    c = c.copy()
    if c[-1] == 0:
        c[-1] = 360.0
    t = np.linspace(0.0, 1.0, parts + 1)[:-1]
    return ((x[:-1, None] + t * np.diff(x)[:, None]).ravel(), (c[:-1, None] + t * np.diff(c)[:, None]).ravel())


# ---------------------------------------------------------------- sampled wheel-centre paths


def piecewise_path(pieces, n):
    """Closed path through ('arc', centre, radius, from, to) and ('line', a, b) pieces, sampled at
    n - 1 equal steps of arc length: n rows, the last repeating the first."""
    lengths = [abs(p[4] - p[3]) * p[2] if p[0] == "arc" else np.hypot(*np.subtract(p[2], p[1])) for p in pieces]
    bounds = np.concatenate([[0], np.cumsum(lengths)])
    out = np.empty((n, 2))
    for i, s in enumerate(np.linspace(0, bounds[-1], n)):
        k = min(np.searchsorted(bounds, s, side="right") - 1, len(pieces) - 1)
        f = (s - bounds[k]) / lengths[k]
        p = pieces[k]
        if p[0] == "arc":
            t = p[3] + f * (p[4] - p[3])
            out[i] = (p[1][0] + p[2] * np.cos(t), p[1][1] + p[2] * np.sin(t))
        else:
            out[i] = np.add(p[1], f * np.subtract(p[2], p[1]))
    out[-1] = out[0]
    return out


def wheel_path(contour_pieces, n, offset):
    """A cam contour of arcs and lines, counter-clockwise from the +X axis, offset outward by the
    wheel radius (arcs keep their centres, lines move along their normal), sampled clockwise
    from the +X axis, as the main road hands it to the arc fitter."""
    grown = []
    for p in contour_pieces:
        if p[0] == "arc":
            grown.append(("arc", p[1], p[2] + offset, p[3], p[4]))
        else:
            d = np.subtract(p[2], p[1])
            normal = np.array([d[1], -d[0]]) / np.hypot(*d)
            grown.append(("line", p[1] + offset * normal, p[2] + offset * normal))
    return piecewise_path(grown, n)[::-1].copy()


def tangent_arc_cam_path(n, rb=20.0, rn=6.0, d=26.0, rf=60.0, offset=150.0):
    """The sampled wheel-centre path of a cam: base circle, convex flank arcs of radius rf and a
    nose circle, all tangent."""
    a, b = rf - rb, rf - rn
    fy = (a * a - b * b + d * d) / (2 * d)
    fx = np.sqrt(a * a - fy * fy)
    t1, t2 = np.arctan2(-fy, fx), np.arctan2(d - fy, fx)
    return wheel_path(
        [
            ("arc", (0.0, 0.0), rb, 0.0, t1),
            ("arc", (-fx, fy), rf, t1, t2),
            ("arc", (0.0, d), rn, t2, np.pi - t2),
            ("arc", (fx, fy), rf, np.pi - t2, np.pi - t1),
            ("arc", (0.0, 0.0), rb, np.pi - t1, 2 * np.pi),
        ],
        n,
        offset,
    )


def straight_flank_cam_path(n, rb=20.0, rn=6.0, d=30.0, offset=150.0):
    """Base circle and nose circle joined by their outer tangent lines."""
    phi = np.arcsin((rb - rn) / d)
    on = lambda c, r, t: (c[0] + r * np.cos(t), c[1] + r * np.sin(t))
    return wheel_path(
        [
            ("arc", (0.0, 0.0), rb, 0.0, phi),
            ("line", on((0, 0), rb, phi), on((0, d), rn, phi)),
            ("arc", (0.0, d), rn, phi, np.pi - phi),
            ("line", on((0, d), rn, np.pi - phi), on((0, 0), rb, np.pi - phi)),
            ("arc", (0.0, 0.0), rb, np.pi - phi, 2 * np.pi),
        ],
        n,
        offset,
    )


def polyline_cam_path(n, vertices=1440, offset=150.0):
    """The sampled wheel-centre path of the polyline cam: every edge of the closed polygon moved
    outward along its normal (as wheel_path moves lines), the corners between them crossed by the
    sampling."""
    v = polyline_cam(vertices)
    return wheel_path([("line", v[i], v[(i + 1) % len(v)]) for i in range(len(v))], n, offset)


def polydyne_radius(t, rb=20.0, lift=8.0):
    """Polar radius of a cam with a base circle dwell, 3-4-5 polynomial rise and return flanks of
    80 degrees each and a nose dwell of 40 degrees (t in radians from +X, counter-clockwise), and
    its derivative."""
    rise, nose = np.radians(80.0), np.radians(40.0)
    u = np.clip(np.where(t < rise + nose / 2, t / rise, (2 * rise + nose - t) / rise), 0, 1)
    sign = np.where(t < rise + nose / 2, 1.0, -1.0)
    r = rb + lift * (10 * u**3 - 15 * u**4 + 6 * u**5)
    dr = sign * lift * (30 * u**2 - 60 * u**3 + 30 * u**4) / rise
    return r, np.where((u > 0) & (u < 1), dr, 0.0)


def rippled_spline_cam(at=math.radians(100.0), depth=0.6e-3, ripple_radius=0.7):
    """Fit points of the polydyne cam (every half degree) with a shallow concave ripple at polar
    angle `at`: a circular dent of radius `ripple_radius`, `depth` deep (about 0.06 mm wide, with
    a corner of a few degrees at either edge), drawn with fit points that close in on it at growing
    density. The last point repeats the first."""
    half = math.sqrt(2 * ripple_radius * depth - depth * depth)
    r_at = float(polydyne_radius(np.array([at]))[0][0])
    near = [0.0]
    while near[-1] < 4 * half:  # steps of a tenth of the dent, growing by a third each beyond it
        step = half / 10 if near[-1] < 1.5 * half else (near[-1] - near[-2]) * 4 / 3
        near.append(near[-1] + step)
    near = np.array(near) / r_at
    grid = np.radians(np.arange(0.0, 360.0, 0.5))
    grid = grid[np.abs(np.angle(np.exp(1j * (grid - at)))) > near[-1] + np.radians(0.25)]
    theta = np.sort(np.concatenate([grid, at + near, at - near[1:]]))
    r, _ = polydyne_radius(theta)
    s = np.minimum(np.abs(theta - at) * r_at, half)
    r = r - (depth - (ripple_radius - np.sqrt(ripple_radius**2 - s**2)))
    pts = np.column_stack([r * np.cos(theta), r * np.sin(theta)])
    return np.vstack([pts, pts[:1]])


def spline_outline(path, segments=400000):
    """The first SPLINE of a drawing, closed, evaluated at `segments` equal steps of its parameter:
    its exact outline as a dense polygon (the closing point left off)."""
    spline = next(e for e in ezdxf.readfile(path).modelspace() if e.dxftype() == "SPLINE")
    pts = np.array([(v.x, v.y) for v in spline.construction_tool().approximate(segments)])
    return pts[np.r_[True, np.any(np.diff(pts, axis=0) != 0, axis=1)]][:-1]  # no repeats, the closing one off


def polydyne_cam_path(n, rb=20.0, lift=8.0, offset=150.0):
    """Base circle dwell, 3-4-5 polynomial rise and return flanks and a nose dwell: curvature
    changes continuously, so no stretch is exactly an arc."""

    def wheel(t):
        r, dr = polydyne_radius(t, rb, lift)
        dx, dy = dr * np.cos(t) - r * np.sin(t), dr * np.sin(t) + r * np.cos(t)
        length = np.hypot(dx, dy)
        return np.column_stack([r * np.cos(t) + offset * dy / length, r * np.sin(t) - offset * dx / length])

    fine = np.linspace(0, 2 * np.pi, 400001)
    w = wheel(fine)
    along = np.concatenate([[0], np.cumsum(np.hypot(*np.diff(w, axis=0).T))])
    out = wheel(np.interp(np.linspace(0, along[-1], n), along, fine))
    out[-1] = out[0]
    return out[::-1].copy()


# ---------------------------------------------------------------- the plain arc scan

MAX_SWEEP = 170.0


def _short_arc(start, end):
    s, e = start % 360, end % 360
    if s < e:
        if e - s > 180:
            e -= 360
    elif s - e > 180:
        e += 360
    return s, e


def plain_fit_arcs(points, max_error):
    """The arc fitter written out plainly: from every start each candidate stretch, longest first,
    refitted and measured with numpy (a straight run's rows also within twice the bound of its chord).
    Returns (arcs, failed_intervals); an arc is a dict of its first and last row index, centre,
    radius and angles."""
    lstsq = lambda A, b: np.linalg.lstsq(A, b, rcond=None)[0]
    arcs, runs, failed = [], [], []
    n_rows, start = len(points), 0
    while start < n_rows - 2:
        for end in range(n_rows, start + 2, -1):
            seg = points[start:end]
            x, y = seg[:, 0], seg[:, 1]
            m, c = lstsq(np.vstack([x, np.ones_like(x)]).T, y)
            e = np.abs(y - (m * x + c))
            if 0.5 * np.mean(e) + 0.5 * np.max(e) <= 3 * max_error and len(seg) > 10 and \
                    chord_stray(seg) <= 2 * max_error:
                runs.append((start, end - 1))
                start = end - 1
                break
            xc, yc, k = lstsq(np.column_stack((2 * x, 2 * y, np.ones_like(x))), x**2 + y**2)
            R = np.sqrt(k + xc**2 + yc**2)
            e = np.abs(np.sqrt((x - xc) ** 2 + (y - yc) ** 2) - R)
            if 0.5 * np.mean(e) + 0.5 * np.max(e) <= max_error and abs(sweep(seg, xc, yc)) <= MAX_SWEEP and \
                    arc_overrun(seg, xc, yc, R) <= 2 * max_error:
                a0 = np.degrees(np.arctan2(seg[0, 1] - yc, seg[0, 0] - xc))
                a1 = np.degrees(np.arctan2(seg[-1, 1] - yc, seg[-1, 0] - xc))
                s, e = _short_arc(a0, a1)
                arcs.append(dict(rows=(start, end - 1), center=(xc, yc), radius=R, start_angle=s, end_angle=e))
                start = end - 1
                break
        else:
            failed.append(start)
            start += 1
    bridges = []
    for i in failed:
        if bridges and bridges[-1][1] == i:
            bridges[-1][1] = i + 1
        else:
            bridges.append([i, i + 1])
    pieces = [list(r) for r in runs] + bridges
    for p in pieces:
        if p[1] == n_rows - 2:
            p[1] = n_rows - 1
    intervals = np.array([[points[a], points[b]] for a, b in pieces]) if pieces else np.empty((0, 2, 2))
    return arcs, intervals


def chord_stray(seg):
    """Largest distance of a row from the segment between the first and the last row: how far the
    straight move written for the stretch strays from its rows."""
    a, b = seg[0], seg[-1]
    vx, vy = b - a
    len2 = vx * vx + vy * vy
    w = seg[1:-1] - a
    t = (w[:, 0] * vx + w[:, 1] * vy) / len2 if len2 > 0 else np.zeros(len(w))
    to_a = np.sqrt(w[:, 0] * w[:, 0] + w[:, 1] * w[:, 1])
    wb = seg[1:-1] - b
    to_b = np.sqrt(wb[:, 0] * wb[:, 0] + wb[:, 1] * wb[:, 1])
    with np.errstate(invalid="ignore", divide="ignore"):
        across = np.abs(vx * w[:, 1] - vy * w[:, 0]) / np.sqrt(len2)
    d = np.where(t <= 0, to_a, np.where(t >= 1, to_b, across))
    return np.max(d) if len(d) else 0.0


def arc_overrun(seg, xc, yc, r):
    """Largest distance of a row outside the short arc of the circle from the first row's direction
    to the last row's (the arc written for the stretch) from the nearer end of that arc."""
    a, b = seg[0] - (xc, yc), seg[-1] - (xc, yc)
    la, lb = np.sqrt(a[0] * a[0] + a[1] * a[1]), np.sqrt(b[0] * b[0] + b[1] * b[1])
    e0 = (xc + r * a[0] / la, yc + r * a[1] / la)
    e1 = (xc + r * b[0] / lb, yc + r * b[1] / lb)
    turn = a[0] * b[1] - a[1] * b[0]
    u = seg[1:-1] - (xc, yc)
    from_start = a[0] * u[:, 1] - a[1] * u[:, 0]
    to_end = u[:, 0] * b[1] - u[:, 1] * b[0]
    within = ((turn > 0) & (from_start >= 0) & (to_end >= 0)) | ((turn < 0) & (from_start <= 0) & (to_end <= 0))
    p = seg[1:-1]
    d0 = np.sqrt((p[:, 0] - e0[0]) * (p[:, 0] - e0[0]) + (p[:, 1] - e0[1]) * (p[:, 1] - e0[1]))
    d1 = np.sqrt((p[:, 0] - e1[0]) * (p[:, 0] - e1[0]) + (p[:, 1] - e1[1]) * (p[:, 1] - e1[1]))
    d = np.where(within, 0.0, np.minimum(d0, d1))
    return np.max(d) if len(d) else 0.0


def sweep(seg, xc, yc):
    """Signed turn of a stretch about (xc, yc), degrees: the sum of the angle steps between rows."""
    v = seg - (xc, yc)
    steps = np.arctan2(v[:-1, 0] * v[1:, 1] - v[:-1, 1] * v[1:, 0], v[:-1, 0] * v[1:, 0] + v[:-1, 1] * v[1:, 1])
    return np.degrees(np.sum(steps))


def row_of(points, view):
    """Index of the row of `points` that `view` is (not a copy of)."""
    assert view.base is points or view.base is points.base
    offset = view.__array_interface__["data"][0] - points.__array_interface__["data"][0]
    assert offset % points.strides[0] == 0
    return offset // points.strides[0]
