"""library.wheelpass: the main program over a range of wheel diameters, and the encryption bridge
stand-in library.quarvel_encryption that has protector encrypt it."""
import builtins
import datetime as dt
import decimal
from fractions import Fraction
import os
import re
import stat
import subprocess
import sys
import threading

import pytest

import library.function as fn
import library.lobetrace as lt
import library.quarvel_encryption as qe
import library.wheelpass as wp
from support.drawings import concave_flank_cam, tangent_arc_cam, write_drawing
from support.protector_support import KEY_VARIABLES, assert_round_trip, keys  # noqa: F401

RULE = ";" + "*" * 32
CLOCK = dt.datetime(2024, 5, 6, 7, 8, 9)
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class FixedClock:
    @staticmethod
    def now():
        return CLOCK


@pytest.fixture(autouse=True)
def fixed_clock(monkeypatch):
    monkeypatch.setattr(wp, "datetime", FixedClock)


@pytest.fixture(scope="module")
def cam(tmp_path_factory):
    return write_drawing(tangent_arc_cam(), tmp_path_factory.mktemp("cam") / "cam.dxf")


class FakeLobetrace:
    """lobetrace as wheelpass calls it: every call recorded, a small block per diameter."""

    def __init__(self, block=None):
        self.calls = []
        self.block = block

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        label = format(args[4], ".4f").replace(".", "_")
        block = self.block or f"\n        {RULE}\n        DIA_{label}:\n        G64 G90 G01\n        X=0 C=DC(0)\n        RET\n"
        return block, 40 + len(self.calls)

    @property
    def diameters(self):
        return [args[4] for args, _ in self.calls]


@pytest.fixture
def fake(monkeypatch):
    f = FakeLobetrace()
    monkeypatch.setattr(wp, "lobetrace", f)
    return f


def call(folder, dia_max=300, dia_min=280, dia_step=10, dxf="cam.dxf", *, fix=0.5, head="Cam 7\nsecond line",
         version="2.1", mode=1, accuracy=1, reverse=0, encrypt=False, level="limited", points=3600, seg=0.01):
    wp.wheelpass(dia_max, dia_min, fix, dia_step, str(dxf), str(folder), seg, points, head, version, mode, accuracy,
                 reverse, encrypt, level)


def program_lines(folder, name="CV_CAM.SPF"):
    return (folder / name).read_text(encoding="utf-8").split("\n")


# ---------------------------------------------------------------- the whole program


@pytest.mark.parametrize("mode", [0, 1])
def test_whole_program_byte_for_byte(cam, tmp_path, mode):
    wp.wheelpass(300, 280, 0.5, 10, cam, str(tmp_path), 0.01, 360, "Cam 7\nsecond line", "2.1", mode, 1, 0, False,
                 "limited")
    blocks = [lt.lobetrace(cam, str(tmp_path), 0.01, 360, d, 0.5, mode, 1, 0) for d in (300, 290, 280)]
    head = "\n".join([
        RULE, ";Cam 7", ";second line", RULE,
        ";软件版本:2.1", ";生成日期:2024-05-06 07:08:09", RULE,
        ";砂轮直径范围:300.0000 - 280.0000", ";砂轮直径补偿:0.5000", ";砂轮步距:10",
        f";轨迹程序段数:{blocks[-1][1]}", RULE,
        ";WHEEL_DIA - 当前砂轮直径", ";调用此程序前 X C 轴需要移动到起始位置,不需要执行 TRANS 坐标偏移", RULE,
        "STOPRE;停止预读",
        "IF (WHEEL_DIA>=300.0000) GOTOF DIA_300_0000;",
        "IF (WHEEL_DIA<300.0000) AND (WHEEL_DIA>=290.0000) GOTOF DIA_290_0000;",
        "IF (WHEEL_DIA<290.0000) AND (WHEEL_DIA>=280.0000) GOTOF DIA_280_0000;",
        "IF (WHEEL_DIA<280.0000) GOTOF DIA_280_0000;",
    ]) + "\n"
    body = "".join(line.lstrip() for text, _ in blocks for line in text.splitlines(keepends=True))
    assert body.startswith(RULE + "\nDIA_300_0000:\nG64 G90 G01\n") and body.endswith("RET\n")
    assert (tmp_path / "CV_CAM.SPF").read_bytes() == (head + body).encode("utf-8")
    # Only the program (and in arc mode the first diameter's arc report) at level "limited".
    expected = {"CV_CAM.SPF"} | ({"fit_arcs_300_0000.html"} if mode else set())
    assert set(os.listdir(tmp_path)) == expected


# ---------------------------------------------------------------- the selector

SELECT = re.compile(r"^IF \(WHEEL_DIA(>=|<)(-?\d+\.\d{4})\)(?: AND \(WHEEL_DIA>=(-?\d+\.\d{4})\))? GOTOF (DIA_\S+);$")


def jump(lines, wheel):
    """Where the controller goes for a mounted wheel: the first selector line that holds."""
    for line in lines:
        m = SELECT.match(line)
        if m:
            op, a, b, target = m.groups()
            holds = wheel >= float(a) if op == ">=" else wheel < float(a) and (b is None or wheel >= float(b))
            if holds:
                return target
    return None


@pytest.mark.parametrize("dia_max, dia_min, dia_step", [(300, 250, 10), (300.0, 299.3, 0.1), (300, 250, 15),
                                                       (300, 300, 10), (87.5, 80, 2.5)])
