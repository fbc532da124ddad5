#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer in their own build folder (build-tsan) and runs the tests
# that share data between threads: the processor's audio and message threads, the lock-free
# hand-overs of the engine, the community client and its worker, the keyring thread, the update
# check, and the VST3 host. Every report is fatal. Too slow for CI; run it by hand after changing
# anything that threads touch. Extra arguments go to ctest (e.g. -R HalvoCommunityClient).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${HALVO_TSAN_JOBS:-$(nproc)}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVO_DEV_FILTER= \
    -DHALVO_SANITIZE_THREAD=ON -DHALVO_BUILD_BENCH=OFF -DHALVO_BUILD_GALLERY=OFF -DHALVO_BUILD_TOOLS=OFF
cmake --build "$build_dir" -j "$jobs" --target dsp_core_tests \
    ui_core_tests service_tests gui_tests transfer_function_editor_tests plugin_tests vst3_host_tests

# The tests that run more than one thread of the product's own (see the suites named below).
threaded_tests=(
    # engine: lock-free hand-overs between the audio thread and the message thread
    'RealtimeAsyncUpdater' 'SwappableCallback' 'TransferTableSet' 'AudioInputFifo' 'EventDrivenRenderer'
    'ChainFixture'
    # views and editing model fed from the audio thread, and the content store's shared interning
    'MixerDisplay' 'ControllerFixture' 'ContentStore'
    # processor: audio thread, host threads and message thread
    'PreparedProcessor' 'PluginAudioProcessor' 'ProcessorState' 'HostileStateFixture' 'ProcessorWiring'
    'SlotFixture' 'AutomationSlot' 'PluginProcessorEditorTest' 'EditorRandomInteractionTest'
    # services: the community client's worker, its web streams, the keyring thread
    'HalvoCommunityClientTest' 'JuceHttpTransportTest' 'CommunitySessionTest' 'PresetTransfersClientTest'
    'DeviceAuthClientTest' 'CommunityListingClientTest' 'AccountFlowsTest' 'AuthStoreTest' 'ProcessorKeyring'
    'SecretServiceStore' 'LibsecretClient' 'CatalogRowsTest'
    # the update check's thread, in its dialog and in the editor
    'UpdateCheck'
    # a host that loads the bundle, restores states on its own threads and plays audio
    'Vst3Host'
)
filter="$(IFS='|'; echo "${threaded_tests[*]}")"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$root/scripts/lib/tsan-suppressions.txt"
# Without address-space randomisation (setarch -R, inherited by every child): with it, a process
# now and then fails to map the sanitizer's shadow memory and exits with the sanitizer's allocation
# failure instead of a result (seen in the host test's and the state fuzzer's children).
setarch "$(uname -m)" -R bash "$root/scripts/lib/run-suite.sh" "$build_dir" -j "$jobs" -R "$filter" "$@"
