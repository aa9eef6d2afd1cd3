#!/usr/bin/env bash
# Runs the report look's frame benchmark against its floor on a fresh build and writes
# bench/REPORT.md: 10k, 100k and 1M faces, 300x300 and 1920x1080, on 1 and 4 llvmpipe threads.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/bench-report
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_BENCH=ON -DQUILMAR_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target quilmar_bench_report >/dev/null
bench=$root/$build/bench/quilmar_bench_report

source "$root/scripts/bench-lib.sh"
bench_enter_workdir
bench_start_xvfb

# Four CPUs for everything, the last ones this process may use.
allowed=($(bench_allowed_cpus))
n=${#allowed[@]}
cpus=$(IFS=,; echo "${allowed[*]:$((n > 4 ? n - 4 : 0))}")

table=$("$bench" --header)
for faces in 10000 100000 1000000; do
  frames=9
  [ "$faces" = 1000000 ] && frames=5
  for size in "300 300" "1920 1080"; do
    for threads in 1 4; do
      echo "report look, $faces faces, $size, $threads threads" >&2
      table+=$'\n'$(DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=$threads taskset -c "$cpus" \
        "$bench" "$faces" $size "$frames" 2>/dev/null)
    done
  done
done
worst=$(tail -n +3 <<<"$table" | awk -F'|' '{gsub(/ /, "", $7); if ($7 > w) w = $7} END {print w}')
met=$(awk -v w="$worst" 'BEGIN { print (w <= 1.5) ? "met" : "NOT met" }')

cat >"$root/bench/REPORT.md" <<EOT
# The report look's frame time against its floor

Written by \`bash scripts/bench-report.sh\` on $(date -u +%Y-%m-%d) ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),
$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; runs on CPUs $cpus).

One process, one GLUT window under Xvfb with Mesa llvmpipe (LIBGL_ALWAYS_SOFTWARE=1), the
llvmpipe threads set by LP_NUM_THREADS. Both draw the same wavy plate, swinging, into an
offscreen frame of the size given, and each figure is the median of the frames, each timed until
glFinish returns:

- floor: a minimal program, one vertex buffer of corners and displacements, a vertex shader
  computing corner minus displacement times factor, the faces filled (two triangles each) and
  outlined (four lines each) in one colour;
- report: the report look's frame as a display pass draws it (\`render_report_frame\`): the faces
  shaded by their normals and coloured by displacement with anti-aliased edges in one pass, the
  smoothing pass, title, colour bar, label and axis triad.

$table

The goal, at most 1.5 times the floor in every row: **$met** (largest ratio $worst).
EOT
echo "wrote bench/REPORT.md" >&2