def test_selector_jumps_to_the_largest_listed_diameter_not_above_the_wheel(fake, tmp_path, dia_max, dia_min, dia_step):
    call(tmp_path, dia_max, dia_min, dia_step)
    lines = program_lines(tmp_path)
    listed = sorted(float(format(d, ".4f")) for d in fake.diameters)
    labels = [line[:-1] for line in lines if re.match(r"^DIA_\S+:$", line)]
    assert len(labels) == len(set(labels)) == len(listed)
    probes = listed + [d + 0.00005 for d in listed] + [d - 0.00005 for d in listed] + \
        [(a + b) / 2 for a, b in zip(listed, listed[1:])] + [listed[-1] + 5, listed[0] - 5, 0.0]
    for wheel in probes:
        below = [d for d in listed if d <= wheel]
        want = max(below) if below else min(listed)
        target = jump(lines, wheel)
        assert target == "DIA_" + format(want, ".4f").replace(".", "_"), wheel
        assert target in labels


def short_of(dia_min, last):
    return f"the range from 300 to {dia_min}; the last diameter written is {last}.\n"


@pytest.mark.parametrize(
    "dia_max, dia_min, dia_step, diameters, range_line, note",
    [
        (300.0, 299.3, 0.1, [300.0 - 0.1 * i for i in range(8)], "300.0000 - 299.3000", ""),
        (300, 250, 15, [300, 285, 270, 255], "300.0000 - 255.0000",
         "Note: the wheel diameter step 15 does not divide " + short_of(250, "255.0000")),
        (300, 250, 10, [300, 290, 280, 270, 260, 250], "300.0000 - 250.0000", ""),
        (300, 250.5, 2.5, [300 - 2.5 * i for i in range(20)], "300.0000 - 252.5000",
         "Note: the wheel diameter step 2.5 does not divide " + short_of(250.5, "252.5000")),
        # below by less than a step: one block
        (300, 301, 10, [300], "300.0000 - 300.0000",
         "Note: the wheel diameter step 10 does not divide " + short_of(301, "300.0000")),
    ],
)
def test_step_count_in_decimal_and_diameters_in_the_values_arithmetic(fake, tmp_path, capsys, dia_max, dia_min,
                                                                      dia_step, diameters, range_line, note):
    call(tmp_path, dia_max, dia_min, dia_step)
    # A step that does not end on dia_min says where the range stops, once.
    assert capsys.readouterr().out == note
    assert fake.diameters == diameters
    assert [type(d) for d in fake.diameters] == [type(d) for d in diameters]
    assert [kw["if_plot"] for _, kw in fake.calls] == [True] + [False] * (len(diameters) - 1)
    lines = program_lines(tmp_path)
    assert f";砂轮直径范围:{range_line}" in lines
    assert f";轨迹程序段数:{40 + len(diameters)}" in lines  # the count of the last, smallest diameter


def test_lobetrace_gets_the_hosts_values_in_order(fake, tmp_path):
    call(tmp_path, 300, 290, 10, "cams/lobe.dxf", fix=0.2, mode="0", accuracy=5, reverse=1, level="full", points=720,
         seg=0.02)
    assert fake.calls == [
        (("cams/lobe.dxf", str(tmp_path), 0.02, 720, 300, 0.2, "0", 5, 1), {"if_plot": True, "ui_config_name": "full"}),
        (("cams/lobe.dxf", str(tmp_path), 0.02, 720, 290, 0.2, "0", 5, 1), {"if_plot": False, "ui_config_name": "full"}),
    ]
    assert all(type(kw["if_plot"]) is bool for _, kw in fake.calls)


def test_a_hundred_diameters_and_not_one_more(fake, tmp_path):
    call(tmp_path, 300, 201, 1)
    assert len(fake.calls) == 100
    assert sum(line.startswith("DIA_") for line in program_lines(tmp_path)) == 100
    os.remove(tmp_path / "CV_CAM.SPF")
    with pytest.raises(ValueError, match="holds 101 diameters; a main program holds at most 100"):
        call(tmp_path, 300, 200, 1)
    assert len(fake.calls) == 100 and os.listdir(tmp_path) == []


