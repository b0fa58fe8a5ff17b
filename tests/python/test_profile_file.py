"""parse_profile_file: lift profile files (text and workbook) read into polar and Cartesian profiles."""
import datetime
import os
import re
import zipfile

import numpy as np
import openpyxl
import pytest

import library.function as fn
from support.references import reference_profiles

PREFIX = "Error in 'parse_profile_file': \n "


def assert_same_profiles(got, want):
    profiles, base, meas = got
    assert type(base) is float and type(meas) is float
    assert (base, meas) == (want[1], want[2])
    assert isinstance(profiles, list) and len(profiles) == len(want[0])
    for record, expected in zip(profiles, want[0]):
        assert list(record) == ["polar", "cartesian"]
        polar, xy = record["polar"], record["cartesian"]
        assert polar.dtype == np.float64 and polar.shape == expected["polar"].shape
        assert np.array_equal(polar, expected["polar"])
        assert xy.shape == expected["cartesian"].shape
        np.testing.assert_allclose(xy, expected["cartesian"], rtol=1e-12, atol=1e-9)


@pytest.fixture
def profile_file(tmp_path):
    """Writes `content` (text as UTF-8, bytes as they are) and returns its path."""

    def make(content, name="lift.txt"):
        path = tmp_path / name
        path.write_bytes(content.encode("utf-8") if isinstance(content, str) else content)
        return str(path)

    return make


def values_text(values):
    return "".join(f"{v!r}\n" for v in values)


def ramp(n, start=0.0):
    return [start + 0.25 * k for k in range(n)]


# ---------------------------------------------------------------- angles and values

ANGLE_TABLE = [
    # marker, number of angles, first, last
    ("A, 0, 359, 1", 360, 0.0, 359.0),
    ("A, 0, 360, 1", 360, 0.0, 359.0),          # 360 itself is dropped
    ("A, 90, 450, 1", 270, 90.0, 359.0),        # dropped, not wrapped
    ("A, -10, 10, 1", 21, -10.0, 10.0),
    ("A, 359, 0, -1", 360, 359.0, 0.0),
    ("A, 0, 359.5, 0.5", 720, 0.0, 359.5),
    ("a,0,90,0.1,extra", 901, 0.0, 90.0),       # a fifth field is ignored
]


@pytest.mark.parametrize("marker, n, first, last", ANGLE_TABLE)
def test_angle_table(profile_file, marker, n, first, last):
    text = marker + "\n" + values_text(ramp(400)) + "B, 30\nG, 2.5\n"
    got = fn.parse_profile_file(profile_file(text))
    assert_same_profiles(got, reference_profiles(text))
    polar = got[0][0]["polar"]
    assert polar.shape == (n, 2)
    assert (polar[0, 0], polar[-1, 0]) == (first, last)
    # The A-marker angles are numpy's arange to the bit (the cut below 360 depends on it).
    start, end, step = (float(f) for f in marker.split(",")[1:4])
    full = np.arange(start, end + step, step)
    assert np.array_equal(polar[:, 0], full[full < 360])


def test_a_negative_step_upwards_gives_two_empty_arrays(profile_file):
    profiles, _, _ = fn.parse_profile_file(profile_file("A, 0, 10, -1\n5\n"))
    assert profiles[0]["polar"].shape == (0, 2) and profiles[0]["cartesian"].shape == (0, 2)
    assert profiles[0]["polar"].dtype == np.float64


@pytest.mark.parametrize("count", [1, 300, 360, 361])
def test_values_are_padded_with_the_last_or_cut(profile_file, count):
    values = ramp(count, start=1.0)
    text = "A, 0, 359, 1\n" + values_text(values) + "B, 10\n"
    got = fn.parse_profile_file(profile_file(text))
    assert_same_profiles(got, reference_profiles(text))
    radii = got[0][0]["polar"][:, 1]
    padded = (values + [values[-1]] * 360)[:360]
    assert radii.tolist() == [v + 10.0 for v in padded]


