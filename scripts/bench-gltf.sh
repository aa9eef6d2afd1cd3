#!/usr/bin/env bash
# The glTF export's size and speed, written to bench/GLTF.md: the writer against a copy of the
# corners (its floor) on a 100k-face grid; quilmar --export of the benchmark vault at 10k and 100k
# faces on one CPU; the page's first frame and frame rate in headless chromium (SwiftShader),
# beside the same page at 10k faces.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/bench-gltf
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_BENCH=ON -DQUILMAR_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target quilmar quilmar_bench_gltf quilmar_bench_model >/dev/null
viewer=$root/$build/viewer/quilmar

source "$root/scripts/bench-lib.sh"
bench_enter_workdir
allowed=($(bench_allowed_cpus))
one=${allowed[-1]}

# Seconds of wall time of a command.
seconds() {
  local start=${EPOCHREALTIME/,/.}
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="${EPOCHREALTIME/,/.}" 'BEGIN { printf "%.2f", b - a }'
}

# First frame (ms after the page's start) and frames per second over 60 frames, in real time.
page_figures() {
  local page=$1 flags=(--headless --disable-gpu --use-gl=swiftshader --enable-unsafe-swiftshader
    --disable-background-networking --disable-component-update --no-first-run
    --user-data-dir="$work/profile" --enable-logging=stderr --v=0 --window-size=800,600)
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  timeout 120 chromium "${flags[@]}" "file://$page#frames=60" 2>&1 | grep -m1 -o 'quilmar page: [^"]*' |
    sed 's/quilmar page: first frame \([0-9]*\) ms, \([0-9.]*\) frames per second.*/\1 | \2/' || true
}

{
  echo "# glTF export: size and speed"
  echo
  echo "Written by \`bash scripts/bench-gltf.sh\` on $(date -u +%Y-%m-%d), $(nproc) CPUs, load average" \
       "$(cut -d' ' -f1-3 /proc/loadavg) at the start."
  echo
  echo "## The writer on a 100k-face grid, one CPU"
  echo
  echo '```'
  taskset -c "$one" "$root/$build/bench/quilmar_bench_gltf" 100000
  echo '```'
  echo
  echo "## quilmar --export, one CPU (reading the DXF pair included)"
  echo
  echo "| faces | .glb s | .glb bytes | bytes per face | .html s | .html bytes |"
  echo "|---|---|---|---|---|---|"
  for faces in 10000 100000; do
    mkdir -p "m$faces" && cd "m$faces"
    "$root/$build/bench/quilmar_bench_model" "$faces" . >/dev/null
    printf 'dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 2\nlook report\ndeltap automatic\ntitle "Vault, %s faces"\n' \
      "$faces" >s.conf
    glb_s=$(seconds taskset -c "$one" "$viewer" --export x.glb s.conf)
    html_s=$(seconds taskset -c "$one" "$viewer" --export x.html s.conf)
    glb_bytes=$(stat -c %s x.glb)
    echo "| $faces | $glb_s | $glb_bytes | $(awk -v b="$glb_bytes" -v f="$faces" 'BEGIN { printf "%.1f", b / f }') |" \
         "$html_s | $(stat -c %s x.html) |"
    cd ..
  done
  echo
  echo "## The page in headless chromium (SwiftShader, 800x600, all CPUs)"
  echo
  echo "| faces | first frame ms | frames per second |"
  echo "|---|---|---|"
  for faces in 10000 100000; do
    echo "| $faces | $(page_figures "$work/m$faces/x.html") |"
  done
} >"$root/bench/GLTF.md"
cat "$root/bench/GLTF.md"
