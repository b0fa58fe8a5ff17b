#!/usr/bin/env bash
# Creates (or reuses) the project's virtual environment and builds and installs the package
# into it. Sourced by the other scripts; leaves the environment activated.
#   CAMGRIND_VENV       where the environment lives (default: .venv in the checkout)
#   CAMGRIND_BUILD_DIR  CMake build directory (default: build/release)
#   CAMGRIND_TESTS      ON to build the GoogleTest suite and the self-test module too
#   CAMGRIND_STRICT     ON to treat compiler warnings as errors
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="${CAMGRIND_VENV:-$ROOT/.venv}"
BUILD_DIR="${CAMGRIND_BUILD_DIR:-$ROOT/build/release}"
TESTS="${CAMGRIND_TESTS:-OFF}"
STRICT="${CAMGRIND_STRICT:-OFF}"

bash "$ROOT/scripts/install_system_deps.sh"

if [ ! -x "$VENV/bin/python" ]; then
    python3 -m venv "$VENV"
fi
# shellcheck disable=SC1091
. "$VENV/bin/activate"
python -m pip install -q --upgrade pip
python -m pip install -q "scikit-build-core>=0.10,<2" "pybind11>=3.1,<4"
extras=""
if [ "$TESTS" = "ON" ]; then
    extras="[test]"
fi
python -m pip install -q --no-build-isolation "$ROOT$extras" \
    -Cbuild-dir="$BUILD_DIR" \
    -Ccmake.define.CAMGRIND_BUILD_TESTS="$TESTS" \
    -Ccmake.define.CAMGRIND_STRICT="$STRICT"
