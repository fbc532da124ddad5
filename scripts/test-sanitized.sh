#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# folder (build-sanitize) and runs it with leak detection on and every report fatal. The tests that
# count allocations skip themselves there (the sanitizer owns the allocator).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVO_DEV_FILTER= \
    -DHALVO_SANITIZE=ON -DHALVO_BUILD_BENCH=OFF -DHALVO_BUILD_GALLERY=ON
cmake --build "$build_dir" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lib/lsan-suppressions.txt:print_suppressions=0"
bash "$root/scripts/lib/run-suite.sh" "$build_dir" -j "$(nproc)"
