#!/usr/bin/env bash
# The glTF export's size and speed, written to bench/GLTF.md: the writer against a copy of the
# corners (its floor) on a 100k-face grid; quilmar --export of the benchmark vault at 10k and 100k
# faces on one CPU; the page's first frame and frame rate in headless chromium at 10k to 100k
# faces, by software renderer (SwiftShader, llvmpipe) and set of CPUs.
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

# The two software renderers of Debian's chromium headless: SwiftShader (its default) and Mesa's
# llvmpipe through ANGLE's GL-on-EGL back end (multi-threaded; the GPU block list must be ignored).
declare -A renderer_flags=(
  [SwiftShader]="--disable-gpu --use-gl=swiftshader --enable-unsafe-swiftshader"
  [llvmpipe]="--use-gl=angle --use-angle=gl-egl --ignore-gpu-blocklist"
)

# Starts chromium on a page with the flags of RENDERER on CPUS and prints the first console line
# starting with PREFIX; chromium is ended as soon as the page has said it, by its own process.
page_line() {
  local renderer=$1 cpus=$2 size=$3 url=$4 prefix=$5 profile log pid flags
  profile=$(mktemp -d "$work/profile.XXXXXX")
  log=$profile.log
  read -ra flags <<<"${renderer_flags[$renderer]}"
  flags+=(--headless --disable-background-networking --disable-component-update --no-first-run
    --user-data-dir="$profile" --enable-logging=stderr --v=0 --window-size="$size")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  : >"$log"
  taskset -c "$cpus" chromium "${flags[@]}" "$url" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q "$prefix" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -m1 -o "$prefix[^\"]*" "$log" || true
}

# First frame (ms after the page's start) and frames per second: requestAnimationFrame counted
# over 4 s of real time after the first frame, at a canvas of SIZE (the window's size).
page_figures() {
  local line
  line=$(page_line "$1" "$2" "$3" "file://$4#seconds=4" 'quilmar page: ')
  [ -n "$line" ] || { echo "no figure"; return; }
  sed 's/quilmar page: first frame \([0-9]*\) ms, \([0-9.]*\) frames per second.*/\1 ms, \2 fps/' <<<"$line"
}

# What WebGL reports as its renderer under RENDERER's flags, so each row says what drew it.
cat >"$work/renderer.html" <<'HTML'
<canvas></canvas><script>
const gl = document.querySelector("canvas").getContext("webgl");
const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
console.log("renderer: " + (gl ? gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) : "no WebGL"));
</script>
HTML
renderer_name() {
  page_line "$1" "$2" 64,64 "file://$work/renderer.html" 'renderer: ' | sed 's/^renderer: //; s/|/\\|/g'
}

# The CPU sets the page runs on: the script's own, and any more given (QUILMAR_PAGE_CPUS="4-11").
page_cpus=("$(echo ${allowed[*]} | tr ' ' ,)")
for extra in ${QUILMAR_PAGE_CPUS:-}; do page_cpus+=("$extra"); done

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
  echo "## The page in headless chromium, by renderer and CPUs"
  echo
  echo "Three interleaved rounds; each cell: first frame, frames per second (requestAnimationFrame"
  echo "over 4 s) at a canvas of 800x600 (the window's size); load average at each row's start. The"
  echo "vault is an open surface (both sides drawn), the torus (99856 faces) a closed one (its outer"
  echo "side only). The renderer is the one WebGL named under the same flags and CPUs:"
  echo
  for renderer in SwiftShader llvmpipe; do
    for cpus in "${page_cpus[@]}"; do
      echo "- $renderer on CPUs $cpus: \`${renderer_flags[$renderer]}\` gives \"$(renderer_name "$renderer" "$cpus")\""
    done
  done
  echo
  echo "| round | renderer | CPUs | load | 10000 faces | 50000 faces | 100000 faces | torus of 99856 faces |"
  echo "|---|---|---|---|---|---|---|---|"
  for round in 1 2 3; do
    for renderer in SwiftShader llvmpipe; do
      for cpus in "${page_cpus[@]}"; do
        line="| $round | $renderer | $cpus | $(cut -d' ' -f1 /proc/loadavg)"
        for folder in m10000 m50000 m100000 torus; do
          line="$line | $(page_figures "$renderer" "$cpus" 800,600 "$work/$folder/x.html")"
        done
        echo "$line |"
      done
    done
  done
} >"$root/bench/GLTF.md"
cat "$root/bench/GLTF.md"
