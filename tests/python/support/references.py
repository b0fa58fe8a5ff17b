"""Plain renderings of the operations' steps in Python, numpy and scipy, shared by the tests (as
the oracles the operations are checked against) and the benchmarks (as the baselines they are
timed against), with the sample contours both run them on."""
import re
from collections import OrderedDict

import numpy as np
from scipy.integrate import cumulative_trapezoid
from scipy.interpolate import interp1d


# ---------------------------------------------------------------- sample contours


def lobed_cam(n=3600, closed=False):
    """A non-circular cam about the origin: base circle, one lobe and a third harmonic."""
    a = np.linspace(0.0, 2 * np.pi, n, endpoint=closed)
    r = 20.0 + 6.0 * np.exp(-(((a - 2.0) / 0.7) ** 2)) + 0.5 * np.cos(3 * a)
    pts = np.c_[r * np.cos(a), r * np.sin(a)]
    if closed:
        pts[-1] = pts[0]
    return pts


def cam_contour(n, noise=0.0, seed=0):
    """A cam with one broad lobe, its centre off the origin, with normal radial noise."""
    t = np.linspace(0, 2 * np.pi, n, endpoint=False)
    r = 30 + 8 * np.exp(-4 * (1 - np.cos(t))) + np.random.default_rng(seed).normal(0, noise, n)
    return np.column_stack((r * np.cos(t) + 1.5, r * np.sin(t) - 2.0))


# ---------------------------------------------------------------- lift_polar_to_cartesian


def reference_lift(polar_coords, angle_scale=1.0, base_radius=0, interpolation_step=0.1, clockwise=False):
    """The operation's steps written out with numpy."""
    with np.errstate(divide="ignore", invalid="ignore"):
        angles = polar_coords[:, 0] / angle_scale
    distances = polar_coords[:, 1]
    if clockwise:
        angles = -angles
    valid = (angles >= -360) & (angles < 360)
    angles, distances = angles[valid], distances[valid]
    positive = angles >= 0
    pos_a, pos_d = angles[positive], distances[positive]
    neg_a, neg_d = angles[~positive] + 360, distances[~positive]
    max_pos_a, min_neg_a, max_pos_d, min_neg_d = 0, 360, 0, 0
    if len(pos_a):
        max_pos_a = np.max(pos_a)
        max_pos_d = pos_d[np.argmax(pos_a)]
    elif len(neg_a):
        max_pos_d = neg_d[np.argmin(neg_a)]
    if len(neg_a):
        min_neg_a = np.min(neg_a)
        min_neg_d = neg_d[np.argmin(neg_a)]
    elif len(pos_a):
        min_neg_d = pos_d[np.argmax(pos_a)]
    if min_neg_a > max_pos_a and abs(max_pos_d - min_neg_d) < 0.001:
        fill = np.arange(max_pos_a + interpolation_step, min_neg_a, interpolation_step)
        all_a = np.concatenate([pos_a, fill, neg_a])
        all_d = np.concatenate([pos_d, np.full(len(fill), max_pos_d), neg_d])
    else:
        all_a = np.concatenate([pos_a, neg_a])
        all_d = np.concatenate([pos_d, neg_d])
    i_max, i_min = np.argmax(all_d), np.argmin(all_d)
    extremes = (all_d[i_max], all_a[i_max], all_d[i_min], all_a[i_min])
    all_d = all_d + base_radius
    rad = np.radians(all_a)
    return (np.column_stack((all_d * np.cos(rad), all_d * np.sin(rad))), *extremes), all_a


# ---------------------------------------------------------------- parse_profile_file


def reference_profiles(text, clockwise=True, data_type="absolute"):
    """The reader's steps written out with Python and numpy. Values are padded or cut against
    the whole angle range before the angles of 360 and above are dropped."""
    cleaned = [line.split("#")[0].strip() for line in text.splitlines()]
    cleaned = [line for line in cleaned if line]
    base = meas = 0.0
    shift = None
    blocks = []
    i = 0
    while i < len(cleaned):
        line = cleaned[i]
        fields = [f.strip() for f in re.split(r"\s*,\s*", line)]
        low = line.lower()
        if low.startswith("b"):
            base = float(fields[1])
            i += 1
        elif low.startswith("g"):
            meas = float(fields[1])
            i += 1
        elif low.startswith("a"):
            start, end, step = (float(f) for f in fields[1:4])
            angles = np.arange(start, end + step, step)
            i += 1
            values = []
            while i < len(cleaned) and not cleaned[i].lower().startswith(("a", "b", "g")):
                values.append(float(cleaned[i]))
                i += 1
            if shift is None and len(values) == 1:
                shift = values[0]
            blocks.append((angles, values))
        else:
            i += 1
    profiles = []
    for angles, values in blocks:
        d = np.array(values, dtype=np.float64)
        if shift is not None and data_type == "relative":
            d = d - shift
        if len(d) < len(angles):
            d = np.concatenate([d, np.full(len(angles) - len(d), d[-1])])
        d = d[: len(angles)]
        keep = angles < 360
        angles, d = angles[keep], d[keep]
        radii = d + base + meas
        theta = np.radians(angles)
        if clockwise:
            theta = -theta
        profiles.append({"polar": np.column_stack((angles, radii)),
                         "cartesian": np.column_stack((radii * np.cos(theta), radii * np.sin(theta)))})
    return profiles, base, meas


