#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zivrel. Extra arguments go to the app.
# ./scripts/run.sh --web [PORT] builds the browser version and serves it on 127.0.0.1.
# On a machine without a display the app runs headless and says where its pictures went.
set -euo pipefail
cd "$(dirname "$0")/.."
# --web: the browser build instead, served on this machine (scripts/web/).
if [ "${1:-}" = "--web" ]; then
  shift
  bash scripts/web/build.sh
  exec bash scripts/web/serve.sh "$@"
fi
BUILD_DIR="${BUILD_DIR:-build}"
LOG="$BUILD_DIR.build.log"

# The build's own output goes to the log; the terminal gets one line of progress. A first build
# (packages, then about 250 steps) takes a few minutes, later ones seconds.
echo "Zivrel: checking packages and building (details in $LOG)..."
progress() {
  local last=-1 line done total pct
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$LOG"
    case "$line" in
      install-deps:*) echo "  $line" ;;
      \[*/*\]*)
        done=${line#[}; done=${done%%/*}; total=${line#*/}; total=${total%%]*}
        [[ "$done" =~ ^[0-9]+$ && "$total" =~ ^[0-9]+$ && "$done" -gt 0 ]] || continue
        pct=$((done * 100 / total))
        if [ -t 1 ]; then
          printf '\r  building: %3d%% (%d of %d steps)' "$pct" "$done" "$total"
        elif [ $((pct / 10)) -ne "$last" ]; then
          last=$((pct / 10)); echo "  building: $pct% ($done of $total steps)"
        fi ;;
    esac
  done
  if [ -t 1 ]; then printf '\n'; fi
}
: > "$LOG"
if ! bash scripts/build.sh 2>&1 | progress; then
  echo "The build failed; the end of $LOG:"
  tail -50 "$LOG"
  exit 1
fi
echo "  built: $BUILD_DIR/bin/zivrel"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running headless."
  # The arguments are for the app on a display; the tour keeps to folders of its own.
  [ $# -eq 0 ] || echo "(The tour runs without the arguments given: $*)"
  exec "$BUILD_DIR/bin/zivrel" --headless --tour
fi
echo "Starting Zivrel..."
exec "$BUILD_DIR/bin/zivrel" "$@"
