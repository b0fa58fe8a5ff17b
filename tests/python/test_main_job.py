"""The main job script (examples/main_job.py, which scripts/main_job.sh runs): its options, its
refusals before anything is written, and that its defaults make the program of the call it has
always made."""
import datetime
import importlib.util
import os
import re
import signal
import subprocess
import sys
import time
from importlib.metadata import version

import ezdxf
import pytest

import library.wheelpass as wp
from library.function import load_dxf_curve
from support.processes import terminate_when

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
SCRIPT = os.path.join(EXAMPLES, "main_job.py")
SAMPLE = os.path.join(EXAMPLES, "sample_cam.dxf")
PROGRAM = "CV_SAMPLE_CAM.SPF"


def run_script(*args, cwd):
    # The time limit fails a run that waits (on a FIFO, say) instead of hanging the test run.
    return subprocess.run([sys.executable, SCRIPT, *args], cwd=cwd, capture_output=True, text=True, check=False,
                          timeout=300)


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


def reference_program(folder, dia_max, dia_min, dia_step, mode_index, accuracy, report, last=None):
    """The program of the wheelpass call the host stand-in makes, its values written out; its head
    names the last diameter written (`last`, where the steps do not end on dia_min)."""
    folder.mkdir()
    head = f"Cam: sample_cam.dxf\nWheels {dia_max:g} to {last or dia_min:g} in steps of {dia_step:g}"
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
    # The steps end above dia_min: the head names 251, the last diameter written, as the
    # program information does.
    (["--dia-min", "248", "--dia-step", "7", "--mode", "points", "--report", "limited"],
     (300.0, 248.0, 7.0, 0, 1, "limited", 251)),
    (["--dia-max", "1", "--dia-min", "0.65", "--dia-step", "0.1", "--mode", "points", "--report", "limited"],
     (1.0, 0.65, 0.1, 0, 1, "limited", 0.7)),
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


def drawing_with(folder, name, add):
    doc = ezdxf.new("R2000")
    add(doc.modelspace())
    doc.saveas(folder / name)
    return name


def open_contour(folder):
    return drawing_with(folder, "open.dxf", lambda msp: msp.add_line((0, 0), (10, 0)))


def text_only(folder):
    return drawing_with(folder, "text.dxf", lambda msp: msp.add_text("cam 7"))


def spline_of_one_point(folder):
    # ezdxf cannot make it: the reader's refusal arrives wrapped by load_dxf_curve.
    return drawing_with(folder, "spline.dxf", lambda msp: msp.add_spline(fit_points=[(1, 1), (1, 1)]))


def cut_short(folder):
    (folder / "short.dxf").write_text("0\nSECTION\n2\nHEADER\n")
    return "short.dxf"


def empty_file(folder):
    (folder / "empty.dxf").write_bytes(b"")
    return "empty.dxf"


def notes_named_dxf(folder):
    (folder / "notes.dxf").write_text("cam 7: lift 8 mm, base circle 40 mm\n")
    return "notes.dxf"


def tiny_circle(folder):
    # All its points lie within one segment length (0.01) of each other.
    return drawing_with(folder, "tiny.dxf", lambda msp: msp.add_circle((0, 0), 0.001))


@pytest.mark.parametrize("make, said", [
    (open_contour, "the contour in open.dxf is open: it has a gap that no drawn entity covers"),
    (text_only, "no contour found in text.dxf"),
    (spline_of_one_point, "SPLINE entity 2F: its fit points give no spline"),
    (cut_short, "short.dxf: the file ends before its drawing does"),
    # ezdxf's OSError for a file that is no DXF file ended in a traceback.
    (empty_file, "File 'empty.dxf' is not a DXF file."),
    (notes_named_dxf, "File 'notes.dxf' is not a DXF file."),
    # The road's advice of another segment_length is none the main job's caller can follow.
    (tiny_circle, "the contour in tiny.dxf is too small for the segment length 0.01: it measures 0.002 by 0.002, "
                  "so all its points lie within one segment length of each other; draw the contour in millimetres\n"),
])
@pytest.mark.parametrize("output", ["out", os.path.join("new", "out")])
def test_a_refused_drawing_is_one_error_line_and_leaves_no_folder(tmp_path, make, said, output):
    drawing = make(tmp_path)
    result = run_script(drawing, output, cwd=tmp_path)
    assert result.returncode == 1
    assert "Traceback" not in result.stderr
    assert result.stderr.count("\n") == 1 and result.stderr.startswith("main_job.py: error: " + said), result.stderr
    assert sorted(os.listdir(tmp_path)) == [drawing]


