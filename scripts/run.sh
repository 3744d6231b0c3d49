#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zivrel. Extra arguments go to the app.
# On a machine without a display the app runs headless and says where its pictures went.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
bash scripts/build.sh > "$BUILD_DIR.build.log" 2>&1 || { tail -50 "$BUILD_DIR.build.log"; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running headless."
  exec "$BUILD_DIR/bin/zivrel" --headless --tour "$@"
fi
exec "$BUILD_DIR/bin/zivrel" "$@"
