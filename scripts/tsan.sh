#!/usr/bin/env bash
# ThreadSanitizer build (build-tsan) and a run of the tests that start threads, or of the
# tests a ctest -R pattern names:  scripts/tsan.sh ['Download|Home']
# A report fails its test (exit code 66). docs/reliability.md says what it was run on.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=build-tsan ZIVREL_SANITIZE=thread ZIVREL_BENCH=OFF
# The content (packs, deck) of a normal build is used when there is one.
if [ -z "${ZIVREL_GENERATED_ASSETS:-}" ] && [ -d build/assets/packs ]; then
  export ZIVREL_GENERATED_ASSETS="$PWD/build/assets"
fi
bash scripts/build.sh
source scripts/tsan-env.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
pattern="${1:-Download|NetFault|Reachab|DesktopOpen|Share|Startup|Home|KillTest|Soak|Audio|Mixer|Sound|Fence|WindowThreads|Terminal|CommandLine}"
ctest --test-dir build-tsan -R "$pattern" --output-on-failure -j "${JOBS:-4}" --timeout 1500
