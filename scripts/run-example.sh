#!/usr/bin/env bash
# Builds quilmar and shows the bundled example plate swinging. With a display the window opens
# there (keys: h j k l i o turn, s g f d e w move, p n zoom, q quits); without one the viewer
# runs on its own Xvfb, saves two seconds of frames and says where they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILMAR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

run="$root/build/example-run"
mkdir -p "$run"
cp examples/plate_before.dxf examples/plate_after.dxf examples/plate.conf "$run/"
cd "$run"

if [ -n "${DISPLAY:-}" ]; then
  echo "quilmar: opening the example plate on $DISPLAY (q quits)"
  exec "$root/$build/viewer/quilmar" plate.conf
fi

echo "quilmar: no display is set; capturing two seconds of the example on a private X server"
sed 's/^aviout .*/aviout on/' plate.conf > plate-capture.conf
"$root/$build/clean/quilmar_clean" >/dev/null 2>&1 || true
QUILMAR="$root/$build/viewer/quilmar" bash "$root/scripts/quilmar-capture" plate-capture.conf
count=$(wc -l < bitmapfilelist.lst)
echo "quilmar: $count frames of the swinging plate are in $run (listed in bitmapfilelist.lst)"
