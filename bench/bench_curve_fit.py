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
import contextlib
import io
import statistics
import time
import warnings

import numpy as np

from timers import Clock, options, test_support

import library.function as F

references = test_support("references")


def main():
    parser = options(__doc__)
    parser.add_argument("--rows", type=int, default=3600)
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    warnings.simplefilter("ignore", np.exceptions.RankWarning)
    points = references.cam_contour(args.rows, noise=0.002)

    print(f"{'fit':12s} {'orders':>7} {'ours ms':>9} {'numpy ms':>9} {'speed-up':>9} {'target':>7} "
          f"{'numpy solver share':>19} {'our solver share':>17}  same order")
    real_lstsq, real_polyfit = np.linalg.lstsq, np.polyfit
    for method, op, target in (("fourier", F._fourier_fit, 2.0), ("polynomial", F._polynomial_fit, 1.4)):
        ours, theirs, shares, own_shares = [], [], [], []
        for _ in range(args.repeat):
            clock = Clock()
            np.linalg.lstsq = clock.timed("solver", real_lstsq)
            try:
                with contextlib.redirect_stdout(io.StringIO()):
                    start = time.perf_counter()
                    record = op(points, -1)
                    ours.append(time.perf_counter() - start)
            finally:
                np.linalg.lstsq = real_lstsq
            own_shares.append(clock.spent.get("solver", 0.0) / ours[-1])
            # The rendering's solver: lstsq for the Fourier fit, polyfit as a whole for the polynomial one.
            clock.reset()
            if method == "fourier":
                np.linalg.lstsq = clock.timed("solver", real_lstsq)
            else:
                np.polyfit = clock.timed("solver", real_polyfit)
            try:
                start = time.perf_counter()
                kept, _ = references.render_fit(points, -1, method)
                theirs.append(time.perf_counter() - start)
            finally:
                np.linalg.lstsq, np.polyfit = real_lstsq, real_polyfit
            shares.append(clock.spent.get("solver", 0.0) / theirs[-1])
        fast, slow = statistics.median(ours), statistics.median(theirs)
        order = record["equation"]["n_harmonics" if method == "fourier" else "degree"]
        own = f"{statistics.median(own_shares):>16.0%}" if method == "polynomial" else f"{'-':>16}"
        print(f"{method:12s} {order:>7} {fast * 1e3:>9.1f} {slow * 1e3:>9.1f} {slow / fast:>8.2f}x {target:>6}x "
              f"{statistics.median(shares):>18.0%} {own}  {order == kept['order']}", flush=True)


if __name__ == "__main__":
    main()
