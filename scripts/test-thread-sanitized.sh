#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer in their own build folder (build-tsan) and runs the tests
# that share data between threads: the processor's audio and message threads, the lock-free
# hand-overs of the engine, the community client and its worker, the keyring thread, the update
# check, and the VST3 host. Every report is fatal. Too slow for CI; run it by hand after changing
# anything that threads touch. Extra arguments go to ctest (e.g. -R HalvoCommunityClient).
# HALVO_TSAN_JOBS sets the build's and the run's parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVO_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${HALVO_TSAN_JOBS:-$(nproc)}"
started=$SECONDS

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVO_DEV_FILTER= \
    -DHALVO_SANITIZE_THREAD=ON -DHALVO_BUILD_BENCH=OFF -DHALVO_BUILD_GALLERY=OFF -DHALVO_BUILD_TOOLS=OFF
cmake --build "$build_dir" -j "$jobs" --target dsp_core_tests ui_core_tests ui_panels_tests \
    service_tests gui_tests transfer_function_editor_tests plugin_tests vst3_host_tests vst3_host_unload_tests

# The tests that run more than one thread of the product's own (see the suites named below). The
# test ThreadSanitizedRun.SelectsEverySuiteThatStartsAThread (tests/cmake) fails when a suite that
# starts a thread, or uses a class of the product that starts one, is missing here.
threaded_tests=(
    # engine: lock-free hand-overs between the audio thread and the message thread, the renderer's
    # wake thread, the parallel helpers
    'RealtimeAsyncUpdater' 'SwappableCallback' 'TransferTableSet' 'AudioInputFifo' 'EventDrivenRenderer'
    'WakeThread' 'RendererWake' 'ModulatedRendererTest' 'ParallelWork' 'MessageThreadCheck'
    'SeamlessTransferFunctionTest' 'DisplayMixTest' 'AllocationCounterTest' 'DenormalTest'
    'ChainFixture'
    # views and editing model fed from the audio thread, and the content store's shared interning
    'MixerDisplay' 'ControllerFixture' 'ContentStore'
    'RealtimeSafeParameterAttachment' 'RealtimeSafeSliderAttachment'
    # processor: audio thread, host threads and message thread
    'PreparedProcessor' 'PluginAudioProcessor' 'ProcessorState' 'HostileStateFixture' 'ProcessorWiring'
    'OfflineRender' 'ProcessorAudioThread' 'GainLinkFixture' 'GainLink' 'ProcessorGainLink' 'UndoFixture' 'MorphRedraw'
    'UnannouncedValues' 'MovingMorph' 'RangeRoundTrip' 'HostUiThread' 'HostRestartTarget'
    'SlotFixture' 'AutomationSlot' 'PluginProcessorEditorTest' 'EditorRandomInteractionTest'
    'EditorLayout' 'EditorHostAutomationTest' 'EditorTick' 'EditorMeterTest' 'LevelMeter' 'EditorShownStateTest'
    # the Standalone's quit, and the threads a quit or an unload may leave behind
    'StandaloneQuit' 'StandaloneSettings' 'StandaloneClose' 'LeavableThread' 'LeftBehindThreads'
    # services: the community client's worker, its web streams, the keyring thread
    'HalvoCommunityClientTest' 'JuceHttpTransportTest' 'CommunitySessionTest' 'PresetTransfersClientTest'
    'DeviceAuthClientTest' 'CommunityListing' 'AccountFlowsTest' 'AuthStoreTest' 'ProcessorKeyring'
    'SecretServiceStore' 'LibsecretClient' 'CatalogRowsTest' 'CatalogFilesTest' 'SerialJobThread'
    'CommunityCatalogStore' 'CommunityBrowserSource' 'SearchFallbackTest' 'OnlineBrowserTest' 'OnlinePanelTest'
    'PanelTest' 'KeyringWorker'
    # dialogs and editor parts that own the community client or the keyring's thread
    'AccountDialogs' 'ManageAccountDialog' 'DeviceAuthDialog' 'DeviceAuthOverlay' 'ServicesFixture'
    'EditorSignInRestoreTest'
    # the update check's thread, in its dialog and in the editor
    'UpdateCheck' 'EditorUpdateAddress' 'LogoMenuTest'
    # reads of pipes and devices, watched by a thread that frees a read left waiting
    'PresetLoadFailureTest' 'PresetLoadNoticeTest' 'HostilePresetPaths'
    # scan folders listed and presets read on threads of their own, in the browser's model and its list, and the
    # sweep of left-behind temporary files on a thread of its own
    'PresetBrowserControllerTest' 'PresetManagerTest' 'ListViewTest' 'TintedIcon' 'UnansweredFolders' 'UnansweredPresetFolder'
    'PresetPicksOnAShare'
    'PresetBrowserOnADroppedShare' 'FolderWaitsOnAShareThatStoppedAnswering' 'FolderWaitsOnAShareThatTurnedSlow'
    # a preset's details saved from the edit pane off the message thread
    'EditPaneTest'
    # the colour and artist settings written on the settings writer's thread, and the curve
    # preset saved off the message thread, on shares that stop answering
    'ThemeCustomisationTest' 'ArtistSettingsOnAShare' 'CurvePresetSaverOnAShare'
    # the settings folder's files read on threads of their own, kept for the process, and the
    # factory presets' overrides written on the settings writer's thread
    'SettingsFolderReadsOnAShare' 'EditorColoursOnAShare' 'SettingsFolderCache' 'FactoryOverridesOnAShare' 'DelayedCall'
    'AccountReadsOnAShare'
    # the editor's preset browsers, whose restore of the factory presets is watched on a share that stops answering
    'BrowserEditorTest' 'OnlineBrowserEditorTest'
    'TemporaryFiles' 'AtomicFileWriter' 'FileCreationTime' 'SettingsFile'
    # hosts that load the bundle, restore states on their own threads, play audio and automation,
    # and take the plug-in's calls of their component handler: every suite of tests/host
    'Vst3Host' 'Vst3GainLink' 'Vst3ParameterOffsets'
)
filter="$(IFS='|'; echo "${threaded_tests[*]}")"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$root/scripts/lib/tsan-suppressions.txt"
# The state fuzzer's shards run half their usual cases here (each case is a plug-in process of its
# own, many times slower under the sanitizer); the plain and address-sanitized runs take them all.
export HALVO_FUZZ_CASES="${HALVO_FUZZ_CASES:-100}"

