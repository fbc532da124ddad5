#!/usr/bin/env bash
# Runs ctest in the given build folder. The secret-store test talks to a Secret Service: give it a
# private session bus and a throwaway keyring (never the user's own); every other test keeps its
# secrets in memory. Extra arguments go to ctest.
set -euo pipefail
build_dir="$1"
shift
cd "$build_dir"

if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
    HALVO_KEYRING_HOME="$(mktemp -d)"
    export HALVO_KEYRING_HOME
    trap 'rm -rf "$HALVO_KEYRING_HOME"' EXIT
    dbus-run-session -- bash -c '
        printf "halvo-tests" | XDG_DATA_HOME="$HALVO_KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
        ctest --output-on-failure "$@"' ctest-runner "$@"
else
    ctest --output-on-failure "$@"
fi
