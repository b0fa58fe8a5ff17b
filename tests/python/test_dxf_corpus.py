"""load_dxf_curve over real DXF files from many CAD programs (ASCII and binary, R12 to R2018,
damaged ones): every file gives points or a clear error, never a crash or a hang."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
# Real DXF files from ezdxf's own tests (MIT licence, LICENSE-ezdxf.txt beside them).
CORPUS = os.path.join(HERE, "..", "dxf-corpus")


def corpus_dir():
    """The corpus kept in the repository, or the folder named by CAMGRIND_DXF_CORPUS."""
    folder = os.path.abspath(os.environ.get("CAMGRIND_DXF_CORPUS") or CORPUS)
    if not os.path.isdir(folder):
        pytest.fail(f"DXF corpus not found at {folder}")
    return folder


# Runs in a child process, so that a crash or a hang fails the test instead of ending the run.
# Every outcome is compared with what ezdxf's own reading of the file does.
CHILD = textwrap.dedent(
    """
    import contextlib, hashlib, io, json, os, sys
    import ezdxf, numpy as np
    import library.function as fn

    class ByName:
        # ezdxf with a readfile of the host's: ezdxf's own, called with the file's name.
        readfile = staticmethod(lambda name: ezdxf.readfile(name))

        def __getattr__(self, name):
            return getattr(ezdxf, name)

    def points_seen(call):
        seen = outcome(call)
        if "value" in seen:
            a = seen.pop("value")
            seen["points"] = hashlib.sha256(a.tobytes()).hexdigest() + str(a.shape)
        return seen

    def outcome(call):
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                return {"value": call()}
        except Exception as e:
            ctx = e.__context__
            return {"error": type(e).__name__, "text": str(e),
                    "context": None if ctx is None else type(ctx).__name__}

    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith(".dxf"):
            continue
        path = os.path.join(folder, name)
        print(json.dumps({"file": name}), flush=True)  # the last file named is the one that crashed
        ours = outcome(lambda: fn.load_dxf_curve(path))
        read = outcome(lambda: ezdxf.readfile(path) and None)
        own = fn.ezdxf
        once = points_seen(lambda: fn.load_dxf_curve(path, segment_length=0.02))
        fn.ezdxf = ByName()
        by_name = points_seen(lambda: fn.load_dxf_curve(path, segment_length=0.02))
        fn.ezdxf = own
        if "value" in ours:
            a = ours.pop("value")
            ours.update(dtype=str(a.dtype), shape=list(a.shape), finite=bool(np.isfinite(a).all()))
        print(json.dumps({"file": name, "ours": ours, "read": read, "once": [once, by_name]}), flush=True)
    """
)


@pytest.fixture(scope="module")
def outcomes():
    folder = corpus_dir()
    result = subprocess.run(
        [sys.executable, "-c", CHILD, folder], capture_output=True, text=True, timeout=300
    )
    lines = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    assert result.returncode == 0, f"crashed on {lines[-1]['file'] if lines else '?'}: {result.stderr[-2000:]}"
    return [line for line in lines if "ours" in line]


def path_of(outcome):
    return os.path.join(corpus_dir(), outcome["file"])


def test_every_file_gives_points_or_its_reading_error(outcomes):
    bad = []
    for o in outcomes:
        ours, read = o["ours"], o["read"]
        if "error" in read:
            # A file ezdxf cannot read fails with ezdxf's own error, unwrapped: the system's errors
            # as they are, a malformed file as ezdxf's structure error that names the file.
            named = (ours.get("error") == "DXFStructureError" and ours.get("text") == f"{path_of(o)}: {read['text']}")
            if (ours.get("error"), ours.get("text")) != (read["error"], read["text"]) and not named:
                bad.append((o["file"], ours, read))
        elif "error" in ours:
            # A drawing that can be read but not sampled (an unusable spline, say) must say why.
            clear = (
                ours["error"] == "RuntimeError"
                and ours["text"].startswith("Error in 'load_dxf_curve': \n ")
                and ours["context"] in ("ValueError", "IndexError", "OverflowError")
            )
            if not clear:
                bad.append((o["file"], ours, read))
        else:
            shape_ok = (len(ours["shape"]) == 2 and ours["shape"][1] == 2) or ours["shape"] == [0]
            if not (shape_ok and ours["dtype"] == "float64" and ours["finite"]):
                bad.append((o["file"], ours, read))
    assert not bad, "\n".join(map(str, bad))


def test_corpus_holds_both_kinds_of_drawing(outcomes):
    # The folder is only a check when it holds drawings that give points and ones that cannot be read.
    with_points = [o for o in outcomes if o["ours"].get("shape", [0])[0] > 0]
    unreadable = [o for o in outcomes if "error" in o["read"]]
    assert len(with_points) >= 10 and len(unreadable) >= 3


def test_the_bytes_read_once_give_what_readfile_gives_reading_the_file(outcomes):
    # The reader reads a file's bytes once and hands them to ezdxf's own steps of readfile: every
    # drawing (text in any encoding, binary, damaged) gives the very points, or the very error,
    # that readfile gives reading the file by its name.
    differ = [(o["file"], o["once"]) for o in outcomes if o["once"][0] != o["once"][1]]
    assert not differ, "\n".join(map(str, differ))
    binary = [o for o in outcomes if open(path_of(o), "rb").read(22) == b"AutoCAD Binary DXF\r\n\x1a\x00"]
    assert binary and all("points" in o["once"][0] for o in binary)
