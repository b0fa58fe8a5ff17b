"""Coordinate text files in, array text files out."""
import os

import numpy as np
import pytest

import library.function as fn

INSUFFICIENT = "警告：第 {} 行数据不足，已跳过：{}"
INVALID = "警告：第 {} 行包含无效数据，已跳过：{}"


def lines_of(text):
    return [] if not text else text.rstrip("\n").split("\n")


def bits(a):
    return np.asarray(a, dtype=np.float64).view(np.uint64)


@pytest.fixture
def coord_file(tmp_path):
    """Writes `content` (text as UTF-8, or bytes as they are) and returns its path."""

    def make(content, name="coords.txt"):
        path = tmp_path / name
        path.write_bytes(content.encode("utf-8") if isinstance(content, str) else content)
        return str(path)

    return make


# ---------------------------------------------------------------- reader: lines and fields


SEPARATED = (
    "1 2\n"
    "3,4\n"
    "5, 6\n"
    "7 ,8\n"          # a blank before the comma leaves an empty piece, which is dropped
    "9;10\n"
    "11|12\n"
    "13\t14\n"
    "15 \t  16\r\n"   # runs of white space, a CR LF end
    "17,;|18\r"       # a lone CR ends a line too
    "19\u300020\n"    # ideographic space is white space
    "  21 ,\t22 ;  \n"
    "23|\t24,25\n"    # a third field is ignored
    "\u00a026\u2009-27\u00a0"  # no line end at the end of the file
)


def test_every_separator_form_and_mixes(coord_file, capsys):
    got = fn.read_coordinates_from_file(coord_file(SEPARATED))
    assert got.dtype == np.float64 and got.shape == (13, 2)
    assert got.tolist() == [[1, 2], [3, 4], [5, 6], [7, 8], [9, 10], [11, 12], [13, 14],
                            [15, 16], [17, 18], [19, 20], [21, 22], [23, 24], [26, -27]]
    assert capsys.readouterr().out == ""


def test_comments_blank_lines_header_and_short_lines(coord_file, capsys):
    content = (
        "X Y\n"            # 1: a header is invalid data
        "$ comment\n"      # 2
        "   \t$ indented comment\n"  # 3
        "1 2 $ trailing\n"  # 4: "$" after text means nothing; its field is ignored
        "\n"               # 5: nothing after the colon
        " , ; | \n"        # 6: separators only
        "3\n"              # 7
        "4 5 # note\n"     # 8
        "x$ 6 7\n"         # 9
    )
    got = fn.read_coordinates_from_file(coord_file(content))
    assert got.tolist() == [[1, 2], [4, 5]]
    assert lines_of(capsys.readouterr().out) == [
        INVALID.format(1, "X Y"),
        INSUFFICIENT.format(5, ""),
        INSUFFICIENT.format(6, ", ; |"),
        INSUFFICIENT.format(7, "3"),
        INVALID.format(9, "x$ 6 7"),
    ]


@pytest.mark.parametrize(
    "kwargs, points, warnings",
    [
        ({}, [[1, 2], [5, 6], [8, 9]], [INSUFFICIENT.format(3, "9")]),
        ({"x_pos": 1, "y_pos": 0}, [[2, 1], [6, 5], [9, 8]], [INSUFFICIENT.format(3, "9")]),
        ({"x_pos": True, "y_pos": np.int64(0)}, [[2, 1], [6, 5], [9, 8]], [INSUFFICIENT.format(3, "9")]),
        ({"x_pos": 2}, [[3, 2], [7, 6]], [INSUFFICIENT.format(3, "9"), INSUFFICIENT.format(4, "8 9")]),
        ({"x_pos": 2, "y_pos": 2}, [[3, 3], [7, 7]], [INSUFFICIENT.format(3, "9"), INSUFFICIENT.format(4, "8 9")]),
    ],
)
def test_field_positions(coord_file, capsys, kwargs, points, warnings):
    path = coord_file("1 2 3\n5,6,7,8\n9\n8 9\n")
    assert fn.read_coordinates_from_file(path, **kwargs).tolist() == points
    assert lines_of(capsys.readouterr().out) == warnings


