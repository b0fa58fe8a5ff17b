"""The diagnostic drawings and the full report of a large cam: create_dxf against the number of
points in both modes, and the main job with its default options (every diagnostic file of the
first wheel) against the same run with --report limited.

create_dxf: points on a circle of radius 250, 10,000 to 160,000 of them (--sizes), written in
points mode (a POINT per row) and in polyline mode (one closed LWPOLYLINE), each call in a fresh
process: the least CPU time of --repeat calls (the drawing built and written; one call where it
takes over 20 s), with the time per point and the growth
exponent from the size before (1: linear, 2: quadratic). Beside the polyline, ezdxf's own cost
for the same drawing built in one step (the vertex array set at once, then written).

Main job: examples/main_job.py with its defaults (wheels 300 to 250 in steps of 10, arc mode,
--report full) and with --report limited, on a tangent-arc cam of base radius 250 with a nose of
radius 50 at 300 and flanks of radius 750 (about 168,000 contour points at the segment length
0.01), each run a fresh process: the median over --repeat runs of its CPU time (user and system,
encryption included) and its wall time. Target: the default run within 8 times the CPU of the
limited run.

With --baseline DIR the same is measured with the installation of the package in DIR (a folder
holding the package folder `library`, for example the site-packages of an earlier build), the two
taking turns, and the diagnostic drawings of the two default runs are compared byte for byte (their
header times, GUIDs and ezdxf's write stamp masked). --baseline-sizes limits the baseline's
create_dxf sizes (a row-by-row polyline of 160,000 points takes minutes).

    python bench/bench_diagnostic_drawings.py [--baseline DIR] [--sizes 10000,20000,40000,80000,160000]
        [--baseline-sizes ...] [--repeat 3] [--skip-create-dxf] [--skip-main-job]
"""
import glob
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

from timers import options, print_load, test_support

drawings = test_support("drawings")
references = test_support("references")

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN_JOB = os.path.join(HERE, "..", "examples", "main_job.py")
TARGET = 8.0
LONG_CALL = 20.0  # seconds: such a create_dxf call is timed once

# Run first in the fresh process: the package from the folder in sys.argv[1] when it is given.
IMPORT_FROM_ARGUMENT = r"""
import sys
if sys.argv[1]:
    sys.meta_path[:] = [f for f in sys.meta_path if not type(f).__module__.startswith("_editable")]
    sys.path.insert(0, sys.argv[1])
"""

CREATE_DXF = IMPORT_FROM_ARGUMENT + r"""
import json, time
import numpy as np
import library.function as fn
n, mode, path = int(sys.argv[2]), sys.argv[3], sys.argv[4]
t = np.linspace(0.0, 2.0 * np.pi, n, endpoint=False)
points = np.column_stack([250.0 * np.cos(t), 250.0 * np.sin(t)])
t0 = time.process_time()
if mode == "one step":  # ezdxf's own polyline, its vertex array set at once
    doc = fn.ezdxf.new(dxfversion="R2000", units=4)
    polyline = doc.modelspace().add_lwpolyline([])
    polyline.lwpoints.set(np.column_stack([points, np.zeros((n, 3))]))
    polyline.close()
    doc.saveas(path)
else:
    fn.create_dxf(points, path, mode, True)
print(json.dumps({"cpu": time.process_time() - t0}))
"""

