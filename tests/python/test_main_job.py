"""The main job script (examples/main_job.py, which scripts/main_job.sh runs): its options, its
refusals before anything is written, and that its defaults make the program of the call it has
always made."""
import datetime
import importlib.util
import os
import re
import subprocess
import sys
from importlib.metadata import version

import pytest

import library.wheelpass as wp

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
SCRIPT = os.path.join(EXAMPLES, "main_job.py")
SAMPLE = os.path.join(EXAMPLES, "sample_cam.dxf")
PROGRAM = "CV_SAMPLE_CAM.SPF"


def run_script(*args, cwd):
    return subprocess.run([sys.executable, SCRIPT, *args], cwd=cwd, capture_output=True, text=True, check=False)


def main_job():
    found = importlib.util.spec_from_file_location("main_job", SCRIPT)
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


class FixedClock(datetime.datetime):
    @classmethod
    def now(cls, tz=None):
        return cls(2024, 3, 5, 14, 3, 12)


def test_help_lists_the_options_with_their_defaults(tmp_path):
    result = run_script("--help", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("usage: main_job.py [-h]")
    for option, default in [("--dia-max MM", "300.0"), ("--dia-min MM", "250.0"), ("--dia-step MM", "10.0"),
                            ("--mode {arc,points}", "arc"), ("--accuracy FACTOR", "1"),
                            ("--report {full,limited}", "full")]:
        entry = re.search(r"\n  " + re.escape(option) + r"\s(.*?)(?=\n  \S|\Z)", result.stdout, re.DOTALL)
        assert entry, option
        assert " ".join(entry.group(1).split()).endswith(f"(default: {default})"), option
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("args, complaint", [
    (["--dia-step", "0"], "argument --dia-step: must be a finite number greater than 0, got '0'"),
    (["--dia-step", "ten"], "argument --dia-step: not a number: 'ten'"),
    (["--dia-max", "nan"], "argument --dia-max: must be a finite number greater than 0, got 'nan'"),
    (["--dia-min", "-5"], "argument --dia-min: must be a finite number greater than 0, got '-5'"),
    (["--accuracy", "0"], "argument --accuracy: must be a finite number greater than 0, got '0'"),
    (["--mode", "arcs"], "argument --mode: invalid choice: 'arcs' (choose from 'arc', 'points')"),
    (["--report", "all"], "argument --report: invalid choice: 'all' (choose from 'full', 'limited')"),
    (["--dia-min", "310"], "--dia-min 310 lies above --dia-max 300"),
    (["--dia-step", "0.25"], "201 wheel diameters from --dia-max, --dia-min and --dia-step; "
                             "a main program holds at most 100"),
    # The count of a step of 1e-300 has 302 digits.
    (["--dia-step", "1e-300"], "about 5e+301 wheel diameters from --dia-max, --dia-min and --dia-step; "
                               "a main program holds at most 100"),
    (["missing.dxf"], "no drawing at missing.dxf"),
    (["--wheels"], "unrecognized arguments: --wheels"),
    # Values library.wheelpass would refuse: a fit looser than 0.1 mm, labels that are not the
    # diameters' own, diameters too large for four decimals.
    (["--accuracy", "1e6"], "argument --accuracy: must be at most 1000 (arcs within 0.1 mm), got '1e6'"),
    (["--accuracy", "1000.5"], "argument --accuracy: must be at most 1000 (arcs within 0.1 mm), got '1000.5'"),
    (["--dia-max", "1e300"], "argument --dia-max: must be less than 100000000000, got '1e300'"),
    (["--dia-min", "299.9999", "--dia-step", "0.00001"], "the wheel diameters 300 and 299.99999 are both written "
     "300.0000: --dia-step 1e-05 is too small for diameters written with four decimals"),
    (["--dia-max", "1e-300", "--dia-min", "1e-300"], "the wheel diameter 1e-300 is written 0.0000 with four "
                                                     "decimals: at least 0.0001 is needed"),
    ([SAMPLE, ""], "the output folder is an empty name"),
    # A folder name the file system cannot hold: os.makedirs failed with a traceback.
    ([SAMPLE, "o" * 5000], 'the output folder cannot hold the program: a folder name in its path '
                           '("oooooooooooooooooooooooo...") is 5000 bytes long, and the file system takes names of '
                           "at most 255 bytes (NAME_MAX); choose an output folder with shorter folder names"),
])
def test_a_bad_value_is_refused_before_anything_is_written(tmp_path, args, complaint):
    result = run_script(*args, cwd=tmp_path)
    assert result.returncode == 2
    assert result.stdout == ""
    assert result.stderr.startswith("usage: main_job.py")
    assert result.stderr.rstrip().endswith("main_job.py: error: " + complaint)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("args, complaint", [
    ([SAMPLE, "taken"], "the output folder taken is a file"),
    ([SAMPLE, os.path.join("taken", "out", "here")], "the output folder {} lies under {}, which is a file".format(
        os.path.join("taken", "out", "here"), "{cwd}" + os.sep + "taken")),
    (["a,b.dxf"], "the drawing a,b.dxf gives the program name CV_A,B.SPF, which protector cannot encrypt "
                  "(no ',' or ';')"),
    (["cam;2.dxf", "out"], "the drawing cam;2.dxf gives the program name CV_CAM;2.SPF, which protector cannot "
                           "encrypt (no ',' or ';')"),
    # The whole run was made before the program's write failed.
    (["c" * 250 + ".dxf"], f"the program CV_{'C' * 250}.SPF would get a name of 257 bytes, and the file system of "
                           "the output folder takes names of at most 255 bytes (NAME_MAX); give the drawing a "
                           "shorter name"),
    # Each folder name fits, the whole path does not.
    ([SAMPLE, os.path.join(*["d" * 200] * 25)], "the program CV_SAMPLE_CAM.SPF would get a path of {length} bytes "
                                                "in the output folder, and the file system takes paths of at most "
                                                "4095 bytes (PATH_MAX 4096); choose an output folder with a shorter "
                                                "path"),
])
def test_an_output_folder_or_drawing_the_run_cannot_use_is_refused_before_anything_runs(tmp_path, args, complaint):
    (tmp_path / "taken").write_text("a file where the folder would go")
    length = len(os.fsencode(str(tmp_path))) + 25 * 201 + len("/CV_SAMPLE_CAM.SPF")
    complaint = complaint.replace("{length}", str(length))
    for name in ("a,b.dxf", "cam;2.dxf", "c" * 250 + ".dxf"):
        (tmp_path / name).write_bytes(open(SAMPLE, "rb").read())
    before = sorted(os.listdir(tmp_path))
    result = run_script(*args, cwd=tmp_path)
    assert result.returncode == 2 and result.stdout == ""
    assert result.stderr.rstrip().endswith("main_job.py: error: " + complaint.format(cwd=tmp_path))
    assert sorted(os.listdir(tmp_path)) == before


def reference_program(folder, dia_max, dia_min, dia_step, mode_index, accuracy, report):
    """The program of the wheelpass call the host stand-in makes, its values written out."""
    folder.mkdir()
    head = f"Cam: sample_cam.dxf\nWheels {dia_max:g} to {dia_min:g} in steps of {dia_step:g}"
    wp.wheelpass(dia_max, dia_min, 0.0, dia_step, SAMPLE, str(folder), 0.01, 3600, head, version("camgrind-library"),
                 mode_index, accuracy, 0, False, report)
    return (folder / PROGRAM).read_bytes()


@pytest.mark.parametrize("args, expected", [
    # The defaults: the program the script made before it took options.
    ([], (300.0, 250.0, 10.0, 1, 1, "full")),
    (["--dia-max", "300", "--dia-min", "290", "--mode", "points", "--report", "limited"],
     (300.0, 290.0, 10.0, 0, 1, "limited")),
    (["--dia-max", "300", "--dia-min", "299.5", "--dia-step", "0.5", "--accuracy", "3"],
     (300.0, 299.5, 0.5, 1, 3.0, "full")),
    (["--dia-max", "300", "--dia-min", "290", "--accuracy", "1000"], (300.0, 290.0, 10.0, 1, 1000.0, "full")),
])
def test_the_options_reach_the_program(tmp_path, monkeypatch, capsys, args, expected):
    monkeypatch.setattr(wp, "datetime", FixedClock)
    reference = reference_program(tmp_path / "reference", *expected)
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    main_job().main(args)
    out = work / "main_job_output"
    assert (out / PROGRAM).read_bytes() == reference
    assert (out / "CV_SAMPLE_CAM.CPF").stat().st_size > 0
    assert f"main program:      {out / PROGRAM}" in capsys.readouterr().out
