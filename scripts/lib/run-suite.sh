#!/usr/bin/env bash
# Runs ctest in the given build folder. The secret-store test talks to a Secret Service: give it a
# private session bus and a throwaway keyring (never the user's own); every other test keeps its
# secrets in memory. Tests that open real windows need an X display: when none is set, the whole
# run goes under a virtual X server (xvfb-run); tests that need no display run the same either way.
# Extra arguments go to ctest.
set -euo pipefail
build_dir="$1"
shift
cd "$build_dir"

display_wrapper=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    display_wrapper=(xvfb-run --auto-servernum --server-args="-screen 0 1920x2200x24")
fi

if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
    HALVO_KEYRING_HOME="$(mktemp -d)"
    export HALVO_KEYRING_HOME
    trap 'rm -rf "$HALVO_KEYRING_HOME"' EXIT
    "${display_wrapper[@]}" dbus-run-session -- bash -c '
        printf "halvo-tests" | XDG_DATA_HOME="$HALVO_KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
        ctest --output-on-failure "$@"' ctest-runner "$@"
else
    "${display_wrapper[@]}" ctest --output-on-failure "$@"
fi
