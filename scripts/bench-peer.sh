#!/usr/bin/env bash
# The same jobs through ParaView's pvbatch, side by side with ours in one run, rounds interleaved:
# (1) settings to a 24-frame 960x720 report-look MP4 of the bundled example and the ~8,000-face
# solver model (ours: quilmar-capture --out; peer: DXF to VTU with ezdxf and meshio, pvbatch's
# 24 PNGs, the same ffmpeg settings as quilmar-video), and (2) the whole job from a .frd of a
# shell-like model of 10k, 100k and 1M nodes to a 24-frame 1280x720 report-look MP4 on one core
# (ours: quilmar_import --settings then quilmar-capture --out; peer: the numpy reader and meshio's
# VTU writer, pvbatch, ffmpeg). Writes bench/PEER.md. Needs pvbatch (Debian package paraview).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
command -v pvbatch >/dev/null || { echo "pvbatch not found (apt-get install --no-install-recommends paraview)" >&2; exit 1; }
build=build/bench-peer
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_BENCH=ON -DQUILMAR_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target quilmar quilmar_import quilmar_import_fast >/dev/null
viewer=$root/$build/viewer/quilmar
importer=$root/$build/import/quilmar_import
render=$root/bench/peer_render.py
rounds=${PEER_ROUNDS:-3}
rounds_1m=${PEER_ROUNDS_1M:-$rounds}
sizes=${PEER_SIZES:-"100 317 1000"}

