#!/usr/bin/env bash
# Sets up the dependencies, builds everything (Release) and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
cmake --build "$build_dir" -j "$(nproc)"
bash "$root/scripts/lib/run-suite.sh" "$build_dir" -j "$(nproc)"
