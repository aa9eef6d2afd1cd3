#!/usr/bin/env bash
# Builds quilmar from scratch and runs every test: the full suite, then the unit and process
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz harnesses briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
build=build/test
asan=build/asan
fuzz=build/fuzz
rm -rf "$build" "$asan" "$fuzz"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DQUILMAR_SANITIZE=ON >/dev/null
cmake --build "$asan" -j "$jobs"
ctest --test-dir "$asan" --output-on-failure -j "$jobs" -L 'unit|process' --timeout 600

CC=clang CXX=clang++ cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMAR_FUZZ=ON >/dev/null
cmake --build "$fuzz" --target fuzz_harnesses -j "$jobs"
ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" -L fuzz --timeout 600