@pytest.mark.parametrize("make, kind", [(os.mkdir, "a folder"), (os.mkfifo, "a FIFO (named pipe)")])
def test_a_drawing_that_is_no_file_is_refused_saying_what_it_is(tmp_path, monkeypatch, make, kind):
    # Said as the road's reader says it; a FIFO with no writer must not keep the run waiting.
    make(tmp_path / "cam.dxf")
    monkeypatch.chdir(tmp_path)
    with pytest.raises(OSError) as own:
        load_dxf_curve("cam.dxf")
    assert kind in str(own.value)
    result = run_script("cam.dxf", "out", cwd=tmp_path)
    assert result.returncode == 2 and result.stdout == ""
    assert result.stderr.rstrip().endswith(f"main_job.py: error: {own.value}")
    assert os.listdir(tmp_path) == ["cam.dxf"]


def test_a_wheel_too_large_for_the_segment_length_is_refused_with_advice_the_options_follow(tmp_path):
    result = run_script(SAMPLE, "out", "--dia-max", "100000", "--dia-min", "100000", cwd=tmp_path)
    assert result.returncode == 1 and result.stdout == ""
    assert result.stderr == (f"main_job.py: error: the contour in {SAMPLE} is 140.0976 long: at the segment length "
                             "0.01 the road would take 31429937 samples along the wheel-centre path, more than the "
                             "20000000 it allows; choose a smaller --dia-max\n")
    assert os.listdir(tmp_path) == []


def test_a_diameter_that_takes_long_says_so_while_it_runs(tmp_path, monkeypatch, capsys):
    mod = main_job()
    monkeypatch.setattr(mod, "PROGRESS_AFTER", 0.05)
    monkeypatch.setattr(mod, "PROGRESS_EVERY", 600)
    own = wp.lobetrace

    def slow_first(*args, **kwargs):
        if args[4] == 300:
            time.sleep(2)  # the timer's line comes during the wait
        return own(*args, **kwargs)

    monkeypatch.setattr(wp, "lobetrace", slow_first)
    monkeypatch.chdir(tmp_path)
    alarm, term = signal.getsignal(signal.SIGALRM), signal.getsignal(signal.SIGTERM)
    mod.main([SAMPLE, "out", "--dia-min", "290", "--report", "limited"])
    lines = capsys.readouterr().out.splitlines()
    assert re.fullmatch(r"wheel 300\.0000 \(1 of 2\): working, \d+ s so far", lines[0]), lines
    assert not any(line.startswith("wheel 300.0000") for line in lines[1:])
    assert lines[-4] == f"main program:      {tmp_path / 'out' / PROGRAM}"
    # The road's own lobetrace, the timer and the signal handlers are as they were.
    assert wp.lobetrace is slow_first
    assert signal.getitimer(signal.ITIMER_REAL) == (0.0, 0.0)
    assert (signal.getsignal(signal.SIGALRM), signal.getsignal(signal.SIGTERM)) == (alarm, term)