# ---------------------------------------------------------------- polar conversions and point transforms


def ref_polar_to_cartesian(angles, radii, clockwise=False, use_degrees=False):
    angles = np.asarray(angles)
    if use_degrees:
        angles = np.radians(angles)
    if clockwise:
        angles = -angles
    return np.column_stack((radii * np.cos(angles), radii * np.sin(angles)))


def ref_cartesian_to_polar(x, y, use_degrees=False, clockwise=False):
    x, y = np.asarray(x), np.asarray(y)
    r = np.sqrt(x**2 + y**2)
    theta = np.arctan2(y, x)
    if clockwise:
        theta = -theta
    theta = np.mod(theta, 2 * np.pi)
    if use_degrees:
        theta = np.degrees(theta)
    return theta, r


def ref_rotate_and_translate(points, angle, translation_y=0, order="rotate_first"):
    a = np.radians(angle)
    matrix = np.array([[np.cos(a), -np.sin(a)], [np.sin(a), np.cos(a)]])
    shift = np.array([0, translation_y])
    return np.dot(points, matrix) + shift if order == "rotate_first" else np.dot(points + shift, matrix)


def ref_distances_and_angles(points, reference_length, clockwise=False, kind="stable"):
    """The distance table; rows of equal angles in input order, or with `kind` None as numpy's
    default sort leaves them."""
    d = np.sqrt(np.sum(points**2, axis=1)) - reference_length
    a = np.degrees(np.arctan2(points[:, 1], points[:, 0]))
    a = (-a + 360) % 360 if clockwise else (a + 360) % 360
    result = np.column_stack((a, d))
    return result[result[:, 0].argsort(kind=kind)], d[np.argmax(d)], a[np.argmax(d)], d[np.argmin(d)], a[np.argmin(d)]


# ---------------------------------------------------------------- conjugate cam profiles


NAN = float("nan")


def closed_contour(c1):
    c1 = np.array(c1, dtype=float)
    return c1 if np.allclose(c1[0], c1[-1]) else np.vstack([c1, c1[0]])


