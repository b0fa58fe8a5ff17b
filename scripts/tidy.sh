#!/usr/bin/env bash
# Runs clang-tidy (the version scripts/dev-tools.txt pins; the checks are .clang-tidy's) over the
# C++ sources of src/ and protector/, with the compile commands of a configured (not built) CMake
# tree of every module. Fails on any finding.
#   bash scripts/tidy.sh [FILE...]    every source of src/ and protector/, or only those named
#   CAMGRIND_TIDY_BUILD_DIR  CMake build directory (default: build/tidy)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CAMGRIND_TIDY_BUILD_DIR:-$ROOT/build/tidy}"
# shellcheck source=scripts/dev_tools.sh
. "$ROOT/scripts/dev_tools.sh"
dev_tools_use clang-tidy
python -m pip install -q "pybind11>=3.1,<4"

# Configured with every module and the test modules, so that every source has its command; the
# generated headers are written by the configuration itself.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=Release \
    -DCAMGRIND_BUILD_TESTS=ON -Dpybind11_DIR="$(python -m pybind11 --cmakedir)" \
    -DPython_EXECUTABLE="$(command -v python)" >/dev/null

cd "$ROOT"
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    mapfile -t files < <(find src protector -name '*.cpp' | sort)
fi
log="$BUILD_DIR/tidy.log"
echo "clang-tidy ($(clang-tidy --version | sed -n 's/.*LLVM version //p')) on ${#files[@]} files"
status=0
printf '%s\n' "${files[@]}" |
    xargs -P "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" -n 1 clang-tidy -p "$BUILD_DIR" --quiet >"$log" 2>&1 || status=$?
# A header's finding shows once per file that includes it: each is listed once.
findings="$(grep -E '^/.*: (warning|error): ' "$log" | sed "s|^$ROOT/||" | sort -u || true)"
if [ -n "$findings" ]; then
    echo "$findings"
    echo "$(echo "$findings" | wc -l) findings (full output: $log)"
    exit 1
fi
if [ $status -ne 0 ]; then
    cat "$log"
    exit $status
fi
echo "clang-tidy: no findings"
