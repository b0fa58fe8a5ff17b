#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (CAMGRIND_FUZZ) and runs each for a while; any crash, hang, sanitizer
# report, broken check or allocation beyond the memory limit fails the script. scripts/test.sh
# runs the short default; a long run is, for instance,
#     CAMGRIND_FUZZ_PARALLEL=3 bash scripts/fuzz.sh 600
#   bash scripts/fuzz.sh [SECONDS [TARGET...]]    SECONDS per target (default 5); all targets
#                                                 unless named (error_file profile git_log
#                                                 polyline contour_join wheel_path)
#   CAMGRIND_FUZZ_BUILD_DIR  CMake build directory (default: build/fuzz); the corpus each run
#                            grows is kept in its corpus/ folder, findings in findings/
#   CAMGRIND_FUZZ_PARALLEL   how many targets run at the same time (default 1), one process each
# Seeds: tests/fuzz/seeds/<target>, the saved findings in tests/fuzz/regressions/<target>, and
# for the drawing targets the DXF corpus (tests/dxf-corpus, else ../shared/dxf-corpus). A new
# finding is reproduced with `build/fuzz/tests/fuzz/fuzz_<target> <file>`; save it under
# tests/fuzz/regressions/<target>/ with its fix, and CTest replays it from then on.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CAMGRIND_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}"
PARALLEL="${CAMGRIND_FUZZ_PARALLEL:-1}"
SECONDS_EACH="${1:-5}"
shift || true
ALL_TARGETS=(error_file profile git_log polyline contour_join wheel_path)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${ALL_TARGETS[@]}")

CAMGRIND_FUZZ=ON bash "$ROOT/scripts/install_system_deps.sh"
CXX="${CAMGRIND_FUZZ_CXX:-clang++-14}" cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMGRIND_FUZZ=ON -DCAMGRIND_BUILD_PYTHON=OFF -DCAMGRIND_BUILD_TESTS=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$BUILD_DIR" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${build_targets[@]}"

dxf_corpus=""
for d in "$ROOT/tests/dxf-corpus" "$ROOT/../shared/dxf-corpus"; do
    if [ -d "$d" ]; then
        dxf_corpus="$d"
        break
    fi
done

# Runs one target; its log goes to findings/<target>.log.
run_target() {
    local t="$1"
    local corpus="$BUILD_DIR/corpus/$t" findings="$BUILD_DIR/findings/$t"
    mkdir -p "$corpus" "$findings"
    local inputs=("$corpus" "$ROOT/tests/fuzz/seeds/$t")
    [ -d "$ROOT/tests/fuzz/regressions/$t" ] && inputs+=("$ROOT/tests/fuzz/regressions/$t")
    local options=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
    case "$t" in
        polyline | contour_join)
            [ -n "$dxf_corpus" ] && inputs+=("$dxf_corpus")
            options+=(-max_len=65536 -dict="$ROOT/tests/fuzz/drawing.dict")
            ;;
        git_log) options+=(-max_len=4096 -dict="$ROOT/tests/fuzz/git_log.dict") ;;
        wheel_path) options+=(-max_len=16384 -dict="$ROOT/tests/fuzz/wheel_path.dict") ;;
        *) options+=(-max_len=4096 -dict="$ROOT/tests/fuzz/text_scanners.dict") ;;
    esac
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        "$BUILD_DIR/tests/fuzz/fuzz_$t" "${options[@]}" "${inputs[@]}" >"$BUILD_DIR/findings/$t.log" 2>&1
}

failed=()
pids=()
names=()
finish_one() {
    local pid="${pids[0]}" t="${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then
        echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$BUILD_DIR/findings/$t.log" | awk '{print $2}') runs, no finding"
    else
        failed+=("$t")
        echo "fuzz_$t: FINDING (log: $BUILD_DIR/findings/$t.log)"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed|.*runtime error|artifact_prefix|Test unit written)' \
            "$BUILD_DIR/findings/$t.log" | head -20 || true
    fi
}
echo "Fuzzing ${targets[*]} for ${SECONDS_EACH} s each, ${PARALLEL} at a time"
for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
    names+=("$t")
    if [ ${#pids[@]} -ge "$PARALLEL" ]; then finish_one; fi
done
while [ ${#pids[@]} -gt 0 ]; do finish_one; done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz findings in: ${failed[*]}"
    exit 1
fi