MAIN_JOB_RUN = IMPORT_FROM_ARGUMENT + r"""
import runpy
sys.argv = [sys.argv[2]] + sys.argv[3:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def fresh_process(code, installation, args):
    """The JSON line a fresh process prints."""
    done = subprocess.run([sys.executable, "-c", code, installation or ""] + args, capture_output=True, text=True,
                          cwd=HERE)
    if done.returncode != 0:
        raise RuntimeError(done.stderr)
    return json.loads(done.stdout.strip().splitlines()[-1])


def create_dxf_seconds(installation, n, mode, folder, repeat):
    """The least CPU time of `repeat` calls, each in a fresh process; one call where it takes
    longer than LONG_CALL seconds."""
    path = os.path.join(folder, f"create_dxf_{n}.dxf")
    best = math.inf
    try:
        for _ in range(repeat):
            best = min(best, fresh_process(CREATE_DXF, installation, [str(n), mode, path])["cpu"])
            if best > LONG_CALL:
                break
    finally:
        if os.path.exists(path):
            os.remove(path)
    return best


def create_dxf_part(installations, sizes, folder, repeat):
    print(f"\ncreate_dxf: CPU seconds of one call in a fresh process, the least of {repeat} (µs per point; growth "
          "exponent from the size before)")
    columns = [(name, mode) for mode in ("points", "polyline") for name in installations]
    columns.append(("ezdxf", "one step"))
    print("  " + f"{'points':>8}" + "".join(f"  {mode + ', ' + name:>28}" for name, mode in columns))
    last = {}
    for n in sorted(set(sum(sizes.values(), []))):
        cells = []
        for name, mode in columns:
            if name != "ezdxf" and n not in sizes[name]:
                cells.append(f"{'-':>28}")
                continue
            seconds = create_dxf_seconds(installations.get(name), n, mode, folder, repeat)
            growth = ""
            if (name, mode) in last:
                m, s = last[name, mode]
                growth = f" ^{math.log(seconds / s) / math.log(n / m):.2f}"
            last[name, mode] = (n, seconds)
            cells.append(f"{seconds:8.3f} s {seconds / n * 1e6:6.1f}{growth:>6}")
        print(f"  {n:8,d}" + "".join(f"  {c:>28}" for c in cells))


def large_cam(folder):
    arcs = drawings.tangent_arc_cam(base=250.0, nose=50.0, reach=300.0, flank=750.0)
    return drawings.write_drawing(arcs, os.path.join(folder, "large_cam.dxf"))


def main_job_run(installation, dxf, out, report):
    """(CPU seconds of the process and what it waited for, wall seconds) of one main job."""
    args = [sys.executable, "-c", MAIN_JOB_RUN, installation or "", MAIN_JOB, dxf, out, "--report", report]
    t0 = time.perf_counter()
    with tempfile.TemporaryFile() as errors:
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=errors, cwd=HERE)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - t0
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            errors.seek(0)
            raise RuntimeError(errors.read().decode(errors="replace"))
    return usage.ru_utime + usage.ru_stime, wall


def same_drawings(folders):
    """The DXF files of two output folders compared with their changing header values masked."""
    (a, b) = folders
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(a, "*.dxf")))
    differing = []
    for name in names:
        texts = []
        for folder in (a, b):
            with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
                texts.append(references.comparable_drawing(f.read()))
        if texts[0] != texts[1]:
            differing.append(name)
    return names, differing


def main_job_part(installations, repeat, folder):
    dxf = large_cam(folder)
    print("\nThe main job on the tangent-arc cam of base radius 250 (nose 50 at 300, flanks 750): CPU seconds "
          f"(user and system) of a fresh process, median of {repeat} runs (range), and its wall time")
    runs = {(name, report): [] for name in installations for report in ("full", "limited")}
    outs = {}
    for _ in range(repeat):
        for report in ("full", "limited"):
            for name, installation in installations.items():
                out = os.path.join(folder, f"out_{name}_{report}")
                outs[name, report] = out
                runs[name, report].append(main_job_run(installation, dxf, out, report))
    medians = {}
    for name in installations:
        for report, label in (("full", "default (--report full)"), ("limited", "--report limited")):
            cpu = [c for c, _ in runs[name, report]]
            wall = statistics.median(w for _, w in runs[name, report])
            medians[name, report] = statistics.median(cpu)
            print(f"  {name:<10} {label:<24} {medians[name, report]:7.2f} s CPU ({min(cpu):.2f} to {max(cpu):.2f}), "
                  f"{wall:7.2f} s wall")
        ratio = medians[name, "full"] / medians[name, "limited"]
        print(f"  {name:<10} {'default / limited':<24} {ratio:7.1f} x  "
              f"({'meets' if ratio <= TARGET else 'MISSES'} the target {TARGET:g} x)")
    if len(installations) == 2:
        names, differing = same_drawings([outs[name, "full"] for name in installations])
        verdict = "the same" if not differing else "DIFFERENT: " + ", ".join(differing)
        print(f"  diagnostic drawings of the default runs ({len(names)} files): {verdict}")


def numbers(text):
    return [int(v) for v in text.split(",") if v]


def main():
    parser = options(__doc__)
    parser.add_argument("--baseline", help="folder holding the package `library` to compare with")
    parser.add_argument("--sizes", default="10000,20000,40000,80000,160000")
    parser.add_argument("--baseline-sizes", help="create_dxf sizes of the baseline (default: --sizes)")
    parser.add_argument("--repeat", type=int, default=3, help="calls of create_dxf and runs of each main job")
    parser.add_argument("--skip-create-dxf", action="store_true")
    parser.add_argument("--skip-main-job", action="store_true")
    args = parser.parse_args()
    print_load()
    installations = {"this": None}
    sizes = {"this": numbers(args.sizes)}
    if args.baseline:
        installations["baseline"] = os.path.abspath(args.baseline)
        sizes["baseline"] = numbers(args.baseline_sizes or args.sizes)
    with tempfile.TemporaryDirectory(prefix="bench_diagnostic_drawings_") as folder:
        if not args.skip_create_dxf:
            create_dxf_part(installations, dict(sizes, ezdxf=sizes["this"]), folder, args.repeat)
        if not args.skip_main_job:
            main_job_part(installations, args.repeat, folder)


if __name__ == "__main__":
    main()
