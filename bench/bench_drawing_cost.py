"""What a drawing's size costs the road: the drawing checks against the number of drawn pieces,
and one wheel diameter against the drawing's size in units.

Pieces: a dashed circle of radius 400 (n LINE dashes, each 60 % of its share of the turn, so the
contour is open between every two) and a square with each edge drawn n / 4 times (its pieces lie
on one another), read with load_dxf_curve at a segment length of 0.01 and handed to lobetrace,
which refuses them in its drawing checks. The reading is done first; the time is that of
lobetrace up to its refusal (the checks), the memory the growth of the process's peak resident
size during it. The dashes are read at a segment length of 0.01, the square at 1. Target: under a second and a few hundred MB at 20,000 pieces.

Size: the sample cam and a circle of radius 20 scaled by s, at the segment length 0.01 s (the same
drawing in another unit), one diameter of lobetrace in points mode with the wheel scaled alike:
time of the whole call (reading included) and growth of the peak resident size during it. Target: about the same at
every scale.

Beyond the road's samples: a circle of radius 20,000 at the segment length 0.01 (12.6 million
samples, where the road takes 5 million along its contour), which lobetrace refuses: time of the
whole call and growth of the peak resident size during it. Target: refused from the entities'
count, before the reader samples them (1.3 s and 705 MB when it sampled them first).

Every measurement runs in a fresh process limited to --limit MB of address space. With --baseline
DIR the same measurements are made with the installation of the package in DIR (a folder holding
the package folder `library`), at the sizes given by --baseline-pieces and --baseline-scales only:
the pairwise join of an earlier revision needs about 19 GB at 20,000 pieces, and its offset step
grows with the drawing's size.

    python bench/bench_drawing_cost.py [--baseline DIR] [--pieces 1000,5000,20000]
        [--scales 1,10,100,1000,10000,100000] [--baseline-pieces 500,1000,2000]
        [--baseline-scales 1,10,100] [--limit 2000]
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import ezdxf

from timers import options, print_load
from road_timing import IMPORT_FROM_ARGUMENT, SAMPLE

# The process's resident size now, and its peak since the last reset (Linux: /proc/self/status;
# writing 5 to /proc/self/clear_refs resets the peak to the present size).
MEMORY = r"""
def resident():
    fields = dict(line.split(":", 1) for line in open("/proc/self/status"))
    return int(fields["VmRSS"].split()[0]) * 1024, int(fields["VmHWM"].split()[0]) * 1024
def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    return resident()[0]
"""

PIECES = IMPORT_FROM_ARGUMENT + MEMORY + r"""
import json, time
import library.function as fn
import library.lobetrace as lt
dxf, out, segment = sys.argv[2], sys.argv[3], float(sys.argv[4])
read = fn.load_dxf_curve(dxf, segment_length=segment)
class Libs:
    def __getattr__(self, name):
        return getattr(fn, name)
    @staticmethod
    def load_dxf_curve(*args, **kwargs):
        return read
lt.libs = Libs()
before = reset_peak()
t0 = time.perf_counter()
try:
    lt.lobetrace(dxf, out, segment, 3600, 300.0, 0.8)
    text = "accepted"
except ValueError as e:
    text = str(e)
seconds = time.perf_counter() - t0
print(json.dumps({"seconds": seconds, "grown": resident()[1] - before, "text": text[:160]}))
"""

SIZE = IMPORT_FROM_ARGUMENT + MEMORY + r"""
import json, time
import library.lobetrace as lt
dxf, out, scale = sys.argv[2], sys.argv[3], float(sys.argv[4])
before = reset_peak()
t0 = time.perf_counter()
try:
    lt.lobetrace(dxf, out, 0.01 * scale, 3600, 300.0 * scale, 0.0)
    text = "accepted"
except Exception as e:
    text = type(e).__name__ + ": " + str(e)