def test_relative_shift_is_the_first_single_value_block_wherever_it_stands(profile_file):
    text = ("A, 0, 2, 1\n5\n6\n7\n"
            "A, 10, 12, 1\n4\n8\n"
            "A, 20, 22, 1\n2\n"        # the first block with exactly one value: the shift
            "A, 30, 30, 1\n3\n"        # a later one-value block changes nothing
            "B, 100\n")
    path = profile_file(text)
    got = fn.parse_profile_file(path, True, "relative")
    assert_same_profiles(got, reference_profiles(text, data_type="relative"))
    radii = [p["polar"][:, 1].tolist() for p in got[0]]
    assert radii == [[103.0, 104.0, 105.0], [102.0, 106.0, 106.0], [100.0] * 3, [101.0]]
    # Only the exact small-letter text selects the shift.
    for data_type in ("absolute", "Relative", None):
        assert fn.parse_profile_file(path, data_type=data_type)[0][0]["polar"][0, 1] == 105.0


def test_relative_without_a_single_value_block_reads_as_absolute(profile_file):
    text = "A, 0, 1, 1\n5\n6\nA, 5, 6, 1\n7\n8\n"
    path = profile_file(text)
    assert_same_profiles(fn.parse_profile_file(path, data_type="relative"), reference_profiles(text))


@pytest.mark.parametrize("text, base, meas", [
    ("B, 10\nG, 1\nA, 0, 1, 1\n1\nB, 20\nG, 3\n", 20.0, 3.0),   # twice, the last after the blocks
    ("A, 0, 1, 1\n1\nb ase, 7, ignored\ngauge, 0.5\n", 7.0, 0.5),  # words, small letters, extra fields
    ("A, 0, 1, 1\n1\n2\n", 0.0, 0.0),                             # absent
])
def test_base_and_wheel_radius_apply_to_every_block(profile_file, text, base, meas):
    got = fn.parse_profile_file(profile_file(text))
    assert (got[1], got[2]) == (base, meas)
    assert_same_profiles(got, reference_profiles(text))
    assert got[0][0]["polar"][0, 1] == 1.0 + base + meas


def test_comments_blank_lines_and_lines_outside_blocks(profile_file):
    text = ("# title line\n"
            "12\n"                         # before the first A marker: skipped
            "title without marker\n"
            "\n   \t\n"
            "A, 0, 3, 1   # the block\n"
            "  1.5 # a value with a comment\n"
            "\n"
            "# a comment inside the block\n"
            "2.5\r\n"
            "B, 4\n"
            "99\n"                         # after a B marker, before the next A: skipped
            "xyz\n"
            "A,10,11,1\n"
            "7\n")
    got = fn.parse_profile_file(profile_file(text))
    assert_same_profiles(got, reference_profiles(text))
    assert [p["polar"][:, 1].tolist() for p in got[0]] == [[5.5, 6.5, 6.5, 6.5], [11.0, 11.0]]


@pytest.mark.parametrize("value, number", [
    ("1_000", 1000.0),
    ("\uff11\uff12.5", 12.5),        # full-width digits
    ("  +1e2\u3000", 100.0),
    (".5", 0.5),
    ("4.9e-324", 5e-324),
])
def test_values_convert_as_the_runtime_float_does(profile_file, monkeypatch, value, number):
    monkeypatch.setattr(fn, "polar_to_cartesian", lambda *args, **kwargs: None)
    profiles, _, _ = fn.parse_profile_file(profile_file(f"A, 0, 0, 1\n{value}\n"))
    got = profiles[0]["polar"][0, 1]
    assert got == number and np.signbit(got) == np.signbit(number)


def test_clockwise_false_mirrors_the_cartesian_profile(profile_file):
    text = "A, 0, 359, 1\n" + values_text(ramp(360)) + "B, 50\n"
    path = profile_file(text)
    ccw = fn.parse_profile_file(path, False)
    cw = fn.parse_profile_file(path)
    assert_same_profiles(ccw, reference_profiles(text, clockwise=False))
    np.testing.assert_allclose(ccw[0][0]["cartesian"], cw[0][0]["cartesian"] * [1, -1], atol=1e-12)
    # The 90-degree row lies on +Y counter-clockwise.
    np.testing.assert_allclose(ccw[0][0]["cartesian"][90], [0, 50 + 22.5], atol=1e-12)


