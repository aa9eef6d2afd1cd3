#!/usr/bin/env bash
# Installs the Debian packages quilmar needs to build, test and run, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libepoxy-dev libfreetype-dev fonts-dejavu-core pkg-config
  xvfb xdotool x11-utils imagemagick
  python3 python3-ezdxf python3-pytest ffmpeg
  valgrind time locales man-db groff-base dpkg-dev
)
if [ "${QUILMAR_WITH_BENCH:-0}" = 1 ]; then
  packages+=(libdxflib-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, for the tests that show the readers ignore the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi
