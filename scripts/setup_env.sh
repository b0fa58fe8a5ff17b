#!/usr/bin/env bash
# Creates (or reuses) the project's virtual environment and builds and installs the package
# into it. Sourced by the other scripts; leaves the environment activated.
#   CAMGRIND_VENV          where the environment lives (default: .venv in the checkout)
#   CAMGRIND_BUILD_DIR     CMake build directory (default: build/release)
#   CAMGRIND_TESTS         ON to build the GoogleTest suite and the self-test module too
#   CAMGRIND_STRICT        ON to treat compiler warnings as errors
#   CAMGRIND_ALWAYS_BUILD  1 to build even when the environment is current (scripts/test.sh)
# When the environment already holds the package built from this checkout's build inputs (the
# stamp that scripts/setup_stamp.py keeps in it), nothing is done but one line saying so.
# Progress goes to standard error: a line per stage, then the build's own [n/N] steps; the
# whole log of the install is kept in the build directory (setup.log).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="${CAMGRIND_VENV:-$ROOT/.venv}"
BUILD_DIR="${CAMGRIND_BUILD_DIR:-$ROOT/build/release}"
TESTS="${CAMGRIND_TESTS:-OFF}"
STRICT="${CAMGRIND_STRICT:-OFF}"
STAMP="$VENV/camgrind-setup.stamp"

setup_note() { echo "setup: $*" >&2; }

# The build's own progress out of pip's verbose log: scikit-build-core's stages (***), the
# compiler's [n/N] steps and the dependencies pip fetches.
setup_progress() {
    grep --line-buffered -E '^ *(\*\*\* |\[[0-9]+/[0-9]+\] |(Collecting|Downloading|Installing collected|Successfully installed) )' \
        | sed -u -e 's/^ */  /' >&2 || true
}

setup_install() {
    local started=$SECONDS
    local stamp=""
    stamp="$(python3 "$ROOT/scripts/setup_stamp.py" show "$TESTS" "$STRICT" 2>/dev/null)" || stamp=""
    rm -f "$STAMP"

    setup_note "[1/4] Debian packages (scripts/install_system_deps.sh)"
    bash "$ROOT/scripts/install_system_deps.sh"

    setup_note "[2/4] virtual environment $VENV"
    if [ ! -x "$VENV/bin/python" ]; then
        python3 -m venv "$VENV"
    fi
    # shellcheck disable=SC1091
    . "$VENV/bin/activate"

    setup_note "[3/4] build tools (pip, scikit-build-core, pybind11)"
    python -m pip install -q --upgrade pip
    python -m pip install -q "scikit-build-core>=0.10,<2" "pybind11>=3.1,<4"

    local extras=""
    if [ "$TESTS" = "ON" ]; then
        extras="[test]"
    fi
    mkdir -p "$BUILD_DIR"
    local log="$BUILD_DIR/setup.log"
    setup_note "[4/4] the package and its dependencies: build in ${BUILD_DIR#"$ROOT"/} (tests $TESTS, strict $STRICT; 1 to 5 minutes from scratch), log in ${log#"$ROOT"/}"
    local status=0
    python -m pip install -v --no-build-isolation "$ROOT$extras" \
        -Cbuild-dir="$BUILD_DIR" \
        -Ccmake.define.CAMGRIND_BUILD_TESTS="$TESTS" \
        -Ccmake.define.CAMGRIND_STRICT="$STRICT" 2>&1 | tee "$log" | setup_progress || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        setup_note "the install failed (exit status $status); the whole log is $log"
        return "$status"
    fi
    if [ -n "$stamp" ]; then
        printf '%s\n' "$stamp" >"$STAMP"
    fi
    setup_note "done in $((SECONDS - started)) s"
}

if [ "${CAMGRIND_ALWAYS_BUILD:-0}" != "1" ] && [ -x "$VENV/bin/python" ] &&
    python3 "$ROOT/scripts/setup_stamp.py" check "$STAMP" "$TESTS" "$STRICT"; then
    # shellcheck disable=SC1091
    . "$VENV/bin/activate"
else
    setup_install
fi