def test_standard_separators_split_as_the_regular_expression_does(coord_file, capsys):
    # Every white-space character of the runtime, between fields, around separators and at the ends.
    spaces = [chr(c) for c in range(0x110000) if chr(c).isspace() and chr(c) not in "\n\r"]
    rng = np.random.default_rng(4)
    lines = []
    for i in range(400):
        seps = [rng.choice(spaces) * int(rng.integers(1, 3)) + rng.choice(["", ",", ";", "|", "\t"]) +
                rng.choice(["", rng.choice(spaces)]) for _ in range(3)]
        lines.append(f"{seps[0]}{i}{seps[1]}{i + 0.5}{seps[2]}x{rng.choice(spaces)}")
    path = coord_file("\n".join(lines) + "\n" + SEPARATED)
    native = fn.read_coordinates_from_file(path)
    native_out = capsys.readouterr().out
    through_re = fn.read_coordinates_from_file(path, r"[,;|\t]\s*|\s+")
    assert np.array_equal(native, through_re) and len(native) == 400 + 13
    assert native_out == capsys.readouterr().out


@pytest.mark.parametrize(
    "separators, content, points, warnings",
    [
        # Only commas split: "3 4" is one field that is no number.
        (",", "1,2\n3 4\n5 ,  6\n7,x\n", [[1, 2], [5, 6]],
         [INSUFFICIENT.format(2, "3 4"), INVALID.format(4, "7,x")]),
        (r"\s*:\s*", "1 : 2\n3,4\n", [[1, 2]], [INSUFFICIENT.format(2, "3,4")]),
        # The empty text is a pattern too: it splits between every character.
        ("", "12\n3 4\n", [[1, 2], [3, 4]], []),
    ],
)
def test_callers_pattern(coord_file, capsys, separators, content, points, warnings):
    got = fn.read_coordinates_from_file(coord_file(content), separators)
    assert got.tolist() == points
    assert lines_of(capsys.readouterr().out) == warnings


def test_number_forms_as_the_runtime_reads_them(coord_file, capsys):
    fields = ["1_000", "\uff11\uff12.\uff15", "+.5", "5.", "-0", "-1e-400", "4.9e-324", "1E+2", "0.1",
              "1.7976931348623157e308", "1e1_0", "\u0661\u0662"]
    # Not numbers, and numbers that are not finite once read (written so, or beyond a double).
    bad = ["0x10", "1__0", "_1", "1e", ".", "1.2.3", "--1", "nan(1)", "\uff11x",
           "inf", "-Infinity", "nan", "-nan", "1e400", "-1.8e308"]
    content = "".join(f"{f} {f}\n" for f in fields) + "".join(f"{b} 1\n1 {b}\n" for b in bad)
    got = fn.read_coordinates_from_file(coord_file(content))
    expected = np.array([[float(f), float(f)] for f in fields])
    assert np.array_equal(bits(got), bits(expected))
    assert lines_of(capsys.readouterr().out) == [
        INVALID.format(len(fields) + 2 * i + k + 1, line)
        for i, b in enumerate(bad) for k, line in enumerate([f"{b} 1", f"1 {b}"])
    ]


def test_plain_decimals_read_bit_for_bit(coord_file, capsys):
    # Shortest texts, fixed texts and texts with more digits than a double holds.
    values = np.random.default_rng(5).normal(scale=1e3, size=20000) * np.logspace(-30, 30, 20000)
    texts = [repr(float(v)) for v in values[:10000]] + [f"{v:.25e}" for v in values[10000:]]
    content = "".join(f"{t},{t}\n" for t in texts)
    got = fn.read_coordinates_from_file(coord_file(content))
    expected = np.array([float(t) for t in texts])
    assert np.array_equal(bits(got[:, 0]), bits(expected))
    assert capsys.readouterr().out == ""


# ---------------------------------------------------------------- reader: encodings


def test_gbk_file_with_chinese_comments_gives_each_point_once(coord_file, capsys):
    content = "$ 凸轮升程数据\n1.5 2.5\n$ 第二段\n3 4\n坐标 5\n"
    got = fn.read_coordinates_from_file(coord_file(content.encode("gbk")))
    assert got.tolist() == [[1.5, 2.5], [3, 4]]
    assert lines_of(capsys.readouterr().out)[-1:] == [INVALID.format(5, "坐标 5")]


