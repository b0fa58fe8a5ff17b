"""_fourier_fit and _polynomial_fit on a 3,600-point cam contour through every order (negative
threshold), next to a plain numpy rendering of the loop (lstsq or polyfit per coordinate,
A @ c or polyval, the deviations), in the same run with the same BLAS threads.

Targets: the Fourier fit at least 2 times faster than the rendering, the polynomial fit at least
1.4 times. Also printed: the share of the rendering's time spent in numpy's solver (lstsq, or
polyfit as a whole), and for the polynomial fit, which hands each coordinate to numpy's lstsq,
the share of its own time spent there. Each figure is the median of --repeat runs. With many
BLAS threads on a busy machine the solver's times scatter widely; OPENBLAS_NUM_THREADS=1 gives
steadier figures.

    python bench/bench_curve_fit.py [--rows 3600] [--repeat 7]
"""
import argparse
import contextlib
import io
import statistics
import time
import warnings

import numpy as np

import library.function as F


def cam_contour(n):
    t = np.linspace(0, 2 * np.pi, n, endpoint=False)
    r = 30 + 8 * np.exp(-4 * (1 - np.cos(t))) + np.random.default_rng(0).normal(0, 0.002, n)
    return np.column_stack((r * np.cos(t) + 1.5, r * np.sin(t) - 2.0))


def numpy_fit(points, method, solver_time):
    """Every order of the plain order-raising loop; adds the time spent in lstsq / polyfit to solver_time[0]."""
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
            A = np.zeros((n, 2 * order + 1))
            A[:, 0] = 1
            for k in range(1, order + 1):
                A[:, 2 * k - 1] = np.cos(k * t)
                A[:, 2 * k] = np.sin(k * t)
            start = time.perf_counter()
            cx = np.linalg.lstsq(A, x, rcond=None)[0]
            cy = np.linalg.lstsq(A, y, rcond=None)[0]
            solver_time[0] += time.perf_counter() - start
            fx, fy = A @ cx, A @ cy
        else:
            start = time.perf_counter()
            cx, cy = np.polyfit(t, x, order), np.polyfit(t, y, order)
            solver_time[0] += time.perf_counter() - start
            fx, fy = np.polyval(cx, t), np.polyval(cy, t)
        e = np.sqrt((x - fx) ** 2 + (y - fy) ** 2)
        kept = (order, cx, cy, np.max(e), np.mean(e))
    return kept


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=3600)
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    warnings.simplefilter("ignore", np.exceptions.RankWarning)
    points = cam_contour(args.rows)

    print(f"{'fit':12s} {'orders':>7} {'ours ms':>9} {'numpy ms':>9} {'speed-up':>9} {'target':>7} "
          f"{'numpy solver share':>19} {'our solver share':>17}  same order")
    real_lstsq = np.linalg.lstsq
    for method, op, target in (("fourier", F._fourier_fit, 2.0), ("polynomial", F._polynomial_fit, 1.4)):
        ours, theirs, shares, own_shares = [], [], [], []
        for _ in range(args.repeat):
            own_solver = [0.0]

            def timed_lstsq(*a, **k):
                start = time.perf_counter()
                try:
                    return real_lstsq(*a, **k)
                finally:
                    own_solver[0] += time.perf_counter() - start

            np.linalg.lstsq = timed_lstsq
            try:
                with contextlib.redirect_stdout(io.StringIO()):
                    start = time.perf_counter()
                    record = op(points, -1)
                    ours.append(time.perf_counter() - start)
            finally:
                np.linalg.lstsq = real_lstsq
            own_shares.append(own_solver[0] / ours[-1])
            solver = [0.0]
            start = time.perf_counter()
            kept = numpy_fit(points, method, solver)
            theirs.append(time.perf_counter() - start)
            shares.append(solver[0] / theirs[-1])
        fast, slow = statistics.median(ours), statistics.median(theirs)
        order = record["equation"]["n_harmonics" if method == "fourier" else "degree"]
        own = f"{statistics.median(own_shares):>16.0%}" if method == "polynomial" else f"{'-':>16}"
        print(f"{method:12s} {order:>7} {fast * 1e3:>9.1f} {slow * 1e3:>9.1f} {slow / fast:>8.2f}x {target:>6}x "
              f"{statistics.median(shares):>18.0%} {own}  {order == kept[0]}", flush=True)


if __name__ == "__main__":
    main()
