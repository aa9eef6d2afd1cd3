#!/usr/bin/env bash
# Runs the report look's frame benchmark with and without a colour_by companion on one fresh
# build and writes bench/COLOUR.md: the same plate, frame and threads in each row, the two kinds
# of run one after the other.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source "$root/scripts/bench-lib.sh"
bench_build bench-report quilmar_bench_report
bench_enter_workdir
bench_start_xvfb
cpus=$(bench_last_four_cpus)

run() {
  DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=$threads taskset -c "$cpus" \
    "$bench" "$faces" $size "$frames" "$@" 2>/dev/null
}
# Column 6 of the benchmark's row is the report frame's median in ms, column 5 the floor's.
column() { awk -F'|' -v c="$1" 'NF > 6 {gsub(/ /, "", $c); print $c}'; }

table="| faces | frame | llvmpipe threads | floor ms | report ms | report, colour_by ms | colour_by / report |
|---:|---|---:|---:|---:|---:|---:|"
for faces in 10000 100000 1000000; do
  frames=9
  [ "$faces" = 1000000 ] && frames=5
  for size in "300 300" "1920 1080"; do
    threads=4
    echo "report look with and without colour_by, $faces faces, $size" >&2
    # Alternated twice, the faster of each kept: the machine is shared, so one slow run says little.
    plain= coloured=
    for _ in 1 2; do
      plain+=$(run)$'\n'
      coloured+=$(run --colour-by)$'\n'
    done
    floor_ms=$(column 5 <<<"$plain" | sort -g | head -1)
    report_ms=$(column 6 <<<"$plain" | sort -g | head -1)
    colour_ms=$(column 6 <<<"$coloured" | sort -g | head -1)
    table+=$'\n'"| $faces | ${size/ /x} | $threads | $floor_ms | $report_ms | $colour_ms | $(awk -v a="$colour_ms" -v b="$report_ms" 'BEGIN { printf "%.2f", a / b }') |"
  done
done

cat >"$root/bench/COLOUR.md" <<EOT
# The report look's frame with a colour_by companion against without

Written by \`bash scripts/bench-colour.sh\` on $(date -u +%Y-%m-%d) ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),
$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start; runs on CPUs $cpus).

\`quilmar_bench_report\` as in REPORT.md (one GLUT window under Xvfb, Mesa llvmpipe, the median
of the frames, each timed until glFinish returns), on the same swinging plate in each row: coloured
by the size of the displacement, and with \`colour_by\` naming a companion of a signed value per
corner (the diverging map, every side an element edge). Each kind runs twice, alternating with
the other, and the faster run counts: the machine is shared. The floor is shown for scale.

$table
EOT
echo "wrote bench/COLOUR.md" >&2
