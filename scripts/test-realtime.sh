#!/usr/bin/env bash
# Proves the audio thread real-time safe under LLVM's RealtimeSanitizer. The plug-in's usual gcc
# Release build makes the VST3 bundle (build/, as scripts/test.sh makes it); a small host of our
# own (tests/realtime, built with clang-22 and -fsanitize=realtime in build-realtime) loads it as
# a host does and calls process inside a nonblocking function while it plays the test's
# scenarios. Any report of a lock, allocation, wait or system call on the audio thread fails the
# run unless tests/realtime/realtime-suppressions.txt names it (JUCE's own locks, with why they
# cannot block in practice). Extra arguments go to ctest (e.g. -R editor).
# HALVO_REALTIME_JOBS sets the build's and the run's parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
product_dir="${HALVO_REALTIME_PRODUCT_BUILD_DIR:-$root/build}"
test_dir="${HALVO_REALTIME_BUILD_DIR:-$root/build-realtime}"
jobs="${HALVO_REALTIME_JOBS:-$(nproc)}"
started=$SECONDS

"$root/scripts/setup.sh"

# The sanitizer needs clang 22 and its runtime (Debian 12's security updates carry them) and the
# symbolizer for readable stacks. Only this test uses them, so setup.sh leaves them out.
source "$root/scripts/lib/install-packages.sh"
install_missing_packages clang-22 libclang-rt-22-dev llvm-22

# The bundle as it ships: the product's own Release build (configured as scripts/test.sh does
# when the folder is new; an existing folder keeps its settings).
if [[ ! -f "$product_dir/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$product_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_DEV_FILTER=
fi
cmake --build "$product_dir" -j "$jobs" --target halvo_core_VST3
bundle="$(find "$product_dir/halvo_core_artefacts" -maxdepth 3 -name '*.vst3' -type d -path '*/Release/*' | head -n 1)"
if [[ -z "$bundle" ]]; then
    echo "No Release VST3 bundle under $product_dir/halvo_core_artefacts" >&2
    exit 1
fi

cmake -S "$root/tests/realtime" -B "$test_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-22 -DHALVO_VST3_BUNDLE="$bundle"
cmake --build "$test_dir" -j "$jobs"

status=0
bash "$root/scripts/lib/run-suite.sh" "$test_dir" -j "$jobs" "$@" || status=$?
echo "Real-time sanitized run: $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s, exit status $status"
exit "$status"
