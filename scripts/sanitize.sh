#!/usr/bin/env bash
# Builds the core and protector GoogleTest suites with AddressSanitizer and
# UndefinedBehaviorSanitizer (CAMGRIND_SANITIZE) and runs them; any finding fails its test.
# scripts/test.sh runs it after the other suites. Needs the Debian packages of
# scripts/install_system_deps.sh.
#   CAMGRIND_SANITIZE_BUILD_DIR  CMake build directory (default: build/sanitize)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CAMGRIND_SANITIZE_BUILD_DIR:-$ROOT/build/sanitize}"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMGRIND_SANITIZE=ON -DCAMGRIND_BUILD_PYTHON=OFF -DCAMGRIND_BUILD_TESTS=ON \
    -DCAMGRIND_STRICT="${CAMGRIND_STRICT:-ON}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "$(nproc)"