def test_bytes_no_multibyte_encoding_accepts_fall_through_to_latin1(coord_file, capsys):
    got = fn.read_coordinates_from_file(coord_file(b"1 2\n\xff\xfe 3\n4 5\xff\n6 7\n"))
    assert got.tolist() == [[1, 2], [6, 7]]
    assert lines_of(capsys.readouterr().out)[-2:] == [INVALID.format(2, "\xff\xfe 3"), INVALID.format(3, "4 5\xff")]


@pytest.mark.parametrize("first_line", ["1 2\n", "$ 注释\n"])
def test_utf8_byte_order_mark_costs_no_line(coord_file, capsys, first_line):
    content = "\ufeff" + first_line + "3 4\n"
    got = fn.read_coordinates_from_file(coord_file(content))
    assert got.tolist() == ([[1, 2]] if first_line[0] == "1" else []) + [[3, 4]]
    assert capsys.readouterr().out == ""


# ---------------------------------------------------------------- reader: failures


def test_missing_file_is_unwrapped(tmp_path):
    path = str(tmp_path / "none.txt")
    with pytest.raises(FileNotFoundError) as info:
        fn.read_coordinates_from_file(path)
    assert str(info.value) == "错误：文件未找到：" + path
    assert info.value.__cause__ is None
    assert isinstance(info.value.__context__, FileNotFoundError)


@pytest.mark.parametrize(
    "content, kwargs",
    [("", {}), ("$ only a comment\n\n", {}), ("a b\n1\n", {}), ("1 2\n", {"y_pos": 10**30})],
)
def test_no_point_at_all_is_an_unwrapped_value_error(coord_file, capsys, content, kwargs):
    with pytest.raises(ValueError) as info:
        fn.read_coordinates_from_file(coord_file(content), **kwargs)
    assert type(info.value) is ValueError
    assert str(info.value) == "文件中未找到有效的坐标数据。"


@pytest.mark.parametrize(
    "kwargs, reason",
    [
        ({"separators": "("}, "missing ), unterminated subpattern at position 0"),
        ({"separators": b","}, "cannot use a bytes pattern on a string-like object"),
        ({"x_pos": 1.5}, "list indices must be integers or slices, not float"),
        ({"y_pos": "1"}, "list indices must be integers or slices, not str"),
        ({"x_pos": -1}, "x_pos must not be negative, got -1"),
        ({"y_pos": np.int32(-2)}, "y_pos must not be negative, got -2"),
    ],
)
def test_other_failures_are_wrapped(coord_file, kwargs, reason):
    with pytest.raises(RuntimeError) as info:
        fn.read_coordinates_from_file(coord_file("1 2\n"), **kwargs)
    assert str(info.value) == "Error in 'read_coordinates_from_file': \n " + reason


def test_negative_position_is_refused_before_reading(tmp_path):
    with pytest.raises(RuntimeError, match="x_pos must not be negative"):
        fn.read_coordinates_from_file(str(tmp_path / "none.txt"), x_pos=-1)


def test_directory_is_wrapped(tmp_path):
    with pytest.raises(RuntimeError) as info:
        fn.read_coordinates_from_file(str(tmp_path))
    assert str(info.value) == f"Error in 'read_coordinates_from_file': \n {str(tmp_path)!r} is a folder, not a regular file"
    assert isinstance(info.value.__context__, IsADirectoryError)


def test_binding_errors_are_plain_type_errors():
    with pytest.raises(TypeError, match="at least 1 positional argument"):
        fn.read_coordinates_from_file()
    with pytest.raises(TypeError, match="at most 4"):
        fn.read_coordinates_from_file("a", None, 0, 1, 2)
    with pytest.raises(TypeError, match="at least 2"):
        fn.write_2d_array_to_file(np.zeros((1, 2)))


# ---------------------------------------------------------------- writer: texts


def written(path):
    with open(path, "rb") as f:
        return f.read().decode("ascii").replace(os.linesep, "\n")


