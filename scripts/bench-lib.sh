# Shared by the benchmark scripts (sourced): a temporary working folder removed at the end with
# the private X server, and that server.

# Makes the folder $work, removed on exit with the server, and enters it: every program here leaves
# the capture list of its global objects in its working directory.
bench_enter_workdir() {
  work=$(mktemp -d)
  xvfb_pid=
  trap bench_cleanup EXIT
  cd "$work"
}

bench_cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Starts a private Xvfb large enough for 1920x1080 frames; sets $display to its number.
bench_start_xvfb() {
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -noreset -nolisten tcp -screen 0 2048x1200x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  display=
  for _ in $(seq 100); do
    read -r -t 0.1 -u "$display_fd" display && break
  done
  [ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
}

# The CPUs this process may use, one a line.
bench_allowed_cpus() {
  taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done
}

# Builds the benchmark TARGET in a fresh tree build/NAME without tests; sets $bench to the program.
bench_build() {
  local name=$1 target=$2
  cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_BENCH=ON -DQUILMAR_TESTS=OFF >/dev/null
  cmake --build "build/$name" -j 4 --target "$target" >/dev/null
  bench=$(pwd)/build/$name/bench/$target
}

# The last four CPUs this process may use, comma-separated, for taskset.
bench_last_four_cpus() {
  local allowed n
  allowed=($(bench_allowed_cpus))
  n=${#allowed[@]}
  (IFS=,; echo "${allowed[*]:$((n > 4 ? n - 4 : 0))}")
}
