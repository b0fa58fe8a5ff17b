#!/usr/bin/env bash
# The main job on a fresh machine: installs everything (as setup_env.sh does), then generates an
# encrypted main program for wheels 300 to 250 from the bundled sample drawing through the host
# stand-in examples/main_job.py. Arguments go to that script: [drawing.dxf] [output folder]
# and its options (range, step, mode, accuracy, report level; --help lists them).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck disable=SC1091
. "$ROOT/scripts/setup_env.sh"
python "$ROOT/examples/main_job.py" "$@"
