#!/usr/bin/env bash
# The browser build's tests: the wasm subset under node (the browser backends and a part of the
# engine's and the app's own tests), then the end-to-end test in headless Chromium with a fake
# camera showing card 3 on a desk. Pictures of each step go to build-web/e2e/.
#   WEB_TEST_ONLY=node|browser  one half only
set -euo pipefail
cd "$(dirname "$0")/../.."
WEB="${WEB_BUILD_DIR:-build-web}"
NATIVE="${BUILD_DIR:-build}"
bash scripts/web/build.sh
cmake --build "$NATIVE" -j "${JOBS:-$(nproc)}" --target zivrel-track > /dev/null

if [ "${WEB_TEST_ONLY:-node}" != "browser" ]; then
  echo "== wasm tests under node"
  # The subset: tests/web/CMakeLists.txt lists the files; all of their tests run.
  (cd "$WEB/app" && node bin/zv_web_tests.js --gtest_brief=1)
fi

if [ "${WEB_TEST_ONLY:-browser}" != "node" ]; then
  echo "== end to end in headless Chromium"
  if [ ! -d tests/browser/node_modules/puppeteer-core ] ||
     [ tests/browser/package-lock.json -nt tests/browser/node_modules/.package-lock.json ]; then
    (cd tests/browser && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund > /dev/null)
  fi
  out="$WEB/e2e"
  mkdir -p "$out"
  # The fake camera: the virtual camera's frames of card 3 lying on the desk (the Hebrew deck,
  # edition 2, since the test plays in Hebrew).
  "$NATIVE/bin/zivrel-track" --show target2_03 --max-frames 30 --y4m "$out/card3.y4m" virtual > /dev/null
  node tests/browser/e2e.mjs "$WEB/page" "$out/card3.y4m" "$out"
fi
