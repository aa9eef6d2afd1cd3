#!/usr/bin/env bash
# Runs the history benchmark on a fresh build and writes bench/STATES.md: a 100-state history of
# a 100k-face plate in the report look against one report frame of a single state, and the
# process's peak memory with 2 and with 100 states.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source "$root/scripts/bench-lib.sh"
bench_build bench-states quilmar_bench_states
bench_enter_workdir
bench_start_xvfb
cpus=$(bench_last_four_cpus)

table="| faces | states | frame | single-state report ms | history ms | history / single |"$'\n'"|---:|---:|---|---:|---:|---:|"
memory="| states | peak resident MiB |"$'\n'"|---:|---:|"
for states in 2 100; do
  for size in "300 300" "1280 720"; do
    echo "history, 100000 faces, $states states, $size" >&2
    row=$( { DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=4 taskset -c "$cpus" \
      /usr/bin/time -f "peak %M" "$bench" 100000 "$states" $size 25 2>&1 >&3 | grep '^peak' >&4; } 3>&1 4>peak.txt)
    table+=$'\n'$row
  done
  memory+=$'\n'"| $states | $(awk '{ printf "%.0f", $2 / 1024 }' peak.txt) |"
done
worst=$(tail -n +3 <<<"$table" | awk -F'|' '{gsub(/ /, "", $7); if ($7 > w) w = $7} END {print w}')
met=$(awk -v w="$worst" 'BEGIN { print (w <= 1.5) ? "met" : "NOT met" }')

cat >"$root/bench/STATES.md" <<EOT
# A history in the report look against a single state

Written by \`bash scripts/bench-states.sh\` on $(date -u +%Y-%m-%d) ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),
$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; runs on CPUs $cpus, 4 llvmpipe threads).

One process, one GLUT window under Xvfb with Mesa llvmpipe: the wavy plate of 100k faces, first
swinging as a single state (\`render_report_frame\`), then played as a history from a states file
(each frame interpolated between two neighbouring states, uploaded, and drawn the same way). Each
figure is the median of 25 frames, each timed until glFinish returns.

$table

The goal, a history frame at most 1.5 times a single state's: **$met** (largest ratio $worst).

Peak resident memory of the whole process (llvmpipe and the GL buffers included); a state of
100k faces is 4.8 MB (100000 x 4 corners x 3 floats), so 98 more states add 449 MiB:

$memory

The states are held in memory whole, once, as the file has them; nothing streams from the file.
EOT
echo "wrote bench/STATES.md" >&2
