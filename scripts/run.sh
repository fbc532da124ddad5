#!/usr/bin/env bash
# Sets up the dependencies, builds the plug-in (Release), installs the VST3 bundle into ~/.vst3 and
# starts the Standalone app.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
cmake --build "$build_dir" -j "$(nproc)" --target halvo_core_VST3 halvo_core_Standalone

artefacts="$build_dir/halvo_core_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Pellucite Vivuzedude.vst3"
cp -R "$artefacts/VST3/Pellucite Vivuzedude.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Pellucite Vivuzedude.vst3"

exec "$artefacts/Standalone/Pellucite Vivuzedude"