SIGN_RULE = [
    (None, [-0.0, 0.0, -1e-300, -np.inf, 0.1, 1e-05, 100.0, 1e16], "0.0 0.0 -1e-300 -inf 0.1 1e-05 100.0 1e+16"),
    (4, [-0.0, -0.00004, -0.0001, -0.00005, 3.0, -np.inf, np.nan], "0.0000 0.0000 -0.0001 -0.0001 3.0000 -inf nan"),
    (2, [-0.004, -0.006, 0.125, 0.375], "0.00 -0.01 0.12 0.38"),
    (0, [2.5, -0.5, -0.4, 3.5, -1.5], "2 0 0 4 -2"),
    ("3", [-0.0004, 1.0], "0.000 1.000"),
]


@pytest.mark.parametrize("decimal_places, values, line", SIGN_RULE)
def test_sign_rule_and_value_texts(tmp_path, decimal_places, values, line):
    path = str(tmp_path / "t.txt")
    arr = np.array([values, values[::-1]])
    assert fn.write_2d_array_to_file(arr, path, decimal_places) is None
    reversed_line = " ".join(line.split(" ")[::-1])
    assert written(path) == line + "\n" + reversed_line + "\n"


def test_random_bit_patterns_match_the_runtimes_str(tmp_path):
    rng = np.random.default_rng(2024)
    raw = rng.integers(0, 2**64, size=100_000, dtype=np.uint64)
    # Plenty of NaNs, infinities, zeros and subnormals among the random patterns.
    raw[:400] = [0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000001, 0xFFF8000000000000] * 100
    signs = np.where(np.arange(400) % 2 == 0, np.uint64(1 << 63), np.uint64(0))
    raw[400:800] = rng.integers(0, 2**52, size=400, dtype=np.uint64) | signs  # subnormals and zeros
    arr = raw.view(np.float64).reshape(-1, 2)
    path = str(tmp_path / "r.txt")
    fn.write_2d_array_to_file(arr, path)
    expected = []
    for row in arr:
        texts = [str(x) for x in row]
        expected.append(" ".join(t[1:] if t.startswith("-") and float(t) == 0 else t for t in texts))
    assert written(path) == "\n".join(expected) + "\n"
    # Read back, the rows with a NaN or an infinity are skipped with a warning each.
    back = fn.read_coordinates_from_file(path)
    finite = np.isfinite(arr).all(axis=1)
    assert np.array_equal(bits(back), bits(np.where(arr == 0, 0.0, arr)[finite]))


def test_random_values_at_fixed_precisions(tmp_path):
    arr = np.random.default_rng(8).normal(scale=10.0, size=(3000, 3)) * np.array([1e-6, 1.0, 1e9])
    for decimal_places in (0, 4, 17):
        path = str(tmp_path / f"f{decimal_places}.txt")
        fn.write_2d_array_to_file(arr, path, decimal_places)
        lines = [" ".join(format(x, f".{decimal_places}f") for x in row) for row in arr]
        lines = [" ".join(t[1:] if t.startswith("-") and float(t) == 0 else t for t in ln.split(" ")) for ln in lines]
        assert written(path) == "\n".join(lines) + "\n"


@pytest.mark.parametrize(
    "arr, decimal_places, text",
    [
        (np.array([[1, -2], [0, 30]]), None, "1 -2\n0 30\n"),
        (np.array([[1, -2], [0, 30]]), 2, "1.00 -2.00\n0.00 30.00\n"),
        (np.array([[0.1, -0.0]], dtype=np.float32), None, "0.1 0.0\n"),
        (np.array([[0.1, 1 / 3]], dtype=np.float32), 9, "0.100000001 0.333333343\n"),
        (np.array([[True, False]]), None, "True False\n"),
        (np.array([[True, False]]), 1, "1.0 0.0\n"),
        (np.array([[1.5, -2.0]])[:, ::-1], None, "-2.0 1.5\n"),            # not contiguous
        (np.array([[1.5, -2.0]], dtype=">f8"), 1, "1.5 -2.0\n"),          # byte-swapped
        ([[1, -0.0], [], [2.5, "-0", -0.0004]], None, "1 0.0\n\n2.5 0 -0.0004\n"),
        ([[1, -0.0], [], [2.5, -0.0004]], 3, "1.000 0.000\n\n2.500 0.000\n"),
        (np.zeros((3, 0)), 4, "\n\n\n"),
        (np.array([[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]]), "04", "1.0000 2.0000\n3.0000 4.0000\n5.0000 6.0000\n"),
    ],
)
def test_other_element_types_and_shapes(tmp_path, arr, decimal_places, text):
    path = str(tmp_path / "o.txt")
    fn.write_2d_array_to_file(arr, path, decimal_places)
    assert written(path) == text


