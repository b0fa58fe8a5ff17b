"""Timings of the conjugate cam profiles against a plain numpy rendering of the same steps.

Run after installing the package: python bench/bench_conjugate.py
A 3,600-point cam contour and 360 rotation steps; figures are the best of a few runs, in
milliseconds. Targets: solve_conjugate_curve at least 3 times faster than numpy,
solve_dual_arm_conjugate_trace at least 5 times.
"""
import time

import numpy as np

import library.function as fn


def best_ms(call, repeat=5):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t0)
    return best * 1e3


def cam(n=3600):
    a = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    r = 20.0 + 6.0 * np.exp(-(((a - 2.0) / 0.7) ** 2)) + 0.5 * np.cos(3 * a)
    return np.c_[r * np.cos(a), r * np.sin(a)]


def close(c1):
    c1 = np.array(c1, dtype=float)
    return c1 if np.allclose(c1[0], c1[-1]) else np.vstack([c1, c1[0]])


def conjugate_numpy(c1, O, angle_deg, num_steps=360, ratio=2.0):
    c1 = close(c1)
    beta = np.radians(angle_deg)
    is_O_left = O[0] < np.mean(c1[:, 0])
    lines = []
    for theta in np.linspace(0, 2 * np.pi, num_steps, endpoint=False):
        cos_t, sin_t = np.cos(-theta), np.sin(-theta)
        O_rel = np.array([O[0] * cos_t - O[1] * sin_t, O[0] * sin_t + O[1] * cos_t])
        vecs = c1 - O_rel
        angles = np.arctan2(vecs[:, 1], vecs[:, 0])
        if np.any(angles > 2.0) and np.any(angles < -2.0):
            psi_1 = np.max(np.where(angles < 0, angles + 2 * np.pi, angles))
            psi_1 = np.arctan2(np.sin(psi_1), np.cos(psi_1))
        else:
            psi_1 = np.max(angles)
        psi_2 = psi_1 - beta if is_O_left else psi_1 + beta
        nx, ny = -np.sin(psi_2), np.cos(psi_2)
        lines.append((nx, ny, nx * O_rel[0] + ny * O_rel[1]))
    points = []
    for i in range(len(lines)):
        l1, l2 = lines[i], lines[(i + 1) % len(lines)]
        A = np.array([[l1[0], l1[1]], [l2[0], l2[1]]])
        if abs(np.linalg.det(A)) < 1e-4:
            continue
        points.append(np.linalg.solve(A, np.array([l1[2], l2[2]])))
    points = np.array(points)
    if len(points):
        dists = np.linalg.norm(points - np.mean(points, axis=0), axis=1)
        points = points[dists < np.median(dists) * ratio]
    return points


def dual_arm_numpy(c1, O, L1, L2, angle_deg, num_steps=360):
    c1 = close(c1)
    beta = np.radians(angle_deg)
    rows, last = [], None
    for theta in np.linspace(0, 2 * np.pi, num_steps, endpoint=False):
        cos_t, sin_t = np.cos(-theta), np.sin(-theta)
        O_rot = np.array([O[0] * cos_t - O[1] * sin_t, O[0] * sin_t + O[1] * cos_t])
        dists = np.linalg.norm(c1 - O_rot, axis=1)
        cross = np.where(np.diff(np.signbit(dists - L1)))[0]
        if len(cross) == 0:
            rows.append([np.nan, np.nan])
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
                d = np.linalg.norm(p - last)
                if d < min_dist:
                    min_dist, best = d, p
        last = best
        V1 = best - O_rot
        angle_v2 = np.arctan2(V1[1], V1[0]) + beta
        rows.append([O_rot[0] + L2 * np.cos(angle_v2), O_rot[1] + L2 * np.sin(angle_v2)])
    return np.array(rows)


def main():
    c1 = cam()
    cases = [
        ("solve_conjugate_curve, O right", 3.0, lambda: fn.solve_conjugate_curve(c1, (55.0, -5.0), 25),
         lambda: conjugate_numpy(c1, (55.0, -5.0), 25)),
        ("solve_conjugate_curve, O left", 3.0, lambda: fn.solve_conjugate_curve(c1, (-60.0, 10.0), 25),
         lambda: conjugate_numpy(c1, (-60.0, 10.0), 25)),
        ("solve_dual_arm_conjugate_trace", 5.0,
         lambda: fn.solve_dual_arm_conjugate_trace(c1, (-45.0, 5.0), 30.0, 25.0, 25),
         lambda: dual_arm_numpy(c1, (-45.0, 5.0), 30.0, 25.0, 25)),
    ]
    print("3,600 points, 360 steps")
    for name, target, ours, reference in cases:
        assert np.allclose(ours(), reference(), rtol=0, atol=1e-9)
        native, numpy_ms = best_ms(ours), best_ms(reference, repeat=3)
        print(f"  {name:34s} native {native:8.2f} ms   numpy {numpy_ms:8.2f} ms   "
              f"{numpy_ms / native:6.1f}x (target >= {target:.0f}x)")


if __name__ == "__main__":
    main()
