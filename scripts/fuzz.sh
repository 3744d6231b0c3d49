#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in build-fuzz and runs each one.
#   scripts/fuzz.sh [--seconds N | --runs N] [--parallel] [--jobs N] [target...]
# Default: every target for 60 s, one after another (--parallel: all at once, one core each;
# --jobs: build jobs). The corpus found so far is kept in build-fuzz/corpus/<target>
# (seeded from fuzz/corpus/<target>); crash, hang and leak inputs land in
# build-fuzz/findings/<target>. Exits non-zero when any target found something or a sanitizer
# reported anything in its log.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
seconds=60
runs=""
jobs="${JOBS:-8}"
parallel=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; runs=""; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --parallel) parallel=1; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

bash scripts/install-deps.sh
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIVREL_FUZZ=ON
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
if [ "${CI:-}" = "true" ]; then args+=(-DZIVREL_WERROR=ON); fi
if command -v ccache > /dev/null; then args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD_DIR" "${args[@]}" > "$BUILD_DIR.configure.log" 2>&1 || {
  cat "$BUILD_DIR.configure.log"; exit 1; }
cmake --build "$BUILD_DIR" -j "$jobs"

if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do
    n="$(basename "$f" .cpp)"
    [ -d "fuzz/corpus/$n" ] && targets+=("$n")
  done
fi

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_target() {
  local t="$1"
  local bin="$BUILD_DIR/bin/fuzz_$t"
  [ -x "$bin" ] || { echo "fuzz: no target $t"; return 2; }
  local corpus="$BUILD_DIR/corpus/$t" findings="$BUILD_DIR/findings/$t"
  mkdir -p "$corpus" "$findings"
  local opts=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=65536
              -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "fuzz/dict/$t.dict" ] && opts+=(-dict="$PWD/fuzz/dict/$t.dict")
  # The app-level targets build a whole engine per input, which keeps caches alive across
  # inputs; a leak check after every input would cost more than the input itself. Their leaks
  # are caught by the check at exit instead, which sees everything still unreachable.
  case "$t" in scene|automation) opts+=(-detect_leaks=0) ;; esac
  if [ -n "$runs" ]; then opts+=(-runs="$runs"); else opts+=(-max_total_time="$seconds"); fi
  local log="$BUILD_DIR/fuzz-$t.log" start rc=0
  start=$(date +%s)
  # Run from the findings folder, so nothing a target writes lands in the source tree.
  local seeds="$PWD/fuzz/corpus/$t"
  (cd "$findings" && "$bin" "${opts[@]}" "$corpus" "$seeds") > "$log" 2>&1 || rc=$?
  local wall=$(( $(date +%s) - start ))
  local execs rate cov found units
  # A target that died at start prints none of these: the summary says so instead of failing.
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1 || true)
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  found=$(find "$findings" -type f | wc -l)
  units=$(find "$corpus" -type f | wc -l)
  echo "$t: ${execs:-0} executions in ${wall} s (${rate:-0} exec/s), coverage ${cov:-?} edges, corpus $units inputs, findings $found, exit $rc" \
    > "$BUILD_DIR/fuzz-$t.summary"
  # A sanitizer's report fails the run even when the target went on and exited 0.
  local report
  report=$(grep -n -m1 -E 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|^SUMMARY: [A-Za-z]*Sanitizer' "$log" || true)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ] || [ -n "$report" ]; then
    echo "== fuzz $t found something ($log${report:+, first report at line ${report%%:*}}):"
    if [ -n "$report" ]; then sed -n "$(( ${report%%:*} > 5 ? ${report%%:*} - 5 : 1 )),+60p" "$log"; else tail -n 60 "$log"; fi
    echo "$t: sanitizer report or finding: see $log" >> "$BUILD_DIR/fuzz-$t.summary"
    return 1
  fi
}

failed=0
if [ "$parallel" = 1 ]; then
  pids=()
  for t in "${targets[@]}"; do run_target "$t" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
else
  for t in "${targets[@]}"; do
    echo "== fuzz $t"
    run_target "$t" || failed=1
  done
fi
echo "== fuzz summary"
for t in "${targets[@]}"; do cat "$BUILD_DIR/fuzz-$t.summary" 2>/dev/null || echo "$t: did not run"; done
exit "$failed"