@pytest.mark.parametrize(
    "dia_max, dia_min, dia_step, fix, error, text",
    [
        (250, 300, 10, 0.5, ValueError, "range is empty"),
        (300, 250, -10, 0.5, ValueError, "must not be negative"),
        (250, 300, -10, 0.5, ValueError, "must not be negative"),
        (300, 299.9999, 0.00001, 0.5, ValueError, "both get the label DIA_300_0000"),
        (300, 250, 0, 0.5, ValueError, "the wheel diameter step dia_step must be greater than 0, got 0"),
        (300, 300, 0.0, 0.5, ValueError, "the wheel diameter step dia_step must be greater than 0, got 0.0"),
        ("abc", 250, 10, 0.5, TypeError, "dia_max must be a number, got 'abc' (str)"),
        (300, "250", 10, 0.5, TypeError, "dia_min must be a number, got '250' (str)"),
        (300, 250, None, 0.5, TypeError, "dia_step must be a number, got None (NoneType)"),
        (300, 250, 10, "0.5", TypeError, "dia_fix must be a number, got '0.5' (str)"),
        (300, 250, float("nan"), 0.5, ValueError, "dia_step must be a finite number, got nan"),
        (float("inf"), 250, 10, 0.5, ValueError, "dia_max must be a finite number, got inf"),
        (300, 250, 10, float("-inf"), ValueError, "dia_fix must be a finite number, got -inf"),
        (300, Fraction(1, 3), 10, 0.5, ValueError, "dia_min must be a number written in decimal digits, got "
                                                   "Fraction(1, 3)"),
        (300, 0, 10, 0.5, ValueError, "the wheel diameter range reaches the diameter 0 (dia_max 300, dia_min 0, "
                                      "dia_step 10): every wheel diameter must be a number greater than 0"),
        (295, -10, 20, 0.5, ValueError, "reaches the diameter -5 (dia_max 295, dia_min -10, dia_step 20)"),
        (20, 10, 10, -12, ValueError, "the wheel diameter 10 with dia_fix -12 gives the wheel radius -1.0: the "
                                      "compensated wheel radius must be greater than 0"),
        # Labels that name no wheel, and values too large for four decimals (the road's
        # arithmetic would overflow on the way).
        (1e-300, 1e-300, 1, 0.5, ValueError, "the wheel diameter 1e-300 (dia_max 1e-300, dia_min 1e-300, dia_step 1) "
                                             "gets the label DIA_0_0000: a wheel diameter must be at least 0.0001"),
        (3e-300, 1e-300, 1e-300, 300, ValueError, "the wheel diameter 3e-300 (dia_max 3e-300, dia_min 1e-300, "
                                                  "dia_step 1e-300) gets the label DIA_0_0000"),
        (1e300, 1e300, 1, 0.5, ValueError, "the wheel diameter range reaches the diameter 1e+300 (dia_max 1e+300, "
                                           "dia_min 1e+300, dia_step 1): every wheel diameter must be less than "
                                           "100000000000, so that four decimals write it exactly"),
        (10**11, 10**11 - 20, 10, 0, ValueError, "reaches the diameter 100000000000 (dia_max 100000000000"),
        (300, 300, 1, 1e300, ValueError, "the wheel diameter 300 with dia_fix 1e+300 gives the compensated wheel "
                                         "diameter 1e+300: it must be less than 100000000000"),
        # Counts too large to read are shown short (1e-300 gave a count of 302 digits).
        (300, 250, 1e-300, 0.5, ValueError, "the wheel diameter range holds about 5e+301 diameters; a main program "
                                            "holds at most 100"),
        (300, 250, 1e-14, 0.5, ValueError, "range holds about 5e+15 diameters;"),
        (300, 250, 1e-13, 0.5, ValueError, "range holds 500000000000001 diameters;"),
    ],
)
def test_unsound_ranges_are_refused_before_any_work(fake, tmp_path, dia_max, dia_min, dia_step, fix, error, text):
    with pytest.raises(error, match=re.escape(text)) as info:
        call(tmp_path, dia_max, dia_min, dia_step, fix=fix)
    assert type(info.value) is error
    assert fake.calls == [] and os.listdir(tmp_path) == []


@pytest.mark.parametrize(
    "accuracy, error, text",
    [
        (1e6, ValueError, "the arc accuracy factor fit_arcs_choice_accuracy must be greater than 0 and at most 1000 "
                          "(arcs within 0.1 mm of the wheel-centre path), got 1000000.0"),
        (1000.5, ValueError, "must be greater than 0 and at most 1000 (arcs within 0.1 mm of the wheel-centre path), "
                             "got 1000.5"),
        (0, ValueError, "must be greater than 0 and at most 1000 (arcs within 0.1 mm of the wheel-centre path), got 0"),
        (-1, ValueError, "got -1"),
        (float("nan"), ValueError, "fit_arcs_choice_accuracy must be a finite number, got nan"),
        ("5", TypeError, "fit_arcs_choice_accuracy must be a number, got '5' (str)"),
    ],
)
def test_an_accuracy_factor_no_fit_keeps_to_is_refused_before_any_work(fake, tmp_path, accuracy, error, text):
    with pytest.raises(error, match=re.escape(text)) as info:
        call(tmp_path, accuracy=accuracy)
    assert type(info.value) is error
    assert fake.calls == [] and os.listdir(tmp_path) == []
    # Points mode does not fit arcs: the factor is handed on as it is.
    call(tmp_path, mode=0, accuracy=accuracy)
    assert [args[7] for args, _ in fake.calls] == [accuracy] * 3


def test_the_largest_accuracy_factor_still_keeps_its_arcs_to_the_path(cam, tmp_path):
    # 1e6 wrote a block whose every move went to the start point; 1000 (0.1 mm) is accepted.
    call(tmp_path, 300, 300, 10, cam, accuracy=1000)
    lines = program_lines(tmp_path)
    moves = [line for line in lines if line.startswith(("G01 X=", "G02 X=", "G03 X="))]
    assert len(set(moves)) > 4 and any(line.startswith(("G02", "G03")) for line in moves)


