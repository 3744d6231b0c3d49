#!/usr/bin/env bash
# Builds Zivrel for the browser into build-web/page/: zivrel.html, zivrel.js, zivrel.wasm and
# zivrel.data (the assets), the language packs in packs/ (fetched like from a pack server),
# and bench.html. The content (packs, card deck) is made by the native build's tools, and the
# libraries come from the committed archive, checked against its lock.
#   WEB_BUILD_DIR  (default build-web)   BUILD_DIR  the native build (default build)
#   JOBS           parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
WEB="${WEB_BUILD_DIR:-build-web}"
NATIVE="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
bash scripts/web/toolchain.sh
source scripts/web/env.sh

# The generated content, from the native tools (the whole native build when there is none).
if [ ! -f "$NATIVE/build.ninja" ]; then
  BUILD_DIR="$NATIVE" JOBS="$JOBS" bash scripts/build.sh
else
  cmake --build "$NATIVE" -j "$JOBS" --target zivrel_packs zivrel_deck_assets
fi

bash scripts/web/check-deps.sh "$WEB/deps"

args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DZIVREL_WEB_DEPS="$ROOT/$WEB/deps"
  -DZIVREL_GENERATED_ASSETS="$ROOT/$NATIVE/assets" "-DCMAKE_CROSSCOMPILING_EMULATOR=$ZV_WEB_NODE_EMULATOR")
if [ "${CI:-}" = "true" ]; then args+=(-DZIVREL_WERROR=ON); fi
if command -v ccache > /dev/null; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$WEB"
emcmake cmake -S . -B "$WEB/app" "${args[@]}" > "$WEB/configure.log" 2>&1 || {
  cat "$WEB/configure.log"; exit 1; }
cmake --build "$WEB/app" -j "$JOBS"

page="$WEB/page"
mkdir -p "$page/packs"
for f in zivrel.html zivrel.js zivrel.wasm zivrel.data bench.html bench.js bench.wasm bench.data; do
  [ -f "$WEB/app/bin/$f" ] && cp -f "$WEB/app/bin/$f" "$page/"
done
for p in "$NATIVE"/assets/packs/*_audio.0; do
  case "$(basename "$p")" in music_audio.0) ;; *) cp -f "$p" "$page/packs/" ;; esac
done
echo "web: the page is in $page (scripts/web/serve.sh serves it)"
