#!/usr/bin/env bash
# Checks the committed browser-library archive against third_party/web/deps.lock: the
# archive's checksum, the checksums of the scripts it was built with, and the Emscripten
# version. With a folder, also unpacks it there (once per archive).
#   check-deps.sh [FOLDER]   check (and unpack)
#   check-deps.sh --write    record the archive that deps.sh has just made
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/web/env.sh
emver=$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null || echo none)

if [ "${1:-}" = "--write" ]; then
  {
    echo "# Written by scripts/web/deps.sh; checked by scripts/web/check-deps.sh."
    echo "emscripten $emver"
    for f in "${ZV_WEB_DEPS_INPUTS[@]}"; do echo "input $(sha256sum "$f" | cut -d' ' -f1) $f"; done
    echo "archive $(sha256sum "$ZV_WEB_DEPS_ARCHIVE" | cut -d' ' -f1) $(stat -c %s "$ZV_WEB_DEPS_ARCHIVE")"
  } > "$ZV_WEB_DEPS_LOCK"
  exit 0
fi

fail() { echo "check-deps: $*" >&2; exit 1; }
[ -f "$ZV_WEB_DEPS_LOCK" ] || fail "$ZV_WEB_DEPS_LOCK is missing: run scripts/web/deps.sh"
[ -f "$ZV_WEB_DEPS_ARCHIVE" ] || fail "$ZV_WEB_DEPS_ARCHIVE is missing: run scripts/web/deps.sh"
want_em=$(awk '$1 == "emscripten" {print $2}' "$ZV_WEB_DEPS_LOCK")
[ "$want_em" = "$emver" ] ||
  fail "the archive was built with Emscripten $want_em, this machine has $emver: run scripts/web/deps.sh"
for f in "${ZV_WEB_DEPS_INPUTS[@]}"; do
  want=$(awk -v f="$f" '$1 == "input" && $3 == f {print $2}' "$ZV_WEB_DEPS_LOCK")
  [ "$want" = "$(sha256sum "$f" | cut -d' ' -f1)" ] ||
    fail "$f changed since the archive was built: run scripts/web/deps.sh and commit third_party/web"
done
sum=$(awk '$1 == "archive" {print $2}' "$ZV_WEB_DEPS_LOCK")
[ "$sum" = "$(sha256sum "$ZV_WEB_DEPS_ARCHIVE" | cut -d' ' -f1)" ] ||
  fail "$ZV_WEB_DEPS_ARCHIVE does not match its recorded checksum"
echo "check-deps: archive ${sum:0:12} matches its lock"

if [ -n "${1:-}" ]; then
  dest=$1
  if [ "$(cat "$dest/.archive" 2>/dev/null)" != "$sum" ]; then
    rm -rf "$dest" && mkdir -p "$dest"
    tar -C "$dest" -xJf "$ZV_WEB_DEPS_ARCHIVE"
    # The archive names its own folder by a placeholder in CMake and pkg-config files.
    grep -rlZ '@ZV_WEB_PREFIX@' "$dest" | xargs -0 -r sed -i "s|@ZV_WEB_PREFIX@|$(cd "$dest" && pwd)|g"
    echo "$sum" > "$dest/.archive"
  fi
fi
