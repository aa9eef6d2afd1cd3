#!/usr/bin/env bash
# Runs the benchmarks on a fresh build and writes bench/RESULTS.md: the start-up on 10k, 100k and
# 1M faces against the floor and a DXF library, its peak memory, the drawing before and after on
# one core, and a frame's capture.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
QUILMAR_WITH_BENCH=1 bash scripts/install-deps.sh

build=build/bench
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_BENCH=ON -DQUILMAR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quilmar quilmar_bench_model quilmar_bench_startup quilmar_bench_draw >/dev/null
bin=$root/$build/bench
quilmar=$root/$build/viewer/quilmar

source "$root/scripts/bench-lib.sh"
bench_enter_workdir

# The start-up gets two cores (it uses a second thread), the drawing one; the last ones this
# process may use, unless QUILMAR_BENCH_CPUS names them ("A,B" for the start-up, B for drawing).
allowed=($(bench_allowed_cpus))
if [ -n "${QUILMAR_BENCH_CPUS:-}" ]; then
  startup_cpus=$QUILMAR_BENCH_CPUS
else
  n=${#allowed[@]}
  startup_cpus=${allowed[$((n > 1 ? n - 2 : 0))]},${allowed[$((n - 1))]}
fi
draw_cpu=${startup_cpus##*,}
cores=$(nproc)
load=$(cut -d' ' -f1-3 /proc/loadavg)
cpu_model=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //' || echo unknown)

echo "models in $work" >&2
for n in 10000 100000 1000000; do
  mkdir -p "$work/$n"
  "$bin/quilmar_bench_model" "$n" "$work/$n"
done

startup_table=$("$bin/quilmar_bench_startup" --header)
for n in 10000 100000 1000000; do
  reps=5
  [ "$n" = 1000000 ] && reps=3
  echo "start-up, $n faces" >&2
  startup_table+=$'\n'$(taskset -c "$startup_cpus" "$bin/quilmar_bench_startup" --reps "$reps" "$work/$n")
done
big_row=$(tail -n1 <<<"$startup_table")
ratio_library=$(awk -F'|' '{gsub(/ /, "", $14); print $14}' <<<"$big_row")
ratio_floor=$(awk -F'|' '{gsub(/ /, "", $13); print $13}' <<<"$big_row")
identical=$(awk -F'|' '{print $15}' <<<"$big_row" | sed 's/^ *//; s/ *$//')
startup_met=$(awk -v r="$ratio_library" 'BEGIN { print (r <= 0.35) ? "met" : "NOT met" }')

# Peak memory of the viewer's start-up on the 1M pair; without a display it stops in glutInit.
echo "peak memory" >&2
mem_dir=$work/1000000/memory
mkdir -p "$mem_dir"
printf 'dxf_nonallaxis ../before.dxf\ndxf_allaxis ../after.dxf\ncycle 1\n' >"$mem_dir/view.conf"
peak_kb=0
for _ in 1 2; do
  # The viewer ends with status 1 there.
  kb=$(cd "$mem_dir" && { env -u DISPLAY /usr/bin/time -v "$quilmar" view.conf 2>&1 >/dev/null || true; } |
    awk -F': ' '/Maximum resident set size/ {print $2}')
  [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
done
face_size=$("$bin/quilmar_bench_startup" --face-size)
arrays=$((2 * 1000000 * face_size))
bound_kb=$(((arrays + 64 * 1024 * 1024) / 1024))
memory_met=$([ "$peak_kb" -le "$bound_kb" ] && echo met || echo "NOT met")

# A private X server for the drawing and capture.
bench_start_xvfb
gl=(env DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1)

draw_table() {
  local threads=$1
  "$bin/quilmar_bench_draw" --header draw
  for n in 10000 40000 100000; do
    passes=7
    [ "$n" = 100000 ] && passes=3
    echo "drawing, $n faces, LP_NUM_THREADS=$threads" >&2
    "${gl[@]}" LP_NUM_THREADS="$threads" taskset -c "$draw_cpu" "$bin/quilmar_bench_draw" draw "$n" "$passes" 2>/dev/null
  done
}
draw_one_core=$(draw_table 0)
draw_one_thread=$(draw_table 1)
mean_40k=$(grep '^| 40000 | \*\*mean' <<<"$draw_one_core" | awk -F'|' '{gsub(/[ *]/, "", $5); print $5}')
within=$(grep '^| 100000 | \*\*mean' <<<"$draw_one_core" | sed 's/.*\*\*\([0-9]*\)\*\* after.*/\1/')
draw_met=$(awk -v t="$mean_40k" 'BEGIN { print (t <= 83) ? "met" : "NOT met" }')
differing=$(printf '%s\n%s\n' "$draw_one_core" "$draw_one_thread" | grep -v mean | awk -F'|' '$7 ~ /^ *[0-9]+ *$/ {s += $7} END {print s + 0}')

capture_table=$("$bin/quilmar_bench_draw" --header capture)
for size in "300 300" "1920 1080"; do
  echo "capture $size" >&2
  capture_table+=$'\n'$("${gl[@]}" LP_NUM_THREADS=0 taskset -c "$draw_cpu" "$bin/quilmar_bench_draw" capture $size 2>/dev/null)
done

cat >"$root/bench/RESULTS.md" <<MD
# Benchmark results

Written by \`bash scripts/bench.sh\` (a fresh RelWithDebInfo build in build/bench, models made in a
temporary folder) on $(date -u '+%Y-%m-%d %H:%M UTC'): $cores cores ($cpu_model), load average
$load when it started. The start-up ran on CPUs $startup_cpus, the drawing and capture on CPU $draw_cpu.
Each figure is the best of several repetitions (start-up) or the median of several passes (drawing,
capture). Files live in the page cache.

## Start-up (seconds)

The five steps are the functions the viewer calls, timed one after another; "whole start-up" is
\`prepare_model\` itself, which runs the three delta steps as a pipeline of threads (each reading
the file of the one before as it is written) while the main thread converts and loads the model,
here on two cores. The floor reads every byte the start-up reads with one 4 MiB buffered scan that only
splits tokens and parses their numbers, then writes as many bytes as the start-up writes. The
library is Debian's dxflib reading the model file alone (a callback parser counting the 3DFACE
entities). The last column compares every working file with the sequence of steps and with the
plain stdio form (one \`fscanf\` per token, \`atof\`, \`fprintf\` with "%.15lf").

$startup_table

Goal on the 1M-face pair, whole start-up at most 0.35 × the library: **$ratio_library** — $startup_met
(start-up / floor $ratio_floor; working files: $identical).

## Peak memory of the start-up (1M faces)

\`/usr/bin/time -v\` on the viewer with DISPLAY unset, which stops in the window set-up right after the
model preparation: maximum resident set **$peak_kb KiB**; bound: the two face arrays
(2 × 1,000,000 × $face_size bytes) plus 64 MiB = $bound_kb KiB — $memory_met.

## Drawing, one display pass of 300 × 300 (milliseconds)

Under Xvfb with llvmpipe on one core (\`taskset -c $draw_cpu\`), \`render_frame\` plus \`glFinish\`, on a
wavy plate across the view that swings in its first bending mode. "Literal form" is every face
through \`Draw\` with its polygon-mode switches (before); "product" is the drawing of the display
callback (after). "Differing bytes" compares the two frames of each view.

LP_NUM_THREADS=0 (what llvmpipe picks on a one-core machine: rasterising on the drawing thread):

$draw_one_core

LP_NUM_THREADS=1 (one rasteriser thread sharing the core):

$draw_one_thread

Goal, 40k faces within one 83 ms tick on one core (mean over the views, LP_NUM_THREADS=0):
**$mean_40k ms** — $draw_met; about $within faces fit a tick at the 100k rate. Differing bytes over
all views: **$differing**.

## Capture of one frame (milliseconds)

\`glReadPixels\` into a fresh buffer plus \`write_bitmap\` to a file in the page cache, as a capture
tick does it; one core, LP_NUM_THREADS=0.

$capture_table
MD
echo "wrote bench/RESULTS.md" >&2
