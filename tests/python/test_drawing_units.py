"""Every drawing the system writes, and the bundled sample, declares millimetres in its header
($INSUNITS 4, $MEASUREMENT 1 metric), the unit of all its numbers: a CAD program that honours
the header would otherwise scale a drawing declared in metres (ezdxf's default) by 1000. A drawing
read that declares another unit is read as millimetres all the same, with a note."""
import os
import subprocess
import sys

import ezdxf
import numpy as np
import pytest

import library.function as fn
import library.lobetrace as lt

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "..", "src")
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample_cam.dxf")
MAIN_JOB = os.path.join(HERE, "..", "..", "examples", "main_job.py")
MILLIMETRES, METRIC = 4, 1


def square(side=10.0):
    return np.array([[0.0, 0.0], [side, 0.0], [side, side], [0.0, side]])


def write_points(folder):
    fn.create_dxf(square(), str(folder / "points.dxf"))


def write_polyline(folder):
    fn.create_dxf(square(), str(folder / "polyline.dxf"), "polyline", True)


def write_arcs(folder):
    arcs = [{"center": (0.0, 0.0), "radius": 5.0, "start_angle": 0.0, "end_angle": 90.0}]
    fn.save_arcs_to_dxf(arcs, np.array([[[5.0, 0.0], [8.0, 0.0]]]), str(folder / "arcs.dxf"))


def write_diagnostics(folder):
    # The first wheel's diagnostic drawings: the contour and the wheel-centre path as points and
    # polylines, and the fitted arcs (arc mode, every file).
    lt.lobetrace(SAMPLE, str(folder), 0.01, 3600, 300, 0, 1, 1, 0, True, "full")


@pytest.mark.parametrize("write, drawings", [
    (write_points, 1),
    (write_polyline, 1),
    (write_arcs, 1),
    (write_diagnostics, 5),
], ids=lambda v: getattr(v, "__name__", str(v)))
def test_every_written_drawing_declares_millimetres(tmp_path, write, drawings):
    write(tmp_path)
    written = sorted(p for p in tmp_path.iterdir() if p.suffix.lower() == ".dxf")
    assert len(written) == drawings, [p.name for p in written]
    for path in written:
        doc = ezdxf.readfile(path)
        assert (doc.header["$INSUNITS"], doc.header["$MEASUREMENT"]) == (MILLIMETRES, METRIC), path.name
        assert len(doc.modelspace()) > 0, path.name


def test_the_bundled_sample_declares_millimetres():
    doc = ezdxf.readfile(SAMPLE)
    assert (doc.header["$INSUNITS"], doc.header["$MEASUREMENT"]) == (MILLIMETRES, METRIC)
    # The tangent-arc cam itself: four arcs about the rotation axis.
    assert [e.dxftype() for e in doc.modelspace()] == ["ARC"] * 4


def test_every_new_drawing_is_made_in_millimetres():
    # The writers make their drawings through one helper that sets the units; a writer that
    # called ezdxf.new itself would write metres again.
    makers = []
    for root, _, files in os.walk(os.path.join(SRC, "bindings")):
        for name in files:
            with open(os.path.join(root, name), encoding="utf-8") as f:
                if 'attr("new")' in f.read():
                    makers.append(name)
    assert makers == ["drawing_writing.hpp"]


@pytest.mark.parametrize("units, note", [
    (6, "declares its units as metres ($INSUNITS 6); its coordinates are taken as millimetres."),
    (1, "declares its units as inches ($INSUNITS 1); its coordinates are taken as millimetres."),
    (0, None),  # no unit declared: read as millimetres, silently
    (4, None),
], ids=["metres", "inches", "no unit", "millimetres"])
def test_the_main_job_notes_a_drawing_declared_in_another_unit_once(tmp_path, units, note):
    # The main job grinds in millimetres whatever the drawing declares: a drawing declared in
    # metres is read as millimetres as an inch drawing is, and says so once in the run.
    doc = ezdxf.readfile(SAMPLE)
    doc.header["$INSUNITS"] = units
    doc.saveas(tmp_path / "cam.dxf")
    done = subprocess.run([sys.executable, MAIN_JOB, "cam.dxf", "out", "--dia-min", "280", "--mode", "points",
                           "--report", "limited"], cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    notes = [line for line in done.stdout.splitlines() if line.startswith("Note: ")]
    assert notes == ([] if note is None else [f"Note: cam.dxf {note}"])
