#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages and places the embedded fonts
# under assets/fonts/ (kept out of version control). Idempotent: when everything is already present
# it makes no apt-get call and fetches nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential cmake ninja-build ccache pkg-config python3 patch
    juce-modules-source
    libxxhash-dev libmuparser-dev libgtest-dev libgmock-dev libbenchmark-dev
    libsecret-1-dev dbus gnome-keyring
    libcurl4-gnutls-dev nlohmann-json3-dev libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    fonts-inter
    xvfb xauth
)

# npm is only needed to fetch two font packages; any npm already on the machine will do.
if ! command -v npm >/dev/null; then
    packages+=(npm)
fi

source "$root/scripts/lib/install-packages.sh"
install_missing_packages "${packages[@]}"

"$root/scripts/fonts.sh"