def test_no_rows_gives_an_existing_empty_file_whatever_the_precision(tmp_path):
    path = tmp_path / "empty.txt"
    path.write_text("old table\n")
    fn.write_2d_array_to_file(np.zeros((0, 2)), str(path))
    assert path.read_bytes() == b""
    fn.write_2d_array_to_file(np.zeros((0, 2)), str(tmp_path / "new.txt"), "x")
    assert (tmp_path / "new.txt").read_bytes() == b""


def test_keyword_arguments_and_line_ends(tmp_path):
    path = tmp_path / "k.txt"
    fn.write_2d_array_to_file(decimal_places=1, file_path=str(path), arr=np.array([[1.25, 2.0], [3, 4]]))
    assert path.read_bytes() == f"1.2 2.0{os.linesep}3.0 4.0{os.linesep}".encode()


# ---------------------------------------------------------------- writer: failures


@pytest.mark.parametrize(
    "arr, decimal_places, reason",
    [
        (np.ones((2, 2)), -1, "Format specifier missing precision"),
        (np.ones((2, 2)), 4.0, "Invalid format specifier '.4.0f' for object of type 'float'"),
        (np.ones((2, 2)), 2.5, "Invalid format specifier '.2.5f' for object of type 'float'"),
        (np.ones((2, 2)), True, "Format specifier missing precision"),
        (np.ones((2, 2)), "", "Format specifier missing precision"),
        (np.ones((2, 2)), "x", "Format specifier missing precision"),
        (np.ones(3), None, "'numpy.float64' object is not iterable"),
        ([[1.0], 5], None, "'int' object is not iterable"),
        ([["-x"]], None, "could not convert string to float: '-x'"),
    ],
)
def test_failures_are_wrapped_and_keep_the_previous_file(tmp_path, arr, decimal_places, reason):
    path = tmp_path / "keep.txt"
    path.write_bytes(b"previous table\n")
    with pytest.raises(RuntimeError) as info:
        fn.write_2d_array_to_file(arr, str(path), decimal_places)
    assert str(info.value) == "Error in 'write_2d_array_to_file': \n " + reason
    assert info.value.__cause__ is None
    assert path.read_bytes() == b"previous table\n"
    assert os.listdir(tmp_path) == ["keep.txt"]


def test_missing_directory_is_wrapped(tmp_path):
    with pytest.raises(RuntimeError, match=r"^Error in 'write_2d_array_to_file': \n \[Errno 2\]"):
        fn.write_2d_array_to_file(np.ones((1, 2)), str(tmp_path / "no" / "t.txt"))
    assert os.listdir(tmp_path) == []


# ---------------------------------------------------------------- end to end


def test_gbk_file_read_written_and_read_again_is_bit_for_bit(tmp_path, capsys):
    rng = np.random.default_rng(99)
    values = rng.normal(scale=100.0, size=(500, 2)) * rng.choice([1e-12, 1.0, 1e12], size=(500, 1))
    body = "".join(f"{float(x)!r}, {float(y)!r}\n" for x, y in values)
    source = tmp_path / "gbk.txt"
    source.write_bytes(("$ 测量结果（毫米）\n" + body).encode("gbk"))
    first = fn.read_coordinates_from_file(str(source))
    assert np.array_equal(bits(first), bits(values))
    table = tmp_path / "table.txt"
    fn.write_2d_array_to_file(first, str(table), None)
    again = fn.read_coordinates_from_file(str(table))
    assert np.array_equal(bits(again), bits(first))
