"""The cost of the road's checks of the drawing and the wheel: one wheel diameter of lobetrace
(both modes, 300 mm wheel) on the sample drawing and on the 1,440-vertex polyline cam, timed
against the same road without the checks, that is an installation of the package from before
them, run in a second process. The same comparison with an installation from before the
clearance and the motion measure checked their walks along the contour against a tree of its
points (where it turns concave) and the drawing check measured folds about the axis by the
points they mix gives the cost of those; with --notch it also times a circle of radius 150 with a
round notch of radius 1 (dia_fix 0.8) under wheels of 1.19 and 1.0 mm, where the walks are
checked (no target: the baseline's programs there cut into the cam).

The two processes take turns diameter by diameter, the one that goes first alternating from
round to round, so that whatever else the machine does slows both alike. Per drawing and mode it
reports the median time of a diameter in each process with the range of the middle 80 % of the
rounds, and the median of the paired differences (with the same range) as a share of the
baseline's median. Target: the checks cost at most 5 % of a diameter on the sample drawing.

    python bench/bench_road_checks.py --baseline DIR [--rounds 41] [--notch]

DIR holds the package folder `library` of the installation to compare with: for example a copy
of site-packages/library of an installation made from the revision before the checks. It is put
first on that process's import path (an editable installation's import hook is set aside there).
"""
import os
import tempfile

from timers import options, print_load
from road_timing import Worker, drawings, road_drawings, spread, take_turns


def main():
    parser = options(__doc__)
    parser.add_argument("--baseline", required=True, help="folder holding the package `library` to compare with")
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--notch", action="store_true", help="time the notched circle too")
    args = parser.parse_args()
    print_load()
    with tempfile.TemporaryDirectory(prefix="bench_road_checks_") as out:
        cases = [(name, dxf, 300.0, 0.0) for name, dxf in road_drawings(out).items()]
        if args.notch:
            notched = drawings.write_drawing(drawings.notched_circle(150.0, ((90.0, 1.0),)),
                                             os.path.join(out, "notch.dxf"))
            cases += [(f"circle with a notch of radius 1, wheel {wheel}", notched, wheel, 0.8) for wheel in (1.19, 1.0)]
        checked, plain = Worker(None, out), Worker(os.path.abspath(args.baseline), out)
        print(f"this installation: {checked.module}\nthe baseline:      {plain.module}")
        try:
            for name, dxf, wheel, fix in cases:
                for mode, mode_name in ((0, "points"), (1, "arc")):
                    new, old = take_turns(checked, plain, dxf, mode, args.rounds, wheel, fix)
                    n_med, n_lo, n_hi = spread(new)
                    o_med, o_lo, o_hi = spread(old)
                    d_med, d_lo, d_hi = spread([a - b for a, b in zip(new, old)])
                    print(f"\n{name}, {mode_name} mode ({args.rounds} rounds; median, middle 80 %):")
                    print(f"  this installation   {n_med * 1e3:8.2f} ms  ({n_lo * 1e3:.2f} to {n_hi * 1e3:.2f})")
                    print(f"  the baseline        {o_med * 1e3:8.2f} ms  ({o_lo * 1e3:.2f} to {o_hi * 1e3:.2f})")
                    share = d_med / o_med
                    verdict = ("meets" if share <= 0.05 else "MISSES") + " the target 5 %" if wheel == 300.0 else "no target"
                    print(f"  difference          {d_med * 1e3:8.2f} ms  ({d_lo * 1e3:.2f} to {d_hi * 1e3:.2f}): "
                          f"{share * 100:.1f} % of a diameter ({verdict})")
        finally:
            checked.close()
            plain.close()


if __name__ == "__main__":
    main()
