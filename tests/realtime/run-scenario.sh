#!/usr/bin/env bash
# Runs one scenario of the real-time host test and checks its sanitizer reports:
#     run-scenario.sh <host> <bundle> <scenario> <suppressions>
# Every distinct report is printed once and the run goes on (halt_on_error=0); the scenario fails
# when the host fails or when any report is not named in the suppressions file.
set -uo pipefail
host="$1" bundle="$2" scenario="$3" suppressions="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
symbolizer="$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || true)"
log="$(mktemp "${TMPDIR:-/tmp}/realtime-${scenario}.XXXXXX.log")"
# The plug-in's settings and presets go to a folder of the run's own, never the user's.
user_home="$(mktemp -d "${TMPDIR:-/tmp}/realtime-home.XXXXXX")"
trap 'rm -rf "$log" "$user_home"' EXIT
export HOME="$user_home" XDG_CONFIG_HOME="$user_home/.config" XDG_DATA_HOME="$user_home/.local/share" \
    XDG_CACHE_HOME="$user_home/.cache"

export RTSAN_OPTIONS="halt_on_error=0:print_stats_on_exit=0${symbolizer:+:external_symbolizer_path=$symbolizer}"
"$host" "$bundle" "$scenario" >"$log" 2>&1
host_status=$?
grep -v -e '^$' -e '^    #' -e '^SUMMARY: RealtimeSanitizer' -e '^Intercepted call' -e '==ERROR: RealtimeSanitizer' "$log" | head -50
python3 "$here/check-reports.py" "$log" "$suppressions"
check_status=$?
if (( host_status != 0 )); then
    echo "the host exited with status $host_status"
    exit 1
fi
exit "$check_status"