# Without address-space randomisation (setarch -R; the personality is inherited by every child,
# the host test's death-test children and the state fuzzer's too): with it, a process now and then
# fails to map the sanitizer's shadow memory and exits with the sanitizer's allocation failure
# instead of a result.
run_suite() { setarch "$(uname -m)" -R bash "$root/scripts/lib/run-suite.sh" "$build_dir" "$@"; }

status=0
run_suite -j "$jobs" -R "$filter" "$@" || status=$?

# Even so, now and then a child of the state fuzzer (seen with cases from the largest state) dies
# of the sanitizer's own allocation failure (errno 12) with no report and no result: a test whose
# output shows that, and no report, starts once more, alone. Any other failure stands.
if (( status != 0 )); then
    failed_count="$(grep -c . "$build_dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)"
    mapfile -t unmapped < <("$root/scripts/lib/tsan-unmapped-tests.sh" "$build_dir")
    if (( ${#unmapped[@]} > 0 )); then
        echo "A process of ${#unmapped[@]} test(s) could not map the thread sanitizer's memory as it started;" \
            "starting them once more: ${unmapped[*]}" >&2
        escaped=()
        for name in "${unmapped[@]}"; do
            escaped+=("$(printf '%s' "$name" | sed 's/[][\\.*^$()+?{}|]/\\&/g')")
        done
        retry_status=0
        run_suite -R "^($(IFS='|'; echo "${escaped[*]}"))\$" || retry_status=$?
        # Every other failure stands; a test started again counts by its second result.
        if (( retry_status == 0 && ${failed_count:-0} == ${#unmapped[@]} )); then
            status=0
        fi
    fi
fi

echo "Thread-sanitized run: $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s, exit status $status"
exit "$status"