source "$root/scripts/bench-lib.sh"
bench_enter_workdir
allowed=($(bench_allowed_cpus))
n=${#allowed[@]}
cpus=$(IFS=,; echo "${allowed[*]:$((n > 4 ? n - 4 : 0))}")
one=${allowed[-1]}
export LIBGL_ALWAYS_SOFTWARE=1 QUILMAR=$viewer OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
unset DISPLAY
# Debian's pvbatch is built for GLX only (no EGL, no OSMesa): its offscreen rendering still needs
# an X server, one private Xvfb started once and not timed. Ours runs without any.
bench_start_xvfb

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Wall milliseconds of "$@" run in folder $2 on CPUs $1.
timed_ms() {
  local on=$1 folder=$2 t0
  shift 2
  t0=$(now_ms)
  (cd "$folder" && taskset -c "$on" "$@" >/dev/null 2>"$work/last.err") ||
    { echo "failed: $*" >&2; cat "$work/last.err" >&2; exit 1; }
  echo $(( $(now_ms) - t0 ))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# The encoder command of quilmar-video for an MP4 at 12 frames a second, from numbered PNGs.
peer_encode() {
  ffmpeg -hide_banner -loglevel error -nostdin -framerate 12 -i frames/frame_%05d.png \
    -vf "pad=ceil(iw/2)*2:ceil(ih/2)*2" -c:v libx264 -pix_fmt yuv420p -movflags +faststart \
    -r 12 -f mp4 -y s.mp4
}
export -f peer_encode

# The peer's render and encoding in folder $2 on CPUs $1, of $2/m.vtu at size $3.
peer_render_ms() {
  rm -rf "$2/frames" "$2/s.mp4" && mkdir "$2/frames"
  timed_ms "$1" "$2" env DISPLAY=":$display" bash -c "pvbatch --force-offscreen-rendering '$render' m.vtu frames $3 24 && peer_encode"
}

# Both DXF files of a settings folder as one VTU: the faces of the first, DISP the second's
# vertices less the first's.
DXF_TO_VTU='
import sys, numpy as np, ezdxf, meshio
def faces(name):
    return np.array([[tuple(v) for v in (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3)]
                     for e in ezdxf.readfile(name).modelspace().query("3DFACE")], float)
before, after = faces(sys.argv[1]), faces(sys.argv[2])
points, index = np.unique(before.reshape(-1, 3), axis=0, return_inverse=True)
index = index.reshape(-1, 4)
disp = np.zeros_like(points)
disp[index.ravel()] = (after - before).reshape(-1, 3)
tri = index[:, 2] == index[:, 3]
cells = [(k, c) for k, c in (("triangle", index[tri, :3]), ("quad", index[~tri])) if len(c)]
meshio.write(sys.argv[3], meshio.Mesh(points, cells, point_data={"DISP": disp}))
'

settings_keys() {
  printf 'look report\nwindow %s\nscale automatic\ndeltap automatic\ncycle 2\naviout on\navi_start 0\navi_end 2\n' "$1"
}

# Part 1: the capture bench's two models.
mkdir plate solver
cp "$root"/examples/plate_before.dxf "$root"/examples/plate_after.dxf plate/
{ cat "$root/examples/plate-report.conf"; settings_keys 960x720; } >plate/s.conf
(cd plate && ln -s plate_before.dxf b.dxf && ln -s plate_after.dxf a.dxf)
(cd solver && /usr/bin/python3 - "$root/bench" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import results_bench
points, tets = results_bench.grid_tetra10(13)
open("block.frd", "wb").write(results_bench.frd_text(points, tets))
PY
"$importer" --settings s.conf block.frd b.dxf a.dxf >/dev/null 2>&1 && rm block.frd && settings_keys 960x720 >>s.conf)
solver_faces=$(grep -c '^3DFACE' solver/b.dxf)

capture_rows="" capture_rounds=""
for model in plate solver; do
  ours=() convs=() pvs=()
  for round in $(seq "$rounds"); do
    echo "capture: $model, round $round" >&2
    rm -rf run && cp -rL "$model" run
    ours+=($(timed_ms "$cpus" run bash "$root/scripts/quilmar-capture" s.conf --out s.mp4))
    convs+=($(timed_ms "$cpus" run /usr/bin/python3 -c "$DXF_TO_VTU" b.dxf a.dxf m.vtu))
    pvs+=($(peer_render_ms "$cpus" run 960x720))
    capture_rounds+=$(awk -v m="$model" -v r="$round" -v o="${ours[-1]}" -v c="${convs[-1]}" -v p="${pvs[-1]}" \
      'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f |\n", m, r, o/1000, c/1000, p/1000, (c+p)/1000, o/(c+p) }')
    capture_rounds+=$'\n'
  done
  faces=$([ "$model" = plate ] && echo 336 || echo "$solver_faces")
  o=$(median "${ours[@]}") c=$(median "${convs[@]}") p=$(median "${pvs[@]}")
  capture_rows+=$(awk -v m="$model" -v f="$faces" -v o="$o" -v c="$c" -v p="$p" \
    'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | **%.2f** | %.2f |\n", m, f, o/1000, c/1000, p/1000, (c+p)/1000, o/(c+p), o/p }')
  capture_rows+=$'\n'
done

# Part 2: the whole job from a .frd, one core.
source_frd() {
  /usr/bin/python3 - "$root/bench" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import results_bench
points, shells = results_bench.grid_shell(int(sys.argv[2]))
open("shell.frd", "wb").write(results_bench.frd_text(points, shells, 7))
PY
}
floor_meshio=$(/usr/bin/python3 -c "import sys; sys.path.insert(0, '$root/bench'); import results_bench; print(results_bench.FLOOR_MESHIO)")

job_rows="" job_rounds=""
for side in $sizes; do
  nodes=$((side * side))
  mkdir "s$side"
  (cd "s$side" && source_frd "$side")
  r=$rounds
  [ "$side" -ge 1000 ] && r=$rounds_1m
  ours=() convs=() pvs=()
  for round in $(seq "$r"); do
    echo "whole job: $nodes nodes, round $round" >&2
    rm -rf run && mkdir run && ln "s$side/shell.frd" run/shell.frd
    # The importer's settings with the report look and the frame size switched on after them.
    ours+=($(timed_ms "$one" run bash -c "'$importer' --settings s.conf shell.frd b.dxf a.dxf &&
      printf 'look report\nwindow 1280x720\naviout on\navi_start 0\navi_end 2\n' >>s.conf &&
      '$root/scripts/quilmar-capture' s.conf --out s.mp4"))
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 run/s.mp4)
    convs+=($(timed_ms "$one" run /usr/bin/python3 -c "$floor_meshio" shell.frd m.vtu))
    pvs+=($(peer_render_ms "$one" run 1280x720))
    peer_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 run/s.mp4)
    job_rounds+=$(awk -v n="$nodes" -v r="$round" -v o="${ours[-1]}" -v c="${convs[-1]}" -v p="${pvs[-1]}" -v f="$frames" -v g="$peer_frames" \
      'BEGIN { printf "| %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %d / %d |\n", n, r, o/1000, c/1000, p/1000, (c+p)/1000, o/(c+p), f, g }')
    job_rounds+=$'\n'
  done
  o=$(median "${ours[@]}") c=$(median "${convs[@]}") p=$(median "${pvs[@]}")
  job_rows+=$(awk -v n="$nodes" -v f="$(( 2 * (side - 1) * (side - 1) ))" -v o="$o" -v c="$c" -v p="$p" -v r="$r" \
    'BEGIN { printf "| %d | %d | %d | %.2f | %.2f | %.2f | %.2f | **%.2f** |\n", n, f, r, o/1000, c/1000, p/1000, (c+p)/1000, o/(c+p) }')
  job_rows+=$'\n'
  rm -rf "s$side" run
done

pv_version=$(pvbatch --version 2>/dev/null | head -1)
cat >"$root/bench/PEER.md" <<EOT
# Against ParaView's pvbatch

Written by \`bash scripts/bench-peer.sh\` on $(date -u +%Y-%m-%d) ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),
$(nproc --all) cores shared with other work, load $(cut -d' ' -f1-3 /proc/loadavg) at the end), software OpenGL
(Mesa llvmpipe, LIBGL_ALWAYS_SOFTWARE=1); ours runs with no X server. Peer: $pv_version, Debian's package, run as
\`pvbatch --force-offscreen-rendering bench/peer_render.py\` (a shaded surface coloured by the
displacement's magnitude, warped by it over 24 phases of one swing, one PNG a frame), its PNGs
encoded with quilmar-video's ffmpeg settings (libx264, yuv420p, faststart, 12 frames a second).
Debian 12's pvbatch is built for GLX only (no EGL or OSMesa): without an X server it aborts
("bad X server connection"), so it renders into one private Xvfb, started once before the runs
and not counted in its time. The script installs nothing; on Debian 12:
\`apt-get install --no-install-recommends paraview python3-paraview\` (pvbatch's \`paraview.simple\`
is in the second; both bring python3-matplotlib among ~150 packages).
In every round ours runs first, then the peer's conversion, then its render; the ratio is ours
over the peer's whole (conversion included), per round and of the medians (of an even number of
rounds the lower middle one). Wall seconds. Not alike: the peer's Xvfb is not timed; the peer
writes PNG files and encodes them afterwards, ours streams frames into the encoder; ParaView's
default surface and colour map, not our report look's legend and title; ParaView's start-up
(its Python modules, about 2 s) falls in every run of it, as ours does in ours.

## Settings to MP4, 24 frames at 960x720 in the report look

CPUs $cpus. *Ours*: \`quilmar-capture s.conf --out s.mp4\`. *Conversion*: both DXF files to one
VTU (ezdxf reads the 3DFACEs, meshio writes the faces with DISP = after - before). *pvbatch*: the
render of 24 PNGs and their encoding.

| model | faces | ours s | conversion s | pvbatch + ffmpeg s | peer s | ours / peer | ours / pvbatch alone |
|---|---:|---:|---:|---:|---:|---:|---:|
$capture_rows
Round by round:

| model | round | ours s | conversion s | pvbatch + ffmpeg s | peer s | ours / peer |
|---|---:|---:|---:|---:|---:|---:|
$capture_rounds
## The whole job: a .frd to a 24-frame 1280x720 report-look MP4, one core

CPU $one (\`taskset -c $one\`), a shell-like plate of triangular shells (bench/results_bench.py's
\`grid_shell\`, one mode shape). *Ours*: \`quilmar_import --settings s.conf shell.frd b.dxf a.dxf\`,
then \`look report\`, \`window 1280x720\` and the capture keys appended, then
\`quilmar-capture s.conf --out s.mp4\`. *Conversion*: the numpy reader and meshio's VTU writer of
bench/results_bench.py (\`FLOOR_MESHIO\`). *pvbatch*: its render and the same ffmpeg.

| nodes | shell elements | rounds | ours s | conversion s | pvbatch + ffmpeg s | peer s | ours / peer |
|---:|---:|---:|---:|---:|---:|---:|---:|
$job_rows
Round by round (the last column: frames in our MP4 / in the peer's):

| nodes | round | ours s | conversion s | pvbatch + ffmpeg s | peer s | ours / peer | frames |
|---:|---:|---:|---:|---:|---:|---:|---:|
$job_rounds
EOT
echo "wrote bench/PEER.md" >&2
