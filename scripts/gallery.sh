#!/usr/bin/env bash
# Builds the render gallery and renders every view of the editor, in its states and in two theme
# variants, into PNG files under the build folder (build/gallery-pictures). An optional argument renders
# only the pages whose group name contains it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)" --target halvo_gallery
"$build_dir/gallery/halvo_gallery" "$build_dir/gallery-pictures" "${1:-}"