# ---------------------------------------------------------------- the two mends


def test_a_descending_block_pairs_each_value_with_its_angle(profile_file):
    # 361 values written for 450 down to 90; those for 450..360 are dropped with their angles.
    text = "A, 450, 90, -1\n" + values_text(range(361))
    polar = fn.parse_profile_file(profile_file(text))[0][0]["polar"]
    assert polar.shape == (270, 2)
    assert polar[:, 1].tolist() == (450 - polar[:, 0]).tolist()
    assert polar[0].tolist() == [359.0, 91.0]
    # Too few values for a descending block: the last one is repeated over the rest.
    polar = fn.parse_profile_file(profile_file("A, 400, 355, -1\n" + values_text(range(43))))[0][0]["polar"]
    assert polar[:, 0].tolist() == [359.0, 358.0, 357.0, 356.0, 355.0]
    assert polar[:, 1].tolist() == [41.0, 42.0, 42.0, 42.0, 42.0]


@pytest.mark.parametrize("text, base, blocks", [
    ("B, 20\nA, 0, 1, 1\n5\n", 20.0, 1),
    ("A, 0, 1, 1\n5\nA, 2, 3, 1\n6\n", 0.0, 2),
])
def test_a_byte_order_mark_does_not_hide_the_first_marker(profile_file, text, base, blocks):
    got = fn.parse_profile_file(profile_file(b"\xef\xbb\xbf" + text.encode()))
    assert got[1] == base and len(got[0]) == blocks
    assert_same_profiles(got, reference_profiles(text))


# ---------------------------------------------------------------- errors


def wrapped(excinfo):
    err = excinfo.value
    assert type(err) is RuntimeError and err.__cause__ is None
    return str(err), err.__context__


ERROR_TABLE = [
    ("B 20\nA, 0, 1, 1\n1\n", "B 标记行格式错误: B 20"),
    ("A, 0, 1, 1\n1\nB,   # no value\n", "B 标记行数值错误: B,"),
    ("A, 0, 1, 1\n1\nBase, twenty\n", "B 标记行数值错误: Base, twenty"),
    ("G5\nA, 0, 1, 1\n1\n", "G 标记行格式错误: G5"),
    ("g, 0x10\nA, 0, 1, 1\n1\n", "G 标记行数值错误: g, 0x10"),
    ("  A, 0, 1   # short\n1\n", "A 标记行格式错误: A, 0, 1"),
    ("A, 0, ten, 1\n1\n", "A 标记行数值错误: A, 0, ten, 1"),
    ("A, 0, 1, 1,\n1\n", None),  # a trailing comma only adds an ignored field
    ("A, 0, 1, 1\n1\nxyz\n", "无效的距离值: xyz"),
    ("A, 0, 1, 1\n1.5, 2\n", "无效的距离值: 1.5, 2"),
    ("A, 0, 1, 1\n0x10\n", "无效的距离值: 0x10"),
    ("A, 0, 1, 1\n1\nabc\n", "A 标记行格式错误: abc"),   # a text line starting with "a" ends the block
    ("A, 0, 1, 1\n# nothing\nB, 2\n1\n", "A 标记行下没有找到距离数据: A, 0, 1, 1"),
    ("A, 0, 1, 1\n", "A 标记行下没有找到距离数据: A, 0, 1, 1"),
    ("B, 2\nG, 3\n1\n2\n", "未找到有效的 A 标记行"),
    ("", "未找到有效的 A 标记行"),
    # Numbers that are not finite once read are no numbers of the file; their text alone does not
    # tell which line of many it is, so the line is named by its place in the file.
    ("A, 0, 1, 1\n1\n1e400\n", "无效的距离值: 1e400 (第 3 行: 不是有限数)"),
    ("A, 0, 1, 1\nnan   # not measured\n", "无效的距离值: nan (第 2 行: 不是有限数)"),
    ("A, 0, 1, 1\n-Infinity\n", "无效的距离值: -Infinity (第 2 行: 不是有限数)"),
    ("B, inf\nA, 0, 1, 1\n1\n", "B 标记行数值错误: B, inf (第 1 行: 不是有限数)"),
    ("A, 0, 1, 1\n1\ng, -1e309\n", "G 标记行数值错误: g, -1e309 (第 3 行: 不是有限数)"),
    ("A, nan, 10, 1\n1\n", "A 标记行数值错误: A, nan, 10, 1 (第 1 行: 不是有限数)"),
    ("A, 0, 10, inf\n1\n", "A 标记行数值错误: A, 0, 10, inf (第 1 行: 不是有限数)"),
    # Comment and blank lines count as lines of the file, whatever the line ends.
    ("\ufeff# lift\r\n\r\nA, 0, 3, 1\r\n1\r\n  # gap\r2\n\nNaN\n4\n", "无效的距离值: NaN (第 8 行: 不是有限数)"),
]


