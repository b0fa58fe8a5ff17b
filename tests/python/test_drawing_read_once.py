"""The drawing of a run is read once: wheelpass asks lobetrace for every diameter, lobetrace asks
load_dxf_curve every time, and the module's own reader gives what it read before while the file
holds the same bytes. What the road makes must not change by it, a reader put in its place must
still be called every time, and the record that travels with the reader's points must only be
trusted for the very points it was made with."""
import contextlib
import io
import os
import re

import ezdxf
import numpy as np
import pytest

import library.function as fn
import library.lobetrace as lt
import library.wheelpass as wp

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "sample_cam.dxf")
SEGMENT = 0.01


def copy_of_sample(folder, name="cam.dxf", units=None):
    """The sample cam under a name of its own, its bytes made unlike every other file's by a
    leading comment (so that nothing read before stands for it)."""
    path = os.path.join(str(folder), name)
    if units is None:
        with open(SAMPLE, "rb") as fh:
            data = fh.read()
        with open(path, "wb") as fh:
            fh.write(b"999\n" + str(folder).encode() + b"\n" + data)
    else:
        doc = ezdxf.readfile(SAMPLE)
        doc.header["$INSUNITS"] = units
        doc.header["$LASTSAVEDBY"] = str(folder)
        doc.saveas(path)
    return path


class ReadEveryTime:
    """ezdxf as library.function sees it, with a readfile of its own: every call reads."""

    def __getattr__(self, name):
        return getattr(ezdxf, name)


def run(dxf, folder, dia_max, dia_min, mode):
    os.makedirs(folder, exist_ok=True)
    with contextlib.redirect_stdout(io.StringIO()):
        wp.wheelpass(dia_max, dia_min, 0.8, 10, dxf, str(folder), SEGMENT, 720, "head", "1", mode, 1, 0, False,
                     "limited")
    with open(os.path.join(str(folder), "CV_CAM.SPF"), encoding="utf-8") as fh:
        text = fh.read()
    return dict(re.findall(r"(?ms)^(DIA_\w+):\n(.*?^RET)$", text))


@pytest.mark.parametrize("mode", [0, 1], ids=["points", "arcs"])
def test_programs_of_a_run_equal_those_of_one_diameter_runs(tmp_path, monkeypatch, reads, mode):
    dxf = copy_of_sample(tmp_path)
    blocks = run(dxf, tmp_path / "range", 300, 280, mode)
    assert reads[0] == 1
    assert sorted(blocks) == ["DIA_280_0000", "DIA_290_0000", "DIA_300_0000"]
    monkeypatch.setattr(fn, "ezdxf", ReadEveryTime())
    for wheel in (300, 290, 280):
        alone = run(dxf, tmp_path / f"alone{wheel}", wheel, wheel, mode)
        assert alone == {f"DIA_{wheel}_0000": blocks[f"DIA_{wheel}_0000"]}
    assert reads[0] == 4


def test_a_replaced_reader_is_called_every_diameter(tmp_path, monkeypatch):
    dxf = copy_of_sample(tmp_path)
    own_load, own_readfile = fn.load_dxf_curve, ezdxf.readfile
    loads, readfiles = [], []

    def load(*args, **kwargs):
        loads.append(args[0])
        return own_load(*args, **kwargs)

    def readfile(name):
        readfiles.append(name)
        return own_readfile(name)

    monkeypatch.setattr(fn, "load_dxf_curve", load)
    run(dxf, tmp_path / "load", 300, 280, 0)
    assert loads == [dxf] * 3
    monkeypatch.setattr(fn.ezdxf, "readfile", readfile)
    run(dxf, tmp_path / "readfile", 300, 280, 0)
    assert loads == [dxf] * 6 and readfiles == [dxf] * 3


def lobetrace_outcome(dxf, folder):
    """What one lobetrace call printed, and its block or its error's type and text."""
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            result = lt.lobetrace(dxf, str(folder), SEGMENT, 720, 300.0, 0.8)
    except Exception as error:  # noqa: BLE001 - the outcome is compared whatever it is
        result = (type(error), str(error))
    printed = [line for line in out.getvalue().splitlines() if not line.endswith("次迭代后收敛。")]
    return printed, result


def sign_flips(pts):
    pts[5, 1] = -pts[5, 1]
    pts[len(pts) // 2, 0] = -pts[len(pts) // 2, 0]


def half_turn(pts):
    pts *= -1.0


def one_bit(pts):
    pts.view(np.uint64)[17, 0] ^= 1


@pytest.mark.parametrize("change", [sign_flips, half_turn, one_bit])
def test_points_changed_in_place_are_taken_as_another_readers(tmp_path, monkeypatch, change):
    # A drawing in inches: lobetrace names its units only from the reading's record.
    dxf = copy_of_sample(tmp_path, units=1)
    note = f"Note: {dxf} declares its units as inches ($INSUNITS 1); its coordinates are taken as millimetres."
    own = fn.load_dxf_curve

    def changed_in_place(*args, **kwargs):
        pts = own(*args, **kwargs)
        change(pts)
        return pts

    def changed_copy(*args, **kwargs):
        pts = np.array(own(*args, **kwargs))
        change(pts)
        return pts

    assert lobetrace_outcome(dxf, tmp_path)[0] == [note]
    monkeypatch.setattr(fn, "load_dxf_curve", changed_in_place)
    in_place = lobetrace_outcome(dxf, tmp_path)
    monkeypatch.setattr(fn, "load_dxf_curve", changed_copy)
    copied = lobetrace_outcome(dxf, tmp_path)
    assert note not in in_place[0]
    assert in_place == copied


def test_points_changed_and_changed_back_bit_for_bit_keep_their_record(tmp_path, monkeypatch):
    dxf = copy_of_sample(tmp_path, units=1)
    own = fn.load_dxf_curve

    def there_and_back(*args, **kwargs):
        pts = own(*args, **kwargs)
        half_turn(pts)
        half_turn(pts)
        return pts

    monkeypatch.setattr(fn, "load_dxf_curve", there_and_back)
    printed, _ = lobetrace_outcome(dxf, tmp_path)
    assert printed == [f"Note: {dxf} declares its units as inches ($INSUNITS 1); its coordinates are taken as "
                       "millimetres."]
