#!/usr/bin/env bash
# Builds the factory library generator and writes the shipped presets into assets/factory
# ("Transfer Functions" and "Pellucite Vivuzedude"), through the product's own preset writers.
# Run it after changing tools/factory_library/ and commit the files it writes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
fi
cmake --build "$build_dir" -j "${HALVO_JOBS:-$(nproc)}" --target halvo_factory_library
"$build_dir/tools/halvo_factory_library" "$root/assets/factory"
find "$root/assets/factory" -type f | sort
