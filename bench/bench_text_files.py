"""Coordinate text files in, array text files out, against plain Python versions of both.

Run after installing the package: python bench/bench_text_files.py
Reads a 1,000,000-line coordinate file with the standard separators and writes a
1,000,000 x 2 float64 array with decimal_places None and 4. Each figure is the best of a few
runs; the target for each is at least 5 times the speed of the plain Python version.
"""
import contextlib
import io
import os
import re
import tempfile

import numpy as np

from timers import best_seconds

import library.function as fn

ROWS = 1_000_000
TARGET = 5.0


def python_read(file_path, separators=None, x_pos=0, y_pos=1):
    """The coordinate reader written out in plain Python."""
    default_separators = r"[,;|\t]\s*|\s+"
    coordinates = []
    pattern = separators if separators is not None else default_separators
    encodings = ["utf-8", "gbk", "gb2312", "iso-8859-1"]
    for enc in encodings:
        try:
            with open(file_path, "r", encoding=enc) as f:
                coordinates = []
                for n, line in enumerate(f, 1):
                    s = line.strip()
                    if s.startswith("$"):
                        continue
                    parts = [p.strip() for p in re.split(pattern, s) if p.strip()]
                    if len(parts) > max(x_pos, y_pos):
                        try:
                            coordinates.append([float(parts[x_pos]), float(parts[y_pos])])
                        except ValueError:
                            print(f"警告：第 {n} 行包含无效数据，已跳过：{s}")
                    else:
                        print(f"警告：第 {n} 行数据不足，已跳过：{s}")
            break
        except UnicodeDecodeError:
            if enc == encodings[-1]:
                raise RuntimeError(f"无法使用已知编码格式读取文件：{file_path}")
        except FileNotFoundError:
            raise FileNotFoundError(f"错误：文件未找到：{file_path}")
        except Exception as e:
            raise RuntimeError(f"Error in 'read_coordinates_from_file': \n {e}")
    if not coordinates:
        raise ValueError("文件中未找到有效的坐标数据。")
    return np.array(coordinates)


def python_write(arr, file_path, decimal_places=None):
    """The array writer written out in plain Python."""
    try:
        with open(file_path, "w") as f:
            for row in arr:
                texts = []
                for x in row:
                    text = str(x) if decimal_places is None else format(x, f".{decimal_places}f")
                    if text.startswith("-") and float(text) == 0:
                        text = text[1:]
                    texts.append(text)
                f.write(" ".join(texts) + "\n")
    except Exception as e:
        raise RuntimeError(f"Error in 'write_2d_array_to_file': \n {e}")


def main():
    rng = np.random.default_rng(3)
    arr = rng.normal(scale=50.0, size=(ROWS, 2))
    with tempfile.TemporaryDirectory() as tmp:
        coords = os.path.join(tmp, "coords.txt")
        # A measured-contour file: a comment head, mixed separators, one header line.
        seps = np.array([" ", ",", ", ", ";", "\t", " | "])[rng.integers(0, 6, ROWS)]
        with open(coords, "w", encoding="utf-8") as f:
            f.write("$ 测量数据\nX Y\n")
            f.writelines(f"{x:.6f}{s}{y:.6f}\n" for (x, y), s in zip(arr, seps))
        out_ours, out_python = os.path.join(tmp, "ours.txt"), os.path.join(tmp, "python.txt")

        cases = [
            ("read_coordinates_from_file", lambda: fn.read_coordinates_from_file(coords),
             lambda: python_read(coords)),
            ("write_2d_array_to_file None", lambda: fn.write_2d_array_to_file(arr, out_ours),
             lambda: python_write(arr, out_python)),
            ("write_2d_array_to_file 4", lambda: fn.write_2d_array_to_file(arr, out_ours, 4),
             lambda: python_write(arr, out_python, 4)),
        ]
        print(f"{ROWS:,d} rows; target: at least {TARGET:.0f} times the plain Python speed")
        print(f"{'operation':30s}{'ours':>10s}{'python':>10s}{'speed-up':>10s}  target")
        for name, ours, python in cases:
            with contextlib.redirect_stdout(io.StringIO()):  # the header line's warning
                t_ours = best_seconds(ours, 5)
                t_python = best_seconds(python, 2)
            if name.startswith("write"):
                with open(out_ours, "rb") as a, open(out_python, "rb") as b:
                    assert a.read() == b.read(), name
            ratio = t_python / t_ours
            verdict = "met" if ratio >= TARGET else "MISSED"
            print(f"{name:30s}{t_ours:9.3f}s{t_python:9.3f}s{ratio:9.1f}x  {verdict}")
        with contextlib.redirect_stdout(io.StringIO()):
            assert np.array_equal(fn.read_coordinates_from_file(coords), python_read(coords))


if __name__ == "__main__":
    main()
