"""Encryption speed of protector on a 50 MB cycle file, both format versions.

Run after installing the package: python bench/bench_protector.py [size in MB]
Prints the wall time of whole runs (start, read, encrypt, write, exit), best of several.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

from timers import argument, best_seconds


def main():
    exe = os.environ.get("CAMGRIND_PROTECTOR") or shutil.which("protector")
    if not exe:
        sys.exit("protector is not on PATH; install the package first")
    size_mb = argument(50.0, float)
    size = int(size_mb * 1_000_000)
    rounds = 5
    with tempfile.TemporaryDirectory() as folder:
        # NC-like text: the cipher does not care, but it is what the program is for.
        line = b"N%06d G01 X%.4f C%.4f\n"
        rng = random.Random(1)
        chunks, total, n = [], 0, 0
        while total < size:
            chunk = line % (n % 1000000, rng.uniform(-50, 50), rng.uniform(0, 360))
            chunks.append(chunk)
            total += len(chunk)
            n += 1
        path = os.path.join(folder, "PROGRAM.SPF")
        with open(path, "wb") as f:
            f.write(b"".join(chunks)[:size])
        print(f"protector on {size / 1e6:.1f} MB ({exe})")
        for option, mode in (("-e1", "version 1, Blowfish ECB"), ("-e2", "version 2, Blowfish CBC")):
            best = best_seconds(lambda: subprocess.run([exe, option, path], check=True), rounds)
            print(f"  {mode}: best {best * 1000:.0f} ms of {rounds}, {size / 1e6 / best:.0f} MB/s")


if __name__ == "__main__":
    main()