@pytest.mark.parametrize("text, message", ERROR_TABLE)
def test_content_errors(profile_file, text, message):
    path = profile_file(text)
    if message is None:
        fn.parse_profile_file(path)
        return
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(path)
    text_of, context = wrapped(excinfo)
    assert text_of == PREFIX + message
    assert type(context) is ValueError and str(context) == message


@pytest.mark.parametrize("content, name, context_type, fragment", [
    ("A, 0, 10, 0\n1\n", "lift.txt", ZeroDivisionError, ""),
    ("A, 0, 1e12, 1\n1\n", "lift.txt", ValueError, "too large"),
    (b"A, 0, 1, 1\n\xff\xfe\n", "lift.txt", UnicodeDecodeError, "utf-8"),
    ("A, 0, 1, 1\n5\n", None, FileNotFoundError, "No such file"),
])
def test_failures_of_the_facilities_are_wrapped(profile_file, tmp_path, content, name, context_type, fragment):
    path = profile_file(content, name) if name else str(tmp_path / "missing.txt")
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(path)
    text, context = wrapped(excinfo)
    assert type(context) is context_type
    assert text == PREFIX + str(context) and fragment in text


@pytest.mark.parametrize("name", ["LIFT.XLSX", "lift.Xlsx", "Lift.xlsX"])
def test_workbook_ending_in_any_letter_case(tmp_path, name):
    wb = openpyxl.Workbook()
    wb.active["A1"] = "A, 0, 1, 1"
    wb.active["A2"] = 5
    path = str(tmp_path / name)
    wb.save(path)
    got = fn.parse_profile_file(path)
    assert got[0][0]["polar"].tolist() == [[0.0, 5.0], [1.0, 5.0]]


def test_arguments_bind_like_a_function():
    with pytest.raises(TypeError):
        fn.parse_profile_file()
    with pytest.raises(TypeError):
        fn.parse_profile_file("a", True, "absolute", 4)
    with pytest.raises(TypeError):
        fn.parse_profile_file("a", clockwise=True, clock=False)
    assert fn.parse_profile_file.__doc__


# ---------------------------------------------------------------- the polar conversion it calls


def test_calls_the_module_polar_conversion_by_name(profile_file, monkeypatch):
    calls = []
    marker = object()

    def recorder(*args, **kwargs):
        calls.append((args, kwargs))
        return ("xy", len(calls))

    monkeypatch.setattr(fn, "polar_to_cartesian", recorder)
    text = "B, 10\nA, 0, 2, 1\n1\n2\nG, 1\nA, 5, 5, 1\n3\n"
    profiles, _, _ = fn.parse_profile_file(profile_file(text), marker)
    assert [p["cartesian"] for p in profiles] == [("xy", 1), ("xy", 2)]
    assert len(calls) == 2
    for (args, kwargs), record in zip(calls, profiles):
        assert len(args) == 3 and kwargs == {"use_degrees": True}
        angles, radii, clockwise = args
        assert clockwise is marker
        assert isinstance(angles, np.ndarray) and angles.dtype == np.float64
        assert isinstance(radii, np.ndarray) and radii.dtype == np.float64
        assert np.array_equal(np.column_stack((angles, radii)), record["polar"])
    assert calls[0][0][1].tolist() == [12.0, 13.0, 13.0]


