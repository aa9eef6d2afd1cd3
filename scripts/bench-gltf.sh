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

# First frame (ms after the page's start) and frames per second: requestAnimationFrame counted
# over 4 s of real time after the first frame, at a canvas of SIZE (the window's size). Chromium
# is ended as soon as the page has said it, by its own process.
page_figures() {
  local page=$1 size=$2 profile log pid flags
  profile=$(mktemp -d "$work/profile.XXXXXX")
  log=$profile.log
  flags=(--headless --disable-gpu --use-gl=swiftshader --enable-unsafe-swiftshader
    --disable-background-networking --disable-component-update --no-first-run
    --user-data-dir="$profile" --enable-logging=stderr --v=0 --window-size="$size")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  : >"$log"
  chromium "${flags[@]}" "file://$page#seconds=4" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q 'quilmar page: ' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -m1 -o 'quilmar page: [^"]*' "$log" |
    sed 's/quilmar page: first frame \([0-9]*\) ms, \([0-9.]*\) frames per second.*/\1 ms, \2 fps/' || echo "no figure"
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
  for faces in 10000 50000 100000; do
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
  # A closed solid of as many faces: a torus of 316 x 316 quads, which the page draws by its
  # outer side only.
  mkdir -p torus && cd torus
  /usr/bin/python3 - <<'PY'
import math
n = 316
def corner(i, j, swell):
    a, b = 2 * math.pi * (i % n) / n, 2 * math.pi * (j % n) / n
    r = 1 + swell * math.sin(3 * a)
    return ((3 + r * math.cos(b)) * math.cos(a), (3 + r * math.cos(b)) * math.sin(a), r * math.sin(b))
for name, swell in (("before.dxf", 0.0), ("after.dxf", 0.05)):
    out = ["0", "SECTION", "2", "ENTITIES"]
    for i in range(n):
        for j in range(n):
            out += ["0", "3DFACE"]
            for c, (di, dj) in enumerate(((0, 0), (1, 0), (1, 1), (0, 1))):
                for axis, value in enumerate(corner(i + di, j + dj, swell)):
                    out += [str(10 * (axis + 1) + c), "%.9g" % value]
    out += ["0", "ENDSEC", "0", "EOF"]
    open(name, "w").write("\n".join(out) + "\n")
PY
  printf 'dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 2\nlook report\ndeltap automatic\ntitle "Torus"\n' >s.conf
  "$viewer" --export x.html s.conf >/dev/null 2>&1
  cd ..
  echo
  echo "## The page in headless chromium (SwiftShader, CPUs $(echo ${allowed[*]} | tr ' ' ,))"
  echo
  echo "Three interleaved rounds; each cell: first frame, frames per second (requestAnimationFrame"
  echo "over 4 s); the canvas is the window's size; load average at each round's start. The vault is"
  echo "an open surface (both sides drawn), the torus (99856 faces) a closed one (its outer side only)."
  echo
  rows=("10000 800,600" "50000 800,600" "100000 800,600" "100000 400,300" "torus 800,600")
  header="| round | load"
  for row in "${rows[@]}"; do header="$header | ${row%% *} faces, ${row##* }"; done
  header=${header/torus faces/torus of 99856 faces}
  echo "${header//,600/x600} |" | sed 's/,300/x300/'
  echo "|---|---|---|---|---|---|---|"
  for round in 1 2 3; do
    line="| $round | $(cut -d' ' -f1 /proc/loadavg)"
    for row in "${rows[@]}"; do
      read -r faces size <<<"$row"
      folder=m$faces
      [ "$faces" = torus ] && folder=torus
      line="$line | $(page_figures "$work/$folder/x.html" "$size")"
    done
    echo "$line |"
  done
} >"$root/bench/GLTF.md"
cat "$root/bench/GLTF.md"
