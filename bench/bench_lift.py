"""Lift tables: parse_profile_file against a Python rendering of its steps, and
lift_polar_to_cartesian against a numpy rendering of its steps.

Run after installing the package: python bench/bench_lift.py
- a text lift profile file of 100 blocks of 3,600 values: target at least 3 times the speed of
  the Python rendering;
- the same table as a workbook (column A): openpyxl's reading time, reported only;
- lift_polar_to_cartesian on 360,000 rows: target at least 1.5 times the numpy rendering.
Each figure is the best of a few runs.
"""
import os
import tempfile

import numpy as np
import openpyxl

from timers import best_seconds, test_support

import library.function as fn

references = test_support("references")

BLOCKS = 100
VALUES = 3600
LIFT_ROWS = 360_000
PROFILE_TARGET = 3.0
LIFT_TARGET = 1.5


def read_table(filename):
    """The table's text as the reader takes it in: a text file, or column A of a workbook."""
    if filename.endswith((".xlsx", ".xls")):
        wb = openpyxl.load_workbook(filename, read_only=True, data_only=True)
        try:
            return "\n".join(str(row[0]) for row in wb.active.iter_rows(min_col=1, max_col=1, values_only=True)
                             if row[0] is not None)
        finally:
            wb.close()
    with open(filename, "r", encoding="utf-8-sig") as f:
        return f.read()


def python_parse(filename, clockwise=True, data_type="absolute"):
    """The lift profile reader written out in Python: the file read, then the reader's steps."""
    return references.reference_profiles(read_table(filename), clockwise, data_type)


def profile_lines():
    rng = np.random.default_rng(7)
    lines = ["# lift table", "B, 20.5", "G, 12.5"]
    for b in range(BLOCKS):
        lines.append(f"A, 0, 359.9, 0.1  # block {b}")
        lines.extend(repr(float(v)) for v in np.round(rng.uniform(0, 8, VALUES), 4))
    return lines


def report(name, ours, theirs, target):
    ratio = theirs / ours
    verdict = "meets" if ratio >= target else "MISSES"
    print(f"{name:<44} {ours * 1e3:9.1f} ms   reference {theirs * 1e3:9.1f} ms   "
          f"x{ratio:5.2f}  (target x{target}: {verdict})")


def main():
    if not hasattr(fn, "polar_to_cartesian"):
        raise SystemExit("library.function has no polar_to_cartesian yet")
    lines = profile_lines()
    with tempfile.TemporaryDirectory() as tmp:
        text_path = os.path.join(tmp, "lift.txt")
        with open(text_path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        ours, base, meas = fn.parse_profile_file(text_path)
        theirs = python_parse(text_path)
        assert len(ours) == BLOCKS and (base, meas) == theirs[1:]
        assert all(np.array_equal(a["polar"], b["polar"]) for a, b in zip(ours, theirs[0]))
        report(f"parse_profile_file, text, {BLOCKS} x {VALUES} values",
               best_seconds(lambda: fn.parse_profile_file(text_path), 5),
               best_seconds(lambda: python_parse(text_path), 3), PROFILE_TARGET)

        book_path = os.path.join(tmp, "lift.xlsx")
        wb = openpyxl.Workbook(write_only=True)
        ws = wb.create_sheet()
        for line in lines:
            ws.append([line])
        wb.save(book_path)
        t_book = best_seconds(lambda: fn.parse_profile_file(book_path), 2)
        t_book_ref = best_seconds(lambda: python_parse(book_path), 1)
        print(f"{'parse_profile_file, workbook, same table':<44} {t_book * 1e3:9.1f} ms   "
              f"reference {t_book_ref * 1e3:9.1f} ms   (openpyxl's reading time, reported only)")

    rng = np.random.default_rng(3)
    angles = np.arange(LIFT_ROWS) * (330.0 / LIFT_ROWS) - 30.0   # -30 .. 300: a gap to fill
    table = np.column_stack((angles, 5 + np.sin(np.radians(angles)) + rng.uniform(0, 1e-4, LIFT_ROWS)))
    table[-1, 1] = table[0, 1]
    ours = fn.lift_polar_to_cartesian(table, 1.0, 40.0, 0.1)
    theirs, _ = references.reference_lift(table, 1.0, 40.0, 0.1)
    assert ours[0].shape == theirs[0].shape and np.allclose(ours[0], theirs[0], rtol=1e-13, atol=1e-12)
    report(f"lift_polar_to_cartesian, {LIFT_ROWS:,} rows",
           best_seconds(lambda: fn.lift_polar_to_cartesian(table, 1.0, 40.0, 0.1), 15),
           best_seconds(lambda: references.reference_lift(table, 1.0, 40.0, 0.1), 15), LIFT_TARGET)


if __name__ == "__main__":
    main()
