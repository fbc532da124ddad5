#!/usr/bin/env bash
# The long run of the plug-in state fuzzer: seeded mutations of the plug-in's own saved states
# (byte-level and format-aware), each restored in a child process of its own with a time bound.
# The test suite runs a few hundred cases with a fixed seed; this runs as many as asked.
#   scripts/fuzz-state.sh [cases (default 3000)] [seed (default: the time)]
# Builds the VST3 bundle and the host test first (Release, in HALVO_BUILD_DIR or build/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"
cases="${1:-3000}"
seed="${2:-$(date +%s)}"

if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
fi
cmake --build "$build_dir" -j "${HALVO_BUILD_JOBS:-3}" --target vst3_host_tests

echo "state fuzzer: $cases cases, seed $seed"
HALVO_FUZZ_CASES="$cases" HALVO_FUZZ_SEED="$seed" \
    "$build_dir/tests/host/vst3_host_tests" --gtest_filter='*Vst3HostStateFuzzShard.*'
