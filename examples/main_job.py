"""The main job, as the host application runs it: one encrypted main program for a range of
wheel diameters from a cam drawing.

    python examples/main_job.py [drawing.dxf] [output folder]

A stand-in for the host: it calls library.wheelpass with the fifteen values the host passes, in
arc mode at the "full" diagnostic level with encryption asked for, then says where the program,
its encrypted form and the diagnostic files are. Without arguments it uses the bundled
sample_cam.dxf (a tangent-arc cam) and the folder main_job_output. protector encrypts with the
key values it was built with (the demonstration key unless an installation put in its own, see
README), or those of the PROTECTOR_* environment variables.
"""
import os
import sys
import time
from importlib.metadata import PackageNotFoundError, version

from library.wheelpass import wheelpass

here = os.path.dirname(os.path.abspath(__file__))
drawing = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample_cam.dxf")
out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "main_job_output")
os.makedirs(out, exist_ok=True)
try:
    software_version = version("camgrind-library")
except PackageNotFoundError:
    software_version = "unknown"

started = time.time()
wheelpass(
    300.0,  # dia_max: the largest wheel, the first block
    250.0,  # dia_min
    0.0,  # dia_fix: wheel diameter compensation
    10.0,  # dia_step
    drawing,  # dxf_path
    out,  # save_path
    0.01,  # segment_length
    3600,  # points_num (points mode only)
    f"Cam: {os.path.basename(drawing)}\nWheels 300 to 250 in steps of 10",  # head_content
    software_version,  # version
    1,  # fit_arc_choice_index: arc mode
    1,  # fit_arcs_choice_accuracy: arcs within 0.0001
    0,  # g_code_reverse: G02 clockwise, G03 counter-clockwise
    True,  # quarvel_encryption
    "full",  # ui_config_name: every diagnostic file of the first wheel
)

stem = os.path.splitext(os.path.basename(drawing))[0]
program = os.path.join(out, ("CV_" + stem).replace(".", "_").upper() + ".SPF")
encrypted = os.path.splitext(program)[0] + ".CPF"
# The diagnostic files are the other files this run wrote (file times are a little coarse).
diagnostics = sorted(
    name for name in os.listdir(out)
    if name not in (os.path.basename(program), os.path.basename(encrypted))
    and os.path.getmtime(os.path.join(out, name)) >= started - 2
)
print(f"main program:      {program}")
print(f"encrypted program: {encrypted}")
print(f"diagnostic files of the first wheel, in {out}:")
for name in diagnostics:
    print(f"  {name}")
