#!/usr/bin/env bash
# Runs ctest in the given build folder. The secret-store test talks to a Secret Service: give it a
# private session bus and a throwaway keyring (never the user's own); every other test keeps its
# secrets in memory. Tests that open real windows need an X display: when none is set, the whole
# run goes under a virtual X server (xvfb-run); tests that need no display run the same either way.
# The run gets a temporary folder of its own (TMPDIR): whatever a test puts there (a test
# executable's isolated user folder, halvo-tests-*, see tests/support/IsolatedUserData.cpp; a
# socket; a scratch file) must be gone when the run ends, and anything left fails the run. Extra arguments go to ctest.
set -euo pipefail
build_dir="$1"
shift
cd "$build_dir"

run_tmp="$(mktemp -d "${TMPDIR:-/tmp}/halvo-suite-XXXXXX")"
trap 'rm -rf "$run_tmp"' EXIT
export TMPDIR="$run_tmp"

display_wrapper=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    display_wrapper=(xvfb-run --auto-servernum --server-args="-screen 0 1920x2200x24")
fi

status=0
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
    HALVO_KEYRING_HOME="$(mktemp -d "$run_tmp/keyring-XXXXXX")"
    export HALVO_KEYRING_HOME
    "${display_wrapper[@]}" dbus-run-session -- bash -c '
        printf "halvo-tests" | XDG_DATA_HOME="$HALVO_KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
        ctest --output-on-failure "$@"' ctest-runner "$@" || status=$?
    rm -rf "$HALVO_KEYRING_HOME"
else
    "${display_wrapper[@]}" ctest --output-on-failure "$@" || status=$?
fi

left=()
while IFS= read -r -d '' folder; do
    left+=("$(basename "$folder")")
done < <(find "$run_tmp" -mindepth 1 -maxdepth 1 ! -name 'keyring-*' -print0)
if (( ${#left[@]} > 0 )); then
    echo "The run left ${#left[@]} file(s) or folder(s) in the temporary folder:" \
        "${left[*]:0:10}$( (( ${#left[@]} > 10 )) && echo ' ...')" >&2
    (( status != 0 )) || status=1
fi
exit "$status"