def test_a_refused_range_leaves_the_previous_program_and_writes_nothing(tmp_path):
    # The road's own checks refuse the largest wheel before any block: the concave flanks of
    # radius 45 take wheels up to about 89 mm.
    cam = write_drawing(concave_flank_cam(), tmp_path / "cam.dxf")
    out = tmp_path / "out"
    out.mkdir()
    call(out, 88, 68, 10, cam, fix=0.8, level="full")
    before = {name: (out / name).read_bytes() for name in os.listdir(out)}
    for dia_max, dia_min, dia_step, error in [(300, 88, 10, ValueError), (88, 68, 0, ValueError),
                                              (88, "68", 10, TypeError)]:
        with pytest.raises(error) as info:
            call(out, dia_max, dia_min, dia_step, cam, fix=0.8, level="full", encrypt=True)
        if dia_max == 300:
            assert str(info.value).startswith("the wheel of diameter 300 (radius 150.4000 with dia_fix 0.8) cannot "
                                              "reach a concave stretch of radius 45.0000")
        assert {name: (out / name).read_bytes() for name in os.listdir(out)} == before


# ---------------------------------------------------------------- header and file name


@pytest.mark.parametrize(
    "head, version, dia_step, fix, expected",
    [
        ("", "1.0", 10, 0.5, [RULE, ";", RULE, ";软件版本:1.0"]),
        ("A\nB", 2, 10.0, 0.2, [RULE, ";A", ";B", RULE, ";软件版本:2"]),
        ("  indented\n\nafter a blank", "v", 10, -0.00004, [RULE, ";  indented", ";", ";after a blank", RULE]),
    ],
)
def test_head_text_forms(fake, tmp_path, head, version, dia_step, fix, expected):
    call(tmp_path, 300, 280, dia_step, head=head, version=version, fix=fix)
    lines = program_lines(tmp_path)
    assert lines[: len(expected)] == expected
    assert f";砂轮步距:{dia_step}" in lines
    assert f";砂轮直径补偿:{fix:.4f}" in lines
    assert ";生成日期:2024-05-06 07:08:09" in lines
    assert lines[-1] == "" and "" not in lines[:-1]  # stripped: no empty line, a final line feed


