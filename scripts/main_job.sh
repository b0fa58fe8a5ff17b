#!/usr/bin/env bash
# The main job: sets up the environment when it is not current for this checkout (as
# setup_env.sh does; one line when there is nothing to do), then generates an encrypted main
# program for wheels 300 to 250 from the bundled sample drawing through the host stand-in
# examples/main_job.py. Arguments go to that script: [drawing.dxf] [output folder] and its
# options (range, step, mode, accuracy, report level); --help lists them, without any setup.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for a in "$@"; do
    if [ "$a" = "-h" ] || [ "$a" = "--help" ]; then
        # The options are read before the package is imported: no build is needed to list them.
        py="${CAMGRIND_VENV:-$ROOT/.venv}/bin/python"
        [ -x "$py" ] || py=python3
        exec "$py" "$ROOT/examples/main_job.py" "$@"
    fi
done
# shellcheck disable=SC1091
. "$ROOT/scripts/setup_env.sh"
python "$ROOT/examples/main_job.py" "$@"