seconds = time.perf_counter() - t0
print(json.dumps({"seconds": seconds, "grown": resident()[1] - before, "text": text[:160]}))
"""

MB = 1e6


def measure(code, installation, args, limit):
    """The JSON line a fresh process limited to `limit` MB of address space prints, or a failure."""
    prefix = ["prlimit", f"--as={int(limit * MB)}"]
    done = subprocess.run(prefix + [sys.executable, "-c", code, installation or ""] + args, capture_output=True,
                          text=True, cwd=os.path.dirname(os.path.abspath(__file__)), timeout=900)
    if done.returncode != 0:
        return {"failed": (done.stderr.strip().splitlines() or ["exit status %d" % done.returncode])[-1][:160]}
    return json.loads(done.stdout.strip().splitlines()[-1])


def dashed_circle(n, path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for i in range(n):
        a0, a1 = 2 * math.pi * i / n, 2 * math.pi * (i + 0.6) / n
        msp.add_line((400 * math.cos(a0), 400 * math.sin(a0)), (400 * math.cos(a1), 400 * math.sin(a1)))
    doc.saveas(path)
    return path


def square_drawn(n, path):
    corners = [(20, -20), (20, 20), (-20, 20), (-20, -20)]
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for _ in range(n // 4):
        for k in range(4):
            msp.add_line(corners[k], corners[(k + 1) % 4])
    doc.saveas(path)
    return path


def scaled_sample(scale, path):
    doc = ezdxf.readfile(SAMPLE)
    for e in doc.modelspace():
        e.scale_uniform(scale)
    doc.saveas(path)
    return path


def scaled_circle(scale, path):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_circle((0, 0), 20 * scale)
    doc.saveas(path)
    return path


def numbers(text, kind=int):
    return [kind(v) for v in text.split(",") if v]


def row(name, result, key, folder):
    if "failed" in result:
        return f"  {name:<44} failed: {result['failed']}"
    text = result["text"].replace(folder + os.sep, "")
    return f"  {name:<44} {result['seconds']:8.3f} s {result[key] / MB:8.1f} MB   {text[:60]}"


def pieces_part(installations, sizes, folder, limit):
    print("\nDrawing checks against the number of pieces (time of the checks; growth of the peak "
          "resident size during them):")
    # The dashes are read at 0.01 (a few points each), the square at 1.0 (its edges are 40 long).
    for drawing, make, segment in (("dashed circle", dashed_circle, 0.01), ("square drawn over itself", square_drawn, 1.0)):
        for n in sorted(set(sum((s for s in sizes.values()), []))):
            dxf = make(n, os.path.join(folder, f"pieces_{n}.dxf"))
            for name, installation in installations.items():
                if n not in sizes[name]:
                    continue
                with tempfile.TemporaryDirectory(dir=folder) as out:
                    result = measure(PIECES, installation, [dxf, out, str(segment)], limit)
                print(row(f"{drawing}, {n} pieces, {name}", result, "grown", folder))


def size_part(installations, scales, folder, limit):
    print("\nOne diameter against the drawing's size (segment length and wheel scaled alike; time of the whole "
          "call and growth of the peak resident size during it):")
    for drawing, make in (("sample cam", scaled_sample), ("circle of radius 20", scaled_circle)):
        for s in sorted(set(sum((v for v in scales.values()), []))):
            dxf = make(s, os.path.join(folder, f"scaled_{s}.dxf"))
            for name, installation in installations.items():
                if s not in scales[name]:
                    continue
                with tempfile.TemporaryDirectory(dir=folder) as out:
                    result = measure(SIZE, installation, [dxf, out, str(s)], limit)
                print(row(f"{drawing} x {s:g}, {name}", result, "grown", folder))


def beyond_part(installations, folder, limit):
    print("\nBeyond the road's samples (time of the whole call; growth of the peak resident size during it):")
    dxf = scaled_circle(1000, os.path.join(folder, "beyond.dxf"))
    for name, installation in installations.items():
        with tempfile.TemporaryDirectory(dir=folder) as out:
            result = measure(SIZE, installation, [dxf, out, "1"], limit)
        print(row(f"circle of radius 20000 at 0.01, {name}", result, "grown", folder))


def main():
    parser = options(__doc__)
    parser.add_argument("--baseline", help="folder holding the package `library` to compare with")
    parser.add_argument("--pieces", default="1000,2000,5000,10000,20000")
    parser.add_argument("--scales", default="1,10,100,1000,10000,100000")
    parser.add_argument("--baseline-pieces", default="500,1000,2000")
    parser.add_argument("--baseline-scales", default="1,10,100,1000")
    parser.add_argument("--limit", type=float, default=2000, help="address space of each process, MB")
    args = parser.parse_args()
    print_load()
    installations = {"this": None}  # name: the folder of its package (None: this installation)
    pieces = {"this": numbers(args.pieces)}
    scales = {"this": numbers(args.scales, float)}
    if args.baseline:
        installations["baseline"] = os.path.abspath(args.baseline)
        pieces["baseline"] = numbers(args.baseline_pieces)
        scales["baseline"] = numbers(args.baseline_scales, float)
    with tempfile.TemporaryDirectory(prefix="bench_drawing_cost_") as folder:
        pieces_part(installations, pieces, folder, args.limit)
        size_part(installations, scales, folder, args.limit)
        beyond_part(installations, folder, args.limit)


if __name__ == "__main__":
    main()