def test_sigterm_while_protector_writes_leaves_no_temporary_file(tmp_path):
    # A protector that has begun its temporary file and waits: the stop ends it and the run, and
    # only its temporary file goes; a leftover of an earlier run is not this run's to remove.
    base = tmp_path / "app"
    base.mkdir()
    (base / "protector").write_text("#!/bin/sh\necho $$ > ../protector.pid\n: > .~cgAb12Cd.tmp\nexec sleep 300\n")
    (base / "protector").chmod(0o755)
    out = tmp_path / "out"
    out.mkdir()
    (out / ".~cgOld123.tmp").write_text("left by a run that was killed")
    env = dict(os.environ, CAMGRIND_APP_BASE_PATH=str(base))
    run = subprocess.Popen([sys.executable, SCRIPT, SAMPLE, "out", "--dia-min", "290", "--report", "limited"],
                           cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, err = terminate_when(run, out / ".~cgAb12Cd.tmp")
    assert run.returncode == -signal.SIGTERM, err
    assert sorted(os.listdir(out)) == [".~cgOld123.tmp", PROGRAM, "fit_arcs_300_0000.html"]
    # Killed; it may stay a zombie for a while, its parent gone.
    stat = f"/proc/{int((tmp_path / 'protector.pid').read_text())}/stat"
    deadline = time.monotonic() + 300
    while not ended(stat) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert ended(stat)


def ended(stat):
    """Whether the process of /proc/<pid>/stat has ended: gone, or a zombie."""
    try:
        with open(stat) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


def test_a_refused_run_leaves_an_output_folder_that_was_there(tmp_path):
    drawing = open_contour(tmp_path)
    (tmp_path / "mine").mkdir()
    (tmp_path / "kept").mkdir()
    (tmp_path / "kept" / "older.txt").write_text("a file of an earlier run")
    for folder in ("mine", "kept", os.path.join("kept", "new")):
        assert run_script(drawing, folder, cwd=tmp_path).returncode == 1
    assert sorted(os.listdir(tmp_path)) == ["kept", "mine", drawing]
    assert os.listdir(tmp_path / "mine") == [] and os.listdir(tmp_path / "kept") == ["older.txt"]


def wrapped(error):
    try:
        raise error
    except Exception:
        raise RuntimeError("Error in 'load_dxf_curve': \n " + str(error))


@pytest.mark.parametrize("error, refusal", [
    (ValueError("the drawing is refused"), "the drawing is refused"),
    (TypeError("dia_max must be a number"), "dia_max must be a number"),
    (lambda: wrapped(ValueError("SPLINE entity 2F: refused")), "SPLINE entity 2F: refused"),
    # Faults keep their traceback.
    (ZeroDivisionError("a fault"), None),
    (lambda: wrapped(KeyError("a fault")), None),
    (RuntimeError("Error in 'wheelpass - write file': \n no context"), None),
    # The reader's own OSError (no error number: ezdxf's for a file that is no DXF file) is a
    # refusal; the system's, and one an operation wrapped (a missing protector), are faults.
    (OSError("File 'cam.dxf' is not a DXF file."), "File 'cam.dxf' is not a DXF file."),
    (OSError(28, "No space left on device"), None),
    (lambda: wrapped(FileNotFoundError("the encryption component is missing")), None),
], ids=["ValueError", "TypeError", "wrapped ValueError", "ZeroDivisionError", "wrapped KeyError", "RuntimeError",
        "reader's OSError", "system's OSError", "wrapped OSError"])
def test_refusals_end_the_run_with_a_line_and_faults_with_their_traceback(tmp_path, monkeypatch, capsys, error,
                                                                            refusal):
    def failing(*args):
        raise error() if callable(error) else error

    monkeypatch.setattr(wp, "wheelpass", failing)
    monkeypatch.chdir(tmp_path)
    if refusal is None:
        with pytest.raises(Exception) as info:
            main_job().main([SAMPLE, "out"])
        assert not isinstance(info.value, SystemExit)
    else:
        with pytest.raises(SystemExit) as info:
            main_job().main([SAMPLE, "out"])
        assert info.value.code == 1
        assert capsys.readouterr().err == f"main_job.py: error: {refusal}\n"
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("args, listed", [
    (["--mode", "arc", "--report", "limited"], ["fit_arcs_300_0000.html"]),
    (["--mode", "points", "--report", "full"], ["dxf_points_orignal.dxf", "dxf_points_orignal_polyline.dxf",
                                                "dxf_points_wheel_center_300_0000.dxf",
                                                "dxf_points_wheel_center_300_0000_polyline.dxf",
                                                "info_wheel_diameter_300_0000.txt", "plot_compare.html"]),
    (["--mode", "points", "--report", "limited"], []),
], ids=["arc-limited", "points-full", "points-limited"])
def test_the_written_files_are_listed(tmp_path, args, listed):
    result = run_script(SAMPLE, "out", "--dia-min", "290", *args, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    out = tmp_path / "out"
    heading = (f"diagnostic files of the first wheel, in {out}:" if listed else
               "diagnostic files of the first wheel: none")
    assert result.stdout.splitlines() == [f"main program:      {out / PROGRAM}",
                                          f"encrypted program: {out / 'CV_SAMPLE_CAM.CPF'}", heading,
                                          *[f"  {name}" for name in listed]]


def test_a_skipped_entity_type_is_named_once_for_each_wheel(tmp_path):
    # As the README says: the drawing is read for every wheel of the range, and each reading names
    # the types it skips.
    doc = ezdxf.readfile(SAMPLE)
    doc.modelspace().add_text("cam 7")
    doc.saveas(tmp_path / "cam.dxf")
    result = run_script("cam.dxf", "out", "--dia-min", "280", "--mode", "points", "--report", "limited",
                        cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[:3] == ["Warning: Unsupported entity type skipped: TEXT (count: 1)"] * 3
    assert result.stdout.count("Warning: ") == 3