# Every character at which str.splitlines breaks a line, alone and in company.
BREAKS = ["\n", "\r", "\r\n", "\v", "\f", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029"]
MOVE = "G01 X=999 C=DC(0)"


class Text(str):
    pass


@pytest.mark.parametrize(
    "head, version",
    [(f"Cam 7{b}{MOVE}", "1.0") for b in BREAKS]
    + [("Cam 7", f"1.0{b}{MOVE}") for b in BREAKS]
    + [(f"{MOVE}\r\r\n\u2028  {MOVE}\x1c", f"\x85{MOVE}\n"), (Text(f"Cam 7\r{MOVE}"), "1.0")],
)
def test_header_texts_stay_comments_whatever_their_line_breaks(fake, tmp_path, head, version):
    plain = tmp_path / "plain"
    plain.mkdir()
    call(plain, head="Cam 7", version="1.0")
    expected = [line for line in (plain / "CV_CAM.SPF").read_text(encoding="utf-8").splitlines()
                if not line.startswith(";")]
    call(tmp_path, head=head, version=version)
    lines = (tmp_path / "CV_CAM.SPF").read_text(encoding="utf-8").splitlines()
    assert [line for line in lines if not line.startswith(";")] == expected
    assert sum(line == ";" + MOVE or line == ";  " + MOVE for line in lines) == (head + version).count(MOVE)
    assert (tmp_path / "CV_CAM.SPF").read_bytes().count(b"\r") == 0


class Surrogate:
    def __str__(self):
        return "2.\udc801"


@pytest.mark.parametrize("head, version, text", [
    (f"Cam \ud800 7\r{MOVE}", "1.0", "head_content must be a text that UTF-8 can write, got 'Cam \\ud800 7\\r"
                                    "G01 X=999 C=DC(0)' (a lone surrogate at position 4)"),
    ("Cam 7", "1.0\ud800", "version must be a text that UTF-8 can write, got '1.0\\ud800' (a lone surrogate at "
                           "position 3)"),
    ("Cam 7", Surrogate(), "version must be a text that UTF-8 can write, got '2.\\udc801' (a lone surrogate at "
                          "position 2)"),
])
def test_a_text_without_a_utf8_form_is_refused_before_any_work(fake, tmp_path, head, version, text):
    with pytest.raises(ValueError) as info:
        call(tmp_path, head=head, version=version)
    assert type(info.value) is ValueError and str(info.value) == text
    assert fake.calls == [] and os.listdir(tmp_path) == []


def test_head_that_is_no_text_fails_after_the_blocks_and_writes_nothing(fake, tmp_path):
    with pytest.raises(AttributeError, match="split"):
        call(tmp_path, head=None)
    assert len(fake.calls) == 3 and os.listdir(tmp_path) == []


@pytest.mark.parametrize(
    "drawing, name",
    [("lobe.a.dxf", "CV_LOBE_A.SPF"), ("C:/cams/lobe.dxf" if os.name == "nt" else "/cams/lobe.dxf", "CV_LOBE.SPF"),
     ("cam-1.DXF", "CV_CAM-1.SPF"), ("no_extension", "CV_NO_EXTENSION.SPF"), ("Mixed.Case.v2.dxf", "CV_MIXED_CASE_V2.SPF")],
)
def test_file_name_rule(fake, tmp_path, drawing, name):
    folder = tmp_path / "out.dir"
    folder.mkdir()
    call(folder, dxf=drawing)
    assert os.listdir(folder) == [name]


# ---------------------------------------------------------------- the names of the files a run writes


def deep_folder(root, length):
    """A folder made under `root` whose absolute path is `length` bytes long, in names of 200 bytes."""
    path = os.path.abspath(root)
    while length - len(path) > 203:
        path = os.path.join(path, "d" * 200)
    path = os.path.join(path, "e" * (length - len(path) - 1))
    os.makedirs(path)
    assert len(os.fsencode(path)) == length
    return path


@pytest.mark.parametrize("mode, level", [(0, "limited"), (0, "full"), (1, "limited"), (1, "full")])
def test_written_files_are_the_files_a_run_writes(cam, tmp_path, mode, level):
    listed = wp._written_files(cam, str(tmp_path), 300, mode, False, level)
    assert listed[0] == str(tmp_path) + "/CV_CAM.SPF"
    call(tmp_path, 300, 290, 10, cam, mode=mode, level=level, points=360)
    assert sorted(os.listdir(tmp_path)) == sorted(os.path.basename(path) for path in listed)
    assert wp._written_files(cam, tmp_path, 300, mode, True, level)[:2] == [str(tmp_path) + "/CV_CAM.SPF",
                                                                          str(tmp_path) + "/CV_CAM.CPF"]


def test_a_drawing_name_too_long_for_the_program_is_refused_before_any_work(fake, tmp_path):
    # It ground every diameter, wrote the diagnostic files and failed where the program was written.
    stem = "c" * 250
    refusal = (f"the program CV_{'C' * 250}.SPF would get a name of 257 bytes, and the file system of the output "
               "folder takes names of at most 255 bytes (NAME_MAX); give the drawing a shorter name")
    with pytest.raises(ValueError) as info:
        call(tmp_path, dxf=stem + ".dxf", level="full", encrypt=True)
    assert str(info.value) == refusal
    assert fake.calls == [] and os.listdir(tmp_path) == []
    with pytest.raises(ValueError, match=re.escape(refusal)):
        wp._written_files(stem + ".dxf", str(tmp_path), 300, 1, False, "limited")
    call(tmp_path, dxf="c" * 248 + ".dxf")  # CV_ + 248 + .SPF: 255 bytes
    assert os.listdir(tmp_path) == ["CV_" + "C" * 248 + ".SPF"]


# A folder path of 4060 bytes takes names of up to 34 bytes (PATH_MAX 4096 with its NUL): the
# program CV_CAM.SPF and the temporary file .~cgXXXXXXXX.tmp, not every diagnostic file; one of 4080
# bytes takes the program but not the temporary file it is written through.
@pytest.mark.parametrize("length, mode, level, refused", [
    (4060, 0, "full", "the diagnostic file dxf_points_wheel_center_300_0000.dxf would get a path of 4097 bytes"),
    (4060, 1, "full", "the diagnostic file dxf_points_wheel_center_300_0000.dxf would get a path of 4097 bytes"),
    (4060, 1, "limited", None),
    (4060, 0, "limited", None),
    (4080, 0, "limited", "the temporary file .~cgXXXXXXXX.tmp would get a path of 4097 bytes"),
])
def test_paths_too_long_for_the_file_system_are_refused_before_any_work(fake, tmp_path, length, mode, level, refused):
    folder = deep_folder(tmp_path, length)
    if refused is None:
        call(folder, mode=mode, level=level)
        assert os.listdir(folder) == ["CV_CAM.SPF"]
        return
    with pytest.raises(ValueError) as info:
        call(folder, mode=mode, level=level)
    assert str(info.value) == (refused + " in the output folder, and the file system takes paths of at most 4095 "
                                         "bytes (PATH_MAX 4096); choose an output folder with a shorter path")
    assert fake.calls == [] and os.listdir(folder) == []


def test_a_folder_name_too_long_for_the_file_system_is_refused(fake, tmp_path):
    with pytest.raises(ValueError) as info:
        call(tmp_path / ("o" * 5000) / "out")
    assert str(info.value) == ('the output folder cannot hold the program: a folder name in its path '
                               '("oooooooooooooooooooooooo...") is 5000 bytes long, and the file system takes names '
                               "of at most 255 bytes (NAME_MAX); choose an output folder with shorter folder names")
    assert fake.calls == [] and os.listdir(tmp_path) == []


# ---------------------------------------------------------------- writing


def test_failed_write_or_strip_leaves_the_previous_program(fake, tmp_path, monkeypatch):
    call(tmp_path)
    program = tmp_path / "CV_CAM.SPF"
    os.chmod(program, 0o640)
    before = program.read_bytes()

    fake.block = "\n        DIA_X:\n        \ud800\n"  # no UTF-8 form
    with pytest.raises(RuntimeError) as info:
        call(tmp_path, 290, 280)
    assert str(info.value).startswith("Error in 'wheelpass - write file': \n 'utf-8' codec can't encode character")
    assert info.value.__cause__ is None and isinstance(info.value.__context__, UnicodeEncodeError)
    assert program.read_bytes() == before and os.listdir(tmp_path) == ["CV_CAM.SPF"]

    fake.block = None

    def failing_strip(a, b):
        raise RuntimeError("Error in 'remove_leading_whitespace': \n disk full")

    monkeypatch.setattr(wp, "remove_leading_whitespace", failing_strip)
    # The strip is a step of writing the program: its failure is a failed write.
    with pytest.raises(RuntimeError, match=r"^Error in 'wheelpass - write file': \n "
                                           r"Error in 'remove_leading_whitespace': \n disk full$"):
        call(tmp_path, 290, 280)
    assert program.read_bytes() == before and os.listdir(tmp_path) == ["CV_CAM.SPF"]

    # A good run replaces the program and keeps its permission bits.
    monkeypatch.setattr(wp, "remove_leading_whitespace", fn.remove_leading_whitespace)
    call(tmp_path, 290, 280)
    assert program.read_bytes() != before and stat.S_IMODE(program.stat().st_mode) == 0o640


# Blocks whose lines the strip must find as it would find them in the written file.
STRIPPED_BLOCKS = {
    "every kind of white space": "\n \t\x0b\x0c\x1c\x1d\x1e\x1f\x85\xa0\u1680\u2000\u202f\u3000DIA_X:\n   \n\t\n  G01 X=1  \n",
    "blank lines only": "   \n\t \n",
    "a last line without its line end": "   X=1 ",  # the next block goes on with that line
    "wide characters": "\n  ;\U0001F600 \u4e2d\n\u2028  X\n",
    "byte-order marks": "\ufeff  X\n   \ufeff\n",
    "carriage returns": "\r\n  DIA_X:\r  X=1\r\n\r\n \r",  # read back from the file as line ends
}


@pytest.mark.parametrize("block", STRIPPED_BLOCKS.values(), ids=STRIPPED_BLOCKS)
def test_the_program_is_stripped_as_the_strip_finds_it_in_the_file(fake, tmp_path, monkeypatch, block):
    fake.block = block
    call(tmp_path)
    stripped = (tmp_path / "CV_CAM.SPF").read_bytes()
    fake.calls.clear()  # the same counts again
    # The module's strip run on the written file, as a strip in its place is run.
    monkeypatch.setattr(wp, "remove_leading_whitespace", lambda a, b: fn.remove_leading_whitespace(a, b))
    call(tmp_path)
    assert stripped == (tmp_path / "CV_CAM.SPF").read_bytes()
    if block == "   X=1 ":
        assert stripped.endswith(b";\nX=1    X=1    X=1 ")


def test_the_module_strip_never_reads_the_program_back(fake, tmp_path, monkeypatch):
    # While the strip is library.function's own, the blocks are stripped as they go into the file:
    # the whole program is never read back (and held in memory) to be stripped. A strip put in its
    # place is run on the written file, which it opens by name.
    opened = []
    real_open, real_os_open = builtins.open, os.open

    def watching_open(file, *args, **kwargs):
        opened.append(os.path.basename(os.fsdecode(file)) if isinstance(file, (str, bytes, os.PathLike)) else file)
        return real_open(file, *args, **kwargs)

    def watching_os_open(file, flags, *args, **kwargs):
        # Opened for reading only: the temporary file made for the write is opened too.
        if flags & os.O_ACCMODE == os.O_RDONLY:
            opened.append(os.path.basename(os.fsdecode(file)))
        return real_os_open(file, flags, *args, **kwargs)

    monkeypatch.setattr(builtins, "open", watching_open)
    monkeypatch.setattr(os, "open", watching_os_open)
    call(tmp_path)
    assert not [name for name in opened if str(name).startswith(".~cg")]
    assert "        DIA_" not in (tmp_path / "CV_CAM.SPF").read_text(encoding="utf-8")

    monkeypatch.setattr(wp, "remove_leading_whitespace", lambda a, b: fn.remove_leading_whitespace(a, b))
    opened.clear()
    call(tmp_path)
    assert [name for name in opened if str(name).startswith(".~cg")]


def test_a_strip_put_in_place_before_the_module_loaded_is_called_on_the_file(fresh_python, tmp_path):
    child = fresh_python(f"""
        import sys
        sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
        import library.function as fn
        own = fn.remove_leading_whitespace
        seen = []

        def strip(a, b):
            seen.append(open(a, encoding="utf-8").read().startswith(";****"))
            return own(a, b)

        fn.remove_leading_whitespace = strip
        import library.wheelpass as wp
        from test_wheelpass import FakeLobetrace, call
        wp.lobetrace = FakeLobetrace()
        call({str(tmp_path)!r})
        print(wp.remove_leading_whitespace is strip, seen)
        """)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split("\n")[-2] == "True [True]"
    assert "        DIA_" not in (tmp_path / "CV_CAM.SPF").read_text(encoding="utf-8")


def test_a_full_disk_while_stripping_is_a_failed_write_and_keeps_both_files(fresh_python, tmp_path, key_env):
    # The disk fills up between the write of the program and its strip (the file-size limit
    # stands in for it): the real strip fails, the program and its encrypted form stay as they were.
    (tmp_path / "CV_CAM.SPF").write_bytes(b"previous program")
    (tmp_path / "CV_CAM.CPF").write_bytes(b"previous encrypted program")
    child = fresh_python(f"""
        import resource, signal, sys
        sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
        import library.function as fn
        import library.wheelpass as wp
        from test_wheelpass import FakeLobetrace, call

        def strip_on_a_full_disk(a, b):
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
            return fn.remove_leading_whitespace(a, b)

        wp.lobetrace = FakeLobetrace()
        wp.remove_leading_whitespace = strip_on_a_full_disk
        try:
            call({str(tmp_path)!r}, encrypt=True)
        except RuntimeError as e:
            print(repr(str(e)))
        """)
    assert child.returncode == 0, child.stderr
    said = eval(child.stdout.splitlines()[-1])
    assert said.startswith("Error in 'wheelpass - write file': \n ") and "[Errno 27] File too large" in said
    assert (tmp_path / "CV_CAM.SPF").read_bytes() == b"previous program"
    assert (tmp_path / "CV_CAM.CPF").read_bytes() == b"previous encrypted program"
    assert sorted(os.listdir(tmp_path)) == ["CV_CAM.CPF", "CV_CAM.SPF"]


def device_node(path):
    """A character device of our own making (the null device's numbers), never the system's."""
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except PermissionError:
        pytest.skip("making a device node needs the right to make one")


@pytest.mark.parametrize("kind", ["device", "link to a device", "fifo", "link to a fifo"])
def test_a_device_or_fifo_at_the_program_path_is_written_in_place(fake, tmp_path, kind):
    regular = tmp_path / "regular"
    regular.mkdir()
    call(regular)
    want = (regular / "CV_CAM.SPF").read_bytes()
    fake.calls.clear()  # the same block counts again
    out, nodes = tmp_path / "out", tmp_path / "nodes"
    out.mkdir()
    nodes.mkdir()
    program = out / "CV_CAM.SPF"
    node = nodes / "node" if kind.startswith("link") else program
    if kind.endswith("device"):
        device_node(node)
    else:
        os.mkfifo(node)
    if node != program:
        program.symlink_to(node)

    if kind.endswith("device"):
        call(out)
        assert stat.S_ISCHR(os.lstat(node).st_mode)
    else:
        got = []
        reader = threading.Thread(target=lambda: got.append(node.read_bytes()), daemon=True)
        reader.start()
        try:
            call(out)
        finally:
            reader.join(timeout=30)
        assert stat.S_ISFIFO(os.lstat(node).st_mode) and got == [want]
    assert os.listdir(out) == ["CV_CAM.SPF"] and program.is_symlink() == (node != program)
    assert os.listdir(nodes) == ([] if node == program else ["node"])


def test_write_into_a_missing_folder_is_wrapped(fake, tmp_path):
    with pytest.raises(RuntimeError, match=r"^Error in 'wheelpass - write file': \n \[Errno 2\] No such file"):
        call(tmp_path / "missing")


def test_lobetrace_errors_pass_unchanged(tmp_path, monkeypatch):
    class Boom(Exception):
        pass

    def failing(*args, **kwargs):
        raise Boom("ground path")

    monkeypatch.setattr(wp, "lobetrace", failing)
    with pytest.raises(Boom):
        call(tmp_path)
    assert os.listdir(tmp_path) == []


def test_module_namespace_and_binding():
    assert wp.lobetrace is lt.lobetrace and wp.remove_leading_whitespace is fn.remove_leading_whitespace
    assert wp.Decimal is decimal.Decimal and wp.os is os
    with pytest.raises(TypeError, match=r"wheelpass\(\) takes exactly 15 positional arguments \(14 given\)"):
        wp.wheelpass(*range(14))
    assert not hasattr(wp, "_get_app_base_path")


# ---------------------------------------------------------------- encryption


@pytest.fixture
def key_env(keys, monkeypatch):  # noqa: F811
    for name in KEY_VARIABLES:
        monkeypatch.delenv(name, raising=False)
    for name, value in keys.env.items():
        monkeypatch.setenv(name, value)
    monkeypatch.delenv(qe.BASE_PATH_VARIABLE, raising=False)
    return keys


def test_encryption_through_protector(fake, tmp_path, key_env):
    call(tmp_path, head="VERSION 3.1\nsecond", encrypt=True)
    program = (tmp_path / "CV_CAM.SPF").read_bytes()
    assert set(os.listdir(tmp_path)) == {"CV_CAM.SPF", "CV_CAM.CPF"}
    d = assert_round_trip(tmp_path / "CV_CAM.CPF", key_env, program, 2)
    assert d.header.startswith(b";VERSION 3.1")  # a header line beginning with VERSION names the version


def test_encrypted_program_through_a_link_to_a_device(fake, tmp_path, key_env):
    # protector writes a device in place; the device keeps no trace of the write, which is no
    # failure.
    nodes = tmp_path / "nodes"
    nodes.mkdir()
    device_node(nodes / "null")
    (tmp_path / "CV_CAM.CPF").symlink_to(nodes / "null")
    call(tmp_path, encrypt=True)
    assert (tmp_path / "CV_CAM.CPF").is_symlink() and stat.S_ISCHR(os.lstat(nodes / "null").st_mode)
    assert sorted(os.listdir(tmp_path)) == ["CV_CAM.CPF", "CV_CAM.SPF", "nodes"]


def test_false_protector_path_is_wrapped_and_leaves_the_program(fake, tmp_path, monkeypatch):
    monkeypatch.setattr(qe, "_find_protector_exe", lambda base: "")
    with pytest.raises(RuntimeError) as info:
        call(tmp_path, encrypt=True)
    assert str(info.value) == "Error in 'wheelpass - Quarvel Encryption': \n 核心加密组件丢失。"
    assert isinstance(info.value.__context__, FileNotFoundError) and info.value.__cause__ is None
    assert os.listdir(tmp_path) == ["CV_CAM.SPF"] and program_lines(tmp_path)[0] == RULE

    def failing_run(path, exe):
        raise OSError("no such program")

    monkeypatch.setattr(qe, "_find_protector_exe", lambda base: "/x/protector")
    monkeypatch.setattr(qe, "_run_encryption_process", failing_run)
    with pytest.raises(RuntimeError, match=r"^Error in 'wheelpass - Quarvel Encryption': \n no such program$"):
        call(tmp_path, encrypt=True)


def test_bridge_is_imported_only_when_asked_and_import_errors_pass(fake, tmp_path, monkeypatch):
    monkeypatch.setitem(sys.modules, "library.quarvel_encryption", None)
    call(tmp_path, encrypt=False)
    call(tmp_path, encrypt=0)
    with pytest.raises(ModuleNotFoundError):
        call(tmp_path, encrypt=True)
    monkeypatch.setitem(sys.modules, "library.quarvel_encryption", qe)
    monkeypatch.delattr(qe, "_run_encryption_process")
    with pytest.raises(ImportError, match="cannot import name '_run_encryption_process'"):
        call(tmp_path, encrypt=True)
    assert os.listdir(tmp_path) == ["CV_CAM.SPF"]


# ---------------------------------------------------------------- the bridge stand-in


def fake_protector(folder, script):
    path = folder / "protector"
    path.write_text("#!/bin/sh\n" + script)
    path.chmod(0o755)
    return str(path)


def test_bridge_finds_protector_beside_the_application_else_in_the_scripts_folder(tmp_path, monkeypatch):
    monkeypatch.delenv(qe.BASE_PATH_VARIABLE, raising=False)
    assert qe._get_app_base_path() == os.path.dirname(os.path.abspath(qe.__file__))
    monkeypatch.setenv(qe.BASE_PATH_VARIABLE, str(tmp_path))
    assert qe._get_app_base_path() == str(tmp_path)

    installed = qe._find_protector_exe(str(tmp_path))  # nothing beside: the installation's own
    assert installed and os.path.samefile(installed, os.path.join(os.path.dirname(sys.executable), "protector"))
    beside = fake_protector(tmp_path, "exit 0\n")
    assert qe._find_protector_exe(str(tmp_path)) == beside
    monkeypatch.setattr(qe, "_scripts_directories", lambda: [])
    assert qe._find_protector_exe(str(tmp_path / "nowhere")) == ""


def test_bridge_runs_protector_on_the_name_in_its_folder(tmp_path):
    exe = fake_protector(tmp_path, 'printf "%s\\n" "$PWD" "$@" > args.txt\necho encrypted > "$2"\n')
    work = tmp_path / "out dir"
    work.mkdir()
    (work / "CV_A.SPF").write_text("RET\n")
    assert qe._run_encryption_process(str(work / "CV_A.SPF"), exe) == str(work / "CV_A.CPF")
    assert (work / "args.txt").read_text().split("\n")[:4] == [str(work), "-f", "CV_A.CPF", "CV_A.SPF"]


@pytest.mark.parametrize("name", ["A,B.SPF", "A;B.SPF", "-A.SPF"])
def test_bridge_refuses_names_protector_would_misread(tmp_path, name):
    exe = fake_protector(tmp_path, "touch ran\n")
    with pytest.raises(ValueError, match="cannot be given the file name"):
        qe._run_encryption_process(str(tmp_path / name), exe)
    assert not (tmp_path / "ran").exists()


def test_bridge_reports_a_failed_or_missing_encryption(tmp_path, key_env, monkeypatch):
    (tmp_path / "CV_A.SPF").write_text("RET\n")
    monkeypatch.setenv("PROTECTOR_IV", "zz")
    with pytest.raises(RuntimeError, match="protector failed with exit status 8: .*PROTECTOR_IV"):
        qe._run_encryption_process(str(tmp_path / "CV_A.SPF"), qe._find_protector_exe(qe._get_app_base_path()))

    silent = fake_protector(tmp_path, "exit 0\n")
    with pytest.raises(RuntimeError, match="protector wrote no CV_A.CPF"):
        qe._run_encryption_process(str(tmp_path / "CV_A.SPF"), silent)
    (tmp_path / "CV_A.CPF").write_bytes(b"old")
    with pytest.raises(RuntimeError, match="left CV_A.CPF as it was before the run"):
        qe._run_encryption_process(str(tmp_path / "CV_A.SPF"), silent)


# ---------------------------------------------------------------- the main job


def test_main_job_example_writes_and_encrypts_the_sample(tmp_path, key_env):
    out = tmp_path / "job"
    result = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "main_job.py"),
                             os.path.join(ROOT, "examples", "sample_cam.dxf"), str(out)],
                            capture_output=True, text=True, timeout=300, check=True)
    lines = result.stdout.splitlines()
    assert lines[0] == f"main program:      {out / 'CV_SAMPLE_CAM.SPF'}"
    assert lines[1] == f"encrypted program: {out / 'CV_SAMPLE_CAM.CPF'}"
    listed = {line.strip() for line in lines[3:]}
    assert listed == set(os.listdir(out)) - {"CV_SAMPLE_CAM.SPF", "CV_SAMPLE_CAM.CPF"} and len(listed) == 9
    program = (out / "CV_SAMPLE_CAM.SPF").read_bytes()
    assert program.count(b"\nDIA_") == 6 and b"G02 X=" in program
    assert_round_trip(out / "CV_SAMPLE_CAM.CPF", key_env, program, 2)
