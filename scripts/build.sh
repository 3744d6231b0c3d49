#!/usr/bin/env bash
# Configures and builds Zivrel. Used by run.sh, test.sh and CI.
#   BUILD_DIR    build folder (default: build)
#   ZIVREL_SANITIZE=1  AddressSanitizer + UndefinedBehaviorSanitizer build
#   ZIVREL_SANITIZE=thread  ThreadSanitizer build (docs/reliability.md says how it is run)
#   CI=true      warnings are errors
#   ZIVREL_BENCH=OFF   leave the benchmarks out
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"

bash scripts/install-deps.sh

args=(-G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
case "${ZIVREL_SANITIZE:-0}" in
  1) args+=(-DZIVREL_SANITIZE=ON) ;;
  thread) args+=(-DZIVREL_SANITIZE=thread) ;;
esac
if [ "${CI:-}" = "true" ]; then
  # Line tables are all a CI failure needs (backtraces name file and line); full debug info
  # costs a third of the compile time.
  # Under the sanitizers -O1 compiles a quarter faster and the tests, mostly waiting on the
  # GL driver and the simulated clock, hardly notice.
  opt=-O2
  if [ "${ZIVREL_SANITIZE:-0}" != "0" ]; then opt=-O1; fi
  args+=(-DZIVREL_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG"
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG")
fi
if [ -n "${ZIVREL_BENCH:-}" ]; then args+=(-DZIVREL_BENCH="$ZIVREL_BENCH"); fi
if [ -n "${ZIVREL_GENERATED_ASSETS:-}" ]; then args+=(-DZIVREL_GENERATED_ASSETS="$ZIVREL_GENERATED_ASSETS"); fi
if command -v ccache > /dev/null; then args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$BUILD_DIR" "${args[@]}" > "$BUILD_DIR.configure.log" 2>&1 || {
  cat "$BUILD_DIR.configure.log"; exit 1; }
# The content tools run during the build, under ThreadSanitizer too.
if [ "${ZIVREL_SANITIZE:-0}" = "thread" ]; then source scripts/tsan-env.sh; fi
cmake --build "$BUILD_DIR" -j "$JOBS"