def test_a_failing_polar_conversion_nests_its_text(profile_file, monkeypatch):
    def failing(*args, **kwargs):
        raise RuntimeError("Error in 'polar_to_cartesian': bad data")

    monkeypatch.setattr(fn, "polar_to_cartesian", failing)
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(profile_file("A, 0, 1, 1\n1\n"))
    text, context = wrapped(excinfo)
    assert text == PREFIX + "Error in 'polar_to_cartesian': bad data"
    assert type(context) is RuntimeError


def test_keyboard_interrupt_is_not_wrapped(profile_file, monkeypatch):
    def interrupted(*args, **kwargs):
        raise KeyboardInterrupt

    monkeypatch.setattr(fn, "polar_to_cartesian", interrupted)
    with pytest.raises(KeyboardInterrupt):
        fn.parse_profile_file(profile_file("A, 0, 1, 1\n1\n"))


# ---------------------------------------------------------------- workbooks


def open_descriptors_to(path):
    real = os.path.realpath(path)
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            count += os.path.realpath(os.readlink(f"/proc/self/fd/{fd}")) == real
        except OSError:
            pass
    return count


def save_with_formula_result(wb, path, cell, result):
    """openpyxl stores no result for a formula cell; write one into the sheet XML as a
    spreadsheet program would."""
    tmp = path + ".tmp"
    wb.save(tmp)
    with zipfile.ZipFile(tmp) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                xml = data.decode()
                new = re.sub(rf'(<c r="{cell}"[^>]*><f>[^<]*</f>)<v\s*/>', rf"\1<v>{result}</v>", xml)
                assert new != xml
                data = new.encode()
            dst.writestr(item, data)
    os.remove(tmp)


WORKBOOK_COLUMN = [
    "lift table",          # a title line: skipped
    "B, 20",
    "A, 0, 4, 1",
    3,                     # int cell
    2.75,                  # float cell
    None,                  # empty cell
    "# comment cell",
    "=1+1",                # formula: its stored result is 4.5
    "g, 1.5",
    "A, 10, 11, 1",
    -1,
]


def test_workbook_column_a_reads_like_the_same_text_file(profile_file, tmp_path):
    wb = openpyxl.Workbook()
    ws = wb.active
    for row, value in enumerate(WORKBOOK_COLUMN, start=1):
        if value is not None:
            ws.cell(row=row, column=1, value=value)
        ws.cell(row=row, column=2, value="A, 99, 99, 1")   # other columns are never read
    other = wb.create_sheet("second")                       # nor other sheets
    other["A1"] = "A, 0, 0, 1"
    path = str(tmp_path / "lift.xlsx")
    save_with_formula_result(wb, path, "A8", "4.5")

    got = fn.parse_profile_file(path)
    text = "\n".join("4.5" if v == "=1+1" else "" if v is None else str(v) for v in WORKBOOK_COLUMN)
    assert_same_profiles(got, reference_profiles(text))
    assert_same_profiles(fn.parse_profile_file(profile_file(text)), reference_profiles(text))
    assert [p["polar"][:, 1].tolist() for p in got[0]] == [[24.5, 24.25, 26.0, 26.0, 26.0], [20.5, 20.5]]
    assert open_descriptors_to(path) == 0     # closed after reading


def with_cell_xml(path, cell, xml):
    """Replaces the XML of one cell of the first sheet, as a spreadsheet program would write it."""
    tmp = path + ".tmp"
    os.replace(path, tmp)
    with zipfile.ZipFile(tmp) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                text = data.decode()
                new = re.sub(rf'<c r="{cell}"[^>]*?(/>|>.*?</c>)', xml, text, count=1)
                assert new != text
                data = new.encode()
            dst.writestr(item, data)
    os.remove(tmp)


