#!/usr/bin/env bash
# Checks the C++ format (scripts/format.sh --check), installs everything and builds with the test
# suites, runs clang-tidy (scripts/tidy.sh), and runs CTest and pytest (through
# scripts/run_python_tests.py, which goes on past a test that kills the interpreter), then the native
# suites again under the sanitizers (scripts/sanitize.sh), then each fuzz target for a few seconds
# (scripts/fuzz.sh). Fails on format drift, on any clang-tidy finding, on any failed or errored
# test or fuzz finding, and when no test ran at all; its last line then names the stage that failed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CAMGRIND_BUILD_DIR="${CAMGRIND_BUILD_DIR:-$ROOT/build/test}"
export CAMGRIND_TESTS=ON
export CAMGRIND_STRICT="${CAMGRIND_STRICT:-ON}"  # warnings are errors here (and in CI)
export CAMGRIND_ALWAYS_BUILD=1  # build what is tested, whatever the environment's stamp says

# set -e ends the run at the first failing command, and the stages after it never run: the last
# line then names the stage and its exit status (the run's own status stays the failure's).
STAGE="start"
stage() {
    STAGE="$1"
    echo "== $1"
}
name_failed_stage() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "test.sh: stage '$STAGE' failed (exit status $status)" >&2
    fi
}
trap name_failed_stage EXIT

stage "C++ format"
bash "$ROOT/scripts/format.sh" --check

STAGE="setup"  # setup_env.sh prints its own lines
# shellcheck disable=SC1091
. "$ROOT/scripts/setup_env.sh"

# After the setup: the checks configure a tree that needs its compilers, GoogleTest and Eigen.
stage "clang-tidy"
bash "$ROOT/scripts/tidy.sh"

stage "C++ unit tests"
ctest --test-dir "$CAMGRIND_BUILD_DIR" --output-on-failure --no-tests=error -j "$(nproc)"

stage "Python tests"
cd "$ROOT"
python "$ROOT/scripts/run_python_tests.py" tests/python -q "$@"

stage "C++ unit tests under the address and undefined-behaviour sanitizers"
bash "$ROOT/scripts/sanitize.sh"

stage "Fuzz targets, a few seconds each"
CAMGRIND_FUZZ_PARALLEL="${CAMGRIND_FUZZ_PARALLEL:-5}" bash "$ROOT/scripts/fuzz.sh"
