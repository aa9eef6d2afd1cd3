#!/usr/bin/env bash
# Captures without a display, side by side in one run on the same CPUs: settings to MP4 through
# the capture script of before the frame mode (Xvfb, the window, xdotool), through today's
# script in its window (--windowed) and offscreen (the default); the frame mode's time per frame
# against one frame of the same look drawn and read back (quilmar_bench_frame); and the frame
# mode on 10k, 100k and 1M faces at 1920x1080 in both looks. Writes bench/OFFSCREEN.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/bench-offscreen
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_BENCH=ON -DQUILMAR_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target quilmar quilmar_bench_frame quilmar_bench_model quilmar_import quilmar_import_fast >/dev/null
viewer=$root/$build/viewer/quilmar
peer=$root/$build/bench/quilmar_bench_frame
model_tool=$root/$build/bench/quilmar_bench_model
importer=$root/$build/import/quilmar_import
# The capture script as it was before the frame mode, with the video script of the same commit.
before_frame_mode=54cb305

source "$root/scripts/bench-lib.sh"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
bench_enter_workdir
allowed=($(bench_allowed_cpus))
n=${#allowed[@]}
cpus=$(IFS=,; echo "${allowed[*]:$((n > 4 ? n - 4 : 0))}")
export LIBGL_ALWAYS_SOFTWARE=1 QUILMAR=$viewer
unset DISPLAY

mkdir old
git -C "$root" show "$before_frame_mode:scripts/quilmar-capture" >old/quilmar-capture
git -C "$root" show "$before_frame_mode:scripts/quilmar-video" >old/quilmar-video
chmod +x old/quilmar-capture old/quilmar-video

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Wall milliseconds of one run of "$@" in a fresh copy of folder $1.
once_ms() {
  local folder=$1 t0
  shift
  rm -rf run && cp -r "$folder" run
  t0=$(now_ms)
  (cd run && taskset -c "$cpus" "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; exit 1; }
  echo $(( $(now_ms) - t0 ))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

settings_keys() {
  printf 'look report\nwindow %s\nscale automatic\ndeltap automatic\ncycle 2\naviout on\navi_start 0\navi_end %s\n' "$1" "$2"
}

# The bundled example and a solver model of about 8,000 faces, 24 frames at 960x720, report look.
mkdir plate solver
cp "$root"/examples/plate_before.dxf "$root"/examples/plate_after.dxf plate/
{ cat "$root/examples/plate-report.conf"; settings_keys 960x720 2; } >plate/s.conf
(cd solver && /usr/bin/python3 - "$root/bench" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import results_bench
points, tets = results_bench.grid_tetra10(13)
open("block.frd", "wb").write(results_bench.frd_text(points, tets))
EOF
"$importer" --settings s.conf block.frd b.dxf a.dxf >/dev/null 2>&1 && rm block.frd && settings_keys 960x720 2 >>s.conf)
solver_faces=$(grep -c '^3DFACE' solver/b.dxf)

# The three scripts take turns within each round, so that a change in the machine's load falls on
# all of them alike; each round's ratio is shown, and the medians of the rounds.
rounds=5
video_rows="" round_rows=""
for model in plate solver; do
  olds=() windows=() offs=()
  for round in $(seq "$rounds"); do
    echo "settings to MP4: $model, round $round" >&2
    olds+=($(once_ms "$model" bash "$work/old/quilmar-capture" s.conf --out s.mp4))
    windows+=($(once_ms "$model" bash "$root/scripts/quilmar-capture" --windowed s.conf --out s.mp4))
    offs+=($(once_ms "$model" bash "$root/scripts/quilmar-capture" s.conf --out s.mp4))
    round_rows+=$(awk -v m="$model" -v r="$round" -v o="${olds[-1]}" -v w="${windows[-1]}" -v x="${offs[-1]}" \
      'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f |\n", m, r, o / 1000, w / 1000, x / 1000, x / o }')
    round_rows+=$'\n'
  done
  old_ms=$(median "${olds[@]}") window_ms=$(median "${windows[@]}") off_ms=$(median "${offs[@]}")
  faces=$([ "$model" = plate ] && echo 336 || echo "$solver_faces")
  video_rows+=$(awk -v m="$model" -v f="$faces" -v o="$old_ms" -v w="$window_ms" -v x="$off_ms" \
    'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | **%.2f** |\n", m, f, o / 1000, w / 1000, x / 1000, x / o }')
  video_rows+=$'\n'
done

# The frame mode's time per frame against one frame of the same look drawn and read back, in
# interleaved rounds: in each round the peer (quilmar_bench_frame: the median of k frames drawn and
# read back in memory) and the frame mode (the viewer itself, writing its frame files and list:
# the median gap between two of its capture lines over k frames) run one after the other on the
# same CPUs; each round gives a ratio. Medians on both sides leave out the first frames' start
# and any frame the machine's other work delays, alike.
frame_rows=""
frame_row() {
  local folder=$1 label=$2 faces=$3 look=$4 size=$5 k=$6 rounds=$7 peers=() modes=() ratios=() round one
  echo "per frame: $label, $look, $size" >&2
  sed -i "s|^avi_end .*|avi_end ($k+0.5)/12|" "$folder/s.conf"
  for round in $(seq "$rounds"); do
    one=$(cd "$folder" && taskset -c "$cpus" "$peer" s.conf "$k" 2>/dev/null) ||
      { echo "failed: $peer in $folder" >&2; exit 1; }
    peers+=("$one")
    rm -rf run && cp -r "$folder" run
    one=$(cd run && taskset -c "$cpus" /usr/bin/python3 "$root/bench/frame_times.py" "$viewer" s.conf --offscreen) ||
      { echo "failed: $viewer in $folder" >&2; exit 1; }
    modes+=("$one")
    ratios+=($(awk -v m="${modes[-1]}" -v p="${peers[-1]}" 'BEGIN { printf "%.2f", m / p }'))
  done
  frame_rows+=$(awk -v l="$label" -v f="$faces" -v lk="$look" -v s="$size" -v m="$(median "${modes[@]}")" \
    -v p="$(median "${peers[@]}")" -v r="$(median "${ratios[@]}")" -v all="${ratios[*]}" \
    'BEGIN { gsub(/ /, ", ", all); printf "| %s | %d | %s | %s | %.1f | %.1f | **%.2f** | %s |\n", l, f, lk, s, p, m, r, all }')
  frame_rows+=$'\n'
}

frame_row plate "example plate" 336 report 960x720 48 7
frame_row solver "solver model" "$solver_faces" report 960x720 48 7
for faces in 10000 100000 1000000; do
  mkdir "m$faces"
  "$model_tool" "$faces" "m$faces" >/dev/null
  k=24 rounds=5
  [ "$faces" = 100000 ] && k=8 rounds=3
  [ "$faces" = 1000000 ] && k=4 rounds=2
  for look in plain report; do
    printf 'dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\nangle_x -55\n' >"m$faces/s.conf"
    settings_keys 1920x1080 1 >>"m$faces/s.conf"
    [ "$look" = plain ] && sed -i 's/^look report$/look plain/' "m$faces/s.conf"
    frame_row "m$faces" "vault" "$faces" "$look" 1920x1080 "$k" "$rounds"
  done
done

cat >"$root/bench/OFFSCREEN.md" <<EOT
# Captures without a display

Written by \`bash scripts/bench-offscreen.sh\` on $(date -u +%Y-%m-%d) ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),
$(grep -c ^processor /proc/cpuinfo) cores shared with other work, load $load_start at the start and $(cut -d' ' -f1-3 /proc/loadavg) at
the end; every run on CPUs $cpus, software OpenGL (Mesa llvmpipe, LIBGL_ALWAYS_SOFTWARE=1). Each
figure is the median of its rounds.

## Settings to MP4

24 frames at 960x720 in the report look (one swing of 2 s), \`quilmar-capture s.conf --out s.mp4\`
from the settings to the finished video; wall seconds. *Before*: the capture script as it was
before the frame mode (commit $before_frame_mode: its own Xvfb, the window's 83 ms clock,
xdotool's quit key, frame files encoded afterwards); *window*: today's script in its window
(\`--windowed\`, the fallback: frame files, encoded afterwards); *offscreen*: today's default, the
viewer's frame mode through EGL drawing into the encoder through a FIFO while it encodes (no
frame files). In each round the three run one after another. The goal is at most 0.35 times
*before*.

| model | faces | before s | window s | offscreen s | offscreen / before |
|---|---:|---:|---:|---:|---:|
$video_rows
Round by round:

| model | round | before s | window s | offscreen s | offscreen / before |
|---|---:|---:|---:|---:|---:|
$round_rows
## Time per frame

*Frame mode*: the viewer itself (\`quilmar s.conf --offscreen\`) capturing k frames: one frame
drawn, read back, written as a BMP file and listed, with its line; the median gap between two of
its capture lines, timestamped as they arrive (bench/frame_times.py). *Drawn and read back*:
\`quilmar_bench_frame\`, the same settings, model preparation, scene and look in the same EGL
context, each frame drawn as the frame mode draws it and read by the frame mode's own read into
memory, nothing more; the median of k frames. Milliseconds, the medians of the rounds; in each
round the two run one after the other, and each round's ratio is shown. The goal is at most 1.3
times *drawn and read back*.

| model | faces | look | frame | drawn and read back ms | frame mode ms | ratio | rounds |
|---|---:|---|---|---:|---:|---:|---|
$frame_rows
The same 24 frames through ParaView's pvbatch, side by side with \`quilmar-capture --out\` in one
run, are in bench/PEER.md (\`bash scripts/bench-peer.sh\`; it needs Debian's paraview package).
EOT
echo "wrote bench/OFFSCREEN.md" >&2
