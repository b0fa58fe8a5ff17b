"""The cost of the road's checks of the drawing and the wheel: one wheel diameter of lobetrace
(both modes, 300 mm wheel) on the sample drawing and on the 1,440-vertex polyline cam, timed
against the same road without the checks, that is an installation of the package from before
them, run in a second process.

The two processes take turns diameter by diameter, the one that goes first alternating from
round to round, so that whatever else the machine does slows both alike. Per drawing and mode it
reports the median time of a diameter in each process with the range of the middle 80 % of the
rounds, and the median of the paired differences (with the same range) as a share of the
baseline's median. Target: the checks cost at most 5 % of a diameter on the sample drawing.

    python bench/bench_road_checks.py --baseline DIR [--rounds 41]

DIR holds the package folder `library` of the installation to compare with: for example a copy
of site-packages/library of an installation made from the revision before the checks. It is put
first on that process's import path (an editable installation's import hook is set aside there).
"""
import os
import tempfile

from timers import options, print_load
from road_timing import Worker, road_drawings, spread, take_turns


def main():
    parser = options(__doc__)
    parser.add_argument("--baseline", required=True, help="folder holding the package `library` to compare with")
    parser.add_argument("--rounds", type=int, default=41)
    args = parser.parse_args()
    print_load()
    with tempfile.TemporaryDirectory(prefix="bench_road_checks_") as out:
        drawings = road_drawings(out)
        checked, plain = Worker(None, out), Worker(os.path.abspath(args.baseline), out)
        print(f"with the checks:    {checked.module}\nwithout the checks: {plain.module}")
        try:
            for name, dxf in drawings.items():
                for mode, mode_name in ((0, "points"), (1, "arc")):
                    new, old = take_turns(checked, plain, dxf, mode, args.rounds)
                    n_med, n_lo, n_hi = spread(new)
                    o_med, o_lo, o_hi = spread(old)
                    d_med, d_lo, d_hi = spread([a - b for a, b in zip(new, old)])
                    print(f"\n{name}, {mode_name} mode ({args.rounds} rounds; median, middle 80 %):")
                    print(f"  with the checks     {n_med * 1e3:8.2f} ms  ({n_lo * 1e3:.2f} to {n_hi * 1e3:.2f})")
                    print(f"  without the checks  {o_med * 1e3:8.2f} ms  ({o_lo * 1e3:.2f} to {o_hi * 1e3:.2f})")
                    share = d_med / o_med
                    verdict = "meets" if share <= 0.05 else "MISSES"
                    print(f"  difference          {d_med * 1e3:8.2f} ms  ({d_lo * 1e3:.2f} to {d_hi * 1e3:.2f}): "
                          f"{share * 100:.1f} % of a diameter ({verdict} the target 5 %)")
        finally:
            checked.close()
            plain.close()


if __name__ == "__main__":
    main()
