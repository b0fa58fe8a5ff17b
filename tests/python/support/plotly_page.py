"""Reading the pages plotly writes, as a browser would get them: the JSON arguments of the page's
last Plotly.newPlot call, with number arrays decoded whether plotly wrote them as lists or as
base64 blocks; and rendering a page in headless Chromium."""

import base64
import json
import os
import shutil
import subprocess
from dataclasses import dataclass

import numpy as np


@dataclass
class Plot:
    traces: list
    layout: dict
    config: dict


def read_plot(path):
    """The traces, layout and config of the last Plotly.newPlot( call of the page at `path`."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    start = text.rindex("Plotly.newPlot(") + len("Plotly.newPlot(")
    decoder = json.JSONDecoder()
    args = []
    pos = start
    while len(args) < 4:
        while text[pos] in " \t\r\n,":
            pos += 1
        value, pos = decoder.raw_decode(text, pos)
        args.append(value)
    _div_id, traces, layout, config = args
    return Plot(traces, layout, config)


def values(v):
    """A plotly data array as a numpy array: a plain list, or {"dtype", "bdata"[, "shape"]}."""
    if isinstance(v, dict) and "bdata" in v:
        arr = np.frombuffer(base64.b64decode(v["bdata"]), dtype=np.dtype(v["dtype"]).newbyteorder("<"))
        if "shape" in v:
            shape = v["shape"]
            if isinstance(shape, str):
                shape = [int(s) for s in shape.split(",")]
            arr = arr.reshape(shape)
        return arr
    return np.asarray(v)


def chromium_exe():
    exe = os.environ.get("CAMGRIND_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if exe is None:
        raise AssertionError("headless Chromium is not installed (scripts/install_system_deps.sh installs it)")
    return exe


def rendered_dom(path, profile_dir):
    """The DOM of the page at `path` after its scripts ran, from headless Chromium (offline)."""
    result = subprocess.run(
        [
            chromium_exe(),
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--no-first-run",
            f"--user-data-dir={profile_dir}",
            "--window-size=1400,1000",
            "--virtual-time-budget=10000",
            "--dump-dom",
            "file://" + os.path.abspath(path),
        ],
        capture_output=True,
        timeout=180,
    )
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return result.stdout.decode("utf-8")
