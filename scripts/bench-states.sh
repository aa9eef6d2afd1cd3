#!/usr/bin/env bash
# Runs the history benchmark on a fresh build and writes bench/STATES.md: a 100-state history of
# a 100k-face plate in the report look, held in memory and streamed from its file, against one
# report frame of a single state, in interleaved rounds; and each process's peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source "$root/scripts/bench-lib.sh"
bench_build bench-states quilmar_bench_states
bench_enter_workdir
bench_start_xvfb
cpus=$(bench_last_four_cpus)
threads=$(tr ',' '\n' <<<"$cpus" | wc -l)
faces=100000 states=100 frames=25 rounds=${QUILMAR_BENCH_ROUNDS:-5}
load=$(cut -d' ' -f1-3 /proc/loadavg)

# One process: "MODE WxH MS FACEBYTES" on standard output, its peak resident kB in peak.txt.
run() {
  DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=$threads taskset -c "$cpus" \
    /usr/bin/time -o peak.txt -f "%M" "$bench" "$faces" "$states" "$1" "$2" "$frames" "$3" history.states
}

: >runs.txt
for round in $(seq "$rounds"); do
  for size in "300 300" "1280 720"; do
    for mode in single held streamed; do
      echo "round $round, $size, $mode" >&2
      # shellcheck disable=SC2086
      line=$(run $size "$mode")
      echo "$round $line $(cat peak.txt)" >>runs.txt
    done
  done
done
state_bytes=$(stat -c %s history.states)
rm -f history.states

# Per round and frame size the two ratios; the medians of the rounds below them.
frames_table=$(awk '
  { ms[$1, $3, $2] = $4; sizes[$3] = 1; rounds[$1] = 1 }
  END {
    print "| round | frame | single ms | held ms | streamed ms | held / single | streamed / single |"
    print "|---:|---|---:|---:|---:|---:|---:|"
    for (r in rounds) for (z in sizes) {
      s = ms[r, z, "single"]; h = ms[r, z, "held"]; t = ms[r, z, "streamed"]
      printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r, z, s, h, t, h / s, t / s
    }
  }' runs.txt | { read -r head; read -r rule; echo "$head"; echo "$rule"; sort -t'|' -k2,2n -k3,3; })
worst=$(tail -n +3 <<<"$frames_table" | awk -F'|' '{ for (k = 7; k <= 8; k++) { v = $k + 0; if (v > w) w = v } } END { print w }')
# The median of the rounds' ratios per frame size and kind of history decides.
medians=$(tail -n +3 <<<"$frames_table" | awk -F'|' '
  { gsub(/ /, "", $3); n[$3]++; h[$3, n[$3]] = $7 + 0; t[$3, n[$3]] = $8 + 0 }
  function median(a, z, m,    i, j, v, x) {
    for (i = 1; i <= m; i++) v[i] = a[z, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
    return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
  }
  END { for (z in n) printf "| %s | %.2f | %.2f |\n", z, median(h, z, n[z]), median(t, z, n[z]) }' | sort)
largest_median=$(awk -F'|' '{ for (k = 3; k <= 4; k++) { v = $k + 0; if (v > w) w = v } } END { print w }' <<<"$medians")
met=$(awk -v w="$largest_median" 'BEGIN { print (w <= 1.5) ? "met" : "NOT met" }')

# The largest peak of each kind of process over the rounds and sizes, in MiB.
read -r single held streamed face_bytes < <(awk '
  { if ($6 > p[$2]) p[$2] = $6; f = $5 }
  END { printf "%.0f %.0f %.0f %s\n", p["single"] / 1024, p["held"] / 1024, p["streamed"] / 1024, f }' runs.txt)
mib() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1048576 }'; }
faces_mib=$(mib "$face_bytes")
states_mib=$(mib "$state_bytes")
held_allowed=$((single + states_mib + 64))
streamed_allowed=$((single + 64))
absolute=$((faces_mib + states_mib + 64))
verdict() { [ "$1" -le "$2" ] && echo met || echo "NOT met"; }

cat >"$root/bench/STATES.md" <<EOT
# A history in the report look, held and streamed, against a single state

Written by \`bash scripts/bench-states.sh\` on $(date -u +%Y-%m-%d) ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),
$(nproc) cores, load $load at the start; runs on CPUs $cpus, $threads llvmpipe threads).

Each figure is one process with one GLUT window under Xvfb and Mesa llvmpipe: the wavy plate of
$faces faces in the report look, either swinging as a single state, or played as a history of
$states states from a states file ($(mib "$state_bytes") MiB), each frame interpolated between two neighbouring states,
uploaded and drawn. The history is either held in memory (\`set_states_budget\` above its size) or
streamed (budget 0: each frame reads the states it needs from the file with pread, two states at a
time). The pass is 10 s, so about every frame needs a state it has not read. A figure is the
median of $frames frames, each timed until glFinish returns; the $rounds rounds run the three
processes one after another per frame size, so the load they share is alike.

$frames_table

The median of the rounds' ratios:

| frame | held / single | streamed / single |
|---|---:|---:|
$medians

The goal, a history frame at most 1.5 times a single state's: **$met** by the medians (largest
$largest_median; the largest single round's ratio is $worst).

Peak resident memory (\`/usr/bin/time %M\`, largest over the rounds and both sizes) of the whole
process. The single state's process already holds the face arrays ($faces_mib MiB: the faces and their
displacements, $faces faces of $(( face_bytes / faces / 2 )) bytes each), the report look's buffers and Mesa; the goal is
counted above it: the history may add the states' own size ($states_mib MiB) and 64 MiB.

| process | peak MiB | above the baseline: allowed MiB | | counted whole: face arrays + states + 64 MiB | |
|---|---:|---:|---|---:|---|
| single state (baseline) | $single | | | | |
| $states states held | $held | $held_allowed (baseline + states + 64) | $(verdict "$held" "$held_allowed") | $absolute | $(verdict "$held" "$absolute") |
| $states states streamed | $streamed | $streamed_allowed (baseline + 64) | $(verdict "$streamed" "$streamed_allowed") | $absolute | $(verdict "$streamed" "$absolute") |

Counted whole, the process also holds what it holds without any model: Mesa's llvmpipe, the X
client, the fonts and the report look's GL buffers ($((single - faces_mib)) MiB of the baseline); held states
fit the goal only counted above that, streamed ones either way.

The viewer holds a states file in memory when it takes at most a quarter of the memory available
at its start (MemAvailable, and the room an address-space limit leaves); a larger one streams.
\`quilmar --states-memory MIB\` sets the budget (0 streams always).
EOT
echo "wrote bench/STATES.md" >&2
