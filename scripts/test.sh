#!/usr/bin/env bash
# Sets up the dependencies, builds everything (Release) and runs the whole test suite, then the
# real-time sanitizer run over the bundle just built (scripts/test-realtime.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
cmake --build "$build_dir" -j "$(nproc)"
status=0
bash "$root/scripts/lib/run-suite.sh" "$build_dir" -j "$(nproc)" || status=$?
HALVO_REALTIME_PRODUCT_BUILD_DIR="$build_dir" bash "$root/scripts/test-realtime.sh" || status=$?
exit "$status"