def reference_conjugate(c1, O, angle_deg, num_steps=360, ratio=2.0, left=None, drop_outliers=True, chunk=1 << 15):
    """The envelope with every step at once: the polar angles of all points from all turned
    centres are taken a block of steps (about `chunk` angles) at a time, the lines' neighbours
    solved as one stack. Per step this is the plain loop's arithmetic: a row's any(angle > 2.0)
    is its max > 2.0 and any(angle < -2.0) its min < -2.0 (a row holding a NaN has the NaN as
    its direction either way), and the largest of the angles moved into [0, 2 pi) is the largest
    negative one plus 2 pi (rounding never reverses an order, and that sum exceeds every angle
    that stays)."""
    c1 = closed_contour(c1)
    beta = np.radians(angle_deg)
    thetas = np.linspace(0, 2 * np.pi, num_steps, endpoint=False)
    is_O_left = O[0] < np.mean(c1[:, 0]) if left is None else left
    cos_t, sin_t = np.cos(-thetas), np.sin(-thetas)
    Ox, Oy = O[0] * cos_t - O[1] * sin_t, O[0] * sin_t + O[1] * cos_t
    psi_1 = np.empty(num_steps)
    x, y = c1[:, 0], c1[:, 1]
    rows = max(1, chunk // len(c1))
    vx, vy = np.empty((min(rows, num_steps), len(c1))), np.empty((min(rows, num_steps), len(c1)))
    for s in range(0, num_steps, rows):
        e = min(num_steps, s + rows)
        dx, dy = np.subtract(x, Ox[s:e, None], out=vx[: e - s]), np.subtract(y, Oy[s:e, None], out=vy[: e - s])
        angles = np.arctan2(dy, dx, out=dy)
        psi = np.max(angles, axis=1)
        turn = (psi > 2.0) & (np.min(angles, axis=1) < -2.0)
        if turn.any():
            a = angles[turn]
            fixed = np.max(a, axis=1, where=a < 0, initial=-np.inf) + 2 * np.pi
            psi[turn] = np.arctan2(np.sin(fixed), np.cos(fixed))
        psi_1[s:e] = psi
    psi_2 = psi_1 - beta if is_O_left else psi_1 + beta
    nx, ny = -np.sin(psi_2), np.cos(psi_2)
    c_val = nx * Ox + ny * Oy
    after = np.roll(np.arange(num_steps), -1)
    A = np.stack((np.stack((nx, ny), axis=-1), np.stack((nx[after], ny[after]), axis=-1)), axis=1)
    det = np.linalg.det(A)
    assert not np.any(abs(abs(det) - 1e-4) < 1e-6), "a pair too close to the parallel bound"
    keep = ~(abs(det) < 1e-4)
    B = np.stack((c_val, c_val[after]), axis=-1)[keep]
    points = np.linalg.solve(A[keep], B[:, :, None])[:, :, 0].reshape(-1, 2)
    if len(points) and drop_outliers:
        dists = np.linalg.norm(points - np.mean(points, axis=0), axis=1)
        bound = np.median(dists) * ratio
        assert np.all(np.abs(dists - bound) > 1e-9), "a point too close to the filter's bound"
        points = points[dists < bound]
    return points


def reference_dual_arm(c1, O, L1, L2, angle_deg, num_steps=360, closing=True):
    c1 = closed_contour(c1) if closing else np.array(c1, dtype=float)
    beta = np.radians(angle_deg)
    rows, last = [], None
    for theta in np.linspace(0, 2 * np.pi, num_steps, endpoint=False):
        cos_t, sin_t = np.cos(-theta), np.sin(-theta)
        O_rot = np.array([O[0] * cos_t - O[1] * sin_t, O[0] * sin_t + O[1] * cos_t])
        dists = np.linalg.norm(c1 - O_rot, axis=1)
        cross = np.where(np.diff(np.signbit(dists - L1)))[0]
        if len(cross) == 0:
            rows.append([NAN, NAN])
            continue
        candidates = []
        for k in cross:
            d_start, d_end = dists[k], dists[k + 1]
            t = 0.5 if abs(d_end - d_start) < 1e-9 else (L1 - d_start) / (d_end - d_start)
            candidates.append(c1[k] + t * (c1[k + 1] - c1[k]))
        best = candidates[0]
        if last is not None:
            min_dist = np.inf
            for p in candidates:
                if np.linalg.norm(p - last) < min_dist:
                    min_dist, best = np.linalg.norm(p - last), p
        last = best
        angle_v2 = np.arctan2(*(best - O_rot)[::-1]) + beta
        rows.append([O_rot[0] + L2 * np.cos(angle_v2), O_rot[1] + L2 * np.sin(angle_v2)])
    return np.array(rows).reshape(-1, 2)


# ---------------------------------------------------------------- the error picked for an angle


def reference_error(angle, error_data):
    angle = angle % 360
    for data in error_data:
        if data["start_angle"] <= angle <= data["end_angle"]:
            angle_range = data["end_angle"] - data["start_angle"]
            if angle_range == 0:
                return data["start_error"]
            ratio = (angle - data["start_angle"]) / angle_range
            return data["start_error"] + (data["end_error"] - data["start_error"]) * ratio
    min_dist, nearest_error = float("inf"), 0
    for data in error_data:
        start_dist = min((angle - data["start_angle"]) % 360, (data["start_angle"] - angle) % 360)
        end_dist = min((angle - data["end_angle"]) % 360, (data["end_angle"] - angle) % 360)
        if start_dist < min_dist:
            min_dist, nearest_error = start_dist, data["start_error"]
        if end_dist < min_dist:
            min_dist, nearest_error = end_dist, data["end_error"]
    return nearest_error


def reference_apply_errors(curve_points, error_data):
    """Each row of a closed curve moved along its normal (from the central difference of its
    neighbours) by the error picked for its polar angle, one row at a time."""
    angles = (np.degrees(np.arctan2(curve_points[:, 1], curve_points[:, 0])) + 360) % 360
    t = np.roll(curve_points, -1, axis=0) - np.roll(curve_points, 1, axis=0)
    t = t / np.linalg.norm(t, axis=1)[:, np.newaxis]
    normals = np.column_stack((-t[:, 1], t[:, 0]))
    corrected = np.copy(curve_points)
    angle_error = np.zeros((len(curve_points), 2))
    for i, (point, angle) in enumerate(zip(curve_points, angles)):
        error = reference_error(angle, error_data)
        corrected[i] = point + error * normals[i]
        angle_error[i] = [angle, error]
    return corrected, angle_error


# ---------------------------------------------------------------- closed-curve fits


def fourier_matrix(t, k_max):
    A = np.zeros((len(t), 2 * k_max + 1))
    A[:, 0] = 1
    for k in range(1, k_max + 1):
        A[:, 2 * k - 1] = np.cos(k * t)
        A[:, 2 * k] = np.sin(k * t)
    return A


def render_fit(points, threshold, method):
    points = np.asarray(points, dtype=float)
    n = len(points)
    x, y = points[:, 0], points[:, 1]
    if method == "fourier":
        t = np.linspace(0, 2 * np.pi, n, endpoint=False)
        orders = range(1, min(n // 4, 20) + 1)
    else:
        t = np.linspace(0, 1, n)
        orders = range(2, min(n // 3, 30) + 1)
    kept = None
    for order in orders:
        if method == "fourier":
            A = fourier_matrix(t, order)
            cx = np.linalg.lstsq(A, x, rcond=None)[0]
            cy = np.linalg.lstsq(A, y, rcond=None)[0]
            fx, fy = A @ cx, A @ cy
        else:
            cx, cy = np.polyfit(t, x, order), np.polyfit(t, y, order)
            fx, fy = np.polyval(cx, t), np.polyval(cy, t)
        e = np.sqrt((x - fx) ** 2 + (y - fy) ** 2)
        kept = dict(order=order, cx=cx, cy=cy, fitted=np.column_stack((fx, fy)), max=np.max(e), mean=np.mean(e), t=t)
        if kept["max"] <= threshold:
            return kept, False
    return kept, True


# ---------------------------------------------------------------- lift from velocity or acceleration


def smooth(column):
    return np.convolve(column, np.ones(3) / 3, mode="same")


def render_motion_lift(data, data_type="velocity", speed=1, initial_height=0):
    data = np.asarray(data, dtype=float)
    passing = data[(data[:, 0] >= 0) & (data[:, 0] < 360)]
    passing = passing[np.argsort(passing[:, 0])]
    angles, values = passing[:, 0], passing[:, 1]
    times = np.concatenate(([0], np.cumsum(np.diff(angles) / (360 * speed))))
    if data_type == "velocity":
        velocity = values
        heights = initial_height + cumulative_trapezoid(velocity, times, initial=0)
        acceleration = np.zeros(len(velocity))
        acceleration[1:-1] = (velocity[2:] - velocity[:-2]) / (times[2:] - times[:-2])
        acceleration[0] = (velocity[1] - velocity[0]) / (times[1] - times[0])
        acceleration[-1] = (velocity[-1] - velocity[-2]) / (times[-1] - times[-2])
    else:
        acceleration = values
        velocity = cumulative_trapezoid(acceleration, times, initial=0)
        heights = initial_height + cumulative_trapezoid(velocity, times, initial=0)
    table = np.column_stack((angles, smooth(heights), smooth(velocity), smooth(acceleration)))
    return table, len(data) - len(passing)


# ---------------------------------------------------------------- deviation curves


DEVIATION_KEYS = ["original_curve1", "original_curve2", "sampled_curve1", "sampled_curve2", "errors", "x_position"]


def ref_deviation_curves(points1, points2, points3, search_range=1.0, num_samples=360, clockwise=False):
    def polar(x, y):
        theta = np.arctan2(y, x)
        if clockwise:
            theta = -theta
        return np.mod(theta, 2 * np.pi), np.sqrt(x**2 + y**2)

    def remove_duplicates(theta, r, tolerance=1e-10):
        order = np.argsort(theta, kind="stable")
        rounded = np.round(theta[order] / tolerance) * tolerance
        unique, inverse = np.unique(rounded, return_inverse=True)
        return unique, np.bincount(inverse, weights=r[order]) / np.bincount(inverse)

    f1, f2, f3 = (
        interp1d(*remove_duplicates(*polar(p[:, 0], p[:, 1])), kind="cubic", fill_value="extrapolate")
        for p in (points1, points2, points3)
    )
    n = len(points1)
    samples = points1 if n <= num_samples else points1[np.linspace(0, n - 1, num_samples).astype(int)]
    normals = np.column_stack((-np.gradient(samples[:, 1]), np.gradient(samples[:, 0])))
    normals /= np.linalg.norm(normals, axis=1)[:, np.newaxis]
    t = np.linspace(-search_range, search_range, 6000)
    differences, vectors, records = [], [], []
    for point, normal in zip(samples, normals):
        line = point + t[:, np.newaxis] * normal
        line_theta, line_r = polar(line[:, 0], line[:, 1])
        i = np.argmin(np.abs(line_r - f2(line_theta)))
        crossing = line[i]
        d = np.linalg.norm(crossing - point)
        if np.dot(crossing - point, normal) < 0:
            d = -d
        angle = np.degrees(polar(point[0], point[1])[0])
        differences.append([angle, d])
        vectors.append(d * normal)
        if i in (0, 5999):
            o1 = points1[np.argmin(np.linalg.norm(points1 - point, axis=1))]
            o2 = points2[np.argmin(np.linalg.norm(points2 - crossing, axis=1))]
            records.append((o1, o2, point, crossing, d, angle))
    vectors = np.array(vectors)
    third = points3.copy()
    for j in range(len(points3)):
        third[j] -= vectors[np.argmin(np.linalg.norm(samples - points3[j], axis=1))]
    if clockwise:
        theta = np.linspace(2 * np.pi, 0, num_samples, endpoint=False)
    else:
        theta = np.linspace(0, 2 * np.pi, num_samples, endpoint=False)
    curves = [np.column_stack((theta, f(theta))) for f in (f1, f2, f3)]
    arrays = {
        key: np.array([r[k] for r in records]).reshape((-1, 2) if k < 4 else (-1,))
        for k, key in enumerate(DEVIATION_KEYS)
    }
    return (*curves, np.array(differences), third, arrays)


# ---------------------------------------------------------------- changelog


# The command line the history reader runs git with.
LOG_FORMAT = '--pretty=format:{%n  "commit": "%H",%n  "message": "%s",%n  "date": "%ad"%n},'
GIT_ARGS = ["-c", "i18n.logOutputEncoding=UTF-8", "-c", "protocol.allow=never", "--no-pager", "log", "--all",
            "--no-show-signature", "--date=default", LOG_FORMAT]

VERSION_PATTERNS = [
    r"(?:^|[vV])(?P<version>\d+\.\d+(?:\.\d+)?(?:-[0-9A-Za-z-.]+)?(?:\+[0-9A-Za-z-.]+)?)",
    r"(?:version|ver\.?|release)\s*(?P<version>\d+\.\d+(?:\.\d+)?)",
]


def reference_version(message):
    for pattern in VERSION_PATTERNS:
        match = re.search(pattern, message, re.IGNORECASE)
        if match:
            return match.group("version")
    return None


def reference_grouping(commits):
    groups, current, waiting = OrderedDict(), None, []
    for commit in commits:
        version = reference_version(commit["message"])
        if version:
            if current:
                groups[current].extend(waiting + [commit])
                waiting = []
            current = version
            groups.setdefault(version, [])
        else:
            waiting.append(commit)
    if current:
        groups[current].extend(waiting)
    elif waiting:
        groups["Unversioned"] = waiting
    return groups


# ---------------------------------------------------------------- point drawings

# Header values that differ between two writes of one drawing: its times and GUIDs.
_CHANGING_HEADER = re.compile(r"^\$(TD\w*|\w*GUID)$")
_EZDXF_STAMP = re.compile(r"\d+\.\d+\.\d+ @ \d{4}-\d\d-\d\dT[0-9:.+]+")


def comparable_drawing(text):
    """A DXF text with what differs between two writes of the same drawing masked: the header's
    times and GUIDs and ezdxf's write stamp."""
    lines = text.split("\n")
    for i, line in enumerate(lines[:-2]):
        if _CHANGING_HEADER.match(line.strip()):
            lines[i + 2] = "<changing>"
    return _EZDXF_STAMP.sub("<stamp>", "\n".join(lines))


def reference_point_drawing(points, mode="points", close_polyline=False, units=4):
    """The drawing of create_dxf as ezdxf builds it row by row (a POINT per row through add_point,
    or one LWPOLYLINE through add_lwpolyline), as the text ezdxf writes."""
    import io

    import ezdxf

    doc = ezdxf.new(dxfversion="R2000", units=units)
    msp = doc.modelspace()
    if mode == "points":
        for row in points:
            msp.add_point(row[:2])
    else:
        polyline = msp.add_lwpolyline(points)
        if close_polyline:
            polyline.close()
    text = io.StringIO()
    doc.write(text)
    return text.getvalue()