@pytest.mark.parametrize(
    "cell_xml, message",
    [
        # openpyxl and similar writers store no result: the values after it would slide up.
        (None, "公式单元格没有保存的计算结果: A3 =1+1"),
        ('<c r="A3"><f>1+1</f></c>', "公式单元格没有保存的计算结果: A3 =1+1"),
        ('<c r="A3" t="e"><f>1/0</f><v>#DIV/0!</v></c>', "单元格的值是错误值: A3 #DIV/0!"),
    ],
    ids=["empty result", "no result", "error value"],
)
def test_formula_cells_without_a_usable_result_are_refused(tmp_path, cell_xml, message):
    wb = openpyxl.Workbook()
    ws = wb.active
    for row, value in enumerate(["A, 0, 4, 1", 1, "=1+1", 3, 4, 5], start=1):
        ws.cell(row=row, column=1, value=value)
    path = str(tmp_path / "lift.xlsx")
    wb.save(path)
    if cell_xml:
        with_cell_xml(path, "A3", cell_xml)
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(path)
    assert wrapped(excinfo)[0] == PREFIX + message
    assert open_descriptors_to(path) == 0


def test_formula_cell_with_an_empty_text_result_is_a_blank_cell(tmp_path):
    wb = openpyxl.Workbook()
    ws = wb.active
    for row, value in enumerate(["A, 0, 2, 1", 1, "=1+1", None, 3], start=1):
        ws.cell(row=row, column=1, value=value)
    path = str(tmp_path / "lift.xlsx")
    wb.save(path)
    with_cell_xml(path, "A3", '<c r="A3" t="str"><f>IF(B3="","",B3)</f><v></v></c>')
    assert fn.parse_profile_file(path)[0][0]["polar"].tolist() == [[0.0, 1.0], [1.0, 3.0], [2.0, 3.0]]


def test_workbook_date_cell_is_an_invalid_value_and_the_book_is_closed(tmp_path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = "A, 0, 1, 1"
    ws["A2"] = 5
    ws["A3"] = datetime.datetime(2024, 3, 1, 8, 30)
    path = str(tmp_path / "dates.xlsx")
    wb.save(path)
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(path)
    assert wrapped(excinfo)[0] == PREFIX + "无效的距离值: 2024-03-01 08:30:00"
    assert open_descriptors_to(path) == 0


def test_workbook_value_that_is_not_finite_is_named_by_its_row(tmp_path):
    wb = openpyxl.Workbook()
    ws = wb.active
    for row, value in [(1, "A, 0, 3, 1"), (2, 1), (4, 2), (5, "# gap"), (6, "inf")]:
        ws.cell(row=row, column=1, value=value)
    path = str(tmp_path / "lift.xlsx")
    wb.save(path)
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(path)
    assert wrapped(excinfo)[0] == PREFIX + "无效的距离值: inf (第 6 行: 不是有限数)"


def test_workbook_reader_is_looked_up_at_call_time(tmp_path, monkeypatch):
    calls = []
    real = fn.load_workbook

    def spy(*args, **kwargs):
        calls.append((args, kwargs))
        return real(*args, **kwargs)

    wb = openpyxl.Workbook()
    wb.active["A1"] = "A, 0, 0, 1"
    wb.active["A2"] = 1
    path = str(tmp_path / "b.xlsx")
    wb.save(path)
    monkeypatch.setattr(fn, "load_workbook", spy)
    fn.parse_profile_file(path)
    assert calls == [((path,), {"read_only": True, "data_only": True})]


@pytest.mark.parametrize("name, content", [
    ("broken.xlsx", b"not a zip"),
    ("old.xls", b"\xd0\xcf\x11\xe0 old binary format"),   # handed to the same reader, which refuses it
    ("OLD.XLS", b"\xd0\xcf\x11\xe0 old binary format"),   # in any letter case
])
def test_unreadable_workbook_is_wrapped(profile_file, name, content):
    with pytest.raises(RuntimeError) as excinfo:
        fn.parse_profile_file(profile_file(content, name))
    text, context = wrapped(excinfo)
    assert text == PREFIX + str(context) and not isinstance(context, UnicodeDecodeError)
