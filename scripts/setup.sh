#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages, builds the equation parser
# (muparser) from Debian's source package (scripts/lib/build-muparser.sh) and places the embedded
# fonts under assets/fonts/ (kept out of version control). Idempotent: when everything is already
# present it makes no apt-get call and fetches nothing.
#
# Usage: scripts/setup.sh [--desktop-session]
#   --desktop-session  also what a desktop session has beside the app, for
#                      scripts/measure-quit-time.sh: a sound server the app plays to through ALSA's
#                      pulse plugin, a window manager, the X tools that drive the window, and gdb
#                      for the stacks it can take of a slow quit. Only
#                      that script asks for them, so the build, the suite and CI go without.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential dpkg-dev cmake ninja-build ccache pkg-config python3 patch
    juce-modules-source
    libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev
    libsecret-1-dev libglib2.0-dev dbus gnome-keyring
    libcurl4-gnutls-dev nlohmann-json3-dev libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    fonts-inter
    xvfb xauth
    # The X server's test extension, through which tests press keys and move the pointer as a hand
    # does (tests/support/ServerPointer.h).
    libxtst6
    # A FUSE folder that never answers, for the tests of what waits for a user's folder
    # (tests/support/stalled_folder.py); pyfuse3 serves one whose lookups in a folder run side by
    # side, as a network share's do.
    python3-fusepy python3-pyfuse3
)

# npm is only needed to fetch two font packages; any npm already on the machine will do.
if ! command -v npm >/dev/null; then
    packages+=(npm)
fi

for argument in "$@"; do
    case "$argument" in
        --desktop-session)
            packages+=(pulseaudio pulseaudio-utils libasound2-plugins alsa-utils openbox x11-utils libxtst6 gdb) ;;
        *)
            echo "setup.sh: unknown argument $argument (known: --desktop-session)" >&2
            exit 2 ;;
    esac
done

source "$root/scripts/lib/install-packages.sh"
install_missing_packages "${packages[@]}"

# The equation parser, built from Debian's source package without OpenMP.
"$root/scripts/lib/build-muparser.sh"

"$root/scripts/fonts.sh"
