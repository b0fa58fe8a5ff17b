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
import re
import tempfile
import time

import numpy as np
import openpyxl

import library.function as fn

BLOCKS = 100
VALUES = 3600
LIFT_ROWS = 360_000
PROFILE_TARGET = 3.0
LIFT_TARGET = 1.5


def python_parse(filename, clockwise=True, data_type="absolute"):
    """The lift profile reader written out in Python (values paired over the whole range)."""

    def read_file_lines(filename):
        if filename.endswith((".xlsx", ".xls")):
            wb = openpyxl.load_workbook(filename, read_only=True, data_only=True)
            try:
                return [str(row[0]) for row in wb.active.iter_rows(min_col=1, max_col=1, values_only=True)
                        if row[0] is not None]
            finally:
                wb.close()
        with open(filename, "r", encoding="utf-8-sig") as f:
            return f.readlines()

    def clean_line(line):
        return line.split("#")[0].strip()

    try:
        cleaned = [c for c in (clean_line(line) for line in read_file_lines(filename)) if c]
        base_radius = meas_wheel_radius = 0.0
        shift_amount = None
        all_distances, angle_configs = [], []
        i = 0
        while i < len(cleaned):
            line = cleaned[i]
            fields = [f.strip() for f in re.split(r"\s*,\s*", line)]
            low = line.lower()
            if low.startswith("b"):
                base_radius = float(fields[1])
                i += 1
            elif low.startswith("g"):
                meas_wheel_radius = float(fields[1])
                i += 1
            elif low.startswith("a"):
                start, end, step = float(fields[1]), float(fields[2]), float(fields[3])
                angles = np.arange(start, end + step, step)
                i += 1
                values = []
                while i < len(cleaned) and not cleaned[i].lower().startswith(("a", "b", "g")):
                    try:
                        values.append(float(cleaned[i]))
                    except ValueError:
                        raise ValueError(f"无效的距离值: {cleaned[i]}")
                    i += 1
                if not values:
                    raise ValueError(f"A 标记行下没有找到距离数据: {line}")
                if shift_amount is None and len(values) == 1:
                    shift_amount = values[0]
                all_distances.append(values)
                angle_configs.append(angles)
            else:
                i += 1
        if not angle_configs:
            raise ValueError("未找到有效的 A 标记行")
        profiles = []
        for angles, values in zip(angle_configs, all_distances):
            d = np.array(values)
            if shift_amount is not None and data_type == "relative":
                d = d - shift_amount
            if len(d) < len(angles):
                d = np.concatenate([d, np.full(len(angles) - len(d), d[-1])])
            d = d[: len(angles)]
            keep = angles < 360
            angles, d = angles[keep], d[keep]
            radii = d + base_radius + meas_wheel_radius
            xy = fn.polar_to_cartesian(angles, radii, clockwise, use_degrees=True)
            profiles.append({"polar": np.column_stack((angles, radii)), "cartesian": xy})
        return profiles, base_radius, meas_wheel_radius
    except Exception as e:
        raise RuntimeError(f"Error in 'parse_profile_file': \n {e}")


def numpy_lift(polar_coords, angle_scale=1.0, base_radius=0, interpolation_step=0.1, clockwise=False):
    """lift_polar_to_cartesian's steps written out with numpy."""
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
    all_d = all_d + base_radius
    rad = np.radians(all_a)
    return (np.column_stack((all_d * np.cos(rad), all_d * np.sin(rad))),
            all_d[i_max] - base_radius, all_a[i_max], all_d[i_min] - base_radius, all_a[i_min])


def best_seconds(call, repeat):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t0)
    return best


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
    theirs = numpy_lift(table, 1.0, 40.0, 0.1)
    assert ours[0].shape == theirs[0].shape and np.allclose(ours[0], theirs[0], rtol=1e-13, atol=1e-12)
    report(f"lift_polar_to_cartesian, {LIFT_ROWS:,} rows",
           best_seconds(lambda: fn.lift_polar_to_cartesian(table, 1.0, 40.0, 0.1), 15),
           best_seconds(lambda: numpy_lift(table, 1.0, 40.0, 0.1), 15), LIFT_TARGET)


if __name__ == "__main__":
    main()
