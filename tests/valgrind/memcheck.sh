#!/usr/bin/env bash
# One valgrind memcheck run of a short end-to-end capture: the viewer on a private Xvfb server,
# a one-square model, frames captured for half a second of animation time, then the quit key.
# Fails on any memory error, and on any leak that the suppressions of the graphics stack's own
# allocations (quilmar.supp) do not cover.
# Usage: memcheck.sh QUILMAR_EXE [KEEP_DIR]
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
keep=${2:-}
dir=${keep:-$(mktemp -d /tmp/quilmar-memcheck-XXXXXX)}
mkdir -p "$dir"
cd "$dir"
xvfb_pid=
viewer_pid=
cleanup() {
  [ -n "$viewer_pid" ] && kill -9 "$viewer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -z "$keep" ] && rm -rf "$dir"
  return 0
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

square() {  # square DZ: the unit square in the plane z = DZ as a 3DFACE DXF file
  printf '0\nSECTION\n2\nENTITIES\n0\n3DFACE\n'
  printf '10\n-0.5\n20\n-0.5\n30\n%s\n11\n0.5\n21\n-0.5\n31\n%s\n' "$1" "$1"
  printf '12\n0.5\n22\n0.5\n32\n%s\n13\n-0.5\n23\n0.5\n33\n%s\n' "$1" "$1"
  printf '0\nENDSEC\n0\nEOF\n'
}
square 0 > before.dxf
square 0.25 > after.dxf
printf 'dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\naviout on\navi_start 0\navi_end 0.5\n' > view.conf

Xvfb -displayfd 5 -noreset -nolisten tcp -screen 0 1024x768x24 5>display 2>/dev/null &
xvfb_pid=$!
wait_for 20 test -s display || { echo "memcheck: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 display)
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe

start=$SECONDS
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 --num-callers=40 --keep-debuginfo=yes -s ${MEMCHECK_EXTRA:-} \
  --suppressions="$here/quilmar.supp" --log-file=memcheck.log \
  "$exe" view.conf > console.txt 2>&1 < /dev/null &
viewer_pid=$!

# Animation time moves one twelfth of a second per tick, however slow the ticks are: the window
# (0, 0.5) holds five ticks.
frames() { [ "$(grep -c '^0.000000 ' console.txt || true)" -ge 5 ]; }
wait_for 600 frames || { echo "memcheck: no five frames"; cat console.txt; exit 1; }
window=$(xdotool search --name '^view\.conf$' 2>/dev/null | head -n1)
xdotool key --window "$window" q 2>/dev/null
wait_for 300 bash -c "! kill -0 $viewer_pid 2>/dev/null" || { echo "memcheck: viewer did not end"; exit 1; }
status=0
wait "$viewer_pid" || status=$?
viewer_pid=

echo "memcheck: viewer status $status after $((SECONDS - start)) s"
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|suppressed:' memcheck.log | sed 's/^==[0-9]*== /memcheck: /'
listed=$(wc -l < bitmapfilelist.lst)
captured=$(grep -c '^0.000000 ' console.txt || true)
echo "memcheck: $listed frames listed, $captured capture lines"
# The sixth tick's clock, 0.49999999999999994, is still inside the window: five or six frames.
if [ "$status" -ne 0 ] || [ "$listed" -lt 5 ] || [ "$listed" -ne "$captured" ]; then
  cat memcheck.log
  exit 1
fi
