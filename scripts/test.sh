#!/usr/bin/env bash
# Sets up the dependencies, builds everything (Release) and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"

# The secret-store test talks to a Secret Service: give it a private session bus and a throwaway
# keyring (never the user's own); every other test keeps its secrets in memory.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
    HALVO_KEYRING_HOME="$(mktemp -d)"
    export HALVO_KEYRING_HOME
    trap 'rm -rf "$HALVO_KEYRING_HOME"' EXIT
    dbus-run-session -- bash -c '
        printf "halvo-tests" | XDG_DATA_HOME="$HALVO_KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
        ctest --output-on-failure -j "$(nproc)"'
else
    ctest --output-on-failure -j "$(nproc)"
fi
