#!/usr/bin/env bash
# Installs every Debian package Zivrel needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache python3
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libglm-dev libstb-dev libtinygltf-dev libcpp-httplib-dev
  libsdl2-dev libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0 mesa-utils
  libfreetype-dev libfribidi-dev fonts-dejavu-core
  libcurl4-openssl-dev libzip-dev zlib1g-dev libvorbis-dev libogg-dev
  libopencv-dev
  libcairo2-dev
  desktop-base
  espeak-ng sox
  xdg-utils curl ca-certificates
  libssl-dev openssl
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
