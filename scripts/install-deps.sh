#!/usr/bin/env bash
# Installs the Debian packages quilmar needs to build, test and run, when any is missing.
# A package manager at work (another apt-get, an unattended upgrade) is waited for, up to
# $QUILMAR_DEPS_LOCK_WAIT seconds (default 600).
set -euo pipefail

packages=(
  build-essential cmake g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libepoxy-dev libfreetype-dev fonts-dejavu-core pkg-config
  libharfbuzz-dev libfontconfig-dev fonts-noto-cjk
  libegl1 libegl-mesa0 libegl-dev
  xvfb xdotool x11-utils imagemagick parallel
  python3 python3-ezdxf python3-pytest ffmpeg python3-pip python3-setuptools python3-wheel python3-venv
  python3-numpy python3-meshio python3-netcdf4 python3-h5py calculix-ccx gmsh
  valgrind time locales man-db groff-base dpkg-dev bash-completion debootstrap
  libjs-three chromium
)
# npm installs the glTF validator for the tests; a Node.js from elsewhere brings its own npm,
# which Debian's npm package would conflict with.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
if [ "${QUILMAR_WITH_BENCH:-0}" = 1 ]; then
  packages+=(libdxflib-dev)
fi

lock_wait=${QUILMAR_DEPS_LOCK_WAIT:-600}
[[ $lock_wait =~ ^[0-9]+$ ]] || { echo "install-deps: QUILMAR_DEPS_LOCK_WAIT must be a whole number of seconds" >&2; exit 1; }
# What dpkg and apt lock, with POSIX record locks, while they work.
package_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)

# The process that holds a POSIX lock on file, as /proc/locks names it (device major:minor:inode;
# lines of waiters carry "->"), or nothing.
lock_holder() {
  local id dev inode
  id=$(stat -c '%D %i' -- "$1" 2>/dev/null) || return 0
  dev=$((0x${id% *})) inode=${id#* }
  awk -v key="$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$inode")" \
    '$2 != "->" && $6 == key { print $5; exit }' /proc/locks 2>/dev/null
}

# Waits until no package manager holds its locks; a half-done install also leaves the package
# status half-written, so this comes before looking at what is installed.
wait_for_package_manager() {
  local started=$SECONDS lock pid said=""
  while :; do
    pid=""
    for lock in "${package_locks[@]}"; do
      pid=$(lock_holder "$lock")
      [ -n "$pid" ] && break
    done
    [ -z "$pid" ] && return 0
    if [ $((SECONDS - started)) -ge "$lock_wait" ]; then
      echo "install-deps: $lock is still held by process $pid after $lock_wait seconds; try again when it has finished" >&2
      exit 1
    fi
    if [ "$said" != "$pid" ]; then
      echo "install-deps: waiting for the package manager: $lock is held by process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo unknown)); waiting up to $lock_wait seconds" >&2
      said=$pid
    fi
    sleep 1
  done
}

wait_for_package_manager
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
  # apt-get waits for the locks itself too, should another manager start after the check.
  apt=("${as_root[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_wait")
  "${apt[@]}" update -qq
  wait_for_package_manager
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, for the tests that show the readers ignore the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi
