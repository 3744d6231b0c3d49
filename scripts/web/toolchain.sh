#!/usr/bin/env bash
# Installs the browser build's toolchain from Debian: Emscripten (with its clang, binaryen and
# node), Chromium for the browser tests, and what the dependency build needs.
# With --sources it also enables Debian's source packages (a deb-src entry for the suite the
# machine already uses), which only rebuilding the dependency archive needs.
set -euo pipefail
PACKAGES=(emscripten binaryen nodejs npm chromium meson ninja-build cmake pkg-config
  dpkg-dev xz-utils)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ "${1:-}" = "--sources" ]; then
  list=/etc/apt/sources.list.d/zivrel-deb-src.sources
  if [ ! -f "$list" ]; then
    # The same mirror and suite as the machine's own binary packages, for source packages.
    uri=$(grep -h -m1 '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | awk '{print $2}' || true)
    if [ -z "$uri" ]; then
      uri=$(grep -h -m1 -E '^deb [a-z]+://' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' || true)
    fi
    [ -n "$uri" ] || { echo "toolchain: cannot find the machine's Debian mirror" >&2; exit 1; }
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" "$suite" | $SUDO tee "$list" > /dev/null
    $SUDO apt-get update -qq
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine may carry a newer node than Debian's; keep it.
if command -v node > /dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  echo "toolchain: installing ${missing[*]}"
  for try in 1 2 3 4 5; do
    if $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then break; fi
    [ "$try" = 5 ] && exit 1
    $SUDO apt-get update -qq || true; sleep 20  # another apt may hold the lock
  done
fi
