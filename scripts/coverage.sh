#!/usr/bin/env bash
# Line and function coverage of the native code (src/ and protector/) by CTest and pytest
# together: one build instrumented with gcc's --coverage, installed into an environment of its
# own, both suites run against it, and gcovr (pinned in scripts/dev-tools.txt) writes the report.
# There is no target to reach: the figure is for reading. The two protector runs under a file
# size limit are left out: there an instrumented program cannot write its counts, and says so.
#   bash scripts/coverage.sh [PYTEST ARGS...]
#   CAMGRIND_COVERAGE_DIR  build directory and environment (default: build/coverage); the report
#                          is <dir>/report/index.html, the summary <dir>/report/summary.txt
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DIR="${CAMGRIND_COVERAGE_DIR:-$ROOT/build/coverage}"
BUILD_DIR="$DIR/build"
REPORT="$DIR/report"
export CAMGRIND_VENV="$DIR/venv"

bash "$ROOT/scripts/install_system_deps.sh"
# gcovr in an environment of its own: what it brings (lxml) would change how the tests' own
# libraries write their files.
# shellcheck source=scripts/dev_tools.sh
. "$ROOT/scripts/dev_tools.sh"
(unset VIRTUAL_ENV && CAMGRIND_VENV="$DIR/tools" dev_tools_use gcovr)
GCOVR="$DIR/tools/bin/gcovr"
if [ ! -x "$CAMGRIND_VENV/bin/python" ]; then
    python3 -m venv "$CAMGRIND_VENV"
fi
# shellcheck disable=SC1091
. "$CAMGRIND_VENV/bin/activate"
python -m pip install -q "scikit-build-core>=0.10,<2" "pybind11>=3.1,<4"
# -O1 keeps lines apart for gcov while the suites still run at a usable speed; worker threads
# count with atomic updates.
python -m pip install -q --no-build-isolation "$ROOT[test]" \
    -Cbuild-dir="$BUILD_DIR" \
    -Ccmake.build-type=Release \
    -Ccmake.define.CMAKE_CXX_FLAGS="--coverage -fprofile-update=atomic" \
    -Ccmake.define.CMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -Ccmake.define.CMAKE_EXE_LINKER_FLAGS="--coverage" \
    -Ccmake.define.CMAKE_SHARED_LINKER_FLAGS="--coverage" \
    -Ccmake.define.CMAKE_MODULE_LINKER_FLAGS="--coverage" \
    -Ccmake.define.CMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
    -Ccmake.define.CAMGRIND_BUILD_TESTS=ON

# Counts of earlier runs would add up with this one's; CMake's compiler checks are no code of ours.
find "$BUILD_DIR" -name '*.gcda' -delete
find "$BUILD_DIR/CMakeFiles" -path '*/CompilerId*' -name '*.gcno' -delete

status=0
echo "== C++ unit tests (instrumented)"
ctest --test-dir "$BUILD_DIR" --no-tests=error -j "$(nproc)" >"$DIR/ctest.log" 2>&1 || status=$?
tail -n 3 "$DIR/ctest.log"
echo "== Python tests (instrumented)"
(cd "$ROOT" && python -m pytest tests/python -q -p no:cacheprovider \
    --deselect "tests/python/test_protector_cli.py::test_failed_write_keeps_the_previous_output[SIGXFSZ ignored]" \
    --deselect "tests/python/test_protector_cli.py::test_failed_write_keeps_the_previous_output[SIGXFSZ default]" \
    "$@") >"$DIR/pytest.log" 2>&1 || status=$?
tail -n 1 "$DIR/pytest.log"

echo "== Coverage"
rm -rf "$REPORT"
mkdir -p "$REPORT"
"$GCOVR" --root "$ROOT" --object-directory "$BUILD_DIR" --filter "$ROOT/src/" --filter "$ROOT/protector/" \
    --gcov-ignore-parse-errors=negative_hits.warn_once_per_file -j "$(nproc)" \
    --json "$REPORT/coverage.json" --html-details "$REPORT/index.html" --html-title "camgrind native coverage" \
    --print-summary >"$REPORT/gcovr.log" 2>&1
# "lines: 95.9% (9910 out of 10336)" and the same for functions, on one line per part.
summary_line() {
    local label="$1"
    shift
    "$GCOVR" --root "$ROOT" -a "$REPORT/coverage.json" "$@" --print-summary 2>/dev/null |
        awk -v label="$label" '/^lines:/ {l = $2 " " $3 " " $4 " " $5 " " $6} /^functions:/ {f = $2 " " $3 " " $4 " " $5 " " $6}
            END {printf "%-16s lines %s, functions %s\n", label, l, f}'
}
{
    summary_line "src/ protector/"
    summary_line "src/core" --filter "$ROOT/src/core/"
    summary_line "src/bindings" --filter "$ROOT/src/bindings/"
    summary_line "protector" --filter "$ROOT/protector/"
} | tee "$REPORT/summary.txt"
echo "Report: $REPORT/index.html"
if [ $status -ne 0 ]; then
    echo "Some tests failed (logs: $DIR/ctest.log, $DIR/pytest.log); the figures count the tests that ran."
fi
exit $status
