#!/usr/bin/env bash
# Sets up the dependencies, builds the plug-in (Release), installs the VST3 bundle into ~/.vst3,
# installs the factory presets and starts the Standalone app.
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

# The factory library (assets/factory) into the common folders the product reads it from.
factory_prefix="${HALVO_FACTORY_PREFIX:-/usr/local}"
install_cmd=(cmake --install "$build_dir" --component factory_library --prefix "$factory_prefix")
if mkdir -p "$factory_prefix/share" 2>/dev/null && [[ -w "$factory_prefix/share" ]]; then
    "${install_cmd[@]}"
else
    sudo "${install_cmd[@]}"
fi
echo "Installed the factory presets into $factory_prefix/share/Halvo Instruments"

exec "$artefacts/Standalone/Pellucite Vivuzedude"
